// When the desktop's mode guard gives the desktop its layout back after a demo has gone: only
// while the screen still shows what the demo's switch made.
#include <gtest/gtest.h>

#include <optional>

#include "sdl/guard_rule.h"

namespace {

using media::CrtcSetting;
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

TEST(GuardRule, RestoresOnlyWhatTheDemoLeft)
{
  const ScreenLayout desktop = Layout(1024, 768, 0x5e);
  const ScreenLayout demo = Layout(640, 480, 0x64);
  ScreenLayout moved = demo;
  moved.crtcs[0].x = 100;
  ScreenLayout rotated = demo;
  rotated.crtcs[0].rotation = 2;
  const struct {
    const char* what;
    std::optional<ScreenLayout> demo;
    ScreenLayout now;
    bool restore;
  } cases[] = {
      {"killed in its own mode", demo, demo, true},
      {"killed before its first switch", std::nullopt, desktop, false},
      {"killed while switched away: the desktop has its mode", demo, desktop, false},
      {"the desktop changed by hand while the demo was away", demo, Layout(800, 600, 0x62), false},
      {"another output turned on meanwhile", demo, Layout(640, 480, 0x64, 0x64), false},
      {"its CRTC moved by hand", demo, moved, false},
      {"its CRTC rotated by hand", demo, rotated, false},
      {"the desktop was in the demo's mode already", desktop, desktop, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(media::ShouldRestore(desktop, c.demo, c.now), c.restore) << c.what;
}

}  // namespace
