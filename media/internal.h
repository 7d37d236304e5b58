// What the media layer's services share with one another; nothing here is for the programs.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace media {

// SDL start-up and release, shared by the display and the keyboard services.
bool SdlStart(std::uint32_t subsystems);
void SdlStop(std::uint32_t subsystems);
void ReportSdlError(const char* what);

// Display state (display.cpp).
bool DisplayReady();   // DisplayInit succeeded: the window and its GL context exist
bool DisplayActive();  // the display is open and the program's window is in front
SDL_Window* DisplayWindow();

// The one textured quad that every image draw uses (quad.cpp).
bool QuadCreate();
void QuadRelease();
void QuadPlace(int screen_width, int screen_height, int origin_x, int origin_y, int scale);
void QuadDraw(unsigned texture, int width, int height, int x, int y);

// Image store (image.cpp).
void ImagesRelease();

// What a layer needs of its image; FindImageTexture is false when the number names no image.
struct ImageTexture {
  unsigned texture;
  int width;
  int height;
  int flags;
};
bool FindImageTexture(int image, ImageTexture& found);

// Blended layers (layer.cpp): forgets the 3D device, before the display's GL context goes.
void LayersRelease();

}  // namespace media
