// What the desktop platform's window needs on X11 beyond what SDL does with it: SDL leaves the
// full screen to a window manager, and the window's pixels to the program.
#pragma once

struct SDL_Window;
struct SDL_Rect;

namespace media {

// Black as the window's background, which the X server paints wherever the window's pixels are
// lost: where it is mapped, resized or uncovered, and where the screen is laid out anew under it
// by a mode change.
void X11BlackBackground(SDL_Window* window);
// With no window manager, nothing answers SDL's request for the full screen: the window keeps
// its size while SDL counts it as `screen`'s. There it is put over `screen` here.
void X11CoverUnmanaged(SDL_Window* window, const SDL_Rect& screen);
// The window shows its background from now until something draws into it again.
void X11ShowBackground(SDL_Window* window);

}  // namespace media
