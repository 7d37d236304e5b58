// Image store: every image keeps its pixels in ordinary memory, which nothing can take away
// while the program is in the background, and a GL texture of its exact size for drawing,
// uploaded whenever painting ends.
#include <epoxy/gl.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <new>
#include <vector>

#include "internal.h"
#include "media.h"
#include "tooling.h"

namespace {

struct Image {
  int width = 0;
  int height = 0;
  int flags = 0;
  std::vector<std::uint32_t> pixels;  // colour values, row by row
  GLuint texture = 0;
};

struct Images {
  std::map<int, Image> by_number;
  int painting = -1;  // the image of the open drawing context, or -1
};

Images images;

Image* Find(int number)
{
  const auto found = images.by_number.find(number);
  return found == images.by_number.end() ? nullptr : &found->second;
}

void Upload(const Image& image)
{
  glBindTexture(GL_TEXTURE_2D, image.texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA,
                  GL_UNSIGNED_INT_8_8_8_8_REV, image.pixels.data());
}

void Release(int number)
{
  if (Image* image = Find(number)) {
    glDeleteTextures(1, &image->texture);
    images.by_number.erase(number);
  }
  if (images.painting == number)
    images.painting = -1;
}

bool MakeTexture(Image& image)
{
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenTextures(1, &image.texture);
  glBindTexture(GL_TEXTURE_2D, image.texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA,
               GL_UNSIGNED_INT_8_8_8_8_REV, image.pixels.data());
  if (glGetError() == GL_NO_ERROR)
    return true;
  glDeleteTextures(1, &image.texture);
  return false;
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

}  // namespace

namespace media {

void ImagesRelease()
{
  for (auto& [number, image] : images.by_number)
    glDeleteTextures(1, &image.texture);
  images = Images{};
}

bool FindImageTexture(int image, ImageTexture& found)
{
  const Image* stored = Find(image);
  if (!stored)
    return false;
  found = {stored->texture, stored->width, stored->height, stored->flags};
  return true;
}

}  // namespace media

int ImageCreate(int image, int width, int height, int flags)
{
  Release(image);
  if (!media::DisplayReady() || image < 0 || width <= 0 || height <= 0)
    return 0;
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  if (width > max_size || height > max_size)
    return 0;
  Image made;
  made.width = width;
  made.height = height;
  made.flags = flags;
  try {
    made.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!MakeTexture(made))
    return 0;
  images.by_number.emplace(image, std::move(made));
  return 1;
}

int DrawBegin(int image)
{
  if (images.painting >= 0 || !Find(image))
    return 0;
  images.painting = image;
  return 1;
}

// Paints the pixels whose centres lie within radius of the grid point (x, y), one clipped row
// span at a time. In doubled coordinates a pixel centre's offset from the grid point is odd,
// so the test (2i + 1 - 2x)^2 + (2j + 1 - 2y)^2 <= 4r^2 stays in exact integers.
void DrawDisc(int x, int y, int radius, std::uint32_t colour)
{
  Image* image = images.painting >= 0 ? Find(images.painting) : nullptr;
  if (!image || radius <= 0)
    return;
  const std::int64_t cx = x;
  const std::int64_t cy = y;
  const std::int64_t r = radius;
  const std::uint64_t reach = 4 * static_cast<std::uint64_t>(r) * static_cast<std::uint64_t>(r);
  const std::int64_t first_row = std::max<std::int64_t>(cy - r, 0);
  const std::int64_t end_row = std::min<std::int64_t>(cy + r, image->height);
  for (std::int64_t j = first_row; j < end_row; ++j) {
    const std::int64_t dy = 2 * (j - cy) + 1;
    const auto dy_size = static_cast<std::uint64_t>(dy < 0 ? -dy : dy);
    const std::uint64_t dy2 = dy_size * dy_size;
    if (dy2 >= reach)
      continue;
    // Odd column offsets u = 2k + 1 with u^2 <= reach - dy^2 span columns cx - 1 - k .. cx + k.
    const std::uint64_t widest = SquareRootFloor(reach - dy2);
    if (widest == 0)
      continue;
    const auto k = static_cast<std::int64_t>((widest - 1) / 2);
    const std::int64_t left = std::max<std::int64_t>(cx - 1 - k, 0);
    const std::int64_t right = std::min<std::int64_t>(cx + k + 1, image->width);
    if (left >= right)
      continue;
    auto row = image->pixels.begin() + j * image->width;
    std::fill(row + left, row + right, colour);
  }
}

void DrawEnd()
{
  if (Image* image = images.painting >= 0 ? Find(images.painting) : nullptr)
    Upload(*image);
  images.painting = -1;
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
  glDisable(GL_BLEND);
  media::QuadDraw(found->texture, found->width, found->height, x, y);
  return 1;
}

const std::uint32_t* ImagePixels(int image, int* width, int* height)
{
  const Image* found = Find(image);
  if (!found)
    return nullptr;
  *width = found->width;
  *height = found->height;
  return found->pixels.data();
}
