// What the media layer's shared services, its platform and its renderer tell one another;
// nothing here is for the programs.
#pragma once

#include <cstdint>

namespace media {

// The picture's viewport, the part of the drawable that shows it: `width` x `height` screen
// pixels shown as `shown_width` x `shown_height` drawable pixels, its top-left corner `left` and
// `top` drawable pixels in; the rest of the drawable is border. At a whole-number `scale` every
// screen pixel is a `scale` x `scale` block; at scale 0 the picture is shown smaller than it is,
// every drawable pixel the mean of the screen pixels' area that it covers.
struct Viewport {
  int width;
  int height;
  int drawable_width;
  int drawable_height;
  int left;
  int top;
  int scale;
  int shown_width;
  int shown_height;
};

// What a drawable smaller than the picture shows: its middle at scale 1, cut at the edges (a
// window manager that tiles the program's window), or all of it, scaled down (the window that a
// screensaver is given: its preview is smaller than the picture).
enum class Fit { cut, whole };

// The largest whole-number scale that fits the drawable (at least 1), centred. Smaller than
// the picture, the drawable shows it as `fit` says: at scale 1 with `left` or `top` negative and
// what lies outside cut, or at scale 0, the largest size of the picture's shape that fits.
Viewport PlacePicture(int width, int height, int drawable_width, int drawable_height, Fit fit = Fit::cut);

inline bool SamePlacement(const Viewport& a, const Viewport& b)
{
  return a.width == b.width && a.height == b.height && a.drawable_width == b.drawable_width &&
         a.drawable_height == b.drawable_height && a.left == b.left && a.top == b.top && a.scale == b.scale;
}

// Pixels that a platform lends the CPU renderer to compose a frame straight into: the drawable's,
// 4 bytes each, the picture placed in them as the viewport says. `pixels` is drawable pixel
// (0, 0), `pitch` bytes from one row to the next. `border` where the buffer's border is not
// known to be black for this viewport (a new buffer, or another placement).
struct PixelTarget {
  std::uint8_t* pixels;
  int pitch;
  int width;
  int height;
  bool blue_first;  // blue in the low byte (XRGB8888); otherwise red, as colour values have it
  bool border;
};

// A frame as the display takes it from the renderer and hands it to the platform: composed into
// the target that the platform lent (`in_target`); or the CPU renderer's picture, `colours` row
// by row (255 in their fourth byte) at `viewport`, `whole` when the border must be redrawn as
// well; or neither, for the GL back buffer.
struct Frame {
  const std::uint32_t* colours;
  Viewport viewport;
  bool whole;
  bool in_target;
};

// Display state (display.cpp).
bool DisplayReady();   // DisplayInit succeeded: the window and its renderer exist
bool DisplayActive();  // the display is open and the program's window is in front
bool DisplayToolMode();

// How the display shows (media.h's DisplayAsSaver, DisplayInWindow), and the window handed over.
enum class Showing { full_screen, saver, in_window };
Showing DisplayShowing();
std::uint64_t DisplayWindow();

// Image store (image.cpp): every image's renderer resources released, before the renderer goes.
void ImagesRelease();

// What a layer needs of its image; null when the number names no image.
struct ImageData;
const ImageData* FindImage(int image, int* flags);

// Blended layers (layer.cpp): closes any open pass, before the renderer goes.
void LayersRelease();

}  // namespace media
