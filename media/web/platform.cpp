// The browser platform: the page's canvas (id "screen"), drawn through WebGL 2 by the GL
// renderer or through a 2D context by the CPU renderer; full screen by the Fullscreen API
// (library.js); the page being visible and focused as the display-active state; key events on
// the document as the keyboard source. The frame loop yields to the browser once per frame:
// presenting waits, through Asyncify, for the browser's next frame, which is its vsync.
//
// The test hook DEMO.html?frame=N runs the loop to frame N without drawing, presenting or
// waiting for the frames before it, presents frame N and holds it there for good.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "clip.h"
#include "platform.h"
#include "scancodes.h"

// library.js
extern "C" {
int moire_frame_parameter(char* text, int size);
void moire_show(const char* title);
void moire_hide();
bool moire_take_escape_left();
bool moire_page_focused();
void moire_watch_ratio(bool on);
bool moire_take_ratio_changed();
void moire_renew_canvas();
bool moire_make_2d();
void moire_show_pixels(const std::uint32_t* colours, int width, int height, int left, int top, int scale,
                       bool whole);
void moire_show_lent(const std::uint32_t* pixels, int width, int height, int left, int top, int part_width,
                     int part_height);
void moire_next_frame();  // through Asyncify
}

namespace {

constexpr const char* kCanvas = "#screen";
constexpr double kRefreshMilliseconds = 1000.0 / 60.0;  // the wait of a frame in the background
constexpr std::size_t kEscape = 1;
// The hook's last frame, moire-capture's too: the loop runs up to it without yielding to the
// browser, so the tab does nothing else meanwhile, and gets there in less than half a second.
constexpr int kLastHeldFrame = 999999;

struct Page {
  int held_frame = 0;  // N of ?frame=N; 0 in a normal run
  int frames = 0;      // with the hook: frames ended so far
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl = 0;
  bool context_made = false;  // the canvas has given a context of some kind
  bool pixels = false;        // the context is the CPU renderer's 2D one
  bool visible = false;
  bool focused = false;
  bool resized = false;
  int mode_width = 0;  // the picture's size, from PlatformShow on
  int mode_height = 0;
  // The drawing buffer's pixels that the CPU renderer composes into at scale 1, in ImageData's
  // byte order; their border black for `bordered_for`.
  std::vector<std::uint32_t> lent;
  int lent_width = 0;
  int lent_height = 0;
  bool lent_bordered = false;
  media::Viewport bordered_for{};
};

Page page;
std::array<bool, 256> keys_down{};

EM_ASYNC_JS(void, Wait, (double milliseconds), {
  await new Promise(function(resolve) { setTimeout(resolve, milliseconds); });
});

// Once the browser has shown the frame, the page says so, and the program waits for good.
EM_ASYNC_JS(void, Hold, (int frame), {
  await new Promise(function(resolve) { requestAnimationFrame(resolve); });
  window.heldFrame = frame;
  await new Promise(function() {});
});

bool PageActive()
{
  return page.visible && page.focused;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*)
{
  page.visible = !event->hidden;
  if (!page.visible)
    keys_down = {};
  return false;
}

EM_BOOL OnFocus(int type, const EmscriptenFocusEvent*, void*)
{
  page.focused = type == EMSCRIPTEN_EVENT_FOCUS;
  if (!page.focused)
    keys_down = {};
  return false;
}

EM_BOOL OnResize(int, const EmscriptenUiEvent*, void*)
{
  page.resized = true;
  return false;
}

// Keys that go down while the page is hidden or in the background are never seen, even when
// they are still down on return.
EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* event, void*)
{
  const int key = media::KeyOfW3cCode(event->code);
  if (key != 0 && PageActive())
    keys_down[static_cast<std::size_t>(key)] = type == EMSCRIPTEN_EVENT_KEYDOWN;
  return false;
}

// The drawing buffer in device pixels, so that the picture's whole-number scale is one of
// device pixels. A page too small for the picture gets a buffer of the picture's own size, which
// the page scales down to fit, smoothly, whole and centred (the canvas's object-fit).
void FitCanvas()
{
  double css_width = 0.0;
  double css_height = 0.0;
  emscripten_get_element_css_size(kCanvas, &css_width, &css_height);
  const double ratio = emscripten_get_device_pixel_ratio();
  const int width = static_cast<int>(std::lround(css_width * ratio));
  const int height = static_cast<int>(std::lround(css_height * ratio));
  if (width < page.mode_width || height < page.mode_height)
    emscripten_set_canvas_element_size(kCanvas, page.mode_width, page.mode_height);
  else
    emscripten_set_canvas_element_size(kCanvas, width, height);
}

bool ReadHeldFrame()
{
  char text[64] = "";
  if (!moire_frame_parameter(text, sizeof text))
    return true;
  const char* end = text + std::strlen(text);
  int frame = 0;
  const auto [stop, error] = std::from_chars(text, end, frame);
  if (error != std::errc{} || stop != end || frame < 1 || frame > kLastHeldFrame) {
    std::fprintf(stderr, "frame=%s: the frame must be a whole number from 1 to %d\n", text, kLastHeldFrame);
    return false;
  }
  page.held_frame = frame;
  return true;
}

void SetPageCallbacks(bool on)
{
  emscripten_set_visibilitychange_callback(nullptr, false, on ? OnVisibility : nullptr);
  emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, on ? OnFocus : nullptr);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, on ? OnFocus : nullptr);
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, on ? OnResize : nullptr);
  moire_watch_ratio(on);
}

}  // namespace

namespace media {
namespace {

bool PlatformStart(bool)
{
  page = Page{};
  if (!ReadHeldFrame())
    return false;
  EmscriptenVisibilityChangeEvent visibility{};
  emscripten_get_visibility_status(&visibility);
  page.visible = !visibility.hidden;
  page.focused = moire_page_focused();
  SetPageCallbacks(true);
  return true;
}

void PlatformStop()
{
  SetPageCallbacks(false);
  page = Page{};
}

bool PlatformMakeWindow(Surface surface, const char*& why)
{
  if (surface == Surface::pixels) {
    if (!moire_make_2d()) {
      why = "the canvas gives no 2D context";
      return false;
    }
    page.context_made = true;
    page.pixels = true;
    return true;
  }
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = false;
  attributes.depth = false;
  attributes.stencil = false;
  attributes.antialias = false;
  // Only the test hook reads the canvas back, after the browser has shown the frame.
  attributes.preserveDrawingBuffer = page.held_frame != 0;
  page.gl = emscripten_webgl_create_context(kCanvas, &attributes);
  if (page.gl <= 0) {
    page.gl = 0;
    why = "this browser gives no WebGL 2 context";
    return false;
  }
  page.context_made = true;
  emscripten_webgl_make_context_current(page.gl);
  return true;
}

void PlatformDropWindow()
{
  if (page.gl) {
    emscripten_webgl_make_context_current(0);
    emscripten_webgl_destroy_context(page.gl);
    page.gl = 0;
  }
  if (page.context_made)
    moire_renew_canvas();
  page.context_made = false;
  page.pixels = false;
}

// The picture is placed by the display in whatever the page gives the canvas; the mode's size
// needs nothing of the page but a canvas no smaller than the picture.
bool PlatformShow(int width, int height, const char* title)
{
  page.mode_width = width;
  page.mode_height = height;
  FitCanvas();
  moire_show(title);
  return true;
}

void PlatformHide()
{
  moire_hide();
}

void PlatformDrawableSize(int& width, int& height)
{
  emscripten_get_canvas_element_size(kCanvas, &width, &height);
}

// The browser runs the page's event handlers while the loop waits, for the next frame or here;
// their effects reach the display only now, once per frame.
PlatformEvents PlatformHandleEvents(bool idle)
{
  if (page.held_frame != 0)
    ++page.frames;
  else if (idle)
    Wait(kRefreshMilliseconds);
  // A new device pixel ratio (the window on a screen of another density, the zoom) fires no
  // resize, yet changes the canvas's size in device pixels.
  if (moire_take_ratio_changed())
    page.resized = true;
  const bool size_changed = page.resized;
  if (page.resized) {
    page.resized = false;
    FitCanvas();
  }
  // With the hook only the held frame is drawn (and the first, before any event), whether or not
  // the page is in front: it is there to be read back.
  return {page.held_frame != 0 ? page.frames >= page.held_frame - 1 : PageActive(), size_changed};
}

bool PlatformPresent(const Frame& frame, bool)
{
  if (page.held_frame == 0) {
    ShowFrame(kWebPlatform, frame);
    moire_next_frame();
    return true;
  }
  // The frame before the held one was not drawn, and is not shown either.
  if (page.frames < page.held_frame)
    return false;
  ShowFrame(kWebPlatform, frame);
  Hold(page.held_frame);
  return true;
}

// The browser shows the drawing buffer by itself once the frame's script yields to it.
void PlatformSwapGl() {}

// At scale 1 the canvas takes the frame as the CPU renderer composed it; scaled, the picture's
// colour values, which the browser scales as it draws them.
bool PlatformLendPixels(const Viewport& at, bool, PixelTarget& target)
{
  if (!page.pixels || at.scale != 1)
    return false;
  if (page.lent_width != at.drawable_width || page.lent_height != at.drawable_height) {
    try {
      page.lent.assign(static_cast<std::size_t>(at.drawable_width) * static_cast<std::size_t>(at.drawable_height), 0);
    } catch (const std::bad_alloc&) {
      page.lent_width = page.lent_height = 0;
      return false;
    }
    page.lent_width = at.drawable_width;
    page.lent_height = at.drawable_height;
    page.lent_bordered = false;
  }
  const bool bordered = page.lent_bordered && SamePlacement(page.bordered_for, at);
  target = {reinterpret_cast<std::uint8_t*>(page.lent.data()), page.lent_width * 4, page.lent_width,
            page.lent_height, false, !bordered};
  return true;
}

// The picture's part of the drawing buffer, or all of it where the border was drawn as well.
void PlatformShowLent(const Viewport& at, bool whole)
{
  if (whole) {
    page.lent_bordered = true;
    page.bordered_for = at;
  }
  ScreenCopy part{0, 0, 0, 0, at.drawable_width, at.drawable_height};
  if (!whole && !ClipToScreen(at.left, at.top, at.width, at.height, at.drawable_width, at.drawable_height, part))
    return;
  moire_show_lent(page.lent.data(), page.lent_width, page.lent_height, part.dst_x, part.dst_y, part.width,
                  part.height);
}

void PlatformShowPixels(const std::uint32_t* colours, const Viewport& at, bool whole)
{
  // Opaque already, and in ImageData's byte order: the canvas takes the picture as it stands.
  moire_show_pixels(colours, at.width, at.height, at.left, at.top, at.scale, whole);
}

bool WebKeyboardStart()
{
  keys_down = {};
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, false, OnKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, false, OnKey);
  return true;
}

void WebKeyboardStop()
{
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, false, nullptr);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, false, nullptr);
  keys_down = {};
}

// Leaving full screen by Escape, where the browser keeps Escape to itself, is Escape held.
void WebReadKeys(std::array<bool, 256>& down, bool)
{
  down = keys_down;
  if (moire_take_escape_left())
    down[kEscape] = true;
}

}  // namespace

const Platform kWebPlatform{
    "web",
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
    WebKeyboardStart,
    WebKeyboardStop,
    WebReadKeys,
};

const Platform& ActivePlatform()
{
  return kWebPlatform;
}

}  // namespace media
