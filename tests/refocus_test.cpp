// What a focus gain does about the full screen, on window managers that minimise and on those
// that never do, with the focus handed back by the pointer right after a loss.
#include <gtest/gtest.h>

#include <cstdint>

#include "sdl/refocus.h"

namespace {

using media::Refocus;

TEST(Refocus, GainAfterALoss)
{
  const struct {
    const char* what;
    std::uint32_t lost_at, gained_at;
    bool in_program_mode, minimised;
    Refocus answer;
  } cases[] = {
      {"restored by a stacking window manager, the mode back", 1000, 1100, true, false, Refocus::resume},
      {"still minimised: restoring it brings the mode back", 1000, 5000, false, true, Refocus::resume},
      {"handed back by the pointer after 210 ms", 1000, 1210, false, false, Refocus::bounce},
      {"handed back just within the bounce time", 1000, 1499, false, false, Refocus::bounce},
      {"a return just after the bounce time", 1000, 1500, false, false, Refocus::reenter},
      {"a return seconds later", 1000, 4000, false, false, Refocus::reenter},
      {"handed back across the clock's wrap", 0xFFFFFF00u, 0x10, false, false, Refocus::bounce},
      {"a return across the clock's wrap", 0xFFFFFF00u, 0x1000, false, false, Refocus::reenter},
  };
  for (const auto& c : cases) {
    media::FocusHistory history;
    media::FocusLost(history, c.lost_at, true);
    EXPECT_EQ(media::FocusGained(history, c.gained_at, c.in_program_mode, c.minimised), c.answer)
        << c.what;
  }
}

TEST(Refocus, OnlyAGainRightAfterTheProgramLostTheFrontIsABounce)
{
  media::FocusHistory history;
  // The first gain of a run has no loss before it, however early it comes.
  EXPECT_EQ(media::FocusGained(history, 10, false, false), Refocus::reenter);

  // After a bounce the focus moves on to where the user was going; a quick return from there
  // takes the screen, since that loss found the program away already.
  media::FocusLost(history, 2000, true);
  EXPECT_EQ(media::FocusGained(history, 2200, false, false), Refocus::bounce);
  media::FocusLost(history, 2600, false);
  EXPECT_EQ(media::FocusGained(history, 2700, false, false), Refocus::reenter);

  // Once a return is taken, the next gain is measured from the next loss, not from the old one.
  media::FocusLost(history, 8000, true);
  EXPECT_EQ(media::FocusGained(history, 8100, true, false), Refocus::resume);
  EXPECT_EQ(media::FocusGained(history, 8200, false, false), Refocus::reenter);
}

}  // namespace
