// Which activations after the demo went to the background are the user's return on Windows, and
// which came by themselves: a window manager under wine handing the focus straight back.
#include <gtest/gtest.h>

#include <cstdint>

#include "win32/reactivation.h"

namespace {

using media::Activation;
using media::ScreenSpot;

constexpr ScreenSpot kLeftAt{20, 20};
constexpr std::uint32_t kDeparted = 1000;
constexpr std::uint32_t kInputBefore = 990;  // the switch away's own input

// An activation at `at` with no input since the departure, the pointer unmoved and no key held:
// everything that makes a bounce, but for the time.
constexpr Activation Bouncing(std::uint32_t at)
{
  return {.at = at, .last_input_at = kInputBefore, .pointer = kLeftAt, .modifier_held = false};
}

Activation With(Activation activation, void (*change)(Activation&))
{
  change(activation);
  return activation;
}

TEST(Reactivation, TheFirstActivationAfterADeparture)
{
  const struct {
    const char* what;
    std::uint32_t departed;
    Activation activation;
    bool is_return;
  } cases[] = {
      {"handed back at once by the window manager", kDeparted, Bouncing(1190), false},
      {"just within the bounce time", kDeparted, Bouncing(1499), false},
      {"handed back at once across the tick count's wrap", 0xFFFFFF00u,
       With(Bouncing(0x10), [](Activation& a) { a.last_input_at = 0xFFFFFE00u; }), false},
      {"Alt+Tab back at once, Alt already let go", kDeparted,
       With(Bouncing(1190), [](Activation& a) { a.last_input_at = 1150; }), true},
      {"a click on the taskbar at once", kDeparted,
       With(Bouncing(1190), [](Activation& a) { a.pointer = {500, 760}; }), true},
      {"a window manager's binding at once, its modifier held", kDeparted,
       With(Bouncing(1190), [](Activation& a) { a.modifier_held = true; }), true},
      {"a return later, by means that nothing here sees", kDeparted, Bouncing(1500), true},
      {"a return across the tick count's wrap", 0xFFFFFF00u,
       With(Bouncing(0x1000), [](Activation& a) { a.last_input_at = 0xFFFFFE00u; }), true},
  };
  for (const auto& c : cases) {
    media::Departure departure;
    media::Departed(departure, c.departed, kLeftAt);
    EXPECT_EQ(media::ActivationIsReturn(departure, c.activation), c.is_return) << c.what;
  }
}

TEST(Reactivation, OnlyTheFirstActivationCanBeABounce)
{
  media::Departure never_departed;
  EXPECT_TRUE(media::ActivationIsReturn(never_departed, Bouncing(1100))) << "the start's own activation";

  media::Departure departure;
  media::Departed(departure, kDeparted, kLeftAt);
  EXPECT_FALSE(media::ActivationIsReturn(departure, Bouncing(1190)));
  EXPECT_TRUE(media::ActivationIsReturn(departure, Bouncing(1300))) << "the user's, after the bounce";
}

}  // namespace
