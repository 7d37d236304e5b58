// The CPU renderer's arithmetic: colour-keyed copies and blends of one image's rows onto the
// back buffer, exact to the 8-bit result of GL's blending.
//
// Per channel, with 8-bit source S and destination D and each factor in 255ths (0, 255, S,
// 255 - S, D or 255 - D), the sum N = S * fs + D * fd is clamped and rounded to nearest:
//   result = min(255, round(N / 255))
// N / 255 never lies halfway between two whole numbers (255 is odd), so there is no tie for
// GL's float conversion to break otherwise.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "renderer.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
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

// round(n / 255) for n in [0, 65025]: 255 x 257 = 65535 makes division by 255 a multiply by
// 257 / 65536, off by less than the margin the half-way offset leaves.
constexpr std::uint32_t Div255(std::uint32_t n)
{
  const std::uint32_t t = n + 128u;
  return (t + (t >> 8)) >> 8;
}

template <Factor F>
constexpr std::uint32_t Weight(std::uint32_t s, std::uint32_t d)
{
  if constexpr (F == Factor::zero)
    return 0u;
  else if constexpr (F == Factor::one)
    return 255u;
  else if constexpr (F == Factor::src_colour)
    return s;
  else if constexpr (F == Factor::inv_src_colour)
    return 255u - s;
  else if constexpr (F == Factor::dst_colour)
    return d;
  else
    return 255u - d;
}

template <Factor S, Factor D>
constexpr std::uint32_t Channel(std::uint32_t s, std::uint32_t d)
{
  return Div255(std::min(s * Weight<S>(s, d) + d * Weight<D>(s, d), 65025u));
}

template <Factor S, Factor D>
constexpr std::uint32_t BlendPixel(std::uint32_t s, std::uint32_t d)
{
  std::uint32_t result = 0;
  for (int shift = 0; shift < 24; shift += 8)
    result |= Channel<S, D>((s >> shift) & 255u, (d >> shift) & 255u) << shift;
  return result;
}

#if defined(__wasm_simd128__)
// wasm's vectoriser widens AddRow's 16-bit sums to 32 bits, half the lanes and many shuffles, so
// its 16-bit form is written out: eight lanes of bytes widened, the same arithmetic.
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
    return wasm_i16x8_sub(wasm_i16x8_splat(255), s);
  else if constexpr (F == Factor::dst_colour)
    return d;
  else
    return wasm_i16x8_sub(wasm_i16x8_splat(255), d);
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
// A black source adds nothing, so no pixel needs testing for it; the fourth byte of each pixel,
// which shows nothing, is blended like the others and never read.
template <Factor S>
inline void AddRow(const std::uint8_t* __restrict source, std::uint8_t* __restrict target, int bytes)
{
  int k = 0;
#if defined(__wasm_simd128__)
  for (; k + 16 <= bytes; k += 16) {
    const v128_t s = wasm_v128_load(source + k);
    const v128_t d = wasm_v128_load(target + k);
    const v128_t low = AddedLanes<S>(wasm_u16x8_extend_low_u8x16(s), wasm_u16x8_extend_low_u8x16(d));
    const v128_t high = AddedLanes<S>(wasm_u16x8_extend_high_u8x16(s), wasm_u16x8_extend_high_u8x16(d));
    wasm_v128_store(target + k, wasm_u8x16_add_sat(d, wasm_u8x16_narrow_i16x8(low, high)));
  }
#endif
  for (; k < bytes; ++k) {
    const auto s = static_cast<std::uint16_t>(source[k]);
    const auto d = static_cast<std::uint16_t>(target[k]);
    const auto t = static_cast<std::uint16_t>(s * Weight<S>(s, d) + 128u);
    const auto sum = static_cast<std::uint16_t>(d + ((t + (t >> 8)) >> 8));
    target[k] = static_cast<std::uint8_t>(std::min<std::uint16_t>(sum, 255));
  }
}

// Rows of `width` pixels, `source_stride` and `target_stride` apart. Black source pixels leave
// the back buffer alone.
template <Factor S, Factor D>
[[gnu::always_inline]] inline void BlendRows(const std::uint32_t* __restrict source, std::ptrdiff_t source_stride,
                                             std::uint32_t* __restrict target, std::ptrdiff_t target_stride,
                                             int width, int height)
{
  for (int y = 0; y < height; ++y, source += source_stride, target += target_stride) {
    if constexpr (D == Factor::one) {
      AddRow<S>(reinterpret_cast<const std::uint8_t*>(source), reinterpret_cast<std::uint8_t*>(target), width * 4);
    } else {
      for (int x = 0; x < width; ++x) {
        const std::uint32_t s = source[x];
        const std::uint32_t d = target[x];
        target[x] = (s & kColourBits) != 0 ? BlendPixel<S, D>(s, d) : d;
      }
    }
  }
}

inline constexpr int kFactorKinds = 6;

// The loop of one pair of factors, each pair's compiled on its own; `pair` is
// source x kFactorKinds + destination.
template <int... Pair>
[[gnu::always_inline]] inline void BlendRowsOf(int pair, std::integer_sequence<int, Pair...>,
                                               const std::uint32_t* source, std::ptrdiff_t source_stride,
                                               std::uint32_t* target, std::ptrdiff_t target_stride, int width,
                                               int height)
{
  static_cast<void>(((pair == Pair ? (BlendRows<static_cast<Factor>(Pair / kFactorKinds),
                                                static_cast<Factor>(Pair % kFactorKinds)>(
                                          source, source_stride, target, target_stride, width, height),
                                      true)
                                   : false) ||
                     ...));
}

[[gnu::always_inline]] inline void BlendRectOf(Blend blend, const std::uint32_t* source,
                                               std::ptrdiff_t source_stride, std::uint32_t* target,
                                               std::ptrdiff_t target_stride, int width, int height)
{
  const int pair = static_cast<int>(blend.source) * kFactorKinds + static_cast<int>(blend.destination);
  BlendRowsOf(pair, std::make_integer_sequence<int, kFactorKinds * kFactorKinds>{}, source, source_stride, target,
              target_stride, width, height);
}

[[gnu::always_inline]] inline void KeyedRectOf(const std::uint32_t* __restrict source, std::ptrdiff_t source_stride,
                                               std::uint32_t* __restrict target, std::ptrdiff_t target_stride,
                                               int width, int height)
{
  for (int y = 0; y < height; ++y, source += source_stride, target += target_stride) {
    // The target is read whether or not it is kept, which lets wasm's vectoriser take the loop.
    for (int x = 0; x < width; ++x) {
      const std::uint32_t s = source[x] & kColourBits;
      const std::uint32_t d = target[x];
      target[x] = s != 0 ? s : d;
    }
  }
}

#if MOIRE_AVX2
[[gnu::target("avx2")]] inline void BlendRectAvx2(Blend blend, const std::uint32_t* source,
                                                  std::ptrdiff_t source_stride, std::uint32_t* target,
                                                  std::ptrdiff_t target_stride, int width, int height)
{
  BlendRectOf(blend, source, source_stride, target, target_stride, width, height);
}

[[gnu::target("avx2")]] inline void KeyedRectAvx2(const std::uint32_t* source, std::ptrdiff_t source_stride,
                                                  std::uint32_t* target, std::ptrdiff_t target_stride, int width,
                                                  int height)
{
  KeyedRectOf(source, source_stride, target, target_stride, width, height);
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

inline void BlendRect(Blend blend, const std::uint32_t* source, std::ptrdiff_t source_stride, std::uint32_t* target,
                      std::ptrdiff_t target_stride, int width, int height)
{
#if MOIRE_AVX2
  if (HasAvx2())
    return BlendRectAvx2(blend, source, source_stride, target, target_stride, width, height);
#endif
  BlendRectOf(blend, source, source_stride, target, target_stride, width, height);
}

inline void KeyedRect(const std::uint32_t* source, std::ptrdiff_t source_stride, std::uint32_t* target,
                      std::ptrdiff_t target_stride, int width, int height)
{
#if MOIRE_AVX2
  if (HasAvx2())
    return KeyedRectAvx2(source, source_stride, target, target_stride, width, height);
#endif
  KeyedRectOf(source, source_stride, target, target_stride, width, height);
}

}  // namespace media::cpu
