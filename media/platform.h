// What a platform provides to the shared services: the window or canvas with its surface, full
// screen, events and pacing, and the keyboard's source. One platform is built: sdl/ on the
// Linux desktop, win32/ on Windows, web/ in the browser. The display calls it; a platform calls no
// renderer and changes none of the display's state: what its events did is PlatformHandleEvents's
// value.
#pragma once

#include <array>
#include <cstdint>

#include "internal.h"

namespace media {

// What the window draws with: a GL context for the GL renderer, or a surface of pixels that
// the CPU renderer writes.
enum class Surface { gl, pixels };

// Video start-up; false with one line on stderr. `tool_mode` accepts drivers that show nothing.
bool PlatformStart(bool tool_mode);
void PlatformStop();
// A hidden window of the given kind; false when it cannot be made, with `why` saying why not,
// for the caller to report or pass over.
bool PlatformMakeWindow(Surface surface, const char*& why);
void PlatformDropWindow();

// Takes the full screen in the program's mode, or the desktop's where the mode cannot be had
// (in tool mode, a plain window of the screen's size), with the caption `title`; false with one
// line on stderr.
bool PlatformShow(int width, int height, const char* title);
void PlatformHide();
// The size of what the picture is drawn into, in drawable pixels.
void PlatformDrawableSize(int& width, int& height);

// What the pending events did, for the display to act on: whether the window is in front once
// they are handled (never while it is not shown), and whether the drawable changed size.
struct PlatformEvents {
  bool in_front;
  bool size_changed;
};

// Handles the pending window events, first waiting about one refresh when `idle`. The platform
// keeps its own record of being in front, as its focus rules read it event by event; the display
// takes the outcome and calls nothing of the platform's back.
PlatformEvents PlatformHandleEvents(bool idle);
// Shows the frame that the display took from the renderer, paced to the display's refresh unless
// `unpaced`: the wait comes before it is shown. False when the platform does not show this one
// (the browser's held frame is the only one shown).
bool PlatformPresent(const Frame& frame, bool unpaced);

// The pixels of the buffer to be shown next, lent for the CPU renderer to compose the frame at
// `viewport` straight into; false where the platform lends none (a GL window, a buffer of another
// size or pixel format than the viewport's), and takes the picture's colour values instead.
// Unless `unpaced`, it may first wait for the display to ask for a frame. The display hands the
// target to the renderer's frame and the frame to PlatformPresent; the renderer sees no more of
// the platform than the target.
bool PlatformLendPixels(const Viewport& viewport, bool unpaced, PixelTarget& target);

// A frame shown at once, unpaced: the GL back buffer swapped, the target lent shown as the CPU
// renderer composed it, or the CPU renderer's picture shown in the window's pixels at its
// viewport (`whole`: the border was drawn, or is to be redrawn, as well).
void PlatformSwapGl();
void PlatformShowLent(const Viewport& viewport, bool whole);
void PlatformShowPixels(const std::uint32_t* colours, const Viewport& viewport, bool whole);
inline void PlatformShowFrame(const Frame& frame)
{
  if (frame.in_target)
    PlatformShowLent(frame.viewport, frame.whole);
  else if (frame.colours)
    PlatformShowPixels(frame.colours, frame.viewport, frame.whole);
  else
    PlatformSwapGl();
}

// Keyboard source: which of the 256 set-1 codes are down now. `taking_access` on the first poll
// after access was (re)taken, so that keys already down then can be found.
bool PlatformKeyboardStart();
void PlatformKeyboardStop();
void PlatformReadKeys(std::array<bool, 256>& down, bool taking_access);

}  // namespace media
