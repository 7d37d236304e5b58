// The picture's blocks, a row at a time: each picture row is widened once into the line and put
// into every drawable row of its blocks from there.
#include "scale.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A colour value (red in the low byte) as a surface pixel: blue in the low byte, opaque.
constexpr std::uint32_t SurfacePixel(std::uint32_t colour)
{
  return 0xFF000000u | (colour & 0xFF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
}

constexpr std::uint32_t Same(std::uint32_t colour)
{
  return colour;
}

// `count` pixels of `row`, each as `scale` pixels of `out`: at the scales that full-screen sizes
// give (2 at 1920 x 1080, 3 at 2560 x 1440, 4 at 3840 x 2160) in loops the compiler can widen.
template <int scale, auto pixel>
void WidenBy(const std::uint32_t* row, int count, std::uint32_t* out)
{
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < scale; ++k)
      out[i * scale + k] = pixel(row[i]);
}

template <auto pixel>
void Widen(const std::uint32_t* row, int count, int scale, std::uint32_t* out)
{
  switch (scale) {
    case 2:
      return WidenBy<2, pixel>(row, count, out);
    case 3:
      return WidenBy<3, pixel>(row, count, out);
    case 4:
      return WidenBy<4, pixel>(row, count, out);
    default:
      for (int i = 0; i < count; ++i)
        std::fill_n(out + i * scale, scale, pixel(row[i]));
  }
}

// `count` pixels into the window's pixels, past the caches where the processor can: nothing of
// ours reads them again, and the display server reads them from another core, so caching them
// would only push out the images that the next frame draws from.
void StreamPixels(const std::uint32_t* from, int count, std::uint32_t* to)
{
  int i = 0;
#if defined(__SSE2__)
  for (; i < count && reinterpret_cast<std::uintptr_t>(to + i) % 16 != 0; ++i)
    to[i] = from[i];
  for (; i + 4 <= count; i += 4)
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
#endif
  std::copy(from + i, from + count, to + i);
}

// For pixels that are read again at once.
void CopyPixels(const std::uint32_t* from, int count, std::uint32_t* to)
{
  std::copy_n(from, count, to);
}

template <auto pixel, auto put>
void ScaleUp(const std::uint32_t* colours, const media::Viewport& at, const media::ScreenCopy& part,
             std::vector<std::uint32_t>& line_room, std::uint8_t* out, int pitch)
{
  if (line_room.size() < static_cast<std::size_t>(part.width))
    line_room.resize(static_cast<std::size_t>(part.width));
  std::uint32_t* const line = line_room.data();
  const int s = at.scale;
  const int left = part.dst_x;
  const int right = part.dst_x + part.width;
  const int top = part.dst_y;
  const int bottom = part.dst_y + part.height;
  for (int sy = (top - at.top) / s; at.top + sy * s < bottom; ++sy) {
    const std::uint32_t* row = colours + static_cast<std::size_t>(sy) * static_cast<std::size_t>(at.width);
    if (s == 1) {
      std::transform(row + (left - at.left), row + (right - at.left), line, pixel);
    } else {
      // The block cut by the left edge, the whole ones, then the one cut by the right edge.
      int sx = (left - at.left) / s;
      int x = left;
      if ((left - at.left) % s != 0) {
        x = std::min(right, at.left + (sx + 1) * s);
        std::fill(line, line + (x - left), pixel(row[sx]));
        ++sx;
      }
      const int whole = (right - x) / s;
      Widen<pixel>(row + sx, whole, s, line + (x - left));
      x += whole * s;
      sx += whole;
      if (x < right)
        std::fill(line + (x - left), line + (right - left), pixel(row[sx]));
    }
    const int first_line = std::max(top, at.top + sy * s);
    const int end_line = std::min(bottom, at.top + (sy + 1) * s);
    for (int y = first_line; y < end_line; ++y)
      put(line, part.width, reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y - top) * pitch));
  }
#if defined(__SSE2__)
  _mm_sfence();  // the streamed pixels are in memory before the display server hears of them
#endif
}

}  // namespace

namespace media {

void ScaleToSurface(const std::uint32_t* colours, const Viewport& at, const ScreenCopy& part,
                    std::vector<std::uint32_t>& line, std::uint8_t* out, int pitch)
{
  ScaleUp<SurfacePixel, StreamPixels>(colours, at, part, line, out, pitch);
}

void ScaleToColours(const std::uint32_t* colours, const Viewport& at, const ScreenCopy& part,
                    std::vector<std::uint32_t>& line, std::uint8_t* out, int pitch)
{
  ScaleUp<Same, CopyPixels>(colours, at, part, line, out, pitch);
}

}  // namespace media
