// What a platform provides to the shared services: the window or canvas with its surface, full
// screen, events and pacing, and the keyboard's source. One platform is built: sdl/ on the
// Linux desktop, win32/ on Windows, web/ in the browser.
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

// Handles the pending window events, first waiting about one refresh when `idle`. Focus and
// size changes reach the display through DisplayFocusChanged and DisplaySizeChanged.
void PlatformHandleEvents(bool idle);
// Presents the active renderer's frame, paced to the display's refresh unless `unpaced`.
void PlatformPresent(bool unpaced);

// For the renderers' present: the GL back buffer swapped, or the CPU renderer's picture shown
// in the window's pixels at its viewport (`whole`: the border is redrawn as well); the
// picture's colour values come with 255 in their fourth byte.
void PlatformSwapGl();
void PlatformShowPixels(const std::uint32_t* colours, const Viewport& viewport, bool whole);

// Keyboard source: which of the 256 set-1 codes are down now. `taking_access` on the first poll
// after access was (re)taken, so that keys already down then can be found.
bool PlatformKeyboardStart();
void PlatformKeyboardStop();
void PlatformReadKeys(std::array<bool, 256>& down, bool taking_access);

}  // namespace media
