// The mode that an X server shows, asked of the server itself. SDL remembers the mode it set last
// and sees no other program's change: another demo that gives the desktop its mode back as it
// ends leaves SDL's idea of the screen stale.
#pragma once

#include <SDL.h>

namespace media {

// The size of the mode on the CRTC whose top-left corner is the window's display's; false where
// the window is not on X11 or the server names no such CRTC.
bool ServerModeSize(SDL_Window* window, int& width, int& height);

}  // namespace media
