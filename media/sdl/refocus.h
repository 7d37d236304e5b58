// What a focus gain means for the full screen. Where the window manager restores a minimised
// window, the window system takes the display mode back by itself; window managers that never
// minimise (tiling ones such as i3) give no sign of a return but the focus. With
// focus-follows-mouse they may also hand the focus straight back, with no user action, when the
// window that has just left the full screen lands under the pointer: that must not take the
// screen back, or the user could not switch away.
#pragma once

#include <cstdint>

namespace media {

enum class Refocus {
  resume,   // the display is as the program left it, or the window system restores it itself
  reenter,  // a return that nothing restored: the program takes the full screen again
  bounce,   // the focus came back by itself right after it went: the program stays away
};

// A gain this soon after the program lost the front is the window manager's doing, not the
// user's: such a bounce comes about 210 ms after the loss (SDL holds focus changes back for
// 200 ms after a mode change), and nobody switches away and back that fast on purpose.
inline constexpr std::uint32_t kBounceMilliseconds = 500;

struct FocusHistory {
  bool away = false;          // the program lost the front and has taken no return since
  std::uint32_t left_at = 0;  // when it lost the front, in milliseconds on the window events' clock
};

// in_front: the program was in front until this loss. A loss while it is away (a focus handed
// back moving on) is no switch of the user's away from it.
void FocusLost(FocusHistory& history, std::uint32_t at, bool in_front);

// in_program_mode: the display shows the mode that the program's full screen asks for.
Refocus FocusGained(FocusHistory& history, std::uint32_t at, bool in_program_mode, bool minimised);

}  // namespace media
