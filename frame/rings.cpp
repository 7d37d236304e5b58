/*
 * Paints discs largest first, so that each smaller one leaves a ring of the last showing.
 */
#include "rings.h"

std::uint32_t RingColour(const RingImages& rings, int image, int k, int t)
{
  // Graded, 50 discs: t is 1 at even k, so the peak is 48 * 5 = 240.
  const int value = rings.shade == Shade::full ? 255 * t : t * k * 5;
  const Tint& tint = rings.tints[image];
  return ColourPack(tint.red * value, tint.green * value, tint.blue * value);
}

void PaintRings(const RingImages& rings)
{
  for (int image = 0; image < rings.count; ++image)
    ImageCreate(image, rings.width, rings.height, rings.flags);
  // After an odd disc count the next image would start at t = 0.
  int t = 0;
  for (int image = 0; image < rings.count; ++image) {
    DrawBegin(image);
    for (int k = 0; k < rings.discs; ++k) {
      t = 1 - t;
      DrawDisc(rings.centre_x, rings.centre_y, rings.outer_radius - rings.step * k,
               RingColour(rings, image, k, t));
    }
    DrawEnd();
  }
}
