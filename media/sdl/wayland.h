// The CPU renderer's picture on Wayland, in shared-memory buffers of the platform's own attached
// to SDL's surface: SDL 2 has no window surface of shared memory there, and the texture of its
// own renderer that stands in for one costs a core of software GL at a full-screen size.
#pragma once

#include <cstdint>

#include "clip.h"

struct SDL_Window;

namespace media {

// False, with why in `why`, when the window's display offers no shared memory.
bool WaylandStart(SDL_Window* window, const char*& why);
void WaylandStop();

// A buffer of `width` x `height` pixels (blue in the low byte, 4 bytes each, `pitch` bytes a
// row) that the compositor has let go of, black where nothing was written since it was made;
// null when none came free in time. Unless `unpaced`, first waits for the compositor to ask
// for a frame, as long as it does so soon.
std::uint32_t* WaylandBuffer(int width, int height, int& pitch, bool unpaced);
// Shows the buffer that WaylandBuffer gave, with `damage` its part that changed.
void WaylandCommit(const ScreenCopy& damage);

}  // namespace media
