// SDL start-up shared by the display and keyboard services, which may start in either order.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "start.h"

namespace media {

bool SdlStart(std::uint32_t subsystems)
{
  // The programs handle SIGINT and SIGTERM themselves, ending after the frame in progress;
  // SDL's own handlers would only turn them into a quit event, which the display ignores.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A close request must not end the program, so closing the window posts no quit either.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  return SDL_InitSubSystem(subsystems) == 0;
}

namespace {

// The video drivers that show on a display the environment names, and where it names it.
struct NamedDisplay {
  const char* driver;
  const char* variable;
  const char* kind;
};

constexpr NamedDisplay kNamedDisplays[] = {
    {"x11", "DISPLAY", "X display"},
    {"wayland", "WAYLAND_DISPLAY", "Wayland display"},
};

}  // namespace

bool SdlStartVideo()
{
  // Left to itself SDL tries every driver it has: after a display that does not answer, one that
  // shows nothing (offscreen), or libwayland's probe, which speaks of XDG_RUNTIME_DIR on stderr.
  // Only the named displays' drivers, then, in SDL's own order of preference.
  std::string drivers;
  std::string names;  // "the X display ':1' (DISPLAY)", for the message
  int named = 0;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
    for (const NamedDisplay& display : kNamedDisplays) {
      const char* value = std::getenv(display.variable);
      if (std::strcmp(SDL_GetVideoDriver(i), display.driver) != 0 || !value || !*value)
        continue;
      drivers += (named ? "," : "") + std::string(display.driver);
      names += (named ? " nor the " : "the ") + std::string(display.kind) + " '" + value + "' (" +
               display.variable + ")";
      ++named;
    }
  if (named)
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  if (SdlStart(SDL_INIT_VIDEO))
    return true;
  // SDL_VIDEODRIVER outranks the hint, and then SDL's own message says what failed.
  if (!named || std::getenv("SDL_VIDEODRIVER")) {
    ReportSdlError("cannot start the display");
    return false;
  }
  // SDL's message would name a driver only ("x11 not available").
  std::fprintf(stderr, "cannot start the display: %s%s %s\n", named > 1 ? "neither " : "", names.c_str(),
               named > 1 ? "can be opened" : "cannot be opened");
  return false;
}

void SdlStop(std::uint32_t subsystems)
{
  SDL_QuitSubSystem(subsystems);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
    SDL_Quit();
}

void ReportSdlError(const char* what)
{
  std::fprintf(stderr, "%s: %s\n", what, SDL_GetError());
}

}  // namespace media
