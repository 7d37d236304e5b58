// Image store: every image keeps its pixels in ordinary memory, which nothing can take away
// while the program is in the background; the renderer hears when one is made, painted anew
// (whenever painting ends) or released, and draws from its own copy or from these pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <new>
#include <vector>

#include "internal.h"
#include "media.h"
#include "renderer.h"
#include "tooling.h"

namespace {

struct Image {
  int flags = 0;
  std::vector<std::uint32_t> pixels;  // colour values, row by row
  media::ImageData data{};            // its size and pixels, as the renderer sees them
};

struct Disc {
  std::int64_t x;
  std::int64_t y;
  std::int64_t radius;
  std::uint32_t colour;
};

// A run of columns [left, right) of one row.
struct Span {
  std::int64_t left;
  std::int64_t right;
};

struct Images {
  std::map<int, Image> by_number;
  int painting = -1;          // the image of the open drawing context, or -1
  std::vector<Disc> discs;    // painted into it so far, in order, not yet in its pixels
  std::vector<Span> covered;  // of the row being resolved, by discs painted later
};

Images images;

Image* Find(int number)
{
  const auto found = images.by_number.find(number);
  return found == images.by_number.end() ? nullptr : &found->second;
}

void Release(int number)
{
  if (Image* image = Find(number)) {
    media::ActiveRenderer().image_released(image->data);
    images.by_number.erase(number);
  }
  if (images.painting == number) {
    images.painting = -1;
    images.discs.clear();
  }
}

// Largest s with s * s <= n, without overflow anywhere in the 64-bit range.
std::uint64_t SquareRootFloor(std::uint64_t n)
{
  std::uint64_t s = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
  while (s > 0 && s > n / s)
    --s;
  while (s + 1 <= n / (s + 1))
    ++s;
  return s;
}

// The columns of row j that a disc paints: the pixels whose centres lie within its radius of
// its grid point. In doubled coordinates a pixel centre's offset from the grid point is odd, so
// the test (2i + 1 - 2x)^2 + (2j + 1 - 2y)^2 <= 4r^2 stays in exact integers, and in 64 bits
// for every 32-bit centre and radius.
bool DiscRow(const Disc& disc, std::int64_t j, std::int64_t width, Span& span)
{
  const std::int64_t dy = 2 * (j - disc.y) + 1;
  const auto dy_size = static_cast<std::uint64_t>(dy < 0 ? -dy : dy);
  const std::uint64_t dy2 = dy_size * dy_size;
  const std::uint64_t reach =
      4 * static_cast<std::uint64_t>(disc.radius) * static_cast<std::uint64_t>(disc.radius);
  if (dy2 >= reach)
    return false;
  // Odd column offsets u = 2k + 1 with u^2 <= reach - dy^2 span columns x - 1 - k .. x + k.
  const std::uint64_t widest = SquareRootFloor(reach - dy2);
  if (widest == 0)
    return false;
  const auto k = static_cast<std::int64_t>((widest - 1) / 2);
  span = {std::max<std::int64_t>(disc.x - 1 - k, 0), std::min<std::int64_t>(disc.x + k + 1, width)};
  return span.left < span.right;
}

// Fills the part of `span` that no later disc covers, then counts the span as covered.
void FillUncovered(std::uint32_t* row, Span span, std::uint32_t colour, std::vector<Span>& covered)
{
  std::int64_t at = span.left;
  for (const Span& later : covered) {
    if (later.right <= at)
      continue;
    if (later.left >= span.right)
      break;
    if (later.left > at)
      std::fill(row + at, row + later.left, colour);
    at = std::max(at, later.right);
  }
  if (at < span.right)
    std::fill(row + at, row + span.right, colour);

  covered.push_back(span);
  std::sort(covered.begin(), covered.end(), [](Span a, Span b) { return a.left < b.left; });
  std::size_t merged = 0;
  for (std::size_t i = 1; i < covered.size(); ++i) {
    if (covered[i].left <= covered[merged].right)
      covered[merged].right = std::max(covered[merged].right, covered[i].right);
    else
      covered[++merged] = covered[i];
  }
  covered.resize(merged + 1);
}

// Puts the discs into the image as painting them one over the other in order would, writing
// every pixel at most once: row by row, the last disc first, each filling only what the discs
// after it left uncovered. Concentric rings would otherwise write each pixel once per disc.
void Resolve(Image& image, const std::vector<Disc>& discs)
{
  for (std::int64_t j = 0; j < image.data.height; ++j) {
    images.covered.clear();
    std::uint32_t* row = image.pixels.data() + j * image.data.width;
    for (auto disc = discs.rbegin(); disc != discs.rend(); ++disc) {
      Span span;
      if (j >= disc->y - disc->radius && j < disc->y + disc->radius &&
          DiscRow(*disc, j, image.data.width, span))
        FillUncovered(row, span, disc->colour, images.covered);
    }
  }
}

// Puts the pending discs into the image and forgets them.
void ResolvePending(Image& image)
{
  Resolve(image, images.discs);
  images.discs.clear();
}

}  // namespace

namespace media {

void ImagesRelease()
{
  for (auto& [number, image] : images.by_number)
    ActiveRenderer().image_released(image.data);
  images = Images{};
}

const ImageData* FindImage(int image, int* flags)
{
  const Image* stored = Find(image);
  if (!stored)
    return nullptr;
  *flags = stored->flags;
  return &stored->data;
}

}  // namespace media

int ImageCreate(int image, int width, int height, int flags)
{
  if (!media::DisplayReady())
    return 0;
  Release(image);
  // A side beyond any GPU's largest texture is refused by both renderers alike.
  constexpr int kLargestSide = 16384;
  if (image < 0 || width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide)
    return 0;
  Image made;
  made.flags = flags;
  try {
    made.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  made.data = {width, height, made.pixels.data(), 0};
  if (!media::ActiveRenderer().image_made(made.data))
    return 0;
  images.by_number.emplace(image, std::move(made));
  return 1;
}

int DrawBegin(int image)
{
  if (images.painting >= 0 || !Find(image))
    return 0;
  images.painting = image;
  images.discs.clear();
  return 1;
}

// Discs are kept until the drawing context ends, and then put into the pixels together; a few
// dozen at a time at most, since resolving a row costs up to the square of the discs in it.
void DrawDisc(int x, int y, int radius, std::uint32_t colour)
{
  constexpr std::size_t kMostPendingDiscs = 64;  // a ring image's discs are resolved in one go
  Image* image = images.painting >= 0 ? Find(images.painting) : nullptr;
  if (!image || radius <= 0)
    return;
  const Disc disc{x, y, radius, colour};
  try {
    images.discs.push_back(disc);
  } catch (const std::bad_alloc&) {
    ResolvePending(*image);
    Resolve(*image, {disc});
    return;
  }
  if (images.discs.size() == kMostPendingDiscs)
    ResolvePending(*image);
}

void DrawEnd()
{
  if (Image* image = images.painting >= 0 ? Find(images.painting) : nullptr) {
    ResolvePending(*image);
    media::ActiveRenderer().image_painted(image->data);
  }
  images.painting = -1;
  images.discs.clear();
}

std::uint32_t ColourPack(int red, int green, int blue)
{
  return static_cast<std::uint32_t>(red) + static_cast<std::uint32_t>(green) * 256u +
         static_cast<std::uint32_t>(blue) * 65536u;
}

int KeyedDraw(int image, int x, int y)
{
  const Image* found = Find(image);
  if (!found || !media::DisplayActive())
    return 0;
  media::ActiveRenderer().keyed_draw(found->data, found->data.width, found->data.height, x, y);
  return 1;
}

const std::uint32_t* ImagePixels(int image, int* width, int* height)
{
  const Image* found = Find(image);
  if (!found)
    return nullptr;
  *width = found->data.width;
  *height = found->data.height;
  return found->pixels.data();
}
