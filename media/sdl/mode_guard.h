// The desktop's mode guard on X11, from the demo's side: a process of its own (guard/main.cpp)
// that gives the desktop its configuration back if the demo ends without its normal shutdown.
#pragma once

namespace media {

// Starts the guard, which saves the desktop's layout at once; a demo that cannot have one runs
// without it, with one line on stderr.
void GuardStart();
// Waits until the guard has saved the layout: called before each mode switch.
void GuardWaitReady();
// After a mode switch: the screen shows the demo's mode now.
void GuardSwitched();
// A normal end: the guard goes without touching anything.
void GuardRelease();

}  // namespace media
