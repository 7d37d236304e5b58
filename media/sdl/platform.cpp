// The desktop platform: one borderless SDL window, switched to the program's mode in full
// screen, with an OpenGL 3.3 core or ES 3.0 context for the GL renderer or, for the CPU
// renderer, shared memory: SDL's window surface on X11; its events, and pacing to the refresh rate. A saver takes the full screen in
// the desktop's mode and reports its input; a window handed over by an X screensaver is drawn
// into as SDL's foreign window, at its size, and nothing else is done to it.
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "clip.h"
#ifdef MOIRE_X11
#include "mode_guard.h"
#include "server_mode.h"
#endif
#include "pacing.h"
#include "platform.h"
#include "refocus.h"
#include "scale.h"
#include "start.h"
#ifdef MOIRE_X11
#include "x11_window.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRefreshHz = 60;

struct Window {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;  // null for a window surface
  Uint32 fullscreen = 0;  // how PlatformShow took the full screen: with a mode switch or without
  media::FocusHistory focus;
  // The program's window in front while shown, as the display will take it: the focus rules read
  // it event by event, each event's effects seen by the next in the same batch.
  bool shown = false;
  bool in_front = false;
  bool size_changed = false;  // since the events were last handed over
  bool filled = false;  // the window has filled its display: the window manager gives full screens
  media::PointerSpot pointer_in_front;  // where the pointer stood on the screen while in front
  media::Pacing pacing;
  std::vector<std::uint32_t> scaled;  // the CPU renderer's picture at the viewport's scale
  media::Scaler scaler;  // what scaling it keeps from frame to frame
  bool handed = false;       // the window is a screensaver's, handed over
  // A saver's input since the events were last handed over.
  bool pressed = false;
  bool pointer_known = false;
  media::PointerSpot pointer;
  // The placement that the window surface's border was last drawn black for, where it still is.
  bool bordered = false;
  media::Viewport bordered_for{};
};

Window sdl;

bool HasEnv(const char* name)
{
  const char* value = std::getenv(name);
  return value && *value;
}

// The GL renderer's contexts, in the order tried: desktop OpenGL where the driver has it, and
// otherwise OpenGL ES, all that GPUs such as the Raspberry Pi's (V3D) or Mali's (Panfrost) offer.
struct GlContext {
  const char* name;
  int major;
  int minor;
  int profile;
  int flags;
};
constexpr GlContext kGlContexts[] = {
    {"OpenGL 3.3 core", 3, 3, SDL_GL_CONTEXT_PROFILE_CORE, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG},
    {"OpenGL ES 3.0", 3, 0, SDL_GL_CONTEXT_PROFILE_ES, 0},
};

bool IsHeadlessDriver(const char* driver)
{
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

Clock::duration RefreshPeriod()
{
  SDL_DisplayMode mode{};
  int hz = kDefaultRefreshHz;
  if (SDL_GetWindowDisplayMode(sdl.window, &mode) == 0 && mode.refresh_rate > 0)
    hz = mode.refresh_rate;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / hz;
}

// Whether the display shows the mode that the program's full screen asks for; a full screen
// without a mode switch, or none at all (tool mode), asks for none. On X11 the server says what
// it shows: SDL's own record misses another program's switch.
bool InProgramMode()
{
  if (sdl.fullscreen != SDL_WINDOW_FULLSCREEN)
    return true;
  SDL_DisplayMode wanted{};
  SDL_DisplayMode current{};
  if (SDL_GetWindowDisplayMode(sdl.window, &wanted) != 0 ||
      SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(sdl.window), &current) != 0)
    return true;
#ifdef MOIRE_X11
  media::ServerModeSize(sdl.window, current.w, current.h);
#endif
  return wanted.w == current.w && wanted.h == current.h;
}

// Whether the window fills its display, as its full screen does. SDL goes on counting the window
// as full screen when it has given the full screen up on a focus loss; the window's place, which
// SDL follows from the window system, tells.
bool FillsDisplay()
{
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(sdl.window), &bounds) != 0)
    return false;
  SDL_Rect window;
  SDL_GetWindowPosition(sdl.window, &window.x, &window.y);
  SDL_GetWindowSize(sdl.window, &window.w, &window.h);
  return SDL_RectEquals(&window, &bounds);
}

// A window manager that ignores the full-screen request (one that tiles every window) never
// filled the display: its window has no full screen to lose.
bool FullScreenLost()
{
  return sdl.filled && !FillsDisplay();
}

// Leaving the mode, SDL keeps the pointer over the same spot of the window, wherever the window
// manager puts the window: a tiling one floats it in the middle of the screen, and the pointer
// carried into it hands it the focus straight back under focus-follows-mouse. The pointer goes
// back to where it stood on the screen while the program was in front: where the server said it
// was as the focus came, or where it has moved since. SDL's own record of the pointer will not do
// alone: it is relative to where the window was at the pointer's last motion or crossing, which
// may be a place the window manager gave it before its full screen (i3 with a bar: a few pixels
// lower), and a pointer at rest makes no new ones.
void PutPointerBack()
{
  SDL_WarpMouseGlobal(sdl.pointer_in_front.x, sdl.pointer_in_front.y);
}

// A spot of the full-screen window on the screen: the window has the display's origin.
media::PointerSpot OnScreen(int x, int y)
{
  SDL_Rect bounds{};
  SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(sdl.window), &bounds);
  return {bounds.x + x, bounds.y + y};
}

media::PointerSpot Pointer()
{
  media::PointerSpot pointer;
  SDL_GetGlobalMouseState(&pointer.x, &pointer.y);
  return pointer;
}

bool ShowingAs(media::Showing showing)
{
  return media::DisplayShowing() == showing;
}

// What the saver's input rule reads: keys and buttons pressed, and the pointer's moves.
void TakeSaverInput(const SDL_Event& event)
{
  if (event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN)
    sdl.pressed = true;
  if (event.type == SDL_MOUSEMOTION) {
    sdl.pointer_known = true;
    sdl.pointer = OnScreen(event.motion.x, event.motion.y);
  }
}

// Nothing goes to a handed window that is gone.
bool Gone()
{
#ifdef MOIRE_X11
  return sdl.handed && media::X11HandedWindowGone();
#else
  return false;
#endif
}

// A handed window has no focus of ours to follow: only its size and its end.
void HandleHandedEvent(const SDL_Event& event)
{
#ifdef MOIRE_X11
  media::X11HandedWindowEvent(event);
#endif
  if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
    sdl.size_changed = true;
}

void FocusChanged(bool focused)
{
  sdl.in_front = focused && sdl.shown;
}

// Every full screen that the program takes goes through here. The display changes mode inside
// SDL_SetWindowFullscreen, so the guard hears of the mode before, to put the desktop back even if
// the program dies half way.
int SetFullScreen(Uint32 fullscreen)
{
#ifdef MOIRE_X11
  SDL_DisplayMode mode{};
  SDL_Rect bounds{};
  if (fullscreen == SDL_WINDOW_FULLSCREEN && SDL_GetWindowDisplayMode(sdl.window, &mode) == 0 &&
      SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(sdl.window), &bounds) == 0)
    media::GuardSwitching(bounds.x, bounds.y, mode.w, mode.h);
#endif
  return SDL_SetWindowFullscreen(sdl.window, fullscreen);
}

// SDL gives back the desktop's mode as it was when SDL started; the guard, the one from before
// the latest switch.
void ModeLeft()
{
#ifdef MOIRE_X11
  media::GuardLeft();
#endif
}

void Refocused(media::Refocus refocus)
{
  switch (refocus) {
    case media::Refocus::reenter:
      // SDL still counts the window as full screen: it takes the mode again only on entering anew.
      SDL_SetWindowFullscreen(sdl.window, 0);
      SetFullScreen(sdl.fullscreen);
      [[fallthrough]];
    case media::Refocus::resume:
      FocusChanged(true);
      break;
    case media::Refocus::bounce:
      break;
  }
}

void FocusGained(std::uint32_t at)
{
  media::Gain gain{};
  gain.at = at;
  gain.in_program_mode = InProgramMode();
  gain.full_screen_lost = FullScreenLost();
  gain.minimised = (SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_MINIMIZED) != 0;
  gain.pointer = Pointer();
  // The window that the pointer's crossings last put it in: SDL's idea of the window's place may
  // be stale right after a mode change.
  gain.pointer_over_window = SDL_GetMouseFocus() == sdl.window;
  // SDL has read the keys that were down as the focus came.
  gain.modifier_held = (SDL_GetModState() & (KMOD_CTRL | KMOD_SHIFT | KMOD_ALT | KMOD_GUI)) != 0;
  Refocused(media::FocusGained(sdl.focus, gain));
  if (sdl.in_front)
    sdl.pointer_in_front = gain.pointer;
}

void HandleEvent(const SDL_Event& event)
{
  if (sdl.handed) {
    HandleHandedEvent(event);
    return;
  }
  if (ShowingAs(media::Showing::saver))
    TakeSaverInput(event);
  // Close requests (SDL_QUIT, SDL_WINDOWEVENT_CLOSE) and all other input events are ignored on
  // purpose.
  if (event.type == SDL_MOUSEBUTTONDOWN) {
    // A click on the window is a return: at once where it has the focus already (after a
    // bounce), or with the focus that follows it.
    const media::Refocus refocus = media::WindowClicked(sdl.focus, InProgramMode() && !FullScreenLost());
    const bool focused = (SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    if (focused && !sdl.in_front)
      Refocused(refocus);
  }
  // Where the pointer moves to in front, in the full-screen window's own terms: SDL carries the
  // pointer into the window's new place as the mode goes, and says so by the same spot of it.
  if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEMOTION) {
    if (sdl.in_front)
      sdl.pointer_in_front = event.type == SDL_MOUSEMOTION ? OnScreen(event.motion.x, event.motion.y)
                                                            : OnScreen(event.button.x, event.button.y);
    return;
  }
  if (event.type != SDL_WINDOWEVENT)
    return;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      FocusGained(event.window.timestamp);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      const bool in_front = sdl.in_front;
      FocusChanged(false);
      if (!InProgramMode()) {
        PutPointerBack();
        ModeLeft();
      }
      media::FocusLost(sdl.focus, event.window.timestamp, in_front, Pointer());
      break;
    }
    case SDL_WINDOWEVENT_MOVED:
      sdl.filled = sdl.filled || FillsDisplay();
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      sdl.filled = sdl.filled || FillsDisplay();
      sdl.size_changed = true;
      sdl.bordered = false;  // SDL makes the window surface anew
      break;
    default:
      break;
  }
}

// On X11 the window is black wherever the server has nothing of ours to show in it.
// A handed window is SDL's foreign window, with GL where `flags` ask for it.
SDL_Window* NewWindow(Uint32 flags, std::uint64_t handed)
{
  if (handed) {
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, (flags & SDL_WINDOW_OPENGL) ? "1" : "0");
    return SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(handed)));
  }
  SDL_Window* window = SDL_CreateWindow("", 0, 0, 640, 480, flags);
#ifdef MOIRE_X11
  media::X11BlackBackground(window);
#endif
  return window;
}

// Where no window manager answers the request for the full screen, the window is given the
// screen's place and size here: the size that SDL counts it at already.
void CoverScreen()
{
#ifdef MOIRE_X11
  SDL_Rect screen;
  if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(sdl.window), &screen) == 0)
    media::X11CoverUnmanaged(sdl.window, screen);
#endif
}

// Exclusive full screen switches the display's mode. Where the switch is refused, the desktop's own mode shows the picture letterboxed.
bool TakeFullScreen()
{
  sdl.fullscreen = SDL_WINDOW_FULLSCREEN;
  if (!ShowingAs(media::Showing::saver) && SetFullScreen(sdl.fullscreen) == 0)
    return true;
  sdl.fullscreen = SDL_WINDOW_FULLSCREEN_DESKTOP;
  return SetFullScreen(sdl.fullscreen) == 0;
}

// The window surface's pixel formats that the CPU renderer writes itself: blue in the low byte.
bool UsualFormat(const SDL_Surface& surface)
{
  return surface.format->format == SDL_PIXELFORMAT_XRGB8888 || surface.format->format == SDL_PIXELFORMAT_ARGB8888;
}

}  // namespace

namespace media {

SDL_Window* SdlWindow()
{
  return sdl.window;
}

namespace {

void PlatformDropWindow();
void PlatformHide();

// The window for `surface`: a new one, or the handed window (0: none).
bool MakeWindow(Surface surface, std::uint64_t handed, const char*& why)
{
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
  if (surface == Surface::pixels) {
    // Nothing that the GL renderer asked for, if tried first, stays.
    SDL_GL_ResetAttributes();
    sdl.window = NewWindow(flags, handed);
    if (!sdl.window) {
      why = SDL_GetError();
      return false;
    }
    return true;
  }
  static char tried[512];
  std::size_t said = 0;
  for (const GlContext& context : kGlContexts) {
    SDL_GL_ResetAttributes();  // nothing of the request before stays
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, context.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, context.minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, context.profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, context.flags);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
#ifdef MOIRE_X11
    // SDL takes the first GL configuration that has what it asks for, whatever the handed
    // window's visual: asked for as deep as the window, it is the window's where the driver has one.
    if (handed && X11HandedWindowDepth() == 32)
      SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
#endif
    sdl.window = NewWindow(flags | SDL_WINDOW_OPENGL, handed);
    if (sdl.window)
      sdl.context = SDL_GL_CreateContext(sdl.window);
#ifdef MOIRE_X11
    if (sdl.context && handed && !X11GlMatchesHandedWindow(sdl.window)) {
      SDL_SetError("its depth is not the screensaver window's");
      SDL_GL_DeleteContext(sdl.context);
      sdl.context = nullptr;
    }
#endif
    if (sdl.context)
      return true;
    if (said < sizeof tried)
      said += static_cast<std::size_t>(std::snprintf(tried + said, sizeof tried - said, "%sno %s context (%s)",
                                                     said ? ", " : "", context.name, SDL_GetError()));
    // The next request starts from a window of its own: SDL loads the GL library that fits it.
    PlatformDropWindow();
  }
  why = tried;
  return false;
}

bool PlatformStart(bool tool_mode)
{
  // Said before SDL starts: its drivers' probes would speak first (libwayland about
  // XDG_RUNTIME_DIR), with nothing to show on either way.
  if (!tool_mode && !HasEnv("DISPLAY") && !HasEnv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "cannot start the display: no display to show on; set DISPLAY or WAYLAND_DISPLAY\n");
    return false;
  }
  const bool own_full_screen = DisplayShowing() == Showing::full_screen;
  if (DisplayShowing() == Showing::in_window && !HasEnv("DISPLAY")) {
    std::fprintf(stderr, "cannot draw into a screensaver's window: it is an X window, and DISPLAY is not set\n");
    return false;
  }
  // SDL keeps the desktop awake while it runs (a screensaver inhibit over D-Bus, an idle
  // inhibitor on Wayland, the X server's saver reset), which a saver must not do: the idle daemon
  // would end it, or never start another.
  if (!own_full_screen)
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (!SdlStartVideo())
    return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (DisplayShowing() == Showing::in_window && (!driver || std::strcmp(driver, "x11") != 0)) {
    std::fprintf(stderr, "cannot draw into a screensaver's window: SDL's '%s' video driver is not X11's\n",
                 driver ? driver : "");
    SdlStop(SDL_INIT_VIDEO);
    return false;
  }
  if (IsHeadlessDriver(driver) && !tool_mode) {
    std::fprintf(stderr,
                 "cannot start the display: no display to show on (SDL fell back to its '%s' "
                 "driver, which shows nothing); set DISPLAY or WAYLAND_DISPLAY\n",
                 driver);
    SdlStop(SDL_INIT_VIDEO);
    return false;
  }
  // The window surface in the window system's own memory, not a texture of an SDL renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
#ifdef MOIRE_X11
  // An X server keeps a mode that a client set, however the client ends. The guard saves the
  // desktop's layout while the window and renderer are being made.
  if (!tool_mode && own_full_screen && driver && std::strcmp(driver, "x11") == 0)
    GuardStart();
#endif
  return true;
}

void PlatformStop()
{
#ifdef MOIRE_X11
  GuardRelease();
#endif
  SdlStop(SDL_INIT_VIDEO);
}

bool PlatformMakeWindow(Surface surface, const char*& why)
{
  std::uint64_t handed = 0;
  if (DisplayShowing() == Showing::in_window) {
#ifdef MOIRE_X11
    if (!X11FindHandedWindow(DisplayWindow(), handed, why))
      return false;
#else
    why = "a screensaver's window is an X window, and this build has no X11";
    return false;
#endif
  }
  if (!MakeWindow(surface, handed, why))
    return false;
  sdl.handed = handed != 0;
#ifdef MOIRE_X11
  if (sdl.handed && !X11FollowHandedWindow(sdl.window)) {
    why = "the screensaver's window is gone";
    PlatformDropWindow();
    return false;
  }
#endif
  return true;
}

void PlatformDropWindow()
{
  if (sdl.context)
    SDL_GL_DeleteContext(sdl.context);
  if (sdl.window)
    SDL_DestroyWindow(sdl.window);
  sdl = Window{};
}

bool PlatformShow(int width, int height, const char* title)
{
  // The handed window is shown already, where its screensaver put it, at the size it gave it.
  if (sdl.handed) {
    const bool vsync = sdl.context && SDL_GL_SetSwapInterval(1) == 0;
    sdl.pacing.Start(RefreshPeriod(), vsync);
    sdl.shown = true;
    sdl.in_front = true;
    return true;
  }
  SDL_SetWindowTitle(sdl.window, title);
  SDL_SetWindowPosition(sdl.window, 0, 0);
  SDL_SetWindowSize(sdl.window, width, height);
  SDL_ShowCursor(SDL_DISABLE);

  SDL_DisplayMode mode{SDL_PIXELFORMAT_RGB888, width, height, 0, nullptr};
  SDL_SetWindowDisplayMode(sdl.window, &mode);
  SDL_ShowWindow(sdl.window);
  const bool tool_mode = DisplayToolMode();
  if (!tool_mode && !TakeFullScreen()) {
    ReportSdlError("cannot take the full screen");
    PlatformHide();
    return false;
  }
  if (!tool_mode)
    CoverScreen();
  SDL_RaiseWindow(sdl.window);

  // SDL's window surface is never synchronised with the display: it is always paced here.
  const bool vsync = sdl.context && SDL_GL_SetSwapInterval(tool_mode ? 0 : 1) == 0;
  sdl.pacing.Start(RefreshPeriod(), vsync || tool_mode);
  sdl.shown = true;
  sdl.in_front = true;
  // Where the pointer stands now is where a saver's input rule measures its moves from.
  if (ShowingAs(media::Showing::saver)) {
    sdl.pointer_known = true;
    sdl.pointer = Pointer();
  }
  return true;
}

void PlatformHide()
{
  sdl.shown = false;
  sdl.in_front = false;
  if (sdl.handed)
    return;
  SDL_SetWindowFullscreen(sdl.window, 0);
  ModeLeft();
  SDL_ShowCursor(SDL_ENABLE);
  SDL_HideWindow(sdl.window);
}

void PlatformDrawableSize(int& width, int& height)
{
  if (sdl.context)
    SDL_GL_GetDrawableSize(sdl.window, &width, &height);
  else
    SDL_GetWindowSizeInPixels(sdl.window, &width, &height);
}

// While the program is in the background nothing is presented, so waiting for a window event
// for about one refresh is what keeps the loop from spinning a core.
PlatformEvents PlatformHandleEvents(bool idle)
{
  if (idle) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sdl.pacing.period);
    SDL_WaitEventTimeout(nullptr, static_cast<int>(ms.count()));
  }
  const bool was_in_front = sdl.in_front;
  SDL_Event event;
  while (SDL_PollEvent(&event))
    HandleEvent(event);
#ifdef MOIRE_X11
  // Away, nothing is drawn, and a window that stays on the screen would show the last frame,
  // or after a mode change its pixels laid out anew.
  if (was_in_front && !sdl.in_front)
    X11ShowBackground(sdl.window);
#endif
  PlatformEvents events{sdl.in_front, sdl.size_changed};
  sdl.size_changed = false;
  events.pressed = sdl.pressed;
  events.pointer_known = sdl.pointer_known;
  events.pointer_x = sdl.pointer.x;
  events.pointer_y = sdl.pointer.y;
  sdl.pressed = false;
  sdl.pointer_known = false;
  events.window_gone = Gone();
  return events;
}

// At most one frame per refresh: a driver that does not wait for the display is paced here.
bool PlatformPresent(const Frame& frame, bool unpaced)
{
  const auto sleep = [](Clock::time_point due) { std::this_thread::sleep_until(due); };
  sdl.pacing.Present(unpaced, sleep, [&frame](bool) { ShowFrame(kSdlPlatform, frame); });
  return true;
}

void PlatformSwapGl()
{
  if (!Gone())
    SDL_GL_SwapWindow(sdl.window);
}

// The window surface where it is in the usual format and needs no lock (a window surface never
// does).
bool PlatformLendPixels(const Viewport& at, bool, PixelTarget& target)
{
  if (sdl.context || Gone())
    return false;
  SDL_Surface* surface = SDL_GetWindowSurface(sdl.window);
  if (!surface || SDL_MUSTLOCK(surface) || !UsualFormat(*surface))
    return false;
  const bool bordered = sdl.bordered && SamePlacement(sdl.bordered_for, at);
  target = {static_cast<std::uint8_t*>(surface->pixels), surface->pitch, surface->w, surface->h, true, !bordered};
  return true;
}

void PlatformShowLent(const Viewport& at, bool whole)
{
  if (whole) {
    sdl.bordered = true;
    sdl.bordered_for = at;
  }
  SDL_UpdateWindowSurface(sdl.window);
}

// Where the window surface was not lent: the picture goes into the surface scaled, converted to
// its pixel format on the way where it is the usual one, or by SDL otherwise; the surface is
// black around it. A drawable smaller than the picture shows the part of it that lands there, or
// all of it scaled down.
void PlatformShowPixels(const std::uint32_t* colours, const Viewport& at, bool whole)
{
  if (Gone())
    return;
  SDL_Surface* surface = SDL_GetWindowSurface(sdl.window);
  // A surface of another size than the viewport's is a window that changed size: the size
  // event that follows places the picture anew.
  ScreenCopy part;
  if (!surface || surface->w != at.drawable_width || surface->h != at.drawable_height ||
      !ClipToScreen(at.left, at.top, at.shown_width, at.shown_height, surface->w, surface->h, part))
    return;
  const bool usual = UsualFormat(*surface);
  const std::size_t scaled_size =
      usual ? 0 : static_cast<std::size_t>(part.width) * static_cast<std::size_t>(part.height);
  if (whole || sdl.scaled.size() != scaled_size) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    sdl.scaled.assign(scaled_size, 0u);
    sdl.bordered = true;
    sdl.bordered_for = at;
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
    return;
  auto* target = static_cast<std::uint8_t*>(surface->pixels) + part.dst_y * surface->pitch +
                 part.dst_x * surface->format->BytesPerPixel;
  if (usual) {
    ScaleToSurface(colours, at, part, sdl.scaler, target, surface->pitch);
  } else {
    ScaleToColours(colours, at, part, sdl.scaler, reinterpret_cast<std::uint8_t*>(sdl.scaled.data()), part.width * 4);
    SDL_ConvertPixels(part.width, part.height, SDL_PIXELFORMAT_XBGR8888, sdl.scaled.data(), part.width * 4,
                      surface->format->format, target, surface->pitch);
  }
  if (SDL_MUSTLOCK(surface))
    SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(sdl.window);
}

}  // namespace

const Platform kSdlPlatform{
    "sdl",
    PlatformStart,
    PlatformStop,
    PlatformMakeWindow,
    PlatformDropWindow,
    PlatformShow,
    PlatformHide,
    PlatformDrawableSize,
    PlatformHandleEvents,
    PlatformPresent,
    PlatformLendPixels,
    PlatformSwapGl,
    PlatformShowLent,
    PlatformShowPixels,
    SdlKeyboardStart,
    SdlKeyboardStop,
    SdlReadKeys,
};

}  // namespace media
