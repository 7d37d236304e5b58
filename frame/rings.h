// Ring images: off-screen images filled with concentric discs, painted from the outermost
// inwards in alternating colours, once before the first frame. Every demo's rings are one row
// of the table below.
#pragma once

#include <cstdint>

#include "media.h"

enum class Shade {
  full,    // channel value 255 x t
  graded,  // channel value 5 x k x t: brighter towards the centre
};

// Which channels an image's colour lights: each 0 or 1.
struct Tint {
  int red;
  int green;
  int blue;
};

struct RingImages {
  int count;  // images 0 .. count - 1, all of one geometry
  int width;
  int height;
  int flags;
  int centre_x;  // the grid point at the centre of every disc
  int centre_y;
  int discs;  // disc k has radius outer_radius - step x k
  int outer_radius;
  int step;
  Shade shade;
  Tint tints[3];  // by image number
};

inline constexpr RingImages kBlendQuadRings{
    2, 1024, 768, kImageTexture, 512, 384, 50, 500, 10, Shade::graded, {{1, 0, 0}, {0, 0, 1}, {}}};
inline constexpr RingImages kBlendPairRings{
    2, 800, 600, kImageTexture, 400, 300, 50, 500, 10, Shade::full, {{0, 0, 1}, {1, 0, 0}, {}}};
inline constexpr RingImages kBlendTrioRings{
    3, 800, 600, kImageTexture, 400, 300, 50, 500, 10, Shade::full, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}};
inline constexpr RingImages kKeyedMonoRings{
    1, 800, 600, 0, 400, 300, 26, 500, 20, Shade::full, {{1, 1, 1}, {}, {}}};
inline constexpr RingImages kKeyedPairRings{
    2, 800, 600, 0, 400, 300, 50, 500, 10, Shade::full, {{0, 0, 1}, {1, 0, 0}, {}}};

// The colour of disc k of an image, painted with colour toggle t (1 for the first disc).
std::uint32_t RingColour(const RingImages& rings, int image, int k, int t);

// Creates every image of the table row, then paints them in increasing number. The colour
// toggle runs on across images, as one painting pass.
void PaintRings(const RingImages& rings);
