// The Linux desktop's platform, chosen once for the session: our own on Wayland, SDL's on X11.
// SDL_VIDEODRIVER naming another of SDL's drivers (x11 for XWayland, offscreen for the tools and
// tests) keeps SDL.
#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace {

bool OnWayland()
{
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return display && *display && (!driver || !*driver || std::strcmp(driver, "wayland") == 0);
}

}  // namespace

namespace media {

const Platform& ActivePlatform()
{
  static const Platform& platform = OnWayland() ? kWaylandPlatform : kSdlPlatform;
  return platform;
}

}  // namespace media
