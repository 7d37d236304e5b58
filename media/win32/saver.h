// The Windows screensaver: what the program does when started as NAME.scr with the arguments
// that Windows gives a screensaver. /s runs it over every monitor: a black topmost popup over
// the virtual screen, the picture in a popup owned by it, over it on the primary monitor, ended
// by input; /p runs it as a preview in a child of the window that Windows gives, ended by that
// child's destruction.
#pragma once

#include <windows.h>

#include "reactivation.h"

namespace media {

enum class SaverKind { none, screen, preview };

// The kind that the program's arguments chose (SaverArguments); none for a plain demo.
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

// A message of the program's window or the popup: true when the saver took it (input, which
// ends the full-screen saver; the preview window's destruction).
bool SaverMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Whether something since the start has ended the saver.
bool SaverToldToEnd();

// The pointer's part in ending the full-screen saver. Windows sends a WM_MOUSEMOVE of its own
// as the saver's window appears under the pointer, and under wine it has carried the screen's
// centre rather than where the pointer is: so the first move counts for nothing, and the
// pointer's position as the saver showed is the one trusted. A move of more than a few pixels
// from it ends the saver.
inline constexpr int kPointerSlack = 4;  // pixels, either way on either axis

struct PointerWatch {
  ScreenSpot from;  // where the pointer was as the saver showed
  bool system_moved = false;  // the system's own first move has come
};

// True when the move to `at` ends the saver.
bool PointerEnds(PointerWatch& watch, ScreenSpot at);

}  // namespace media
