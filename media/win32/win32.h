// What the Windows platform's parts tell one another: the window's keyboard messages and focus
// for the keyboard source, and the console for the end of a run.
#pragma once

#include <windows.h>

#include <array>

namespace media {

// keys.cpp: a WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP of the program's window, and
// the window losing the foreground, which forgets every key and gives the logo keys back.
void KeyMessage(LPARAM info, bool down);
void KeysFocusLost();
// keys.cpp: the platform's keyboard source (platform.h).
bool Win32KeyboardStart();
void Win32KeyboardStop();
void Win32ReadKeys(std::array<bool, 256>& down, bool taking_access);

// console.cpp: Ctrl+C, Ctrl+Break, the console closing and the session ending reach the program
// as the signals it handles while these are on.
void EndingEventsStart();
void EndingEventsStop();
void SessionEnding();

// platform.cpp: the program's window shown and in front, as the display takes it at the next
// frame.
bool WindowInFront();

// Why the last Win32 call failed, in one line.
const char* LastErrorText();

}  // namespace media
