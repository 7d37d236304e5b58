// The CPU renderer's picture scaled into a drawable's pixels as the platforms show it: every
// screen pixel a scale x scale block, or, in a drawable smaller than the picture, every drawable
// pixel the mean of the screen pixels' area that it covers; only the part of the placed picture
// that lands in the drawable written.
#pragma once

#include <cstdint>
#include <vector>

#include "clip.h"
#include "internal.h"

namespace media {

// One axis of a picture shown smaller: for each of `to` drawable pixels, the first of the `from`
// screen pixels that it covers and how much of each, in 1 / `to` of a screen pixel (so whole
// numbers, summing to `from` for every drawable pixel).
struct AreaAxis {
  int from = 0;
  int to = 0;
  std::vector<int> first;              // by drawable pixel
  std::vector<int> start;              // by drawable pixel, into `weights`; one more at the end
  std::vector<std::uint32_t> weights;  // the covered screen pixels' shares, in order
};

// What scaling keeps from frame to frame: one row of the part on the way, and for a picture
// shown smaller its area tables and three rows of channel sums (the drawable row's, and two
// screen rows' weighed across). Each grows or is made anew only when the sizes change: nothing
// is allocated frame by frame.
struct Scaler {
  std::vector<std::uint32_t> line;
  AreaAxis across;
  AreaAxis down;
  std::vector<std::uint32_t> sums;
};

// The drawable pixels `part` (ClipToScreen of the shown picture: at.left, at.top,
// at.shown_width, at.shown_height) of the picture `at` of `colours`; `out` is the drawable pixel
// (part.dst_x, part.dst_y), `pitch` bytes from one row to the next. Blocks cut by the edges come
// out in part.
//
// As the window surfaces that X11, Wayland and SDL's offscreen driver give take them: blue in
// the low byte, opaque; written past the caches, for a display server to read.
void ScaleToSurface(const std::uint32_t* colours, const Viewport& at, const ScreenCopy& part, Scaler& scaler,
                    std::uint8_t* out, int pitch);

// As colour values (red in the low byte), for a conversion that reads them at once.
void ScaleToColours(const std::uint32_t* colours, const Viewport& at, const ScreenCopy& part, Scaler& scaler,
                    std::uint8_t* out, int pitch);

}  // namespace media
