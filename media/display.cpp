// Display service: one borderless window with an OpenGL 3.3 core context, switched to the
// program's mode in full screen. Drawing goes straight into the window's back buffer and
// presenting is one buffer swap.
#include "media.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "internal.h"
#include "tooling.h"

namespace {

using Clock = std::chrono::steady_clock;

// Consecutive presents faster than half a refresh period that prove the driver is not waiting
// for the display, whatever it said about the swap interval.
constexpr int kFastPresentsUntilSelfPaced = 3;
constexpr int kDefaultRefreshHz = 60;

struct Display {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool open = false;
  bool active = false;
  int width = 0;  // the picture, in screen pixels
  int height = 0;
  int drawable_width = 0;
  int drawable_height = 0;
  bool letterboxed = false;  // the picture does not fill the drawable
  Clock::duration refresh_period{};
  bool self_paced = false;
  int fast_presents = 0;
  Clock::time_point last_present{};
  Clock::time_point next_present{};
  GLsync presented = nullptr;  // tool mode: done when the last presented frame has been drawn
};

Display display;
bool tool_mode = false;

bool IsHeadlessDriver(const char* driver)
{
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// The picture keeps its own pixel size, scaled by the largest whole number that fits and
// centred, whatever size the window really got; the rest of the drawable stays black.
void PlacePicture()
{
  SDL_GL_GetDrawableSize(display.window, &display.drawable_width, &display.drawable_height);
  const int scale = std::max(1, std::min(display.drawable_width / display.width,
                                         display.drawable_height / display.height));
  const int w = display.width * scale;
  const int h = display.height * scale;
  const int left = (display.drawable_width - w) / 2;
  const int top = (display.drawable_height - h) / 2;
  const int bottom = display.drawable_height - top - h;  // GL counts rows from the bottom
  display.letterboxed = w != display.drawable_width || h != display.drawable_height;
  glViewport(left, bottom, w, h);
  glScissor(left, bottom, w, h);
  glEnable(GL_SCISSOR_TEST);
  media::QuadPlace(display.width, display.height, left, bottom, scale);
}

void ClearDrawable()
{
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
}

Clock::duration RefreshPeriod()
{
  SDL_DisplayMode mode{};
  int hz = kDefaultRefreshHz;
  if (SDL_GetWindowDisplayMode(display.window, &mode) == 0 && mode.refresh_rate > 0)
    hz = mode.refresh_rate;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / hz;
}

void HandleEvent(const SDL_Event& event)
{
  // Close requests (SDL_QUIT, SDL_WINDOWEVENT_CLOSE) and all input events are ignored on purpose.
  if (event.type != SDL_WINDOWEVENT)
    return;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      display.active = display.open;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      display.active = false;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (display.open)
        PlacePicture();
      break;
    default:
      break;
  }
}

// While the program is in the background nothing is presented, so waiting for a window event
// for about one refresh is what keeps the loop from spinning a core.
void HandleEvents()
{
  if (!display.active && display.open) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(display.refresh_period);
    SDL_WaitEventTimeout(nullptr, static_cast<int>(ms.count()));
  }
  SDL_Event event;
  while (SDL_PollEvent(&event))
    HandleEvent(event);
}

// Unpaced, but like a flip chain with one back buffer: a frame is presented only once the one
// before it has been drawn. A driver that draws nowhere to be seen (offscreen) would otherwise
// queue every frame of an unpaced loop in memory, and its present would wait for nothing.
void SwapUnpaced()
{
  if (display.presented) {
    glFlush();  // this frame is drawn while the one before it is waited for
    glClientWaitSync(display.presented, 0, GL_TIMEOUT_IGNORED);
    glDeleteSync(display.presented);
  }
  SDL_GL_SwapWindow(display.window);
  display.presented = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

// At most one frame per refresh: a driver that does not wait for the display is paced here.
void SwapPaced()
{
  if (tool_mode) {
    SwapUnpaced();
    return;
  }
  if (display.self_paced) {
    const Clock::time_point now = Clock::now();
    if (display.next_present > now)
      std::this_thread::sleep_until(display.next_present);
    display.next_present = std::max(display.next_present, now) + display.refresh_period;
  }
  SDL_GL_SwapWindow(display.window);
  const Clock::time_point now = Clock::now();
  if (!display.self_paced) {
    const bool fast = now - display.last_present < display.refresh_period / 2;
    display.fast_presents = fast ? display.fast_presents + 1 : 0;
    if (display.fast_presents >= kFastPresentsUntilSelfPaced) {
      display.self_paced = true;
      display.next_present = now + display.refresh_period;
    }
  }
  display.last_present = now;
}

void LeaveFullScreen()
{
  SDL_SetWindowFullscreen(display.window, 0);
  SDL_ShowCursor(SDL_ENABLE);
  SDL_HideWindow(display.window);
}

}  // namespace

namespace media {

bool DisplayReady()
{
  return display.context != nullptr;
}

bool DisplayActive()
{
  return display.open && display.active;
}

SDL_Window* DisplayWindow()
{
  return display.window;
}

}  // namespace media

void MediaToolMode()
{
  tool_mode = true;
}

int DisplayInit()
{
  if (display.window)
    return 1;
  if (!media::SdlStart(SDL_INIT_VIDEO)) {
    media::ReportSdlError("cannot start the display");
    return 0;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (IsHeadlessDriver(driver) && !tool_mode) {
    std::fprintf(stderr,
                 "cannot start the display: no display to show on (SDL fell back to its '%s' "
                 "driver, which shows nothing); set DISPLAY or WAYLAND_DISPLAY\n",
                 driver);
    media::SdlStop(SDL_INIT_VIDEO);
    return 0;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  display.window = SDL_CreateWindow("", 0, 0, 640, 480,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
  if (!display.window) {
    media::ReportSdlError("cannot make the program's window");
    media::SdlStop(SDL_INIT_VIDEO);
    return 0;
  }
  display.context = SDL_GL_CreateContext(display.window);
  if (!display.context || !media::QuadCreate()) {
    if (!display.context)
      media::ReportSdlError("cannot get an OpenGL 3.3 core context");
    DisplayShutdown();
    return 0;
  }
  return 1;
}

int ScreenOpen(int width, int height, int depth, const char* title)
{
  if (!display.window || display.open)
    return 0;
  display.width = static_cast<std::int16_t>(width);
  display.height = static_cast<std::int16_t>(height);
  if (display.width <= 0 || display.height <= 0 || static_cast<std::int16_t>(depth) != 32) {
    std::fprintf(stderr, "cannot open the display: %d x %d at %d bits per pixel is not a mode\n",
                 display.width, display.height, static_cast<std::int16_t>(depth));
    return 0;
  }
  SDL_SetWindowTitle(display.window, title ? title : "");
  SDL_SetWindowPosition(display.window, 0, 0);
  SDL_SetWindowSize(display.window, display.width, display.height);
  SDL_ShowCursor(SDL_DISABLE);

  // Exclusive full screen switches the display's mode; where the display has no such mode (or
  // the platform switches no modes), the desktop's own mode shows the picture letterboxed.
  SDL_DisplayMode mode{SDL_PIXELFORMAT_RGB888, display.width, display.height, 0, nullptr};
  SDL_SetWindowDisplayMode(display.window, &mode);
  SDL_ShowWindow(display.window);
  if (!tool_mode && SDL_SetWindowFullscreen(display.window, SDL_WINDOW_FULLSCREEN) != 0 &&
      SDL_SetWindowFullscreen(display.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    media::ReportSdlError("cannot take the full screen");
    LeaveFullScreen();
    return 0;
  }
  SDL_RaiseWindow(display.window);

  const bool vsync = SDL_GL_SetSwapInterval(tool_mode ? 0 : 1) == 0;
  display.refresh_period = RefreshPeriod();
  display.self_paced = !vsync && !tool_mode;
  display.fast_presents = 0;
  display.last_present = display.next_present = Clock::now();

  PlacePicture();
  for (int buffer = 0; buffer < 2; ++buffer) {
    ClearDrawable();
    SDL_GL_SwapWindow(display.window);
  }
  display.open = true;
  display.active = true;
  return 1;
}

int ScreenClear(std::uint32_t colour)
{
  if (!display.open)
    return 0;
  if (display.letterboxed)
    ClearDrawable();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(static_cast<float>(colour & 255u) / 255.0f,
               static_cast<float>((colour >> 8) & 255u) / 255.0f,
               static_cast<float>((colour >> 16) & 255u) / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  return 1;
}

void ScreenPresent()
{
  if (!display.window)
    return;
  HandleEvents();
  if (media::DisplayActive())
    SwapPaced();
}

int ScreenRead(std::uint32_t* colours)
{
  if (!display.open)
    return 0;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int scale = viewport[2] / display.width;
  std::vector<std::uint32_t> rows(static_cast<std::size_t>(viewport[2]) *
                                  static_cast<std::size_t>(viewport[3]));
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadBuffer(GL_BACK);
  glReadPixels(viewport[0], viewport[1], viewport[2], viewport[3], GL_RGBA,
               GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
  for (int y = 0; y < display.height; ++y) {
    const int row = viewport[3] - 1 - y * scale;  // GL's rows run from the bottom
    for (int x = 0; x < display.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(viewport[2]) +
                             static_cast<std::size_t>(x * scale);
      colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(display.width) +
              static_cast<std::size_t>(x)] = rows[at] & 0xFFFFFFu;
    }
  }
  return 1;
}

void DisplayShutdown()
{
  if (!display.window)
    return;
  if (display.context) {
    glDeleteSync(display.presented);
    media::LayersRelease();
    media::ImagesRelease();
    media::QuadRelease();
  }
  LeaveFullScreen();
  if (display.context)
    SDL_GL_DeleteContext(display.context);
  SDL_DestroyWindow(display.window);
  media::SdlStop(SDL_INIT_VIDEO);
  display = Display{};
}
