// What a focus gain means for the full screen. Where the window manager restores a minimised
// window, the window system takes the display mode back by itself; window managers that never
// minimise (tiling ones such as i3) give no sign of a return but the focus. With
// focus-follows-mouse they may also hand the focus straight back, with no user action, when the
// window that has just left the full screen shrinks under the pointer: that must not take the
// screen back, or the user could not switch away. Such a bounce is told by its cause, a pointer
// that nobody moved lying over the window with no modifier key held, and comes at once; sooner
// than any user switches back, the window may already have moved on from under the pointer. A
// quick return without that cause (by a key binding still held, with the pointer elsewhere, or
// the focus handed back by the window manager) is the user's.
//
// Where no mode is switched, the mode tells nothing of a return: the full screen that the window
// manager took away (the window shrunk to the picture's size) does.
#pragma once

#include <cstdint>

namespace media {

enum class Refocus {
  resume,   // the display is as the program left it, or the window system restores it itself
  reenter,  // a return that nothing restored: the program takes the full screen again
  bounce,   // the focus came back by itself right after it went: the program stays away
};

// A bounce comes about 210 ms after the loss (SDL holds focus changes back for 200 ms after a
// mode change); a gain with the pointer resting over the window later than this is a return by
// keys.
inline constexpr std::uint32_t kBounceMilliseconds = 500;
// A gain this soon after the loss is the window manager's wherever the pointer stands now: the
// window may have shrunk under the pointer in the program's mode and moved away from it once the
// desktop's mode was back (i3 with a bar: the window is placed anew for the larger screen), and
// no user switches back that fast, SDL's 200 ms included.
inline constexpr std::uint32_t kHandedBackMilliseconds = 300;

struct PointerSpot {
  int x = 0;
  int y = 0;
  friend bool operator==(const PointerSpot&, const PointerSpot&) = default;
};

// Since the program lost the front.
struct FocusHistory {
  bool away = false;          // it lost the front and has taken no return since
  std::uint32_t left_at = 0;  // when it lost the front, in milliseconds on the window events' clock
  PointerSpot pointer;        // where the pointer stood on the screen then
};

// in_front: the program was in front until this loss. A loss while it is away (a focus handed
// back moving on) is no switch of the user's away from it.
void FocusLost(FocusHistory& history, std::uint32_t at, bool in_front, PointerSpot pointer);

// What the window system says as the focus comes.
struct Gain {
  std::uint32_t at;      // on the window events' clock
  bool in_program_mode;  // the display shows the mode that the program's full screen asks for
  // The window filled the display while the program was in front and no longer does. Where no
  // mode is switched (a server with the desktop's mode only) the mode says nothing, and a window
  // manager that never minimises leaves a window of the picture's size once SDL has given the
  // full screen up; one that never made the window full screen (a tile) has lost nothing.
  bool full_screen_lost;
  bool minimised;
  PointerSpot pointer;  // where the pointer stands
  bool pointer_over_window;
  bool modifier_held;  // Shift, Ctrl, Alt or the logo key is down, as a key binding holds it
};

Refocus FocusGained(FocusHistory& history, const Gain& gain);

// A click on the program's window while it has the focus but is away: a return, always. as_left:
// the display shows the program's mode and the window has kept its full screen.
Refocus WindowClicked(FocusHistory& history, bool as_left);

}  // namespace media
