// blend_trio: red, blue and green ring layers blended in that order in one pass per frame, with
// the factors inverse destination colour and destination alpha over a black screen. Each layer
// lights its own channel, so the overlapping ring sets mix into up to eight colours. The green
// layer runs on the blue one's circle at half its speed.
#pragma once

#include <array>
#include <cmath>

#include "blended.h"

namespace blend_trio {

inline constexpr const RingImages& kRings = kBlendTrioRings;  // images 0 red, 1 blue, 2 green
inline constexpr BlendFactors kFactors{kInverseDestinationColour, kDestinationAlpha};
inline constexpr double kPathAmplitude = 50.0;
inline constexpr double kPathOffset = -50.0;
inline constexpr double kPhaseDivisor = 2.0;  // phase A / 2 of the half-speed circle

inline void Paint()
{
  PaintLayers(kRings);
}

inline std::array<Placement, 3> Placements(const Phases& phases)
{
  const auto [eight, circle] = FigureEightAndCircle(phases, kPathAmplitude, kPathOffset, 0, 1);
  const auto at = [](double sine_or_cosine) {
    return PathPosition(kPathAmplitude, sine_or_cosine, kPathOffset);
  };
  return {{eight, circle, {2, at(std::sin(phases.a / kPhaseDivisor)), at(std::cos(phases.b))}}};
}

inline void Draw(const Phases& phases)
{
  BlendPass(kFactors, Placements(phases));
}

}  // namespace blend_trio
