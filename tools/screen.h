// The screen that the tools draw on: the demos' own, as a plain window that presents unpaced.
#pragma once

#include <cstdlib>

#include "frame.h"
#include "tooling.h"

namespace tools {

// Opens the demos' screen as a plain window that presents unpaced, with the layer service when
// `layers` is true. With no display to show on (neither DISPLAY nor WAYLAND_DISPLAY), SDL's
// offscreen driver draws unseen, unless SDL_VIDEODRIVER names another; a display named that
// cannot be opened is not drawn around. False when the screen cannot be had; the media layer
// has said why on stderr.
inline bool OpenToolScreen(bool layers)
{
#ifndef _WIN32
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
#endif
  MediaToolMode();
  if (!DisplayInit())
    return false;
  if (layers)
    LayerInit();
  return OpenScreen();
}

}  // namespace tools
