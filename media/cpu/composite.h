// The CPU renderer's arithmetic: a frame's clear, colour-keyed copies and blends, composed band
// by band into the picture, exact to the 8-bit result of GL's blending. A band of the back
// buffer is a few rows, small enough to stay in the first-level cache while every draw of the
// frame is applied to it in order; then it is packed at once into the pixels that are shown, in
// their byte order and at the picture's scale (or into the picture's colour values), so the
// back buffer never goes out to memory. The band and the images are planar, a plane of
// bytes per channel: a ring image has one tint, the channels it leaves out are zero throughout
// and cost nothing, and a blend of a red one touches one byte a pixel of the band instead of
// four.
//
// Per channel, with 8-bit source S and destination D and each factor in 255ths (0, 255, S,
// 255 - S, D or 255 - D), the sum N = S * fs + D * fd is clamped and rounded to nearest:
//   result = min(255, round(N / 255))
// N / 255 never lies halfway between two whole numbers (255 is odd), so there is no tie for
// GL's float conversion to break otherwise.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "renderer.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__aarch64__)
#include <arm_neon.h>
#endif

// The loops are compiled twice on x86-64, for AVX2 and for any x86-64, and each call takes the
// one that the processor can run: the package stays portable and a newer machine gets the wider
// vectors. The choice is made here rather than by the loader (target_clones), which needs ifunc
// and so exists neither on Windows nor in the browser.
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#define MOIRE_AVX2 1
#else
#define MOIRE_AVX2 0
#endif

namespace media::cpu {

inline constexpr std::uint32_t kColourBits = 0xFFFFFFu;  // what of a colour value shows
// The picture's fourth byte, so that a platform that wants opaque pixels in this byte order
// (the browser's ImageData) shows the picture as it stands.
inline constexpr std::uint32_t kOpaque = 0xFF000000u;
inline constexpr std::size_t kChannels = 3;  // red, green, blue: a colour value's bytes 0, 1 and 2

// round(n / 255) for n in [0, 65025]: 255 x 257 = 65535 makes division by 255 a multiply by
// 257 / 65536, off by less than the margin the half-way offset leaves.
constexpr std::uint32_t Div255(std::uint32_t n)
{
  const std::uint32_t t = n + 128u;
  return (t + (t >> 8)) >> 8;
}

constexpr std::uint32_t Weight(Factor f, std::uint32_t s, std::uint32_t d)
{
  switch (f) {
    case Factor::zero:
      return 0u;
    case Factor::one:
      return 255u;
    case Factor::src_colour:
      return s;
    case Factor::inv_src_colour:
      return 255u - s;
    case Factor::dst_colour:
      return d;
    default:
      return 255u - d;
  }
}

constexpr std::uint32_t Channel(Blend blend, std::uint32_t s, std::uint32_t d)
{
  return Div255(std::min(s * Weight(blend.source, s, d) + d * Weight(blend.destination, s, d), 65025u));
}

// One channel of a clipped draw: `width` x `height` bytes of the image's planes, rows
// `source_stride` apart, onto the back buffer's plane of that channel, rows `target_stride`
// apart. `key` is non-zero exactly where the image's pixel is not black; `source` is null where
// the image's channel is zero throughout. Where `level` is not -1, the back buffer's plane is
// that level throughout, and an additive blend writes it without reading it first.
struct ChannelRows {
  const std::uint8_t* key;
  const std::uint8_t* source;
  std::ptrdiff_t source_stride;
  std::uint8_t* target;
  std::ptrdiff_t target_stride;
  int width;
  int height;
  int level;
};

// An image's rows lie apart in memory, each in pages of its own, where the processor's
// prefetcher starts afresh: asking for the next row while this one is drawn keeps the loads
// ahead of the loop, which matters when the images come from memory rather than cache (a paced
// frame, after the compositor has had the caches).
inline void PrefetchRow(const std::uint8_t* row, int width)
{
  for (int k = 0; k < width; k += 64)
    __builtin_prefetch(row + k);
}

#if defined(__wasm_simd128__)
// wasm's vectoriser widens AddRow's 16-bit sums to 32 bits, half the lanes and many shuffles, so
// its 16-bit form is written out: eight lanes of bytes widened, the same arithmetic. 255 - x is
// a saturating subtraction (x is at most 255), which clang leaves alone: from a plain one it
// folds the widening of the destination into generic shuffles, which take V8 twice as long.
template <Factor F>
inline v128_t WeightLanes(v128_t s, v128_t d)
{
  if constexpr (F == Factor::zero)
    return wasm_i16x8_splat(0);
  else if constexpr (F == Factor::one)
    return wasm_i16x8_splat(255);
  else if constexpr (F == Factor::src_colour)
    return s;
  else if constexpr (F == Factor::inv_src_colour)
    return wasm_u16x8_sub_sat(wasm_i16x8_splat(255), s);
  else if constexpr (F == Factor::dst_colour)
    return d;
  else
    return wasm_u16x8_sub_sat(wasm_i16x8_splat(255), d);
}

// round(S x fs / 255) in each 16-bit lane, at most 255.
template <Factor S>
inline v128_t AddedLanes(v128_t s, v128_t d)
{
  const v128_t t = wasm_i16x8_add(wasm_i16x8_mul(s, WeightLanes<S>(s, d)), wasm_i16x8_splat(128));
  return wasm_u16x8_shr(wasm_i16x8_add(t, wasm_u16x8_shr(t, 8)), 8);
}
#endif

// Where the destination factor is one, D x 255 / 255 is D itself, so the result is
// min(255, D + round(S x fs / 255)): 16-bit arithmetic, twice the lanes of the general case.
// A black source adds nothing, so no pixel needs testing for it. `over_level`: the destination
// is `level` throughout, not read.
template <Factor S, bool over_level>
inline void AddRow(const std::uint8_t* __restrict source, std::uint8_t* __restrict target, int bytes,
                   std::uint8_t level)
{
  int k = 0;
#if defined(__wasm_simd128__)
  for (; k + 16 <= bytes; k += 16) {
    const v128_t s = wasm_v128_load(source + k);
    const v128_t d = over_level ? wasm_i8x16_splat(static_cast<std::int8_t>(level)) : wasm_v128_load(target + k);
    const v128_t low = AddedLanes<S>(wasm_u16x8_extend_low_u8x16(s), wasm_u16x8_extend_low_u8x16(d));
    const v128_t high = AddedLanes<S>(wasm_u16x8_extend_high_u8x16(s), wasm_u16x8_extend_high_u8x16(d));
    wasm_v128_store(target + k, wasm_u8x16_add_sat(d, wasm_u8x16_narrow_i16x8(low, high)));
  }
#endif
  // Div255 as the high half of t x 257, which the vectorisers take for one multiply, and the
  // clamp as a byte's carry, which leaves the destination in bytes.
  for (; k < bytes; ++k) {
    const std::uint8_t s = source[k];
    const std::uint8_t d = over_level ? level : target[k];
    const auto t = static_cast<std::uint16_t>(s * Weight(S, s, d) + 128u);
    const auto added = static_cast<std::uint8_t>((std::uint32_t{t} * 257u) >> 16);
    const auto sum = static_cast<std::uint8_t>(d + added);
    target[k] = sum < d ? std::uint8_t{255} : sum;
  }
}

// Where the destination factor is one, the loop of the source factor.
template <Factor S, bool over_level>
[[gnu::always_inline]] inline void AddRowsFor(const ChannelRows& rows)
{
  for (int y = 0; y < rows.height; ++y) {
    const std::uint8_t* source = rows.source + y * rows.source_stride;
    if (y + 1 < rows.height)
      PrefetchRow(source + rows.source_stride, rows.width);
    AddRow<S, over_level>(source, rows.target + y * rows.target_stride, rows.width,
                          static_cast<std::uint8_t>(rows.level));
  }
}

template <Factor S>
[[gnu::always_inline]] inline void AddRows(const ChannelRows& rows)
{
  if (rows.level >= 0)
    return AddRowsFor<S, true>(rows);
  AddRowsFor<S, false>(rows);
}

// Any other destination factor changes the back buffer under a black source pixel too, which
// must stay as it is, so each pixel is tested, and a channel that is zero throughout still
// takes part, with S = 0. No demo blends so: one loop serves every such pair of factors.
[[gnu::always_inline]] inline void BlendRows(Blend blend, const ChannelRows& rows)
{
  const int width = rows.width;
  const std::uint8_t* source = rows.source;
  for (int y = 0; y < rows.height; ++y) {
    const std::ptrdiff_t at = y * rows.source_stride;
    const std::uint8_t* key = rows.key + at;
    std::uint8_t* target = rows.target + y * rows.target_stride;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t d = target[x];
      const std::uint32_t blended = Channel(blend, source ? source[at + x] : 0u, d);
      target[x] = static_cast<std::uint8_t>(key[x] != 0 ? blended : d);
    }
  }
}

[[gnu::always_inline]] inline void BlendChannelFor(Blend blend, const ChannelRows& rows)
{
  if (blend.destination != Factor::one)
    return BlendRows(blend, rows);
  // A black source adds nothing, nor does a channel that is zero throughout.
  if (!rows.source)
    return;
  switch (blend.source) {
    case Factor::zero:
      return;
    case Factor::one:
      return AddRows<Factor::one>(rows);
    case Factor::src_colour:
      return AddRows<Factor::src_colour>(rows);
    case Factor::inv_src_colour:
      return AddRows<Factor::inv_src_colour>(rows);
    case Factor::dst_colour:
      return AddRows<Factor::dst_colour>(rows);
    default:
      return AddRows<Factor::inv_dst_colour>(rows);
  }
}

#if defined(__wasm__) && !defined(__wasm_simd128__)
// Without SIMD, eight bytes of a plane at a time in a 64-bit word: each byte of the result is
// 0xFF where the key's is non-zero (its low seven bits carried into the top one, or the top one
// set), 0 elsewhere; no byte carries into the next.
inline std::uint64_t KeptBytes(std::uint64_t key)
{
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t top = (((key & kLow) + kLow) | key) & ~kLow;
  return (top >> 7) * 0xFFu;
}
#endif

// One row of a channel: the source's byte where the key is non-zero, the target's elsewhere; a
// null source is zero throughout. Source and target are read whether or not they are kept,
// which lets the vectorisers take the loops.
[[gnu::always_inline]] inline void KeyedRow(const std::uint8_t* __restrict key, const std::uint8_t* __restrict source,
                                            std::uint8_t* __restrict target, int width)
{
  int x = 0;
#if defined(__wasm__) && !defined(__wasm_simd128__)
  for (; x + 8 <= width; x += 8) {
    std::uint64_t k = 0;
    std::uint64_t s = 0;
    std::uint64_t d = 0;
    std::memcpy(&k, key + x, 8);
    if (source)
      std::memcpy(&s, source + x, 8);
    std::memcpy(&d, target + x, 8);
    const std::uint64_t kept = KeptBytes(k);
    d = (s & kept) | (d & ~kept);
    std::memcpy(target + x, &d, 8);
  }
#endif
  if (source) {
    for (; x < width; ++x) {
      const std::uint8_t s = source[x];
      const std::uint8_t d = target[x];
      target[x] = key[x] != 0 ? s : d;
    }
  } else {
    for (; x < width; ++x) {
      const std::uint8_t d = target[x];
      target[x] = key[x] != 0 ? std::uint8_t{0} : d;
    }
  }
}

// Row by row, the next row's key asked for while one is drawn.
[[gnu::always_inline]] inline void KeyedChannelRows(const ChannelRows& rows)
{
  for (int y = 0; y < rows.height; ++y) {
    const std::ptrdiff_t at = y * rows.source_stride;
    if (y + 1 < rows.height)
      PrefetchRow(rows.key + at + rows.source_stride, rows.width);
    KeyedRow(rows.key + at, rows.source ? rows.source + at : nullptr, rows.target + y * rows.target_stride,
             rows.width);
  }
}

// A pixel of the planes' bytes, opaque: blue in the low byte, or red as in colour values.
template <bool blue_first>
constexpr std::uint32_t PixelOf(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
  return kOpaque | (blue_first ? red << 16 | green << 8 | blue : blue << 16 | green << 8 | red);
}

// `count` pixels from the back buffer's planes. Streamed, they go past the caches, where the
// processor can: nothing of ours reads them again, and the display server reads them from
// another core, so caching them would only push out the images that the next frame draws from.
template <bool blue_first, bool stream>
[[gnu::always_inline]] inline void PackRow(const std::uint8_t* __restrict red, const std::uint8_t* __restrict green,
                                           const std::uint8_t* __restrict blue, std::uint32_t* __restrict out,
                                           int count)
{
  const std::uint8_t* low = blue_first ? blue : red;
  const std::uint8_t* high = blue_first ? red : blue;
  int x = 0;
#if defined(__SSE2__)
  if constexpr (stream) {
    for (; x < count && reinterpret_cast<std::uintptr_t>(out + x) % 16 != 0; ++x)
      out[x] = PixelOf<blue_first>(red[x], green[x], blue[x]);
  }
  const __m128i opaque = _mm_set1_epi8(-1);
  for (; x + 16 <= count; x += 16) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + x));
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(green + x));
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high + x));
    const __m128i lg0 = _mm_unpacklo_epi8(l, g);
    const __m128i lg1 = _mm_unpackhi_epi8(l, g);
    const __m128i ha0 = _mm_unpacklo_epi8(h, opaque);
    const __m128i ha1 = _mm_unpackhi_epi8(h, opaque);
    const __m128i pixels[4] = {_mm_unpacklo_epi16(lg0, ha0), _mm_unpackhi_epi16(lg0, ha0),
                               _mm_unpacklo_epi16(lg1, ha1), _mm_unpackhi_epi16(lg1, ha1)};
    for (int k = 0; k < 4; ++k) {
      auto* to = reinterpret_cast<__m128i*>(out + x + 4 * k);
      if constexpr (stream)
        _mm_stream_si128(to, pixels[k]);
      else
        _mm_storeu_si128(to, pixels[k]);
    }
  }
#elif defined(__aarch64__)
  for (; x + 16 <= count; x += 16) {
    const uint8x16x4_t pixels{vld1q_u8(low + x), vld1q_u8(green + x), vld1q_u8(high + x), vdupq_n_u8(255)};
    vst4q_u8(reinterpret_cast<std::uint8_t*>(out + x), pixels);
  }
#endif
  for (; x < count; ++x)
    out[x] = PixelOf<blue_first>(red[x], green[x], blue[x]);
}

// `count` pixels copied, streamed as PackRow streams them.
template <bool stream>
[[gnu::always_inline]] inline void PutRow(const std::uint32_t* __restrict from, std::uint32_t* __restrict to, int count)
{
  int x = 0;
#if defined(__SSE2__)
  if constexpr (stream) {
    for (; x < count && reinterpret_cast<std::uintptr_t>(to + x) % 16 != 0; ++x)
      to[x] = from[x];
    for (; x + 4 <= count; x += 4)
      _mm_stream_si128(reinterpret_cast<__m128i*>(to + x), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x)));
  }
#endif
  std::memcpy(to + x, from + x, static_cast<std::size_t>(count - x) * 4);
}

// `count` pixels of `row`, each as `scale` pixels of `out`: at the scales that full-screen sizes
// give (2 at 1920 x 1080, 3 at 2560 x 1440, 4 at 3840 x 2160) in loops the compiler can widen.
template <int scale>
[[gnu::always_inline]] inline void WidenBy(const std::uint32_t* __restrict row, int count,
                                           std::uint32_t* __restrict out)
{
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < scale; ++k)
      out[i * scale + k] = row[i];
}

[[gnu::always_inline]] inline void Widen(const std::uint32_t* row, int count, int scale, std::uint32_t* out)
{
  switch (scale) {
    case 2:
      return WidenBy<2>(row, count, out);
    case 3:
      return WidenBy<3>(row, count, out);
    case 4:
      return WidenBy<4>(row, count, out);
    default:
      for (int i = 0; i < count; ++i)
        std::fill_n(out + i * scale, scale, row[i]);
  }
}

// The back buffer's channels from the picture's colour values, `count` of them: where a frame
// goes on from the picture as it stands rather than from a clear.
[[gnu::always_inline]] inline void UnpackRow(const std::uint32_t* __restrict colours, std::uint8_t* __restrict red,
                                             std::uint8_t* __restrict green, std::uint8_t* __restrict blue, int count)
{
  for (int x = 0; x < count; ++x) {
    const std::uint32_t colour = colours[x];
    red[x] = static_cast<std::uint8_t>(colour);
    green[x] = static_cast<std::uint8_t>(colour >> 8);
    blue[x] = static_cast<std::uint8_t>(colour >> 16);
  }
}

// One draw of a frame, clipped to the screen when it was recorded: `width` x `height` of an
// image, rows `stride` apart from its key and channels at the first pixel drawn, onto the
// screen at (x, y).
struct Draw {
  const std::uint8_t* key;
  std::array<const std::uint8_t*, kChannels> channels;  // null where the image's channel is zero throughout
  std::ptrdiff_t stride;
  int x;
  int y;
  int width;
  int height;
  bool keyed;   // a colour-keyed copy; otherwise blended with `blend`
  Blend blend;
};

// Where a frame's picture goes: drawable pixels, 4 bytes each, rows `pitch` bytes apart, with
// the picture's pixel (0, 0) at drawable pixel (left, top) and every picture pixel a `scale` x
// `scale` block. The part of the picture inside the drawable is written, blocks cut by its edges
// in part, and with `border` the rest of the drawable too, black.
struct Output {
  std::uint8_t* pixels;
  std::ptrdiff_t pitch;
  int width;
  int height;
  int left;
  int top;
  int scale;
  bool blue_first;  // blue in the low byte, otherwise red
  bool stream;      // for another process to read (see PackRow)
  bool border;
};

// A frame as recorded, and where it is composed.
struct Frame {
  bool cleared;  // it starts from a clear to `colour`, rather than from the picture as it stands
  std::uint32_t colour;
  std::span<const Draw> draws;
  const std::uint32_t* picture;  // width x height colour values: what a frame not cleared goes on from
  int width;
  int height;
  Output out;
  std::uint8_t* band;  // BandBytes(width, band_rows) of room
  int band_rows;
  std::uint32_t* line;  // LineWords(width, out.width) of room
};

// The room that a row of the picture and a row of the drawable take, for pictures scaled.
constexpr std::size_t LineWords(int width, int drawable_width)
{
  return static_cast<std::size_t>(width) + static_cast<std::size_t>(drawable_width);
}

// The room a band of `rows` rows of `width` pixels takes: a plane of each channel, and a row of
// each channel's level in the clear.
constexpr std::size_t BandBytes(int width, int rows)
{
  return kChannels * static_cast<std::size_t>(width) * (static_cast<std::size_t>(rows) + 1);
}

// What one channel of a band holds, as the draws so far have left it: rows of bytes `stride`
// apart, which are the band's own plane of the channel, or the rows of an image's plane that a
// draw over black amounts to a copy of, or one row of a single level (the clear's) with stride 0.
struct Plane {
  const std::uint8_t* rows;
  std::ptrdiff_t stride;
  int level;  // that level where every byte is one, otherwise -1
};

inline bool SamePlane(const Plane& a, const Plane& b)
{
  return a.level >= 0 ? a.level == b.level : b.level < 0 && a.rows == b.rows && a.stride == b.stride;
}

// Whether a draw over the whole band, where its channel is still 0 throughout, leaves exactly
// the image's channel there: a colour-keyed copy (a black pixel's channel is 0 too), or a blend
// that adds S x 255 / 255 = S to the 0 (source factor one, or one minus a destination of 0).
// Such a draw costs nothing until the band is packed, which reads the image's rows instead.
[[gnu::always_inline]] inline bool CopiesOverBlack(const Draw& draw)
{
  return draw.keyed || (draw.blend.destination == Factor::one &&
                        (draw.blend.source == Factor::one || draw.blend.source == Factor::inv_dst_colour));
}

// Whether a draw leaves a channel as it is: the image has none of it and the channel is 0 (a
// keyed copy writes the image's 0), or a blend adds nothing to it (destination factor one, with
// a source of 0 or a source factor of zero).
[[gnu::always_inline]] inline bool LeavesAlone(const Draw& draw, const std::uint8_t* source, const Plane& plane)
{
  if (draw.keyed)
    return !source && plane.level == 0;
  return draw.blend.destination == Factor::one && (!source || draw.blend.source == Factor::zero);
}

template <bool stream>
[[gnu::always_inline]] inline void FillRow(std::uint32_t* to, int count)
{
  int x = 0;
#if defined(__SSE2__)
  if constexpr (stream) {
    for (; x < count && reinterpret_cast<std::uintptr_t>(to + x) % 16 != 0; ++x)
      to[x] = kOpaque;
    const __m128i black = _mm_set1_epi32(static_cast<int>(kOpaque));
    for (; x + 4 <= count; x += 4)
      _mm_stream_si128(reinterpret_cast<__m128i*>(to + x), black);
  }
#endif
  std::fill(to + x, to + count, kOpaque);
}

// The drawable's pixels around the picture's blocks, black.
template <bool stream>
void FillBorderFor(const Output& out, int width, int height)
{
  const int top = std::clamp(out.top, 0, out.height);
  const int bottom = std::clamp(out.top + height * out.scale, top, out.height);
  const int left = std::clamp(out.left, 0, out.width);
  const int right = std::clamp(out.left + width * out.scale, left, out.width);
  for (int y = 0; y < out.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(out.pixels + y * out.pitch);
    if (y < top || y >= bottom) {
      FillRow<stream>(row, out.width);
    } else {
      FillRow<stream>(row, left);
      FillRow<stream>(row + right, out.width - right);
    }
  }
}

// Picture row `row` from the band's planes into the drawable rows of its blocks: packed there at
// once at scale 1; otherwise packed into the line, widened into the drawable's row beside it, and
// put into each row of the blocks from there.
template <bool blue_first, bool stream>
void PutPictureRowFor(const Output& out, int width, int row, const std::uint8_t* red, const std::uint8_t* green,
                      const std::uint8_t* blue, std::uint32_t* line)
{
  const int s = out.scale;
  const int first_row = std::max(0, out.top + row * s);
  const int end_row = std::min(out.height, out.top + (row + 1) * s);
  const int left = std::max(0, out.left);
  const int right = std::min(out.width, out.left + width * s);
  if (first_row >= end_row || left >= right)
    return;
  const auto drawable_row = [&out, left](int y) {
    return reinterpret_cast<std::uint32_t*>(out.pixels + static_cast<std::ptrdiff_t>(y) * out.pitch) + left;
  };
  const int first = (left - out.left) / s;  // the picture's first pixel in the drawable
  if (s == 1) {
    PackRow<blue_first, stream>(red + first, green + first, blue + first, drawable_row(first_row), right - left);
    return;
  }
  const int end = (right - out.left + s - 1) / s;
  PackRow<blue_first, false>(red + first, green + first, blue + first, line, end - first);
  std::uint32_t* const wide = line + width;
  // The block cut by the left edge, the whole ones, then the one cut by the right edge.
  int x = left;
  int at = 0;
  if ((left - out.left) % s != 0) {
    x = std::min(right, out.left + (first + 1) * s);
    std::fill(wide, wide + (x - left), line[0]);
    at = 1;
  }
  const int whole = (right - x) / s;
  Widen(line + at, whole, s, wide + (x - left));
  x += whole * s;
  at += whole;
  if (x < right)
    std::fill(wide + (x - left), wide + (right - left), line[at]);
  for (int y = first_row; y < end_row; ++y)
    PutRow<stream>(wide, drawable_row(y), right - left);
}

[[gnu::always_inline]] inline void PutPictureRow(const Output& out, int width, int row, const std::uint8_t* red,
                                                 const std::uint8_t* green, const std::uint8_t* blue,
                                                 std::uint32_t* line)
{
  if (out.blue_first) {
    if (out.stream)
      return PutPictureRowFor<true, true>(out, width, row, red, green, blue, line);
    return PutPictureRowFor<true, false>(out, width, row, red, green, blue, line);
  }
  if (out.stream)
    return PutPictureRowFor<false, true>(out, width, row, red, green, blue, line);
  PutPictureRowFor<false, false>(out, width, row, red, green, blue, line);
}

[[gnu::always_inline]] inline void ComposeFor(const Frame& frame)
{
  const int width = frame.width;
  const std::ptrdiff_t plane_bytes = static_cast<std::ptrdiff_t>(width) * frame.band_rows;
  std::array<std::uint8_t*, kChannels> own{};  // the band's planes
  std::array<std::uint8_t*, kChannels> level_rows{};
  for (std::size_t c = 0; c < kChannels; ++c) {
    own[c] = frame.band + static_cast<std::ptrdiff_t>(c) * plane_bytes;
    level_rows[c] = frame.band + static_cast<std::ptrdiff_t>(kChannels) * plane_bytes + static_cast<std::ptrdiff_t>(c) * width;
    if (frame.cleared)
      std::memset(level_rows[c], static_cast<int>(frame.colour >> (8 * c) & 255u), static_cast<std::size_t>(width));
  }

  const Output& out = frame.out;
  if (out.border) {
    if (out.stream)
      FillBorderFor<true>(out, width, frame.height);
    else
      FillBorderFor<false>(out, width, frame.height);
  }
  for (int top = 0; top < frame.height; top += frame.band_rows) {
    const int rows = std::min(frame.band_rows, frame.height - top);
    // A band that lands outside the drawable is not composed.
    if (out.top + (top + rows) * out.scale <= 0 || out.top + top * out.scale >= out.height)
      continue;
    const int count = rows * width;
    const std::uint32_t* colours = frame.picture + static_cast<std::ptrdiff_t>(top) * width;
    std::array<Plane, kChannels> planes{};
    if (frame.cleared) {
      for (std::size_t c = 0; c < kChannels; ++c)
        planes[c] = {level_rows[c], 0, static_cast<int>(frame.colour >> (8 * c) & 255u)};
    } else {
      UnpackRow(colours, own[0], own[1], own[2], count);
      for (std::size_t c = 0; c < kChannels; ++c)
        planes[c] = {own[c], width, -1};
    }

    for (const Draw& draw : frame.draws) {
      const int first = std::max(top, draw.y);
      const int last = std::min(top + rows, draw.y + draw.height);
      if (first >= last)
        continue;
      const bool whole = draw.x == 0 && draw.width == width && first == top && last == top + rows;
      const std::ptrdiff_t from = (first - draw.y) * draw.stride;
      const std::ptrdiff_t to = static_cast<std::ptrdiff_t>(first - top) * width + draw.x;
      const std::array<Plane, kChannels> before = planes;
      std::array<bool, kChannels> drawn{};
      std::array<int, kChannels> over_level{-1, -1, -1};
      // Every channel that is drawn into its own plane gets there first, before any plane is
      // drawn on: a channel may read another's plane.
      for (std::size_t c = 0; c < kChannels; ++c) {
        const std::uint8_t* source = draw.channels[c] ? draw.channels[c] + from : nullptr;
        // The same draw over the same bytes as a channel before it leaves what that one's does.
        std::size_t twin = 0;
        while (twin < c && !(SamePlane(before[twin], before[c]) && draw.channels[twin] == draw.channels[c]))
          ++twin;
        if (twin < c) {
          planes[c] = planes[twin];
          continue;
        }
        if (LeavesAlone(draw, source, before[c]))
          continue;
        if (whole && source && before[c].level == 0 && CopiesOverBlack(draw)) {
          planes[c] = {source, draw.stride, -1};
          continue;
        }
        const Plane& was = before[c];
        // An additive blend over the whole band writes a level's plane at once.
        if (was.level >= 0 && whole && !draw.keyed && draw.blend.destination == Factor::one) {
          over_level[c] = was.level;
        } else if (was.level >= 0) {
          std::memset(own[c], was.level, static_cast<std::size_t>(count));
        } else if (was.rows != own[c]) {
          for (int y = 0; y < rows; ++y)
            std::memcpy(own[c] + static_cast<std::ptrdiff_t>(y) * width, was.rows + y * was.stride,
                        static_cast<std::size_t>(width));
        }
        planes[c] = {own[c], width, -1};
        drawn[c] = true;
      }
      for (std::size_t c = 0; c < kChannels; ++c) {
        if (!drawn[c])
          continue;
        const std::uint8_t* channel = draw.channels[c];
        const ChannelRows part{draw.key + from, channel ? channel + from : nullptr, draw.stride, own[c] + to, width,
                               draw.width, last - first, over_level[c]};
        if (draw.keyed)
          KeyedChannelRows(part);
        else
          BlendChannelFor(draw.blend, part);
      }
    }

    for (int y = 0; y < rows; ++y)
      PutPictureRow(out, width, top + y, planes[0].rows + y * planes[0].stride, planes[1].rows + y * planes[1].stride,
                    planes[2].rows + y * planes[2].stride, frame.line);
  }
}

#if MOIRE_AVX2
[[gnu::target("avx2")]] inline void ComposeAvx2(const Frame& frame)
{
  ComposeFor(frame);
}

inline bool HasAvx2()
{
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

// Composes the frame into its output, with the widest vectors the processor runs.
inline void Compose(const Frame& frame)
{
#if MOIRE_AVX2
  if (HasAvx2())
    ComposeAvx2(frame);
  else
#endif
    ComposeFor(frame);
#if defined(__SSE2__)
  if (frame.out.stream)
    _mm_sfence();  // the streamed pixels are in memory before the display server hears of them
#endif
}

}  // namespace media::cpu
