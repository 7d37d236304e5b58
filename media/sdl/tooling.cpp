// What the desktop platform lends the tools: its window, sized from outside.
#include <SDL.h>

#include "start.h"
#include "tooling.h"

void WindowResize(int width, int height)
{
  if (SDL_Window* window = media::SdlWindow())
    SDL_SetWindowSize(window, width, height);
}
