// The Wayland platform: one xdg-shell toplevel in full screen on the output the compositor
// picks, its buffer in device pixels (fractional-scale-v1's preferred scale, the output's mode,
// or its whole-number scale) shown through wp_viewporter at the logical size, so that nothing
// resamples it. Shared-memory buffers for the CPU renderer, a wl_egl_window for the GL one, both
// paced by frame callbacks. In front means activated by the compositor and being shown: a frame
// callback that does not come within a second says the surface is hidden.
#include <epoxy/egl.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "buffers.h"
#include "clip.h"
#include "connection.h"
#include "fractional-scale-v1.h"
#include "idle-inhibit-unstable-v1.h"
#include "keys.h"
#include "platform.h"
#include "scale.h"
#include "sizing.h"
#include "viewporter.h"
#include "xdg-shell.h"

namespace {

using media::wayland::Clock;

// A surface whose frame callback has not come for this long is shown nowhere.
constexpr auto kHiddenAfter = std::chrono::seconds(1);
// How long a present waits for the compositor to ask for the frame; one that asks for none
// shows the surface nowhere (another workspace, say), which kHiddenAfter then tells.
constexpr auto kFrameWait = std::chrono::milliseconds(100);
// How long the loop waits for the compositor while the program is away: every change that ends
// being away (a configure, a frame callback) is an event, which ends the wait at once, as a
// signal does.
constexpr auto kAwayWait = std::chrono::milliseconds(100);
// How long showing the window waits for the compositor's first configure.
constexpr auto kConfigureWait = std::chrono::seconds(5);
constexpr std::size_t kMostOutputs = 8;

struct Output {
  wl_output* output = nullptr;
  std::uint32_t name = 0;
  int scale = 1;
  int mode_width = 0;  // the current mode, in device pixels, turned as the output shows it
  int mode_height = 0;
  bool turned = false;  // a transform of 90 or 270 degrees
  bool entered = false;
};

// One xdg_toplevel configure with the xdg_surface configure that ends it.
struct Configure {
  std::uint32_t serial = 0;
  int width = 0;  // logical pixels; 0 leaves the size to us
  int height = 0;
  bool fullscreen = false;
  bool activated = false;
};

struct Gl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  wl_egl_window* window = nullptr;
};

// The connection and the compositor's globals, from start to stop.
struct Wayland {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm_base = nullptr;
  wp_viewporter* viewporter = nullptr;
  wp_fractional_scale_manager_v1* fractional_manager = nullptr;
  zwp_idle_inhibit_manager_v1* idle_manager = nullptr;
  wl_seat* seat = nullptr;
  std::uint32_t seat_version = 0;
  wl_keyboard* keyboard = nullptr;
  wl_pointer* pointer = nullptr;
  // For a saver: a button pressed since the events were last handed over, and where the pointer
  // is over the full-screen surface, as the compositor says it only there.
  bool button_pressed = false;
  bool pointer_known = false;
  int pointer_x = 0;
  int pointer_y = 0;
  std::array<Output, kMostOutputs> outputs{};
  bool tool_mode = false;
};

Wayland wl;

// The program's window, made anew for each renderer tried.
struct Window {
  wl_surface* surface = nullptr;
  xdg_surface* shell_surface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wp_viewport* viewport = nullptr;
  wp_fractional_scale_v1* fractional = nullptr;
  zwp_idle_inhibitor_v1* inhibitor = nullptr;
  Gl gl;
  int fractional_scale = 0;  // in 120ths; 0 until the compositor prefers one

  Configure pending;         // being told by xdg_toplevel.configure
  Configure latest;          // the last one ended by xdg_surface.configure
  bool configured = false;   // one has come since the window was shown
  Configure applied;         // the one whose size the drawable has
  std::uint32_t acked = 0;   // the serial last acked
  bool acked_any = false;
  int program_width = 0;     // the program's mode, for a compositor that leaves the size to us
  int program_height = 0;
  int logical_width = 0;     // the surface's size
  int logical_height = 0;
  int drawable_width = 0;    // the buffer's size, in device pixels
  int drawable_height = 0;
  int buffer_scale = 1;      // without a viewporter, the output's whole-number scale
  bool destination_set = false;  // the viewport's destination is the logical size

  wl_callback* frame = nullptr;  // asked for with a commit, not yet given
  Clock::time_point frame_asked{};
  bool hidden = false;
  bool shown = false;
  bool in_front = false;
  bool size_changed = false;  // since the events were last handed over
  media::Scaler scaler;  // what scaling the picture into a buffer keeps from frame to frame
};

Window win;

// A global that the platform cannot do without; where it is missing, one line names it.
bool Need(const void* global, const char* name)
{
  if (global)
    return true;
  std::fprintf(stderr, "cannot start the display: the Wayland compositor offers no %s\n", name);
  return false;
}

Output* OutputOf(wl_output* output)
{
  for (Output& known : wl.outputs)
    if (known.output == output)
      return &known;
  return nullptr;
}

// The outputs that the surface is on, or before it is on any, all of them.
template <class Visit>
void ForOutputs(Visit visit)
{
  bool any_entered = false;
  for (const Output& output : wl.outputs)
    any_entered = any_entered || (output.output && output.entered);
  for (const Output& output : wl.outputs)
    if (output.output && (output.entered || !any_entered))
      visit(output);
}

// The buffer's size for the logical size, by the outputs the surface is on (sizing.h).
void SizeDrawable()
{
  std::array<media::wayland::OutputFacts, kMostOutputs> outputs{};
  std::size_t count = 0;
  ForOutputs([&](const Output& output) {
    outputs[count++] = {output.scale, output.mode_width, output.mode_height, output.turned};
  });
  const media::wayland::BufferSize size = media::wayland::SizeInDevicePixels(
      {win.logical_width, win.logical_height, win.viewport != nullptr, win.fractional_scale, win.applied.fullscreen},
      std::span(outputs.data(), count));
  win.drawable_width = size.width;
  win.drawable_height = size.height;
  win.buffer_scale = size.buffer_scale;
}

// The drawable takes the latest configure's size, and the outputs' scales as they are now.
void Resize()
{
  // A size left to us is the one the surface has, or at first the program's mode.
  const bool sized = win.logical_width > 0;
  const int width = win.latest.width > 0 ? win.latest.width : (sized ? win.logical_width : win.program_width);
  const int height = win.latest.height > 0 ? win.latest.height : (sized ? win.logical_height : win.program_height);
  const int drawable_width = win.drawable_width;
  const int drawable_height = win.drawable_height;
  if (width != win.logical_width || height != win.logical_height)
    win.destination_set = false;
  win.applied = win.latest;
  win.logical_width = width;
  win.logical_height = height;
  SizeDrawable();
  if (win.drawable_width == drawable_width && win.drawable_height == drawable_height)
    return;
  win.size_changed = true;
  if (win.gl.window)
    wl_egl_window_resize(win.gl.window, win.drawable_width, win.drawable_height, 0, 0);
}

// --- The compositor's globals ---

void Ping(void*, xdg_wm_base* base, std::uint32_t serial)
{
  xdg_wm_base_pong(base, serial);
}

constexpr xdg_wm_base_listener kWmBaseListener{Ping};

void OutputGeometry(void*, wl_output* output, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    const char*, const char*, std::int32_t transform)
{
  if (Output* known = OutputOf(output))
    known->turned = transform % 2 == 1;
}

void OutputMode(void*, wl_output* output, std::uint32_t flags, std::int32_t width, std::int32_t height,
                std::int32_t)
{
  Output* known = OutputOf(output);
  if (!known || !(flags & WL_OUTPUT_MODE_CURRENT))
    return;
  known->mode_width = width;
  known->mode_height = height;
}

void OutputDone(void*, wl_output*) {}

void OutputScale(void*, wl_output* output, std::int32_t scale)
{
  if (Output* known = OutputOf(output))
    known->scale = std::max(1, scale);
}

void OutputName(void*, wl_output*, const char*) {}

constexpr wl_output_listener kOutputListener{OutputGeometry, OutputMode, OutputDone, OutputScale, OutputName,
                                             OutputName};

void PointerMotion(void*, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
{
  wl.pointer_known = true;
  wl.pointer_x = wl_fixed_to_int(x);
  wl.pointer_y = wl_fixed_to_int(y);
}

void PointerEnter(void*, wl_pointer* pointer, std::uint32_t serial, wl_surface*, wl_fixed_t x, wl_fixed_t y)
{
  wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
  PointerMotion(nullptr, pointer, 0, x, y);
}

void PointerLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}

void PointerButton(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state)
{
  wl.button_pressed = wl.button_pressed || state == WL_POINTER_BUTTON_STATE_PRESSED;
}
void PointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void PointerAxisSteps(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

constexpr wl_pointer_listener kPointerListener{PointerEnter,      PointerLeave,    PointerMotion,
                                               PointerButton,     PointerAxis,     PointerFrame,
                                               PointerAxisSource, PointerAxisStop, PointerAxisSteps,
                                               PointerAxisSteps};

// Keyboards and pointers come and go with the seat's devices; the program goes on either way.
void SeatCapabilities(void*, wl_seat* seat, std::uint32_t capabilities)
{
  const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  const bool can_release = wl.seat_version >= WL_KEYBOARD_RELEASE_SINCE_VERSION;
  if (keyboard && !wl.keyboard) {
    wl.keyboard = wl_seat_get_keyboard(seat);
    media::wayland::KeysFollow(wl.keyboard);
  } else if (!keyboard && wl.keyboard) {
    if (can_release)
      wl_keyboard_release(wl.keyboard);
    else
      wl_keyboard_destroy(wl.keyboard);
    wl.keyboard = nullptr;
    media::wayland::KeysForget();
  }
  if (pointer && !wl.pointer) {
    wl.pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(wl.pointer, &kPointerListener, nullptr);
  } else if (!pointer && wl.pointer) {
    if (can_release)
      wl_pointer_release(wl.pointer);
    else
      wl_pointer_destroy(wl.pointer);
    wl.pointer = nullptr;
  }
}

void SeatName(void*, wl_seat*, const char*) {}

constexpr wl_seat_listener kSeatListener{SeatCapabilities, SeatName};

template <class Interface>
Interface* Bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface, std::uint32_t offered,
                std::uint32_t wanted)
{
  return static_cast<Interface*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

void Global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
  const auto is = [interface](const wl_interface& known) { return std::strcmp(interface, known.name) == 0; };
  if (is(wl_compositor_interface) && version >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    wl.compositor = Bind<wl_compositor>(registry, name, wl_compositor_interface, version, 4);
  } else if (is(wl_shm_interface)) {
    wl.shm = Bind<wl_shm>(registry, name, wl_shm_interface, version, 1);
  } else if (is(xdg_wm_base_interface)) {
    wl.wm_base = Bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, version, 2);
    xdg_wm_base_add_listener(wl.wm_base, &kWmBaseListener, nullptr);
  } else if (is(wp_viewporter_interface)) {
    wl.viewporter = Bind<wp_viewporter>(registry, name, wp_viewporter_interface, version, 1);
  } else if (is(wp_fractional_scale_manager_v1_interface)) {
    wl.fractional_manager =
        Bind<wp_fractional_scale_manager_v1>(registry, name, wp_fractional_scale_manager_v1_interface, version, 1);
  } else if (is(zwp_idle_inhibit_manager_v1_interface)) {
    wl.idle_manager =
        Bind<zwp_idle_inhibit_manager_v1>(registry, name, zwp_idle_inhibit_manager_v1_interface, version, 1);
  } else if (is(wl_seat_interface) && !wl.seat) {
    // The first seat is the user's; a second one's devices are not the program's.
    wl.seat_version = std::min(version, 5u);
    wl.seat = Bind<wl_seat>(registry, name, wl_seat_interface, version, 5);
    wl_seat_add_listener(wl.seat, &kSeatListener, nullptr);
  } else if (is(wl_output_interface)) {
    for (Output& output : wl.outputs)
      if (!output.output) {
        output = Output{};
        output.name = name;
        output.output = Bind<wl_output>(registry, name, wl_output_interface, version, 2);
        wl_output_add_listener(output.output, &kOutputListener, nullptr);
        break;
      }
  }
}

void GlobalRemoved(void*, wl_registry*, std::uint32_t name)
{
  for (Output& output : wl.outputs)
    if (output.output && output.name == name) {
      wl_output_destroy(output.output);
      output = Output{};
      if (win.shown)
        Resize();
    }
}

constexpr wl_registry_listener kRegistryListener{Global, GlobalRemoved};

// --- The window ---

void SurfaceEnter(void*, wl_surface*, wl_output* output)
{
  if (Output* known = OutputOf(output))
    known->entered = true;
  if (win.shown)
    Resize();
}

void SurfaceLeave(void*, wl_surface*, wl_output* output)
{
  if (Output* known = OutputOf(output))
    known->entered = false;
  if (win.shown)
    Resize();
}

constexpr wl_surface_listener kSurfaceListener{SurfaceEnter, SurfaceLeave};

void PreferredScale(void*, wp_fractional_scale_v1*, std::uint32_t scale)
{
  win.fractional_scale = static_cast<int>(scale);
  if (win.shown)
    Resize();
}

constexpr wp_fractional_scale_v1_listener kFractionalListener{PreferredScale};

void ToplevelConfigure(void*, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array* states)
{
  win.pending.width = width;
  win.pending.height = height;
  win.pending.fullscreen = false;
  win.pending.activated = false;
  const auto* state = static_cast<const std::uint32_t*>(states->data);
  for (std::size_t i = 0; i < states->size / sizeof *state; ++i) {
    win.pending.fullscreen = win.pending.fullscreen || state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN;
    win.pending.activated = win.pending.activated || state[i] == XDG_TOPLEVEL_STATE_ACTIVATED;
  }
}

// A close request does not end the program.
void ToplevelClose(void*, xdg_toplevel*) {}
void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

constexpr xdg_toplevel_listener kToplevelListener{ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                  ToplevelCapabilities};

// Each configure is taken in order as it ends; its size reaches the drawable at the next
// handling of events, and it is acked with the first commit of a buffer of that size.
void ShellConfigure(void*, xdg_surface*, std::uint32_t serial)
{
  win.pending.serial = serial;
  win.latest = win.pending;
  win.configured = true;
}

constexpr xdg_surface_listener kShellSurfaceListener{ShellConfigure};

void FrameDone(void*, wl_callback* callback, std::uint32_t)
{
  wl_callback_destroy(callback);
  win.frame = nullptr;
  win.hidden = false;
}

constexpr wl_callback_listener kFrameListener{FrameDone};

// Before every commit of a buffer: the configure that the buffer answers acked, the viewport or
// buffer scale that maps it onto the logical size, and the next frame asked for.
void PrepareCommit()
{
  const bool same_size = win.latest.width == win.applied.width && win.latest.height == win.applied.height;
  const std::uint32_t serial = same_size ? win.latest.serial : win.applied.serial;
  // A configure acked makes the ones before it void: only a later one is acked after it.
  if (win.configured && (!win.acked_any || static_cast<std::int32_t>(serial - win.acked) > 0)) {
    xdg_surface_ack_configure(win.shell_surface, serial);
    win.acked = serial;
    win.acked_any = true;
  }
  if (win.viewport && !win.destination_set) {
    wp_viewport_set_destination(win.viewport, win.logical_width, win.logical_height);
    win.destination_set = true;
  }
  if (!win.viewport)
    wl_surface_set_buffer_scale(win.surface, win.buffer_scale);
  if (!win.frame) {
    win.frame = wl_surface_frame(win.surface);
    wl_callback_add_listener(win.frame, &kFrameListener, nullptr);
    win.frame_asked = Clock::now();
  }
}

// The program may be ended on the compositor's own idle timeout only while it is not in front.
void FollowIdle()
{
  // A saver runs because the session is idle: it holds no inhibitor, or the idle daemon's
  // next timeout (the lock) would never come.
  const bool inhibit = win.in_front && !wl.tool_mode && wl.idle_manager &&
                       media::DisplayShowing() != media::Showing::saver;
  if (inhibit && !win.inhibitor)
    win.inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(wl.idle_manager, win.surface);
  else if (!inhibit && win.inhibitor) {
    zwp_idle_inhibitor_v1_destroy(win.inhibitor);
    win.inhibitor = nullptr;
  }
}

// In front: shown, activated (on a compositor without a seat nothing ever is, and being shown is
// all there is), and not hidden. A return asks for the full screen again where it was lost.
void FollowFocus()
{
  const bool was_in_front = win.in_front;
  win.in_front = win.shown && (win.latest.activated || !wl.seat) && !win.hidden;
  if (win.in_front && !was_in_front && !wl.tool_mode && !win.latest.fullscreen)
    xdg_toplevel_set_fullscreen(win.toplevel, nullptr);
  if (!win.in_front)
    media::wayland::KeysForget();
  FollowIdle();
}

// --- GL ---

struct GlContext {
  const char* name;
  EGLenum api;
  EGLint renderable;
  std::array<EGLint, 9> attributes;
};

const GlContext kGlContexts[] = {
    {"OpenGL 3.3 core",
     EGL_OPENGL_API,
     EGL_OPENGL_BIT,
     {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE, EGL_TRUE, EGL_NONE}},
    {"OpenGL ES 3.0",
     EGL_OPENGL_ES_API,
     EGL_OPENGL_ES3_BIT,
     {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE, 0, EGL_NONE, 0, EGL_NONE}},
};

// Eight bits a channel and no alpha: a configuration with alpha would let the compositor blend
// the picture, and one of ten bits a channel (Mesa lists those first) is not shown by every
// compositor.
bool ChooseConfig(EGLint renderable, EGLConfig& chosen)
{
  const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, renderable, EGL_RED_SIZE, 8,
                           EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
  std::array<EGLConfig, 64> configs{};
  EGLint count = 0;
  if (!eglChooseConfig(win.gl.display, wanted, configs.data(), static_cast<EGLint>(configs.size()), &count))
    return false;
  const auto size = [](EGLConfig config, EGLint attribute) {
    EGLint value = 0;
    eglGetConfigAttrib(win.gl.display, config, attribute, &value);
    return value;
  };
  for (int pass = 0; pass < 2; ++pass)
    for (EGLint i = 0; i < count; ++i) {
      const EGLConfig config = configs[static_cast<std::size_t>(i)];
      if (size(config, EGL_RED_SIZE) == 8 && size(config, EGL_GREEN_SIZE) == 8 && size(config, EGL_BLUE_SIZE) == 8 &&
          (pass == 1 || size(config, EGL_ALPHA_SIZE) == 0)) {
        chosen = config;
        return true;
      }
    }
  return false;
}

void DropGl()
{
  if (win.gl.display != EGL_NO_DISPLAY) {
    eglMakeCurrent(win.gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (win.gl.surface != EGL_NO_SURFACE)
      eglDestroySurface(win.gl.display, win.gl.surface);
    if (win.gl.context != EGL_NO_CONTEXT)
      eglDestroyContext(win.gl.display, win.gl.context);
    eglTerminate(win.gl.display);
    eglReleaseThread();
  }
  if (win.gl.window)
    wl_egl_window_destroy(win.gl.window);
  win.gl = Gl{};
}

// A context of that kind, current on a window surface of the program's surface; nothing of it
// left where it cannot be had.
bool MakeContext(const GlContext& context)
{
  EGLConfig config{};
  if (!eglBindAPI(context.api) || !ChooseConfig(context.renderable, config))
    return false;
  win.gl.context = eglCreateContext(win.gl.display, config, EGL_NO_CONTEXT, context.attributes.data());
  if (win.gl.context == EGL_NO_CONTEXT)
    return false;
  win.gl.window = wl_egl_window_create(win.surface, 1, 1);
  const auto window = reinterpret_cast<EGLNativeWindowType>(win.gl.window);
  win.gl.surface = eglCreateWindowSurface(win.gl.display, config, window, nullptr);
  if (win.gl.surface != EGL_NO_SURFACE &&
      eglMakeCurrent(win.gl.display, win.gl.surface, win.gl.surface, win.gl.context)) {
    // Frame callbacks pace the frames: Mesa's own wait would block on a hidden surface.
    eglSwapInterval(win.gl.display, 0);
    return true;
  }
  if (win.gl.surface != EGL_NO_SURFACE)
    eglDestroySurface(win.gl.display, win.gl.surface);
  win.gl.surface = EGL_NO_SURFACE;
  wl_egl_window_destroy(win.gl.window);
  win.gl.window = nullptr;
  eglDestroyContext(win.gl.display, win.gl.context);
  win.gl.context = EGL_NO_CONTEXT;
  return false;
}

bool MakeGl(const char*& why)
{
  static char tried[512];
  win.gl.display = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(wl.display));
  if (win.gl.display == EGL_NO_DISPLAY || !eglInitialize(win.gl.display, nullptr, nullptr)) {
    why = "no EGL on this Wayland display";
    DropGl();
    return false;
  }
  std::size_t said = 0;
  for (const GlContext& context : kGlContexts) {
    if (MakeContext(context))
      return true;
    const auto error = static_cast<unsigned>(eglGetError());
    if (said < sizeof tried)
      said += static_cast<std::size_t>(std::snprintf(tried + said, sizeof tried - said,
                                                     "%sno %s context (EGL error 0x%x)", said ? ", " : "",
                                                     context.name, error));
  }
  why = tried;
  DropGl();
  return false;
}

// --- The platform ---

void PlatformStop();
void PlatformDropWindow();

bool PlatformStart(bool tool_mode)
{
  wl = Wayland{};
  win = Window{};
  wl.tool_mode = tool_mode;
  media::wayland::KeepLibraryMessages();
  wl.display = wl_display_connect(nullptr);
  if (!wl.display) {
    std::fprintf(stderr, "cannot start the display: the Wayland display '%s' (WAYLAND_DISPLAY) cannot be opened: %s\n",
                 std::getenv("WAYLAND_DISPLAY"), std::strerror(errno));
    return false;
  }
  wl.registry = wl_display_get_registry(wl.display);
  wl_registry_add_listener(wl.registry, &kRegistryListener, nullptr);
  // The globals, then what the seat and the outputs say of themselves.
  if (wl_display_roundtrip(wl.display) < 0 || wl_display_roundtrip(wl.display) < 0)
    media::wayland::ConnectionLost(wl.display);
  if (!Need(wl.compositor, "wl_compositor (version 4)") || !Need(wl.shm, "wl_shm") ||
      !Need(wl.wm_base, "xdg_wm_base")) {
    PlatformStop();
    return false;
  }
  media::wayland::BuffersStart(wl.display, wl.shm);
  return true;
}

void PlatformStop()
{
  if (!wl.display)
    return;
  media::wayland::BuffersStop();
  if (wl.keyboard)
    wl_keyboard_destroy(wl.keyboard);
  if (wl.pointer)
    wl_pointer_destroy(wl.pointer);
  media::wayland::KeysFollow(nullptr);
  for (Output& output : wl.outputs)
    if (output.output)
      wl_output_destroy(output.output);
  if (wl.seat)
    wl_seat_destroy(wl.seat);
  if (wl.idle_manager)
    zwp_idle_inhibit_manager_v1_destroy(wl.idle_manager);
  if (wl.fractional_manager)
    wp_fractional_scale_manager_v1_destroy(wl.fractional_manager);
  if (wl.viewporter)
    wp_viewporter_destroy(wl.viewporter);
  if (wl.wm_base)
    xdg_wm_base_destroy(wl.wm_base);
  if (wl.shm)
    wl_shm_destroy(wl.shm);
  if (wl.compositor)
    wl_compositor_destroy(wl.compositor);
  wl_registry_destroy(wl.registry);
  wl_display_disconnect(wl.display);
  wl = Wayland{};
}

bool PlatformMakeWindow(media::Surface surface, const char*& why)
{
  win.surface = wl_compositor_create_surface(wl.compositor);
  wl_surface_add_listener(win.surface, &kSurfaceListener, nullptr);
  win.shell_surface = xdg_wm_base_get_xdg_surface(wl.wm_base, win.surface);
  xdg_surface_add_listener(win.shell_surface, &kShellSurfaceListener, nullptr);
  win.toplevel = xdg_surface_get_toplevel(win.shell_surface);
  xdg_toplevel_add_listener(win.toplevel, &kToplevelListener, nullptr);
  xdg_toplevel_set_app_id(win.toplevel, program_invocation_short_name);
  if (wl.viewporter)
    win.viewport = wp_viewporter_get_viewport(wl.viewporter, win.surface);
  if (win.viewport && wl.fractional_manager) {
    win.fractional = wp_fractional_scale_manager_v1_get_fractional_scale(wl.fractional_manager, win.surface);
    wp_fractional_scale_v1_add_listener(win.fractional, &kFractionalListener, nullptr);
  }
  if (surface == media::Surface::gl && !MakeGl(why)) {
    PlatformDropWindow();
    return false;
  }
  return true;
}

void PlatformDropWindow()
{
  DropGl();
  media::wayland::BuffersStop();
  media::wayland::BuffersStart(wl.display, wl.shm);
  if (win.inhibitor)
    zwp_idle_inhibitor_v1_destroy(win.inhibitor);
  if (win.frame)
    wl_callback_destroy(win.frame);
  if (win.fractional)
    wp_fractional_scale_v1_destroy(win.fractional);
  if (win.viewport)
    wp_viewport_destroy(win.viewport);
  if (win.toplevel)
    xdg_toplevel_destroy(win.toplevel);
  if (win.shell_surface)
    xdg_surface_destroy(win.shell_surface);
  if (win.surface)
    wl_surface_destroy(win.surface);
  if (wl.display)
    wl_display_flush(wl.display);
  win = Window{};
  for (Output& output : wl.outputs)
    output.entered = false;
}

// The full screen goes to the output the compositor picks, the one the user is on. The first
// commit carries no buffer and no window geometry: the configure that answers it says the size.
bool PlatformShow(int width, int height, const char* title)
{
  win.program_width = width;
  win.program_height = height;
  xdg_toplevel_set_title(win.toplevel, title);
  if (!wl.tool_mode)
    xdg_toplevel_set_fullscreen(win.toplevel, nullptr);
  win.configured = false;
  wl_surface_commit(win.surface);
  media::wayland::DispatchUntil(wl.display, Clock::now() + kConfigureWait, [] { return win.configured; });
  if (!win.configured) {
    std::fprintf(stderr, "cannot take the full screen: the Wayland compositor did not configure the window\n");
    return false;
  }
  win.logical_width = win.logical_height = 0;
  Resize();
  win.size_changed = false;
  win.shown = true;
  win.hidden = false;
  FollowFocus();
  return true;
}

// The surface unmapped: no buffer, no inhibitor.
void PlatformHide()
{
  win.shown = false;
  FollowFocus();
  if (!win.surface)
    return;
  wl_surface_attach(win.surface, nullptr, 0, 0);
  wl_surface_commit(win.surface);
  wl_display_flush(wl.display);
}

void PlatformDrawableSize(int& width, int& height)
{
  width = win.drawable_width;
  height = win.drawable_height;
}

// While the program is in the background nothing is presented, so waiting on the compositor is
// what keeps the loop from spinning a core.
media::PlatformEvents PlatformHandleEvents(bool idle)
{
  const Clock::time_point now = Clock::now();
  media::wayland::Dispatch(wl.display, idle ? now + kAwayWait : now);
  if (win.frame && Clock::now() - win.frame_asked > kHiddenAfter)
    win.hidden = true;
  if (win.shown && (win.latest.width != win.applied.width || win.latest.height != win.applied.height ||
                   win.latest.fullscreen != win.applied.fullscreen))
    Resize();
  FollowFocus();
  media::PlatformEvents events{win.in_front, win.size_changed};
  events.pressed = media::wayland::KeysPressedSinceAsked() || wl.button_pressed;
  events.pointer_known = wl.pointer_known;
  events.pointer_x = wl.pointer_x;
  events.pointer_y = wl.pointer_y;
  win.size_changed = false;
  wl.button_pressed = false;
  return events;
}

// At most one frame per frame callback: a compositor that asks for none now shows the surface
// nowhere, and the frame is not shown.
bool PlatformPresent(const media::Frame& frame, bool unpaced)
{
  if (!unpaced) {
    media::wayland::DispatchUntil(wl.display, Clock::now() + kFrameWait, [] { return win.frame == nullptr; });
    if (win.frame)
      return false;
  }
  media::ShowFrame(media::kWaylandPlatform, frame);
  return true;
}

// eglSwapBuffers commits the surface, with what PrepareCommit set.
void PlatformSwapGl()
{
  PrepareCommit();
  eglSwapBuffers(win.gl.display, win.gl.surface);
}

// A free buffer of the drawable's size, for the CPU renderer to compose into.
bool PlatformLendPixels(const media::Viewport& at, bool, media::PixelTarget& target)
{
  if (win.gl.window || at.drawable_width != win.drawable_width || at.drawable_height != win.drawable_height)
    return false;
  return media::wayland::BufferLend(at, Clock::now() + kFrameWait, target);
}

// The lent buffer as composed; only the picture is damaged where its border was there already.
void PlatformShowLent(const media::Viewport& at, bool whole)
{
  media::ScreenCopy damage{0, 0, 0, 0, at.drawable_width, at.drawable_height};
  if (!whole)
    media::ClipToScreen(at.left, at.top, at.shown_width, at.shown_height, at.drawable_width, at.drawable_height,
                        damage);
  PrepareCommit();
  media::wayland::BufferAttach(win.surface, damage);
  wl_surface_commit(win.surface);
  wl_display_flush(wl.display);
}

// The picture scaled into a free buffer, black around it; only what changed is damaged.
void PlatformShowPixels(const std::uint32_t* colours, const media::Viewport& at, bool whole)
{
  media::ScreenCopy part;
  if (at.drawable_width != win.drawable_width || at.drawable_height != win.drawable_height ||
      !media::ClipToScreen(at.left, at.top, at.shown_width, at.shown_height, at.drawable_width,
                           at.drawable_height, part))
    return;
  media::wayland::BufferTarget target{};
  if (!media::wayland::BufferTake(at, part, Clock::now() + kFrameWait, target))
    return;
  media::ScaleToSurface(colours, at, part, win.scaler, target.picture, target.pitch);
  PrepareCommit();
  media::wayland::BufferAttach(
      win.surface, whole || target.whole ? media::ScreenCopy{0, 0, 0, 0, at.drawable_width, at.drawable_height} : part);
  wl_surface_commit(win.surface);
  wl_display_flush(wl.display);
}

bool PlatformKeyboardStart()
{
  media::wayland::KeysForget();
  return true;
}

void PlatformKeyboardStop()
{
  media::wayland::KeysForget();
}

void PlatformReadKeys(std::array<bool, 256>& down, bool)
{
  down = media::wayland::KeysDown();
}

}  // namespace

namespace media {

const Platform kWaylandPlatform{
    "wayland",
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
    PlatformKeyboardStart,
    PlatformKeyboardStop,
    PlatformReadKeys,
};

}  // namespace media
