// SDL start-up shared by the desktop platform's display and keyboard, which may start in
// either order, and the window they share.
#pragma once

#include <array>
#include <cstdint>

struct SDL_Window;

namespace media {

bool SdlStart(std::uint32_t subsystems);
void SdlStop(std::uint32_t subsystems);
void ReportSdlError(const char* what);
// Starts SDL's video on the displays that the environment names (DISPLAY, WAYLAND_DISPLAY) and
// on no other, unless SDL_VIDEODRIVER chooses the driver. False, with a line on stderr naming
// the displays that could not be opened, when none can be.
bool SdlStartVideo();

// The program's window; null until the display has made it.
SDL_Window* SdlWindow();

// keys.cpp: the platform's keyboard source (platform.h).
bool SdlKeyboardStart();
void SdlKeyboardStop();
void SdlReadKeys(std::array<bool, 256>& down, bool taking_access);

}  // namespace media
