// What the media layer's services share with one another; nothing here is for the programs.
#pragma once

#include <cstdint>

namespace media {

// SDL start-up and release, shared by the display and the keyboard services.
bool SdlStart(std::uint32_t subsystems);
void SdlStop(std::uint32_t subsystems);
void ReportSdlError(const char* what);

// Display state (display.cpp).
bool DisplayReady();   // DisplayInit succeeded: the window and its GL context exist
bool DisplayActive();  // the display is open and the program's window is in front

// The one textured quad that every image draw uses (quad.cpp).
bool QuadCreate();
void QuadRelease();
void QuadPlace(int screen_width, int screen_height, int origin_x, int origin_y, int scale);
void QuadDraw(unsigned texture, int width, int height, int x, int y);

// Image store (image.cpp).
void ImagesRelease();

}  // namespace media
