// The CPU renderer's picture scaled into a drawable's pixels as the platforms show it: every
// screen pixel a scale x scale block, and only the part of the placed picture that lands in the
// drawable written.
#pragma once

#include <cstdint>
#include <vector>

#include "clip.h"
#include "internal.h"

namespace media {

// The drawable pixels `part` (ClipToScreen of the placed picture) of the picture `at` of
// `colours`; `out` is the drawable pixel (part.dst_x, part.dst_y), `pitch` bytes from one row to
// the next. Blocks cut by the edges come out in part. `line` holds one row of the part on the
// way; it grows only with the drawable.
//
// As the window surfaces that X11, Wayland and SDL's offscreen driver give take them: blue in
// the low byte, opaque; written past the caches, for a display server to read.
void ScaleToSurface(const std::uint32_t* colours, const Viewport& at, const ScreenCopy& part,
                    std::vector<std::uint32_t>& line, std::uint8_t* out, int pitch);

// As colour values (red in the low byte), for a conversion that reads them at once.
void ScaleToColours(const std::uint32_t* colours, const Viewport& at, const ScreenCopy& part,
                    std::vector<std::uint32_t>& line, std::uint8_t* out, int pitch);

}  // namespace media
