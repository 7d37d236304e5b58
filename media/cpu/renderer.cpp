// The CPU renderer: a frame's clear and draws are recorded as they come, and composed by the
// integer loops of composite.h when the frame is presented (or read), band by band, from images
// in planes of their own: straight into the pixels that the platform lends, in their format and
// at the viewport's scale, or where it lends none into the picture's colour values, which
// presenting hands to the platform. No GPU is needed, and no GL in software does this work as
// cheaply.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "clip.h"
#include "composite.h"
#include "renderer.h"

namespace {

using media::cpu::kChannels;

// An image as the loops draw it: its key plane, non-zero exactly where the pixel is not black,
// and a plane per channel, none for a channel that is zero throughout. The pixels of an image
// of one tint (a ring image) are one level in the channels of the tint and zero in the others:
// the key is that level, and it stands for those channels as well.
//
// An additive blend (destination factor one) whose source factor is S or 1 - S adds to every
// destination what the source pixel alone decides: round(S x S / 255) or round(S x (255 - S) /
// 255). Those sums are made once per image, factor and channel, when first drawn, and the blend
// becomes a saturating add of them (source factor one): the same bytes, a fraction of the work.
struct Source {
  // Room for the key, each channel's own, and each channel's sums for each such source factor
  // (kSums), left untouched (so unmapped) until needed.
  std::unique_ptr<std::uint8_t[]> planes;
  std::array<const std::uint8_t*, kChannels> channels{};
  std::array<std::array<const std::uint8_t*, kChannels>, 2> sums{};  // null until made
};
constexpr std::array<media::Factor, 2> kSums{media::Factor::src_colour, media::Factor::inv_src_colour};
constexpr std::size_t kPlanes = 1 + kChannels + kSums.size() * kChannels;

// Room for the draws recorded until the frame is composed; a draw beyond it has those composed
// first. The demos draw up to four a frame.
constexpr std::size_t kMostDraws = 32;
// Bytes of one channel's plane in a band: three planes of a band and the rows of the images
// drawn on it stay in the first-level cache (32 kB and more on the machines of today). At 640
// pixels a row, 12 rows.
constexpr int kBandPlaneBytes = 8 * 1024;

struct Cpu {
  // The back buffer as the last composition left it: viewport.width x viewport.height colour
  // values, row 0 at the top, as presenting hands them over.
  std::vector<std::uint32_t> picture;
  std::vector<std::uint8_t> band;  // the planes of the band being composed
  int band_rows = 1;
  std::vector<std::uint32_t> line;  // a row of the picture and one of the drawable, scaling
  // What the back buffer has had since: a clear, and the draws after it, in order. A frame
  // composed into a lent target leaves them recorded, since the picture does not have them.
  bool cleared = false;
  std::uint32_t clear_colour = 0;
  std::array<media::cpu::Draw, kMostDraws> draws{};
  std::size_t draw_count = 0;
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

// A viewport's back buffer is black, with nothing drawn on it yet.
bool Place(const media::Viewport& at)
{
  const std::size_t count = static_cast<std::size_t>(at.width) * static_cast<std::size_t>(at.height);
  const int band_rows = std::clamp(kBandPlaneBytes / at.width, 1, at.height);
  std::vector<std::uint32_t> picture;
  std::vector<std::uint8_t> band;
  std::vector<std::uint32_t> line;
  try {
    picture.assign(count, 0);
    band.assign(media::cpu::BandBytes(at.width, band_rows), 0);
    line.assign(media::cpu::LineWords(at.width, std::max(at.drawable_width, 0)), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  cpu.picture = std::move(picture);
  cpu.band = std::move(band);
  cpu.line = std::move(line);
  cpu.band_rows = band_rows;
  cpu.cleared = false;
  cpu.draw_count = 0;
  cpu.viewport = at;
  cpu.placed_anew = true;
  return true;
}

void ComposeInto(const media::cpu::Output& out)
{
  media::cpu::Compose({cpu.cleared, cpu.clear_colour, {cpu.draws.data(), cpu.draw_count}, cpu.picture.data(),
                       cpu.viewport.width, cpu.viewport.height, out, cpu.band.data(), cpu.band_rows,
                       cpu.line.data()});
}

// The picture becomes the back buffer as it stands: what was recorded since the last time,
// composed.
void Compose()
{
  if (!cpu.cleared && cpu.draw_count == 0)
    return;
  const media::Viewport& at = cpu.viewport;
  ComposeInto({reinterpret_cast<std::uint8_t*>(cpu.picture.data()), static_cast<std::ptrdiff_t>(at.width) * 4,
               at.width, at.height, 0, 0, 1, false, false, false});
  cpu.cleared = false;
  cpu.draw_count = 0;
}

// A clear covers every draw before it.
void Clear(std::uint32_t colour)
{
  cpu.cleared = true;
  cpu.clear_colour = colour;
  cpu.draw_count = 0;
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
    source.planes.reset(new std::uint8_t[kPlanes * PixelCount(image)]);
    std::fill_n(source.planes.get(), PixelCount(image), std::uint8_t{0});
    cpu.sources.emplace(last_resource + 1, std::move(source));
  } catch (const std::bad_alloc&) {
    return false;
  }
  image.resource = ++last_resource;
  return true;
}

// The draws recorded point into the images' planes, which painting rewrites and releasing frees:
// they are composed first.
void ImagePainted(const media::ImageData& image)
{
  Compose();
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
  source.sums = {};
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
  Compose();
  cpu.sources.erase(image.resource);
  image.resource = 0;
}

// The sums of the source factor kSums[k] for each channel of the image, made where not yet.
// Channels that share a plane (an image of one tint) share its sums.
const std::array<const std::uint8_t*, kChannels>& Sums(Source& source, std::size_t k, std::size_t count)
{
  auto& sums = source.sums[k];
  for (std::size_t c = 0; c < kChannels; ++c) {
    if (sums[c] || !source.channels[c])
      continue;
    std::size_t same = 0;
    while (same < c && source.channels[same] != source.channels[c])
      ++same;
    if (same < c) {
      sums[c] = sums[same];
      continue;
    }
    std::uint8_t* plane = source.planes.get() + (1 + kChannels + k * kChannels + c) * count;
    const std::uint8_t* channel = source.channels[c];
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t v = channel[i];
      plane[i] = static_cast<std::uint8_t>(media::cpu::Div255(v * media::cpu::Weight(kSums[k], v, 0)));
    }
    sums[c] = plane;
  }
  return sums;
}

// Records the part of an image's `width` x `height` that lands on the screen.
void Record(const media::ImageData& image, int width, int height, int x, int y, bool keyed, media::Blend blend)
{
  const media::Viewport& at = cpu.viewport;
  media::ScreenCopy copy;
  const auto found = cpu.sources.find(image.resource);
  if (found == cpu.sources.end() || !media::ClipToScreen(x, y, width, height, at.width, at.height, copy))
    return;
  if (cpu.draw_count == kMostDraws)
    Compose();
  Source& source = found->second;
  const std::array<const std::uint8_t*, kChannels>* channels = &source.channels;
  for (std::size_t k = 0; k < kSums.size(); ++k) {
    if (!keyed && blend.destination == media::Factor::one && blend.source == kSums[k]) {
      channels = &Sums(source, k, PixelCount(image));
      blend.source = media::Factor::one;
    }
  }
  const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(copy.src_y) * image.width + copy.src_x;
  media::cpu::Draw& draw = cpu.draws[cpu.draw_count++];
  draw = {source.planes.get() + from, {}, image.width, copy.dst_x, copy.dst_y, copy.width, copy.height, keyed, blend};
  for (std::size_t c = 0; c < kChannels; ++c)
    draw.channels[c] = (*channels)[c] ? (*channels)[c] + from : nullptr;
}

void KeyedDraw(const media::ImageData& image, int width, int height, int x, int y)
{
  Record(image, width, height, x, y, true, {});
}

void BlendDraw(const media::ImageData& image, int width, int height, int x, int y, media::Blend blend)
{
  Record(image, width, height, x, y, false, blend);
}

// Into the target where it has the drawable's size that the picture was placed for, the border
// as well where the target has none or the placement is new.
media::Frame FinishedFrame(bool, const media::PixelTarget* target)
{
  const media::Viewport& at = cpu.viewport;
  if (!target || target->width != at.drawable_width || target->height != at.drawable_height) {
    Compose();
    return {cpu.picture.data(), at, cpu.placed_anew, false};
  }
  const bool border = target->border || cpu.placed_anew;
  ComposeInto({target->pixels, target->pitch, target->width, target->height, at.left, at.top, at.scale,
               target->blue_first, true, border});
  return {nullptr, at, border, true};
}

// The border, once drawn, stays.
void Presented(bool)
{
  cpu.placed_anew = false;
}

void Read(std::uint32_t* colours)
{
  Compose();
  std::transform(cpu.picture.begin(), cpu.picture.end(), colours,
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
    .frame = FinishedFrame,
    .presented = Presented,
    .read = Read,
};

}  // namespace media
