// The picture's blocks, a row at a time: each picture row is widened once into the line and put
// into every drawable row of its blocks from there. A picture shown smaller is averaged a
// drawable row at a time, in whole numbers: every drawable pixel covers `from` x `from` shares
// of 1 / (`to` x `to`) screen pixel in all, so the sum of its shares' channels divided by that
// count, rounded, is the exact mean.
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

// Drawable pixel t covers screen pixels [t x from / to, (t + 1) x from / to): counted in
// 1 / to of a screen pixel, [t x from, (t + 1) x from) against screen pixel i's [i x to, (i + 1) x to).
void MakeAxis(media::AreaAxis& axis, int from, int to)
{
  if (axis.from == from && axis.to == to)
    return;
  axis.from = from;
  axis.to = to;
  axis.first.assign(static_cast<std::size_t>(to), 0);
  axis.start.assign(static_cast<std::size_t>(to) + 1, 0);
  axis.weights.clear();
  for (int t = 0; t < to; ++t) {
    const std::int64_t low = std::int64_t{t} * from;
    const std::int64_t high = low + from;
    const int first = static_cast<int>(low / to);
    axis.first[static_cast<std::size_t>(t)] = first;
    axis.start[static_cast<std::size_t>(t)] = static_cast<int>(axis.weights.size());
    for (int i = first; std::int64_t{i} * to < high; ++i)
      axis.weights.push_back(static_cast<std::uint32_t>(std::min<std::int64_t>(high, std::int64_t{i + 1} * to) -
                                                        std::max<std::int64_t>(low, std::int64_t{i} * to)));
  }
  axis.start[static_cast<std::size_t>(to)] = static_cast<int>(axis.weights.size());
}

// One screen row weighed across: for each drawable pixel of the part, its shares of the row's
// channels, summed (red, green and blue planes of `width` each).
void WeighAcross(const std::uint32_t* row, const media::AreaAxis& across, int first_column, std::size_t width,
                 std::uint32_t* sums)
{
  for (std::size_t x = 0; x < width; ++x) {
    const auto tx = static_cast<std::size_t>(first_column) + x;
    const std::uint32_t* from = row + across.first[tx];
    const std::uint32_t* share = across.weights.data() + across.start[tx];
    const std::uint32_t* end = across.weights.data() + across.start[tx + 1];
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    for (; share != end; ++share, ++from) {
      red += *share * (*from & 0xFFu);
      green += *share * ((*from >> 8) & 0xFFu);
      blue += *share * ((*from >> 16) & 0xFFu);
    }
    sums[x] = red;
    sums[width + x] = green;
    sums[2 * width + x] = blue;
  }
}

// Division by the count of shares as a multiplication: with 2^shift at least 256 x count^2 (a
// sum is under 256 x count), the product's top bits are the exact quotient, and the product fits
// 64 bits for counts of up to 2^23.
struct Divider {
  std::uint64_t count;
  std::uint64_t factor;
  int shift = 0;

  explicit Divider(std::uint64_t n) : count(n)
  {
    while ((std::uint64_t{1} << shift) / 256 / count < count)
      ++shift;
    factor = ((std::uint64_t{1} << shift) - 1) / count + 1;
  }

  std::uint32_t Mean(std::uint64_t sum) const
  {
    return static_cast<std::uint32_t>(((sum + count / 2) * factor) >> shift);
  }
};

// Each drawable row sums its screen rows weighed across and then down; the screen row that two
// drawable rows share is weighed across once.
template <auto pixel, auto put>
void ScaleDown(const std::uint32_t* colours, const media::Viewport& at, const media::ScreenCopy& part,
               media::Scaler& scaler, std::uint8_t* out, int pitch)
{
  MakeAxis(scaler.across, at.width, at.shown_width);
  MakeAxis(scaler.down, at.height, at.shown_height);
  const auto width = static_cast<std::size_t>(part.width);
  if (scaler.line.size() < width)
    scaler.line.resize(width);
  if (scaler.sums.size() < width * 9)
    scaler.sums.resize(width * 9);
  std::uint32_t* const total = scaler.sums.data();
  std::uint32_t* kept = total + width * 3;  // the last screen row weighed, for the next drawable row
  std::uint32_t* weighed = total + width * 6;
  int kept_row = -1;
  const media::AreaAxis& down = scaler.down;
  // Every sum is under 256 x width x height: exact for pictures of up to 8 million pixels.
  const Divider divider(std::uint64_t(at.width) * std::uint64_t(at.height));
  const int first_column = part.dst_x - at.left;
  for (int row = 0; row < part.height; ++row) {
    const auto ty = static_cast<std::size_t>(part.dst_y - at.top + row);
    std::fill_n(total, width * 3, 0u);
    const int first = down.first[ty];
    const int count = down.start[ty + 1] - down.start[ty];
    for (int k = 0; k < count; ++k) {
      const int sy = first + k;
      const std::uint32_t share = down.weights[static_cast<std::size_t>(down.start[ty] + k)];
      if (sy != kept_row) {
        // The last screen row of this drawable row may be the first of the next.
        std::uint32_t* into = k == count - 1 ? kept : weighed;
        WeighAcross(colours + static_cast<std::size_t>(sy) * static_cast<std::size_t>(at.width), scaler.across,
                    first_column, width, into);
        if (into == kept)
          kept_row = sy;
      }
      const std::uint32_t* sums = sy == kept_row ? kept : weighed;
      for (std::size_t i = 0; i < width * 3; ++i)
        total[i] += share * sums[i];
    }
    for (std::size_t x = 0; x < width; ++x)
      scaler.line[x] = pixel(divider.Mean(total[x]) | (divider.Mean(total[width + x]) << 8) |
                             (divider.Mean(total[2 * width + x]) << 16));
    put(scaler.line.data(), part.width, reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(row) * pitch));
  }
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

template <auto pixel, auto put>
void Scale(const std::uint32_t* colours, const media::Viewport& at, const media::ScreenCopy& part,
           media::Scaler& scaler, std::uint8_t* out, int pitch)
{
  if (at.scale == 0)
    ScaleDown<pixel, put>(colours, at, part, scaler, out, pitch);
  else
    ScaleUp<pixel, put>(colours, at, part, scaler.line, out, pitch);
}

}  // namespace

namespace media {

void ScaleToSurface(const std::uint32_t* colours, const Viewport& at, const ScreenCopy& part, Scaler& scaler,
                    std::uint8_t* out, int pitch)
{
  Scale<SurfacePixel, StreamPixels>(colours, at, part, scaler, out, pitch);
}

void ScaleToColours(const std::uint32_t* colours, const Viewport& at, const ScreenCopy& part, Scaler& scaler,
                    std::uint8_t* out, int pitch)
{
  Scale<Same, CopyPixels>(colours, at, part, scaler, out, pitch);
}

}  // namespace media
