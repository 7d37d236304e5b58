// Clipping of an image placed on the screen to the part of it that lands on the screen.
#pragma once

#include <algorithm>
#include <cstdint>

namespace media {

struct ScreenCopy {
  int src_x, src_y;  // first image column and row copied
  int dst_x, dst_y;  // where that image pixel lands on the screen
  int width, height;
};

// An image of width x height with its top-left corner at (x, y) on a screen of
// screen_width x screen_height; false when no pixel of it lands on the screen. Computed in
// 64 bits, so that positions and sizes anywhere in the 32-bit range cannot overflow.
inline bool ClipToScreen(int x, int y, int width, int height, int screen_width, int screen_height,
                         ScreenCopy& copy)
{
  const std::int64_t left = std::max<std::int64_t>(x, 0);
  const std::int64_t top = std::max<std::int64_t>(y, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + width, screen_width);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + height, screen_height);
  if (left >= right || top >= bottom)
    return false;
  copy = {static_cast<int>(left - x), static_cast<int>(top - y), static_cast<int>(left),
          static_cast<int>(top),      static_cast<int>(right - left), static_cast<int>(bottom - top)};
  return true;
}

}  // namespace media
