// What the media layer's shared services, its platform and its renderer tell one another;
// nothing here is for the programs.
#pragma once

#include <cstdint>

namespace media {

// The picture's viewport, the part of the drawable that shows it: `width` x `height` screen
// pixels, each shown as a `scale` x `scale` block, its top-left corner `left` and `top` drawable
// pixels in; the rest of the drawable is border.
struct Viewport {
  int width;
  int height;
  int drawable_width;
  int drawable_height;
  int left;
  int top;
  int scale;
};

// The largest whole-number scale that fits the drawable (at least 1), centred. In a drawable
// smaller than the picture (a window manager that tiles the window, say) the picture keeps scale
// 1 and its middle shows: `left` or `top` is then negative, and what lies outside is cut.
Viewport PlacePicture(int width, int height, int drawable_width, int drawable_height);

// A frame as the display takes it from the renderer and hands it to the platform: the CPU
// renderer's picture, `colours` row by row (255 in their fourth byte) at `viewport`, `whole` when
// the border must be redrawn as well; or no colours, for the GL back buffer.
struct Frame {
  const std::uint32_t* colours;
  Viewport viewport;
  bool whole;
};

// Display state (display.cpp).
bool DisplayReady();   // DisplayInit succeeded: the window and its renderer exist
bool DisplayActive();  // the display is open and the program's window is in front
bool DisplayToolMode();

// Image store (image.cpp): every image's renderer resources released, before the renderer goes.
void ImagesRelease();

// What a layer needs of its image; null when the number names no image.
struct ImageData;
const ImageData* FindImage(int image, int* flags);

// Blended layers (layer.cpp): closes any open pass, before the renderer goes.
void LayersRelease();

}  // namespace media
