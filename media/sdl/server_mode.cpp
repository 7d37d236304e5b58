/*
 * Finds the size a display has now by matching SDL's origin for it against the X server's active
 * CRTCs.
 */
#include "server_mode.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace media {

// On false, width and height stay untouched, so InProgramMode goes on with SDL's sizes.
bool ServerModeSize(SDL_Window* window, int& width, int& height)
{
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo reads this version first and fails without it.
  SDL_VERSION(&info.version);
  SDL_Rect bounds;
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
      SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0)
    return false;
  Display* x11 = info.info.x11.display;
  // The current configuration, without the probe of the outputs that XRRGetScreenResources makes.
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x11, DefaultRootWindow(x11));
  if (!resources)
    return false;
  bool found = false;
  for (int i = 0; i < resources->ncrtc && !found; ++i) {
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(x11, resources, resources->crtcs[i]);
    if (!crtc)
      continue;
    // Matched by origin alone, as SDL's size may be stale; a CRTC switched off has mode None.
    if (crtc->mode != None && crtc->x == bounds.x && crtc->y == bounds.y) {
      width = static_cast<int>(crtc->width);
      height = static_cast<int>(crtc->height);
      found = true;
    }
    XRRFreeCrtcInfo(crtc);
  }
  XRRFreeScreenResources(resources);
  return found;
}

}  // namespace media
