// When the desktop's mode guard gives the desktop its layout back: after a demo has gone, only
// while the screen shows what the demo's switch made of it; after the demo has left its mode,
// only where SDL has put back its own older idea of the desktop's mode.
#include <gtest/gtest.h>

#include <optional>

#include "sdl/guard_rule.h"

namespace {

using media::CrtcSetting;
using media::DemoMode;
using media::ScreenLayout;

// One output on CRTC 0x3f, as the dummy X server has it; a second CRTC that is off.
ScreenLayout Layout(int width, int height, unsigned long mode, unsigned long second_mode = 0)
{
  const auto w = static_cast<unsigned>(width);
  const auto h = static_cast<unsigned>(height);
  return {width, height,
          {CrtcSetting{0x3f, mode, 0, 0, w, h, 1, {0x4e}},
           CrtcSetting{0x40, second_mode, 0, 0, second_mode ? w : 0, second_mode ? h : 0, 1,
                       second_mode ? std::vector<unsigned long>{0x4f} : std::vector<unsigned long>{}}}};
}

// The first CRTC turned off, as SDL's switch does first, with the screen at the size given.
ScreenLayout Off(int width, int height)
{
  ScreenLayout layout = Layout(width, height, 0x5e);
  layout.crtcs[0] = CrtcSetting{0x3f, 0, 0, 0, 0, 0, 1, {}};
  return layout;
}

const ScreenLayout desktop = Layout(1024, 768, 0x5e);
const ScreenLayout demo_layout = Layout(640, 480, 0x64);
const ScreenLayout user_layout = Layout(800, 600, 0x62);
constexpr DemoMode demo{0x3f, 640, 480};

TEST(GuardRule, RestoresOnlyWhatTheDemoLeft)
{
  ScreenLayout moved = demo_layout;
  moved.crtcs[0].x = 100;
  ScreenLayout rotated = demo_layout;
  rotated.crtcs[0].rotation = 2;
  ScreenLayout screen_only = desktop;  // the mode on the CRTC, the screen not sized yet
  screen_only.crtcs[0] = demo_layout.crtcs[0];
  const struct {
    const char* what;
    ScreenLayout saved;
    std::optional<DemoMode> demo;
    ScreenLayout now;
    bool restore;
  } cases[] = {
      {"killed in its own mode", desktop, demo, demo_layout, true},
      {"killed with its CRTC off, the screen not sized yet", desktop, demo, Off(1024, 768), true},
      {"killed with its CRTC off, the screen sized", desktop, demo, Off(640, 480), true},
      {"killed with its CRTC in the mode, the screen not sized", desktop, demo, screen_only, true},
      {"killed from the user's own mode", user_layout, demo, demo_layout, true},
      {"killed before its first switch", desktop, std::nullopt, desktop, false},
      {"killed while switched away: the desktop has its mode", desktop, demo, desktop, false},
      {"the desktop changed by hand while the demo was away", desktop, demo, user_layout, false},
      {"its CRTC off, the screen at a size that is neither's", desktop, demo, Off(800, 600), false},
      {"another output turned on meanwhile", desktop, demo, Layout(640, 480, 0x64, 0x64), false},
      {"its CRTC moved by hand", desktop, demo, moved, false},
      {"its CRTC rotated by hand", desktop, demo, rotated, false},
      {"the desktop was in the demo's mode already", demo_layout, demo, demo_layout, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(media::ShouldRestore(c.saved, c.demo, c.now), c.restore) << c.what;
}

TEST(GuardRule, GivesBackTheModeFromBeforeTheLatestSwitch)
{
  ScreenLayout moved = desktop;
  moved.crtcs[0].x = 100;
  const struct {
    const char* what;
    ScreenLayout saved;
    std::optional<DemoMode> demo;
    ScreenLayout now;
    bool give_back;
  } cases[] = {
      {"SDL put back the mode it saw at start", user_layout, demo, desktop, true},
      {"the desktop has had no other mode", desktop, demo, desktop, false},
      {"the user's mode shows already", user_layout, demo, user_layout, false},
      {"still in the demo's mode", user_layout, demo, demo_layout, false},
      {"another output turned on meanwhile", user_layout, demo, Layout(1024, 768, 0x5e, 0x5e), false},
      {"the CRTC elsewhere than SDL puts it", user_layout, demo, moved, false},
      {"never switched", user_layout, std::nullopt, desktop, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(media::ShouldGiveBack(c.saved, desktop, c.demo, c.now), c.give_back) << c.what;
  // SDL started in the mode of a demo that has ended since, and gives back that mode.
  EXPECT_TRUE(media::ShouldGiveBack(desktop, demo_layout, demo, demo_layout));
}

TEST(GuardRule, SeesTheDemoLeaveItsModeBySdlsOwnLayout)
{
  const struct {
    const char* what;
    ScreenLayout first;
    std::optional<DemoMode> demo;
    ScreenLayout now;
    bool left;
  } cases[] = {
      {"SDL put back the mode it saw at start", desktop, demo, desktop, true},
      {"still in the demo's mode", desktop, demo, demo_layout, false},
      {"half way into the demo's mode", desktop, demo, Off(1024, 768), false},
      {"the user's mode", desktop, demo, user_layout, false},
      {"never switched", desktop, std::nullopt, desktop, false},
      // Another demo had the mode as the guard started: the demo's own switch looks the same.
      {"started in the demo's mode", demo_layout, demo, demo_layout, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(media::LeftTheMode(c.first, c.demo, c.now), c.left) << c.what;
}

TEST(GuardRule, FindsTheCrtcThatShowsTheDisplay)
{
  ScreenLayout second_beside = Layout(1024, 768, 0x5e, 0x5e);
  second_beside.crtcs[1].x = 1024;
  const struct {
    const char* what;
    ScreenLayout desktop;
    media::SwitchTarget target;
    std::optional<unsigned long> crtc;
  } cases[] = {
      {"the only output", desktop, {0, 0, 640, 480}, 0x3f},
      {"the second output, beside the first", second_beside, {1024, 0, 640, 480}, 0x40},
      {"nothing shows there", desktop, {1024, 0, 640, 480}, std::nullopt},
      {"a CRTC that is off is nowhere", Off(1024, 768), {0, 0, 640, 480}, std::nullopt},
      {"no mode to switch to", desktop, {0, 0, 0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<DemoMode> found = media::FindDemoMode(c.desktop, c.target);
    ASSERT_EQ(found.has_value(), c.crtc.has_value()) << c.what;
    if (found) {
      EXPECT_EQ(found->crtc, *c.crtc) << c.what;
      EXPECT_EQ(found->width, 640u) << c.what;
      EXPECT_EQ(found->height, 480u) << c.what;
    }
  }
}

}  // namespace
