// What the desktop platform's window needs on X11 beyond what SDL does with it: SDL leaves the
// full screen to a window manager, and the window's pixels to the program.
#pragma once

#include <cstdint>

struct SDL_Window;
struct SDL_Rect;
union SDL_Event;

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

// A window handed over by a screensaver belongs to another client, which may destroy it at any
// time: errors about it (BadWindow, BadDrawable, GLX's own) mean it is gone, and are taken
// quietly from then on; any other X error goes to the handler before ours.
//
// The window that `id` names (0: the default screen's root window), found on the X display;
// false with `why` where there is no such window. From here its errors are watched.
bool X11FindHandedWindow(std::uint64_t id, std::uint64_t& window, const char*& why);
// Structure events of the handed window (its size, its destruction) for the program, as SDL's
// window events and SDL_SYSWMEVENT; false where the window is already gone.
bool X11FollowHandedWindow(SDL_Window* window);
// The handed window's depth: 32 where its visual has alpha, as xscreensaver's for GL hacks may.
int X11HandedWindowDepth();
// Whether the GLX context that is current draws at the handed window's depth (X refuses the
// pixels of one that does not); true where it cannot tell.
bool X11GlMatchesHandedWindow(SDL_Window* window);
// Takes in an SDL_SYSWMEVENT: the handed window's destruction.
void X11HandedWindowEvent(const SDL_Event& event);
// Whether the handed window is gone: destroyed, or named by an X error as no window.
bool X11HandedWindowGone();

}  // namespace media
