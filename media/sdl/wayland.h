// The CPU renderer's picture on Wayland, in shared-memory buffers of the platform's own attached
// to SDL's surface: SDL 2 has no window surface of shared memory there, and the texture of its
// own renderer that stands in for one costs a core of software GL at a full-screen size.
#pragma once

#include <cstdint>

#include "internal.h"

struct SDL_Window;

namespace media {

// False, with why in `why`, when the window's display offers no shared memory.
bool WaylandStart(SDL_Window* window, const char*& why);
void WaylandStop();

// Lends a buffer of the viewport's drawable size that the compositor has let go of (blue in the
// low byte, 4 bytes a pixel), asking for its border where that buffer has not had it drawn for
// this viewport (buffers take turns, so each keeps its own record); false when none came free
// in time. Unless `unpaced`, first waits for the compositor to ask for a frame, as long as it
// does so soon.
bool WaylandLend(const Viewport& viewport, bool unpaced, PixelTarget& target);
// Shows the buffer lent, its border drawn as well where `whole`.
void WaylandCommit(const Viewport& viewport, bool whole);

}  // namespace media
