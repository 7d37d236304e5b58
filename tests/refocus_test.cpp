// What a focus gain does about the full screen, on window managers that minimise and on those
// that never do, with the focus handed back at once to a window that shrank under the pointer.
#include <gtest/gtest.h>

#include <cstdint>

#include "sdl/refocus.h"

namespace {

using media::Gain;
using media::PointerSpot;
using media::Refocus;

constexpr PointerSpot kLeftAt{500, 400};
constexpr PointerSpot kElsewhere{20, 20};

// A gain at `at` with nothing restored, the pointer unmoved over the window and no key held:
// everything that makes a bounce, but for the time.
constexpr Gain Bouncing(std::uint32_t at)
{
  return {.at = at, .in_program_mode = false, .full_screen_lost = false, .minimised = false, .pointer = kLeftAt,
          .pointer_over_window = true, .modifier_held = false};
}

Gain With(Gain gain, void (*change)(Gain&))
{
  change(gain);
  return gain;
}

TEST(Refocus, GainAfterALoss)
{
  const struct {
    const char* what;
    std::uint32_t lost_at;
    Gain gain;
    Refocus answer;
  } cases[] = {
      {"restored by a stacking window manager, the mode back", 1000,
       With(Bouncing(1100), [](Gain& g) { g.in_program_mode = true; }), Refocus::resume},
      {"still minimised: restoring it brings the mode back", 1000,
       With(Bouncing(5000), [](Gain& g) { g.minimised = true; }), Refocus::resume},
      {"no mode switched, the window kept its full screen", 1000,
       With(Bouncing(5000), [](Gain& g) { g.in_program_mode = true; }), Refocus::resume},
      {"no mode switched, the full screen given up and not given back", 1000,
       With(Bouncing(5000), [](Gain& g) { g.in_program_mode = g.full_screen_lost = true; }), Refocus::reenter},
      {"handed back at once where no mode is switched, the window shrunk under the pointer", 1000,
       With(Bouncing(1100), [](Gain& g) { g.in_program_mode = g.full_screen_lost = true; }), Refocus::bounce},
      {"still minimised, its full screen given up: restoring it gives it back", 1000,
       With(Bouncing(5000), [](Gain& g) { g.minimised = g.full_screen_lost = true; }), Refocus::resume},
      {"handed back at once, the window shrunk under the pointer", 1000, Bouncing(1210), Refocus::bounce},
      {"just within the bounce time", 1000, Bouncing(1499), Refocus::bounce},
      {"handed back at once, the window moved away from the pointer since", 1000,
       With(Bouncing(1214), [](Gain& g) { g.pointer_over_window = false; }), Refocus::bounce},
      {"just within the time the window manager hands it back in, the pointer elsewhere", 1000,
       With(Bouncing(1299), [](Gain& g) { g.pointer_over_window = false; }), Refocus::bounce},
      {"handed back at once but the pointer moved", 1000,
       With(Bouncing(1214), [](Gain& g) { g.pointer = {500, 401}; }), Refocus::reenter},
      {"handed back at once across the clock's wrap", 0xFFFFFF00u, Bouncing(0x10), Refocus::bounce},
      {"a quick return with the pointer elsewhere", 1000,
       With(Bouncing(1300), [](Gain& g) { g.pointer_over_window = false; }), Refocus::reenter},
      {"the user moved the pointer onto the window", 1000,
       With(Bouncing(1300), [](Gain& g) { g.pointer = {501, 400}; }), Refocus::reenter},
      {"a quick return by a key binding, its modifier still held", 1000,
       With(Bouncing(1300), [](Gain& g) { g.modifier_held = true; }), Refocus::reenter},
      {"a return by keys, the pointer resting over the window", 1000, Bouncing(1500), Refocus::reenter},
      {"a return across the clock's wrap", 0xFFFFFF00u, Bouncing(0x1000), Refocus::reenter},
  };
  for (const auto& c : cases) {
    media::FocusHistory history;
    media::FocusLost(history, c.lost_at, true, kLeftAt);
    EXPECT_EQ(media::FocusGained(history, c.gain), c.answer) << c.what;
  }
}

TEST(Refocus, OnlyTheFirstGainAfterTheProgramLostTheFrontCanBeABounce)
{
  media::FocusHistory history;
  // The first gain of a run has no loss before it, however early it comes.
  EXPECT_EQ(media::FocusGained(history, Bouncing(10)), Refocus::reenter);

  // After a bounce the focus moves on to where the user was going; that loss found the program
  // away already, and a quick return from there takes the screen.
  media::FocusLost(history, 2000, true, kLeftAt);
  EXPECT_EQ(media::FocusGained(history, Bouncing(2200)), Refocus::bounce);
  media::FocusLost(history, 2300, false, kElsewhere);
  EXPECT_EQ(media::FocusGained(history, Bouncing(2400)), Refocus::reenter);

  // A loss after a return starts afresh.
  media::FocusLost(history, 9000, true, kLeftAt);
  EXPECT_EQ(media::FocusGained(history, Bouncing(9200)), Refocus::bounce);
}

TEST(Refocus, AClickOnTheWindowIsAReturn)
{
  media::FocusHistory history;
  media::FocusLost(history, 1000, true, kLeftAt);
  ASSERT_EQ(media::FocusGained(history, Bouncing(1200)), Refocus::bounce);
  EXPECT_EQ(media::WindowClicked(history, false), Refocus::reenter);
  EXPECT_EQ(media::WindowClicked(history, true), Refocus::resume);

  // A click that comes before the focus it gives: the gain that follows is no bounce.
  media::FocusLost(history, 3000, true, kLeftAt);
  media::WindowClicked(history, false);
  EXPECT_EQ(media::FocusGained(history, Bouncing(3200)), Refocus::reenter);
}

}  // namespace
