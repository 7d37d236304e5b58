#include "x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <epoxy/glx.h>

#include <cstdio>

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

// The handed window, and what its errors have said.
struct Handed {
  ::Window window = 0;
  int depth = 0;
  bool gone = false;
  int glx_first_error = -1;  // GLX's error numbers start here, on the program's display
  XErrorHandler before = nullptr;
};

Handed handed;

// GLX's own errors about a drawable or a window (GLXBadDrawable, GLXBadCurrentWindow,
// GLXBadCurrentDrawable, GLXBadWindow).
bool GlxErrorAboutDrawable(int code)
{
  if (handed.glx_first_error < 0)
    return false;
  const int glx = code - handed.glx_first_error;
  return glx == 2 || glx == 5 || glx == 11 || glx == 12;
}

int OnXError(Display* display, XErrorEvent* error)
{
  const bool about_window = error->resourceid == handed.window &&
                            (error->error_code == BadWindow || error->error_code == BadDrawable ||
                             GlxErrorAboutDrawable(error->error_code));
  if (about_window) {
    handed.gone = true;
    return 0;
  }
  return handed.before ? handed.before(display, error) : 0;
}

void WatchErrors()
{
  const XErrorHandler current = XSetErrorHandler(OnXError);
  if (current != OnXError)
    handed.before = current;
}

}  // namespace

namespace media {

bool X11FindHandedWindow(std::uint64_t id, std::uint64_t& window, const char*& why)
{
  static char said[160];
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    why = "the X display cannot be opened";
    return false;
  }
  handed.window = id ? static_cast<::Window>(id) : DefaultRootWindow(display);
  WatchErrors();
  XWindowAttributes attributes;
  const bool found = XGetWindowAttributes(display, handed.window, &attributes) != 0 && !handed.gone;
  if (found)
    handed.depth = attributes.depth;
  XCloseDisplay(display);
  if (!found) {
    std::snprintf(said, sizeof said, "there is no window 0x%lx on the X display", handed.window);
    why = said;
    return false;
  }
  window = handed.window;
  return true;
}

bool X11FollowHandedWindow(SDL_Window* window)
{
  Display* display = nullptr;
  ::Window id = 0;
  if (!X11Of(window, display, id))
    return false;
  // SDL's GL context creation and window surface put handlers of their own in place for a while,
  // and then put back the one before: ours, if it is there by then.
  WatchErrors();
  int opcode = 0;
  int first_event = 0;
  if (!XQueryExtension(display, "GLX", &opcode, &first_event, &handed.glx_first_error))
    handed.glx_first_error = -1;
  // Other clients' selections are their own: the structure events take nobody's.
  XSelectInput(display, id, StructureNotifyMask);
  XSync(display, False);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return !handed.gone;
}

int X11HandedWindowDepth()
{
  return handed.depth;
}

bool X11GlMatchesHandedWindow(SDL_Window* window)
{
  Display* display = nullptr;
  ::Window id = 0;
  if (!X11Of(window, display, id) || !epoxy_has_glx(display))
    return true;
  const GLXContext context = glXGetCurrentContext();
  if (!context)
    return true;  // an EGL context, which matches its surface to the window itself
  int config_id = 0;
  if (glXQueryContext(display, context, GLX_FBCONFIG_ID, &config_id) != Success)
    return true;
  const int wanted[] = {GLX_FBCONFIG_ID, config_id, None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), wanted, &count);
  if (!configs)
    return true;
  XVisualInfo* visual = count > 0 ? glXGetVisualFromFBConfig(display, configs[0]) : nullptr;
  XFree(configs);
  if (!visual)
    return true;
  // Visuals of one depth differ in their ids only: X takes the pixels of one for another.
  const bool same = visual->depth == handed.depth;
  XFree(visual);
  return same;
}

void X11HandedWindowEvent(const SDL_Event& event)
{
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type == DestroyNotify && x.xdestroywindow.window == handed.window)
    handed.gone = true;
}

bool X11HandedWindowGone()
{
  return handed.gone;
}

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
