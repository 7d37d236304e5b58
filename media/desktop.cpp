// The Linux desktop's platform, chosen once for the session: our own on Wayland, SDL's on X11.
// SDL_VIDEODRIVER naming another of SDL's drivers (x11 for XWayland, offscreen for the tools and
// tests) keeps SDL, as does a window handed over by an X screensaver.
#include <cstdlib>
#include <cstring>

#include <wayland-client-core.h>

#include "internal.h"
#include "platform.h"

namespace {

bool Set(const char* name)
{
  const char* value = std::getenv(name);
  return value && *value;
}

// A WAYLAND_DISPLAY left behind (a shell in an X session started from an old Wayland login, an
// ssh session with both forwarded) names no compositor; where an X display is named too, the
// demo runs there, as it would have under SDL's own choice.
bool CompositorAnswers()
{
  wl_display* display = wl_display_connect(nullptr);
  if (!display)
    return false;
  wl_display_disconnect(display);
  return true;
}

bool OnWayland()
{
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!Set("WAYLAND_DISPLAY") || (driver && *driver && std::strcmp(driver, "wayland") != 0))
    return false;
  // A window handed over by an X screensaver is drawn into through X, whatever else is set.
  if (media::DisplayShowing() == media::Showing::in_window)
    return false;
  return !Set("DISPLAY") || CompositorAnswers();
}

}  // namespace

namespace media {

const Platform& ActivePlatform()
{
  static const Platform& platform = OnWayland() ? kWaylandPlatform : kSdlPlatform;
  return platform;
}

}  // namespace media
