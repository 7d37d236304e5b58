// When input ends a saver: a key or a button, or the pointer moved more than a few pixels from
// where it was first known. The slack lets a pointer that shakes with the desk, or a platform
// that reports a place rounded anew, leave the saver running.
#pragma once

namespace media {

inline constexpr int kPointerSlack = 8;  // pixels, in each direction

struct SaverInput {
  bool origin_known = false;
  int origin_x = 0;
  int origin_y = 0;
};

// One batch of input: true when it ends the saver. The first place known is the origin.
inline bool SaverInputEnds(SaverInput& input, bool pressed, bool pointer_known, int x, int y)
{
  if (pressed)
    return true;
  if (!pointer_known)
    return false;
  if (!input.origin_known) {
    input = {true, x, y};
    return false;
  }
  const int across = x - input.origin_x;
  const int down = y - input.origin_y;
  return across > kPointerSlack || across < -kPointerSlack || down > kPointerSlack || down < -kPointerSlack;
}

}  // namespace media
