// Display service: the program's full screen and its back buffer, drawn by one of two
// renderers: GL where the machine has OpenGL in hardware, the CPU otherwise. The platform
// (platform.h) owns the window, its events and pacing; this file owns the display's state, the
// choice of renderer and where the picture sits.
#include "media.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "internal.h"
#include "platform.h"
#include "renderer.h"
#include "saver_rule.h"
#include "tooling.h"

namespace {

struct Display {
  const media::Renderer* renderer = nullptr;  // set once DisplayInit has succeeded
  bool open = false;
  bool active = false;
  media::Viewport viewport{};
};

Display display;
bool tool_mode = false;
media::Showing showing = media::Showing::full_screen;
std::uint64_t handed_window = 0;
media::SaverInput saver_input;
bool ended = false;  // a saver's end has come
bool renderer_from_option = false;
bool misconfigured = false;  // the last DisplayInit failed on MOIRE_RENDERER's value

// MOIRE_RENDERER: unset or empty lets the machine decide; "gl" or "cpu" forces one. Any other
// value gives nothing, with one line on stderr.
enum class Choice { automatic, gl, cpu };

std::optional<Choice> RendererChoice()
{
  const char* value = std::getenv("MOIRE_RENDERER");
  if (!value || !*value)
    return Choice::automatic;
  if (std::strcmp(value, "gl") == 0)
    return Choice::gl;
  if (std::strcmp(value, "cpu") == 0)
    return Choice::cpu;
  std::fprintf(stderr, "MOIRE_RENDERER is '%s': it must be 'gl' or 'cpu', or unset to let the machine decide\n",
               value);
  return std::nullopt;
}

bool TryRenderer(const media::Renderer& renderer, media::Surface surface, const char*& why)
{
  why = nullptr;  // a renderer that cannot start has said why itself
  if (!media::ActivePlatform().make_window(surface, why))
    return false;
  if (renderer.start())
    return true;
  media::ActivePlatform().drop_window();
  return false;
}

// GL in hardware is the fastest; GL in software does the same work slower than the CPU
// renderer's integer loops, so it gives way unless it was asked for.
const media::Renderer* ChooseRenderer(Choice choice)
{
  const char* why = nullptr;
  if (choice != Choice::cpu && TryRenderer(media::kGlRenderer, media::Surface::gl, why)) {
    if (choice == Choice::gl || !media::kGlRenderer.software())
      return &media::kGlRenderer;
    media::kGlRenderer.stop();
    media::ActivePlatform().drop_window();
  }
  if (choice == Choice::gl) {
    if (why)
      std::fprintf(stderr, "cannot use the GL renderer that %s asks for: %s\n",
                   renderer_from_option ? "--renderer gl" : "MOIRE_RENDERER", why);
    return nullptr;
  }
  if (TryRenderer(media::kCpuRenderer, media::Surface::pixels, why))
    return &media::kCpuRenderer;
  if (why)
    std::fprintf(stderr, "cannot make the program's window: %s\n", why);
  return nullptr;
}

// False when the renderer cannot hold the picture there (the CPU renderer's back buffer is
// memory of the picture's size).
bool Place()
{
  int width = 0;
  int height = 0;
  media::ActivePlatform().drawable_size(width, height);
  // A screensaver's window, the preview's included, shows the whole picture, however small.
  const media::Fit fit = showing == media::Showing::full_screen ? media::Fit::cut : media::Fit::whole;
  display.viewport = media::PlacePicture(display.viewport.width, display.viewport.height, width, height, fit);
  return display.renderer->place(display.viewport);
}

// The renderer's frame, composed into the pixels that the platform lends where it lends any.
media::Frame TakeFrame(bool unpaced)
{
  // A picture shown smaller than it is goes through the platform's averaging, from colour values.
  media::PixelTarget target{};
  const bool lent = display.viewport.scale >= 1 &&
                    media::ActivePlatform().lend_pixels(display.viewport, unpaced, target);
  return display.renderer->frame(unpaced, lent ? &target : nullptr);
}

}  // namespace

namespace media {

Viewport PlacePicture(int width, int height, int drawable_width, int drawable_height, Fit fit)
{
  const bool smaller = drawable_width < width || drawable_height < height;
  if (smaller && fit == Fit::whole) {
    // The side that the drawable holds tighter fills it; the other keeps the picture's shape,
    // rounded to the nearest pixel.
    int shown_width = drawable_width;
    int shown_height = drawable_height;
    if (std::int64_t{drawable_width} * height <= std::int64_t{drawable_height} * width)
      shown_height = static_cast<int>((2 * std::int64_t{height} * drawable_width + width) / (2 * std::int64_t{width}));
    else
      shown_width = static_cast<int>((2 * std::int64_t{width} * drawable_height + height) / (2 * std::int64_t{height}));
    shown_width = std::max(1, shown_width);
    shown_height = std::max(1, shown_height);
    return {width,
            height,
            drawable_width,
            drawable_height,
            (drawable_width - shown_width) / 2,
            (drawable_height - shown_height) / 2,
            0,
            shown_width,
            shown_height};
  }
  const int scale = std::max(1, std::min(drawable_width / width, drawable_height / height));
  return {width,
          height,
          drawable_width,
          drawable_height,
          (drawable_width - width * scale) / 2,
          (drawable_height - height * scale) / 2,
          scale,
          width * scale,
          height * scale};
}

bool DisplayReady()
{
  return display.renderer != nullptr;
}

bool DisplayActive()
{
  return display.open && display.active;
}

bool DisplayToolMode()
{
  return tool_mode;
}

Showing DisplayShowing()
{
  return showing;
}

std::uint64_t DisplayWindow()
{
  return handed_window;
}

const Renderer& ActiveRenderer()
{
  return *display.renderer;
}

}  // namespace media

void MediaToolMode()
{
  tool_mode = true;
}

void MediaRendererFromOption()
{
  renderer_from_option = true;
}

void DisplayAsSaver()
{
  showing = media::Showing::saver;
}

void DisplayInWindow(std::uint64_t window)
{
  showing = media::Showing::in_window;
  handed_window = window;
}

int DisplayEnded()
{
  return ended ? 1 : 0;
}

int DisplayMisconfigured()
{
  return misconfigured ? 1 : 0;
}

const char* MediaRendererName()
{
  return display.renderer ? display.renderer->name : nullptr;
}

int DisplayInit()
{
  if (display.renderer)
    return 1;
  const std::optional<Choice> choice = RendererChoice();
  misconfigured = !choice;
  if (misconfigured || !media::ActivePlatform().start(tool_mode))
    return 0;
  display.renderer = ChooseRenderer(*choice);
  if (!display.renderer) {
    media::ActivePlatform().stop();
    return 0;
  }
  return 1;
}

int ScreenOpen(int width, int height, int depth, const char* title)
{
  if (!display.renderer || display.open)
    return 0;
  // The mode's numbers are 16-bit, as the display's own mode list has them.
  const int w = static_cast<std::int16_t>(width);
  const int h = static_cast<std::int16_t>(height);
  if (w <= 0 || h <= 0 || static_cast<std::int16_t>(depth) != 32) {
    std::fprintf(stderr, "cannot open the display: %d x %d at %d bits per pixel is not a mode\n", w, h,
                 static_cast<std::int16_t>(depth));
    return 0;
  }
  if (!media::ActivePlatform().show(w, h, title ? title : ""))
    return 0;
  display.viewport.width = w;
  display.viewport.height = h;
  if (!Place()) {
    std::fprintf(stderr, "cannot open the display: no memory for a %d x %d back buffer\n", w, h);
    media::ActivePlatform().hide();
    return 0;
  }
  // Both buffers of a flip chain start black, border and all.
  for (int buffer = 0; buffer < 2; ++buffer) {
    display.renderer->clear(0);
    media::ShowFrame(media::ActivePlatform(), TakeFrame(true));
    display.renderer->presented(true);
  }
  display.open = true;
  display.active = true;
  return 1;
}

int ScreenClear(std::uint32_t colour)
{
  // In the background no frame is shown, and like the draws the fill is spared.
  if (!media::DisplayActive())
    return 0;
  display.renderer->clear(colour);
  return 1;
}

void ScreenPresent()
{
  if (!display.renderer)
    return;
  const media::PlatformEvents events = media::ActivePlatform().handle_events(display.open && !display.active);
  if (events.window_gone ||
      (showing == media::Showing::saver && display.open &&
       media::SaverInputEnds(saver_input, events.pressed, events.pointer_known, events.pointer_x, events.pointer_y)))
    ended = true;
  // Nothing more is shown once a saver has ended: its window may be gone.
  display.active = events.in_front && display.open && !ended;
  // A size the renderer cannot hold the picture in leaves the picture placed as it was.
  if (events.size_changed && display.open && !ended)
    Place();
  if (!media::DisplayActive())
    return;
  if (media::ActivePlatform().present(TakeFrame(tool_mode), tool_mode))
    display.renderer->presented(tool_mode);
}

void ScreenSwapGl()
{
  media::ActivePlatform().swap_gl();
}

int ScreenRead(std::uint32_t* colours)
{
  if (!display.open)
    return 0;
  display.renderer->read(colours);
  return 1;
}

#ifndef _WIN32
// Only Windows starts screensavers by arguments of its own.
int SaverArguments(int, char**)
{
  return 0;
}
#endif

void DisplayShutdown()
{
  if (!display.renderer)
    return;
  media::LayersRelease();
  media::ImagesRelease();
  media::ActivePlatform().hide();
  display.renderer->stop();
  media::ActivePlatform().drop_window();
  media::ActivePlatform().stop();
  display = Display{};
}
