#include "refocus.h"

namespace media {

void FocusLost(FocusHistory& history, std::uint32_t at, bool in_front)
{
  if (!in_front)
    return;
  history.away = true;
  history.left_at = at;
}

Refocus FocusGained(FocusHistory& history, std::uint32_t at, bool in_program_mode, bool minimised)
{
  // A minimised window gets its mode back from the window system when it is restored.
  if (in_program_mode || minimised) {
    history.away = false;
    return Refocus::resume;
  }
  // Unsigned arithmetic keeps the difference right across the clock's wrap.
  if (history.away && at - history.left_at < kBounceMilliseconds)
    return Refocus::bounce;
  history.away = false;
  return Refocus::reenter;
}

}  // namespace media
