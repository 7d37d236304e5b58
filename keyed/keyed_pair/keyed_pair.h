// keyed_pair: a blue and a red ring image of the same geometry, copied once each per frame
// with black as the transparent colour, red over blue. Where the ring sets cross, a moving
// two-colour moiré forms; every pixel is exactly red, blue or black.
#pragma once

#include <array>

#include "frame.h"
#include "rings.h"

namespace keyed_pair {

inline constexpr const RingImages& kRings = kKeyedPairRings;  // image 0 blue, image 1 red
inline constexpr double kPathAmplitude = 50.0;
inline constexpr double kPathOffset = -50.0;

inline void Paint()
{
  PaintRings(kRings);
}

inline std::array<Placement, 2> Placements(const Phases& phases)
{
  return FigureEightAndCircle(phases, kPathAmplitude, kPathOffset, 0, 1);
}

// Blue first, red on top: the order decides where both have a ring.
inline void Draw(const Phases& phases)
{
  for (const Placement& copy : Placements(phases))
    KeyedDraw(copy.number, copy.x, copy.y);
}

}  // namespace keyed_pair
