// SDL start-up shared by the desktop platform's display and keyboard, which may start in
// either order, and the window they share.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace media {

bool SdlStart(std::uint32_t subsystems);
void SdlStop(std::uint32_t subsystems);
void ReportSdlError(const char* what);

// The program's window; null until the display has made it.
SDL_Window* SdlWindow();

}  // namespace media
