/*
 * Turns a surface's logical size into a buffer size by trying a fractional scale, then a matching
 * fullscreen mode, then the largest whole-number scale.
 */
#include "sizing.h"

#include <algorithm>

namespace {

// fractional-scale-v1 gives scales in 120ths.
constexpr int kScaleDenominator = 120;

// Rounded half away from zero, as the protocol has it.
int Scaled(int logical, int fractional_scale)
{
  // Adding 60 before the truncating division rounds non-negative sizes: 101 at 180 gives 18240 /
  // 120 = 152.
  return (logical * fractional_scale + kScaleDenominator / 2) / kScaleDenominator;
}

}  // namespace

namespace media::wayland {

BufferSize SizeInDevicePixels(const SurfaceFacts& surface, std::span<const OutputFacts> outputs)
{
  const int width = surface.logical_width;
  const int height = surface.logical_height;
  if (surface.viewport && surface.fractional_scale > 0)
    return {Scaled(width, surface.fractional_scale), Scaled(height, surface.fractional_scale), 1};
  int scale = 1;
  for (const OutputFacts& output : outputs) {
    scale = std::max(scale, output.scale);
    const int mode_width = output.turned ? output.mode_height : output.mode_width;
    const int mode_height = output.turned ? output.mode_width : output.mode_height;
    // Cross-multiplied to compare ratios exactly: 1920x1080 matches 1280x720, both products being
    // 1382400.
    const bool same_shape = static_cast<long>(mode_width) * height == static_cast<long>(mode_height) * width;
    if (surface.viewport && surface.fullscreen && mode_width >= width && mode_height >= height && mode_width > 0 &&
        same_shape)
      return {mode_width, mode_height, 1};
  }
  // Without a viewport the buffer scale must equal the multiplier, so the compositor divides back
  // to the logical size.
  return {width * scale, height * scale, surface.viewport ? 1 : scale};
}

}  // namespace media::wayland
