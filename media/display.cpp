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
  if (!media::PlatformMakeWindow(surface, why))
    return false;
  if (renderer.start())
    return true;
  media::PlatformDropWindow();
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
    media::PlatformDropWindow();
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
  media::PlatformDrawableSize(width, height);
  display.viewport = media::PlacePicture(display.viewport.width, display.viewport.height, width, height);
  return display.renderer->place(display.viewport);
}

// The renderer's frame, composed into the pixels that the platform lends where it lends any.
media::Frame TakeFrame(bool unpaced)
{
  media::PixelTarget target{};
  const bool lent = media::PlatformLendPixels(display.viewport, unpaced, target);
  return display.renderer->frame(unpaced, lent ? &target : nullptr);
}

}  // namespace

namespace media {

Viewport PlacePicture(int width, int height, int drawable_width, int drawable_height)
{
  const int scale = std::max(1, std::min(drawable_width / width, drawable_height / height));
  return {width,
          height,
          drawable_width,
          drawable_height,
          (drawable_width - width * scale) / 2,
          (drawable_height - height * scale) / 2,
          scale};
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
  if (misconfigured || !media::PlatformStart(tool_mode))
    return 0;
  display.renderer = ChooseRenderer(*choice);
  if (!display.renderer) {
    media::PlatformStop();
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
  if (!media::PlatformShow(w, h, title ? title : ""))
    return 0;
  display.viewport.width = w;
  display.viewport.height = h;
  if (!Place()) {
    std::fprintf(stderr, "cannot open the display: no memory for a %d x %d back buffer\n", w, h);
    media::PlatformHide();
    return 0;
  }
  // Both buffers of a flip chain start black, border and all.
  for (int buffer = 0; buffer < 2; ++buffer) {
    display.renderer->clear(0);
    media::PlatformShowFrame(TakeFrame(true));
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
  const media::PlatformEvents events = media::PlatformHandleEvents(display.open && !display.active);
  display.active = events.in_front && display.open;
  // A size the renderer cannot hold the picture in leaves the picture placed as it was.
  if (events.size_changed && display.open)
    Place();
  if (!media::DisplayActive())
    return;
  if (media::PlatformPresent(TakeFrame(tool_mode), tool_mode))
    display.renderer->presented(tool_mode);
}

void ScreenSwapGl()
{
  media::PlatformSwapGl();
}

int ScreenRead(std::uint32_t* colours)
{
  if (!display.open)
    return 0;
  display.renderer->read(colours);
  return 1;
}

void DisplayShutdown()
{
  if (!display.renderer)
    return;
  media::LayersRelease();
  media::ImagesRelease();
  media::PlatformHide();
  display.renderer->stop();
  media::PlatformDropWindow();
  media::PlatformStop();
  display = Display{};
}
