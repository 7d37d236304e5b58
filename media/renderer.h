// What a renderer provides to the shared services: a back buffer to clear and draw images on,
// per-image resources, and its frame. Two exist: GL (a texture per image, drawn by the GPU)
// and CPU (a back buffer in memory, drawn by integer loops). display.cpp picks one at
// DisplayInit; the others reach it through ActiveRenderer(). A renderer calls no platform: the
// display hands it the pixels that the platform lends, takes its frame and hands that to the
// platform.
#pragma once

#include <cstdint>

#include "internal.h"

namespace media {

// A Direct3D 7 blend factor with source and destination alpha resolved: the images are opaque
// (As = 1) and so is the back buffer (Ad = 1), which leaves six kinds.
enum class Factor : std::uint8_t { zero, one, src_colour, inv_src_colour, dst_colour, inv_dst_colour };

struct Blend {
  Factor source;
  Factor destination;
};

// An image as a renderer sees it. `resource` is the renderer's own (GL: the texture name).
struct ImageData {
  int width;
  int height;
  const std::uint32_t* pixels;  // colour values, row by row
  unsigned resource;
};

struct Renderer {
  const char* name;  // "gl" or "cpu"

  // After the platform's surface for this renderer exists; false, with one line on stderr,
  // when the renderer cannot work there.
  bool (*start)();
  void (*stop)();
  // A rendering done in software (GL only: Mesa's llvmpipe, say), which the CPU renderer beats.
  bool (*software)();

  // The picture and where it sits in the drawable; the border around it is cleared. False,
  // with the viewport before it kept, when there is no memory for the picture.
  bool (*place)(const Viewport& viewport);
  void (*clear)(std::uint32_t colour);

  // Images: made (false when the renderer cannot hold one this big), painted anew, released.
  bool (*image_made)(ImageData& image);
  void (*image_painted)(const ImageData& image);
  void (*image_released)(ImageData& image);

  // Draws `width` x `height` of an image with its top-left at (x, y), leaving out black:
  // copied as it is, or blended with the back buffer.
  void (*keyed_draw)(const ImageData& image, int width, int height, int x, int y);
  void (*blend_draw)(const ImageData& image, int width, int height, int x, int y, Blend blend);

  // The frame, done, for the platform to show: GL's back buffer, or the CPU renderer's picture
  // composed, into `target` where the platform lent one (null otherwise; GL takes none);
  // `unpaced` in tool mode, where nothing waits for the display. Once the platform has shown it,
  // `presented`.
  Frame (*frame)(bool unpaced, const PixelTarget* target);
  void (*presented)(bool unpaced);
  // The back buffer as viewport.width x viewport.height colour values, row 0 at the top.
  void (*read)(std::uint32_t* colours);
};

extern const Renderer kGlRenderer;
extern const Renderer kCpuRenderer;

// The renderer that DisplayInit chose; only valid while DisplayReady().
const Renderer& ActiveRenderer();

}  // namespace media
