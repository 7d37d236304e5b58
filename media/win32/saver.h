// The Windows screensaver: what the program does when started as NAME.scr with the arguments
// that Windows gives a screensaver, or with --saver or --window-id HWND. /s runs it over every
// monitor: a black topmost popup over the virtual screen, the picture in a popup owned by it,
// over it on the primary monitor, ended by input; /p runs it as a preview in a child of the
// window that Windows gives, ended by that child's destruction.
#pragma once

#include <windows.h>

#include "platform.h"

namespace media {

enum class SaverKind { none, screen, preview };

// What the display shows as (DisplayShowing): a saver full screen, a preview in the window that
// was handed over, or none of them, a plain demo.
SaverKind Saver();

// What the program's window hangs from, and where it goes: the owner of the full-screen saver's
// popup, the black one over every monitor (made here, hidden), with the primary monitor in the
// screen's coordinates; or the preview's host, its parent, with its client area. Null where
// there is none (then `why` says why).
HWND SaverParent(RECT& place, const char*& why);
// Shows the black popup and the program's `window` over it, in front, the pointer hidden; or the
// preview's window in its host.
void SaverShow(HWND window);
void SaverHide();
void SaverDrop();

// A message of the program's window or the popup: true when the saver took it (input, on the
// full screen; the preview's window never takes input). What it heard goes to the display.
bool SaverMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The saver's part of the pending events, handed over: on the full screen a key or button
// pressed, or the front lost, and where the pointer is (where it was as the saver showed, then
// after each move but the first: Windows sends a WM_MOUSEMOVE of its own as the window appears
// under the pointer, and under wine it has carried the screen's centre); in a window, whether
// that window is gone.
void SaverEvents(PlatformEvents& events);

}  // namespace media
