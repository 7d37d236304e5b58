// blend_pair: a blue and a red ring layer, blended red over blue in one pass per frame with
// the factors inverse destination colour and destination alpha over a black screen. Where one
// layer has a ring its colour shows; where both have one, the two add up to magenta.
#pragma once

#include <array>

#include "blended.h"

namespace blend_pair {

inline constexpr const RingImages& kRings = kBlendPairRings;  // image 0 blue, image 1 red
inline constexpr BlendFactors kFactors{kInverseDestinationColour, kDestinationAlpha};
inline constexpr double kPathAmplitude = 50.0;
inline constexpr double kPathOffset = -50.0;

inline void Paint()
{
  PaintLayers(kRings);
}

inline std::array<Placement, 2> Placements(const Phases& phases)
{
  return FigureEightAndCircle(phases, kPathAmplitude, kPathOffset, 0, 1);
}

inline void Draw(const Phases& phases)
{
  BlendPass(kFactors, Placements(phases));
}

}  // namespace blend_pair
