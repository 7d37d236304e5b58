#include "refocus.h"

namespace media {

void FocusLost(FocusHistory& history, std::uint32_t at, bool in_front, PointerSpot pointer)
{
  if (!in_front)
    return;
  history = {true, at, pointer};
}

Refocus FocusGained(FocusHistory& history, const Gain& gain)
{
  // A minimised window gets its mode back from the window system when it is restored.
  if ((gain.in_program_mode && !gain.full_screen_lost) || gain.minimised) {
    history.away = false;
    return Refocus::resume;
  }
  // Unsigned arithmetic keeps the difference right across the clock's wrap.
  const std::uint32_t since = gain.at - history.left_at;
  const bool bounce = history.away && since < kBounceMilliseconds &&
                      (gain.pointer_over_window || since < kHandedBackMilliseconds) &&
                      gain.pointer == history.pointer && !gain.modifier_held;
  // Only the first gain can be a bounce: the focus that comes back once the user has moved on
  // is the user's.
  history.away = false;
  return bounce ? Refocus::bounce : Refocus::reenter;
}

Refocus WindowClicked(FocusHistory& history, bool as_left)
{
  history.away = false;
  return as_left ? Refocus::resume : Refocus::reenter;
}

}  // namespace media
