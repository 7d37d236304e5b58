// blend_quad: a red and a blue ring layer of rings that brighten towards the centre, each drawn
// twice per frame on four paths (a figure-of-eight, two circles and an ellipse) in one blend
// pass with the factors inverse source colour and destination alpha. Every ring adds
// s x (1 - s) of its own channel, so the rings are dim at both ends of the set and brightest
// halfway, and the four copies overlay into a slowly changing red and blue moiré.
#pragma once

#include <array>
#include <cmath>

#include "blended.h"

namespace blend_quad {

inline constexpr const RingImages& kRings = kBlendQuadRings;  // image 0 red, image 1 blue
inline constexpr BlendFactors kFactors{kInverseSourceColour, kDestinationAlpha};

// One coordinate's path: the sine or cosine of a phase times the radius, plus the offset.
struct Path {
  double radius;
  double offset;
};
inline constexpr Path kFigureEight{50.0, -100.0};     // draw 1, both coordinates
inline constexpr Path kSmallCircle{50.0, -150.0};     // draw 2
inline constexpr Path kEllipseAcross{200.0, -200.0};  // draw 3, x
inline constexpr Path kEllipseDown{100.0, -100.0};    // draw 3, y
inline constexpr Path kLargeCircle{150.0, -150.0};    // draw 4
inline constexpr double kPhaseDivisor = 2.0;          // phase A / 2 of draws 3 and 4

inline void Paint()
{
  PaintLayers(kRings);
}

inline std::array<Placement, 4> Placements(const Phases& phases)
{
  const auto at = [](const Path& path, double sine_or_cosine) {
    return PathPosition(path.radius, sine_or_cosine, path.offset);
  };
  const double half_a = phases.a / kPhaseDivisor;
  return {{
      {0, at(kFigureEight, std::cos(phases.b)), at(kFigureEight, std::sin(phases.a))},
      {1, at(kSmallCircle, std::sin(phases.a)), at(kSmallCircle, std::cos(phases.a))},
      {1, at(kEllipseAcross, std::sin(half_a)), at(kEllipseDown, std::cos(phases.b))},
      {0, at(kLargeCircle, std::cos(phases.b)), at(kLargeCircle, std::sin(half_a))},
  }};
}

inline void Draw(const Phases& phases)
{
  BlendPass(kFactors, Placements(phases));
}

}  // namespace blend_quad
