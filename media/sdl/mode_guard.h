// The desktop's mode guard on X11, from the demo's side: a process of its own (guard/main.cpp)
// that gives the desktop its configuration back if the demo ends without its normal shutdown,
// and the desktop's latest mode where SDL, leaving the demo's, would put back the one it saw at
// start.
#pragma once

namespace media {

// Starts the guard, which follows the desktop's layout from then on; a demo that cannot have one
// runs without it, with one line on stderr.
void GuardStart();
// Before every switch into the demo's mode, the first and each return: where the demo's display
// lies on the screen and the size of its mode. Returns once the guard has saved the desktop's
// layout as it is.
void GuardSwitching(int x, int y, int width, int height);
// After leaving the demo's mode (going away, or at the end): the guard gives the desktop the mode
// it had before the switch where SDL has put back an older one.
void GuardLeft();
// A normal end: the guard goes without touching anything.
void GuardRelease();

}  // namespace media
