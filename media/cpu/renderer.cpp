// The CPU renderer: the back buffer is a plane of bytes per channel in memory, images are drawn
// from planes of their own by the integer loops of composite.h, and presenting hands the
// picture, packed into colour values, to the platform to show in its window's pixels. No GPU is
// needed, and no GL in software does this work as cheaply.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "clip.h"
#include "composite.h"
#include "platform.h"
#include "renderer.h"

namespace {

using media::cpu::kChannels;

// An image as the loops draw it: its key plane, non-zero exactly where the pixel is not black,
// and a plane per channel, none for a channel that is zero throughout. The pixels of an image
// of one tint (a ring image) are one level in the channels of the tint and zero in the others:
// the key is that level, and it stands for those channels as well.
struct Source {
  // Room for the key and each channel's own, left untouched (so unmapped) until needed.
  std::unique_ptr<std::uint8_t[]> planes;
  std::array<const std::uint8_t*, kChannels> channels{};
};

struct Cpu {
  std::array<std::vector<std::uint8_t>, kChannels> back;  // viewport.width x viewport.height each, row 0 at the top
  std::vector<std::uint32_t> picture;  // the back buffer packed, as presenting hands it over
  std::map<unsigned, Source> sources;  // by ImageData::resource
  media::Viewport viewport{};
  bool placed_anew = false;  // the next present shows the border as well
};

Cpu cpu;
// Outside Cpu, which Stop empties: a resource number is never reused, so that no image kept
// across a restart of the renderer can reach another's planes.
unsigned last_resource = 0;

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

bool Place(const media::Viewport& at)
{
  const std::size_t count = static_cast<std::size_t>(at.width) * static_cast<std::size_t>(at.height);
  std::array<std::vector<std::uint8_t>, kChannels> back;
  std::vector<std::uint32_t> picture;
  try {
    for (auto& plane : back)
      plane.assign(count, 0);
    picture.assign(count, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  cpu.back = std::move(back);
  cpu.picture = std::move(picture);
  cpu.viewport = at;
  cpu.placed_anew = true;
  return true;
}

void Clear(std::uint32_t colour)
{
  for (std::size_t c = 0; c < kChannels; ++c)
    std::fill(cpu.back[c].begin(), cpu.back[c].end(), static_cast<std::uint8_t>(colour >> (8 * c)));
}

std::size_t PixelCount(const media::ImageData& image)
{
  return static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
}

// A new image is black: its key is zero and no channel has a plane.
bool ImageMade(media::ImageData& image)
{
  try {
    Source source;
    source.planes.reset(new std::uint8_t[(1 + kChannels) * PixelCount(image)]);
    std::fill_n(source.planes.get(), PixelCount(image), std::uint8_t{0});
    cpu.sources.emplace(last_resource + 1, std::move(source));
  } catch (const std::bad_alloc&) {
    return false;
  }
  image.resource = ++last_resource;
  return true;
}

void ImagePainted(const media::ImageData& image)
{
  const auto found = cpu.sources.find(image.resource);
  if (found == cpu.sources.end())
    return;
  Source& source = found->second;
  const std::size_t count = PixelCount(image);
  // Read once: a store of a byte may change anything, the image's pointer among them.
  const std::uint32_t* pixels = image.pixels;
  std::uint8_t* key = source.planes.get();
  std::uint32_t used = 0;  // the bytes of the channels that are non-zero somewhere
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t colour = pixels[i] & media::cpu::kColourBits;
    used |= colour;
    key[i] = static_cast<std::uint8_t>(colour | colour >> 8 | colour >> 16);
  }
  // One tint: every pixel is its key in each channel used, zero in the others.
  std::uint32_t spread = 0;
  for (std::size_t c = 0; c < kChannels; ++c)
    spread |= (used >> (8 * c) & 255u) != 0 ? 1u << (8 * c) : 0u;
  std::uint32_t mismatch = 0;
  for (std::size_t i = 0; i < count; ++i)
    mismatch |= (pixels[i] & media::cpu::kColourBits) ^ (key[i] * spread);
  const bool one_tint = mismatch == 0;
  for (std::size_t c = 0; c < kChannels; ++c) {
    source.channels[c] = nullptr;
    if ((spread >> (8 * c) & 1u) == 0)
      continue;
    if (one_tint) {
      source.channels[c] = key;
      continue;
    }
    std::uint8_t* plane = key + (1 + c) * count;
    for (std::size_t i = 0; i < count; ++i)
      plane[i] = static_cast<std::uint8_t>(pixels[i] >> (8 * c));
    source.channels[c] = plane;
  }
}

void ImageReleased(media::ImageData& image)
{
  cpu.sources.erase(image.resource);
  image.resource = 0;
}

// Each channel's rows of the part of an image's `width` x `height` that lands on the screen,
// for `draw` to take in turn.
template <typename Draw>
void EachChannel(const media::ImageData& image, int width, int height, int x, int y, Draw draw)
{
  const media::Viewport& at = cpu.viewport;
  media::ScreenCopy copy;
  const auto found = cpu.sources.find(image.resource);
  if (found == cpu.sources.end() || !media::ClipToScreen(x, y, width, height, at.width, at.height, copy))
    return;
  const Source& source = found->second;
  const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(copy.src_y) * image.width + copy.src_x;
  const std::ptrdiff_t to = static_cast<std::ptrdiff_t>(copy.dst_y) * at.width + copy.dst_x;
  for (std::size_t c = 0; c < kChannels; ++c) {
    const std::uint8_t* channel = source.channels[c];
    draw(media::cpu::ChannelRows{source.planes.get() + from, channel ? channel + from : nullptr, image.width,
                                 cpu.back[c].data() + to, at.width, copy.width, copy.height});
  }
}

void KeyedDraw(const media::ImageData& image, int width, int height, int x, int y)
{
  EachChannel(image, width, height, x, y, [](const media::cpu::ChannelRows& rows) { media::cpu::KeyedChannel(rows); });
}

void BlendDraw(const media::ImageData& image, int width, int height, int x, int y, media::Blend blend)
{
  EachChannel(image, width, height, x, y,
              [blend](const media::cpu::ChannelRows& rows) { media::cpu::BlendChannel(blend, rows); });
}

void PackPicture(std::uint32_t* colours)
{
  media::cpu::Pack(cpu.back[0].data(), cpu.back[1].data(), cpu.back[2].data(), colours,
                   static_cast<int>(cpu.picture.size()));
}

void Present(bool)
{
  PackPicture(cpu.picture.data());
  media::PlatformShowPixels(cpu.picture.data(), cpu.viewport, cpu.placed_anew);
  cpu.placed_anew = false;
}

void Read(std::uint32_t* colours)
{
  PackPicture(colours);
  std::transform(colours, colours + cpu.picture.size(), colours,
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
