#include "x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

// The window's X display and id; false where it is not an X11 window (Wayland).
bool X11Of(SDL_Window* window, Display*& display, ::Window& id)
{
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  display = info.info.x11.display;
  id = info.info.x11.window;
  return true;
}

// A window manager is what redirects the changes to the root window's children: only one
// client can.
bool Managed(Display* display, ::Window id)
{
  XWindowAttributes window;
  XWindowAttributes root;
  return XGetWindowAttributes(display, id, &window) && XGetWindowAttributes(display, window.root, &root) &&
         (root.all_event_masks & SubstructureRedirectMask) != 0;
}

}  // namespace

namespace media {

void X11BlackBackground(SDL_Window* window)
{
  Display* display = nullptr;
  ::Window id = 0;
  XWindowAttributes attributes;
  if (X11Of(window, display, id) && XGetWindowAttributes(display, id, &attributes))
    XSetWindowBackground(display, id, BlackPixelOfScreen(attributes.screen));
}

void X11CoverUnmanaged(SDL_Window* window, const SDL_Rect& screen)
{
  Display* display = nullptr;
  ::Window id = 0;
  if (!X11Of(window, display, id) || Managed(display, id))
    return;
  XMoveResizeWindow(display, id, screen.x, screen.y, static_cast<unsigned>(screen.w), static_cast<unsigned>(screen.h));
  XFlush(display);
}

void X11ShowBackground(SDL_Window* window)
{
  Display* display = nullptr;
  ::Window id = 0;
  if (!X11Of(window, display, id))
    return;
  XClearWindow(display, id);
  XFlush(display);
}

}  // namespace media
