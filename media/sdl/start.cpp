// SDL start-up shared by the display and keyboard services, which may start in either order.
#include <SDL.h>

#include <cstdio>

#include "start.h"

namespace media {

bool SdlStart(std::uint32_t subsystems)
{
  // The programs handle SIGINT and SIGTERM themselves, ending after the frame in progress;
  // SDL's own handlers would only turn them into a quit event, which the display ignores.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A close request must not end the program, so closing the window posts no quit either.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // No pointer warps on Wayland, where SDL would stand in for one by locking the pointer: SDL warps
  // it itself whenever the full screen comes or goes with the pointer hidden over the window, and
  // on a compositor without relative pointers (mutter) it counts the lock as taken all the same,
  // then crashes on releasing it when the pointer shows again. The programs never warp it.
  SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_EMULATE_MOUSE_WARP, "0");
  return SDL_InitSubSystem(subsystems) == 0;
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
