// What a platform provides to the shared services: the window or canvas with its surface, full
// screen, events and pacing, and the keyboard's source, as a table of functions like the
// renderers'. win32/ is the one platform on Windows and web/ the one in the browser; the Linux
// desktop has two, wayland/ in a Wayland session and sdl/ on X11, which desktop.cpp chooses
// between at start-up. The display calls the active one; a platform calls no renderer and
// changes none of the display's state: what its events did is handle_events's value.
#pragma once

#include <array>
#include <cstdint>

#include "internal.h"

namespace media {

// What the window draws with: a GL context for the GL renderer, or a surface of pixels that
// the CPU renderer writes.
enum class Surface { gl, pixels };

// What the pending events did, for the display to act on: whether the window is in front once
// they are handled (never while it is not shown), and whether the drawable changed size.
// For a saver: a key or a button pressed since the last call, and where the pointer is on the
// screen once the platform knows (its place when shown, then after each move); and whether the
// window that the platform was handed is gone, so that nothing can be shown any more.
struct PlatformEvents {
  bool in_front;
  bool size_changed;
  bool pressed = false;
  bool pointer_known = false;
  int pointer_x = 0;
  int pointer_y = 0;
  bool window_gone = false;
};

struct Platform {
  const char* name;

  // Video start-up; false with one line on stderr. `tool_mode` accepts drivers that show nothing.
  bool (*start)(bool tool_mode);
  void (*stop)();
  // A hidden window of the given kind; false when it cannot be made, with `why` saying why not,
  // for the caller to report or pass over.
  bool (*make_window)(Surface surface, const char*& why);
  void (*drop_window)();

  // Takes the full screen in the program's mode, or the desktop's where the mode cannot be had
  // (in tool mode, a plain window of the screen's size), with the caption `title`; false with one
  // line on stderr.
  bool (*show)(int width, int height, const char* title);
  void (*hide)();
  // The size of what the picture is drawn into, in drawable pixels.
  void (*drawable_size)(int& width, int& height);

  // Handles the pending window events, first waiting when `idle` (about one refresh, or until the
  // window system has news of the window, which a return always is). The platform keeps its own
  // record of being in front, as its focus rules read it event by event; the display takes the
  // outcome and calls nothing of the platform's back.
  PlatformEvents (*handle_events)(bool idle);
  // Shows the frame that the display took from the renderer, paced to the display's refresh
  // unless `unpaced`: the wait comes before it is shown. False when the platform does not show
  // this one (the browser's held frame is the only one shown).
  bool (*present)(const Frame& frame, bool unpaced);
  // The pixels of the buffer to be shown next, lent for the CPU renderer to compose the frame at
  // `viewport` straight into; false where the platform lends none (a GL window, a buffer of
  // another size or pixel format than the viewport's), and takes the picture's colour values
  // instead. Unless `unpaced`, it may first wait for the display to ask for a frame. The display
  // hands the target to the renderer's frame and the frame to present; the renderer sees no more
  // of the platform than the target.
  bool (*lend_pixels)(const Viewport& viewport, bool unpaced, PixelTarget& target);

  // A frame shown at once, unpaced: the GL back buffer swapped, the target lent shown as the CPU
  // renderer composed it, or the CPU renderer's picture shown in the window's pixels at its
  // viewport (`whole`: the border was drawn, or is to be redrawn, as well).
  void (*swap_gl)();
  void (*show_lent)(const Viewport& viewport, bool whole);
  void (*show_pixels)(const std::uint32_t* colours, const Viewport& viewport, bool whole);

  // Keyboard source: which of the 256 set-1 codes are down now. `taking_access` on the first poll
  // after access was (re)taken, so that keys already down then can be found.
  bool (*keyboard_start)();
  void (*keyboard_stop)();
  void (*read_keys)(std::array<bool, 256>& down, bool taking_access);
};

inline void ShowFrame(const Platform& platform, const Frame& frame)
{
  if (frame.in_target)
    platform.show_lent(frame.viewport, frame.whole);
  else if (frame.colours)
    platform.show_pixels(frame.colours, frame.viewport, frame.whole);
  else
    platform.swap_gl();
}

// Each build defines the ones it has.
extern const Platform kSdlPlatform;
extern const Platform kWaylandPlatform;
extern const Platform kWin32Platform;
extern const Platform kWebPlatform;

// The platform of this session, the same from the first call on; the keyboard may start before
// the display or without it.
const Platform& ActivePlatform();

}  // namespace media
