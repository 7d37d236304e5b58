// The CPU renderer's picture in shared-memory buffers: three of the drawable's size, reused as
// the compositor lets go of them, each black around the picture.
#pragma once

#include <wayland-client.h>

#include <cstdint>

#include "clip.h"
#include "connection.h"
#include "internal.h"

namespace media::wayland {

struct BufferTarget {
  std::uint8_t* picture;  // the drawable pixel where the placed picture's visible part starts
  int pitch;              // bytes from one row to the next
  bool whole;             // the buffer was cleared: all of it is new to the compositor
};

void BuffersStart(wl_display* display, wl_shm* shm);
void BuffersStop();

// A buffer for the picture placed `at`, of which `part` lands in the drawable, that the
// compositor has let go of, waiting for one until `until`; false when none came free, or there
// is no memory for them (said once).
bool BufferTake(const Viewport& at, const ScreenCopy& part, Clock::time_point until, BufferTarget& target);
// The same, lent whole for the CPU renderer to compose into: `border` unless this buffer's border
// is black for `at` already, as the renderer leaves it once told to write it.
bool BufferLend(const Viewport& at, Clock::time_point until, PixelTarget& target);
// Attaches the buffer that BufferTake or BufferLend gave, with `damage` its part that changed, for the commit
// that follows.
void BufferAttach(wl_surface* surface, const ScreenCopy& damage);

}  // namespace media::wayland
