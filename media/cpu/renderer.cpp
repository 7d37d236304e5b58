// The CPU renderer: the back buffer is an array of colour values in memory, images are drawn
// from their own pixels by the integer loops of composite.h, and presenting hands the picture
// to the platform to show in its window's pixels. No GPU is needed, and no GL in software does
// this work as cheaply.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "clip.h"
#include "composite.h"
#include "platform.h"
#include "renderer.h"

namespace {

struct Cpu {
  std::vector<std::uint32_t> back;  // placement.width x placement.height, row 0 at the top
  media::Placement placement{};
  bool placed_anew = false;  // the next present shows the border as well
};

Cpu cpu;

bool Start()
{
  return true;
}

void Stop()
{
  cpu = Cpu{};
}

bool Software()
{
  return false;
}

bool Place(const media::Placement& at)
{
  try {
    cpu.back.resize(static_cast<std::size_t>(at.width) * static_cast<std::size_t>(at.height));
  } catch (const std::bad_alloc&) {
    return false;
  }
  cpu.placement = at;
  cpu.placed_anew = true;
  return true;
}

void Clear(std::uint32_t colour)
{
  std::fill(cpu.back.begin(), cpu.back.end(), colour & media::cpu::kColourBits);
}

bool ImageMade(media::ImageData&)
{
  return true;
}

void ImagePainted(const media::ImageData&) {}

void ImageReleased(media::ImageData&) {}

// The part of an image's `width` x `height` that lands on the screen, as rows of source and
// target; false when none does.
struct Rect {
  const std::uint32_t* source;
  std::uint32_t* target;
  int width;
  int height;
};

bool Clip(const media::ImageData& image, int width, int height, int x, int y, Rect& rect)
{
  const media::Placement& at = cpu.placement;
  media::ScreenCopy copy;
  if (!media::ClipToScreen(x, y, width, height, at.width, at.height, copy))
    return false;
  rect = {image.pixels + static_cast<std::ptrdiff_t>(copy.src_y) * image.width + copy.src_x,
          cpu.back.data() + static_cast<std::ptrdiff_t>(copy.dst_y) * at.width + copy.dst_x, copy.width,
          copy.height};
  return true;
}

void KeyedDraw(const media::ImageData& image, int width, int height, int x, int y)
{
  if (Rect rect; Clip(image, width, height, x, y, rect))
    media::cpu::KeyedRect(rect.source, image.width, rect.target, cpu.placement.width, rect.width, rect.height);
}

void BlendDraw(const media::ImageData& image, int width, int height, int x, int y, media::Blend blend)
{
  if (Rect rect; Clip(image, width, height, x, y, rect))
    media::cpu::BlendRect(blend, rect.source, image.width, rect.target, cpu.placement.width, rect.width,
                          rect.height);
}

void Present(bool)
{
  media::PlatformShowPixels(cpu.back.data(), cpu.placement, cpu.placed_anew);
  cpu.placed_anew = false;
}

void Read(std::uint32_t* colours)
{
  std::transform(cpu.back.begin(), cpu.back.end(), colours,
                 [](std::uint32_t colour) { return colour & media::cpu::kColourBits; });
}

}  // namespace

namespace media {

const Renderer kCpuRenderer{
    .name = "cpu",
    .start = Start,
    .stop = Stop,
    .software = Software,
    .place = Place,
    .clear = Clear,
    .image_made = ImageMade,
    .image_painted = ImagePainted,
    .image_released = ImageReleased,
    .keyed_draw = KeyedDraw,
    .blend_draw = BlendDraw,
    .present = Present,
    .read = Read,
};

}  // namespace media
