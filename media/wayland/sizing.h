// The size of the program's buffer in device pixels for its surface's logical size, as the
// compositor's outputs and scales give it: the rule of the Wayland platform, apart from the
// protocol so that it can be tested alone.
#pragma once

#include <span>

namespace media::wayland {

// An output the surface is on, as wl_output describes it.
struct OutputFacts {
  int scale;        // whole-number scale, at least 1
  int mode_width;   // the current mode in device pixels, as the output sends it
  int mode_height;  // (0 while unknown)
  bool turned;      // a transform of 90 or 270 degrees: the mode shows on its side
};

struct SurfaceFacts {
  int logical_width;
  int logical_height;
  bool viewport;         // the compositor offers wp_viewporter
  int fractional_scale;  // fractional-scale-v1's preferred scale in 120ths; 0 where none came
  bool fullscreen;
};

struct BufferSize {
  int width;
  int height;
  int buffer_scale;  // wl_surface.set_buffer_scale's, where no viewport maps the buffer
};

// The compositor's preferred fractional scale where it says one; else, full screen, the mode of
// an output whose shape the surface has (a compositor that scales by fractions without saying
// so: sway 1.7); else the largest whole-number scale of the outputs.
BufferSize SizeInDevicePixels(const SurfaceFacts& surface, std::span<const OutputFacts> outputs);

}  // namespace media::wayland
