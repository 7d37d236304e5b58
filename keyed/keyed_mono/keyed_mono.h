// keyed_mono: one image of white and black rings, copied twice per frame with black as the
// transparent colour. The screen shows the union of two identical ring sets whose centres drift
// against each other, one on a circle and one on a figure-of-eight: a white moiré.
#pragma once

#include <array>

#include "frame.h"
#include "rings.h"

namespace keyed_mono {

inline constexpr const RingImages& kRings = kKeyedMonoRings;
inline constexpr double kPathAmplitude = 50.0;
inline constexpr double kPathOffset = -50.0;

inline void Paint()
{
  PaintRings(kRings);
}

inline std::array<Placement, 2> Placements(const Phases& phases)
{
  return FigureEightAndCircle(phases, kPathAmplitude, kPathOffset, 0, 0);  // image 0 on both
}

inline void Draw(const Phases& phases)
{
  for (const Placement& copy : Placements(phases))
    KeyedDraw(copy.number, copy.x, copy.y);
}

}  // namespace keyed_mono
