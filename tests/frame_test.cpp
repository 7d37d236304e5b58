// The demo frame's arithmetic, without a display: rounding, phases, paths, colours, clipping,
// key codes and pacing.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "clip.h"
#include "frame.h"
#include "keyed_mono.h"
#include "keyed_pair.h"
#include "pacing.h"
#include "rings.h"
#include "scancodes.h"

namespace {

// A tie goes to the even integer, so 0.5 gives 0 while 1.5 and 2.5 both give 2, and the negative
// values mirror this. The two values just either side of 0.5 show that only an exact half is a
// tie: the lower goes to 0, the upper to 1.
TEST(PositionRounding, HalvesGoToTheEvenNeighbour)
{
  const struct {
    double value;
    int rounded;
  } cases[] = {{-50.0, -50}, {0.5, 0},  {1.5, 2},  {2.5, 2},  {-0.5, 0},
               {-1.5, -2},   {-2.5, -2}, {0.4999999999999999, 0}, {0.5000000000000001, 1},
               {-99.7, -100}, {-0.2, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(RoundPosition(c.value), c.rounded) << c.value;
}

// Frame 1 has both phases at 0, and each later frame adds 0.05 to a and 0.025 to b, rounding every
// sum. Ten additions bring a to 0.49999999999999994 at frame 11, where 10 * 0.05 would give 0.5,
// so replacing the additions by a product fails here in the last bit.
TEST(Phases, AccumulateOneAdditionAtATime)
{
  const struct {
    int frame;
    double a, b;
  } cases[] = {{1, 0.0, 0.0},
               {2, 0.05, 0.025},
               {11, 0.49999999999999994, 0.24999999999999997},
               {21, 1.0000000000000002, 0.5000000000000001},
               {101, 4.99999999999999, 2.499999999999995},
               {127, 6.299999999999986, 3.149999999999993}};
  for (const auto& c : cases) {
    const Phases phases = PhasesOfFrame(c.frame);
    EXPECT_EQ(phases.a, c.a) << "frame " << c.frame;  // exact: no multiplication shortcut
    EXPECT_EQ(phases.b, c.b) << "frame " << c.frame;
    // Equality is exact because halving a double loses nothing here: 0.025 is stored as exactly
    // half of 0.05, so every rounded sum of b stays half of a's.
    EXPECT_EQ(phases.a / 2.0, phases.b) << "frame " << c.frame;
  }
  // Frame 127 is the first past a full turn: 126 steps of 0.05 make about 6.3, against 6.283 for 2
  // pi. A wrapped phase would be near 0.017.
  EXPECT_GT(PhasesOfFrame(127).a, 2.0 * M_PI);  // never wrapped
}

// Both programs must give the same positions and differ only in the image of the second draw. The
// table fits -50 + 50 cos b and -50 + 50 sin a for the first draw, and -50 + 50 sin a and -50 + 50
// cos a for the second, each rounded. At frame 101, with a near 5 and b near 2.5, that is (-90,
// -98) and (-98, -36).
TEST(KeyedPrograms, WorkedPositions)
{
  const struct {
    int frame;
    Placement first, second;
  } cases[] = {{1, {0, 0, -50}, {0, -50, 0}},
               {2, {0, 0, -48}, {0, -48, 0}},
               {11, {0, -2, -26}, {0, -26, -6}},
               {101, {0, -90, -98}, {0, -98, -36}}};
  for (const auto& c : cases) {
    const auto mono = keyed_mono::Placements(PhasesOfFrame(c.frame));
    const auto pair = keyed_pair::Placements(PhasesOfFrame(c.frame));
    // The braced list compiles only while both Placements functions return the same type. The
    // second image number comes from here; the numbers inside the table's placements are not
    // compared.
    for (const auto& [placements, second_image] : {std::pair{mono, 0}, std::pair{pair, 1}}) {
      EXPECT_EQ(placements[0].number, 0);
      EXPECT_EQ(placements[0].x, c.first.x) << "frame " << c.frame;
      EXPECT_EQ(placements[0].y, c.first.y) << "frame " << c.frame;
      EXPECT_EQ(placements[1].number, second_image);
      EXPECT_EQ(placements[1].x, c.second.x) << "frame " << c.frame;
      EXPECT_EQ(placements[1].y, c.second.y) << "frame " << c.frame;
    }
  }
}

TEST(Colours, PackAndRingColours)
{
  EXPECT_EQ(ColourPack(255, 0, 0), 255u);
  EXPECT_EQ(ColourPack(0, 255, 0), 65280u);
  EXPECT_EQ(ColourPack(0, 0, 255), 16711680u);
  EXPECT_EQ(ColourPack(255, 255, 255), 16777215u);
  // Three different values show the byte order: 1 + 2 * 256 + 3 * 65536 is 0x030201, with red
  // lowest.
  EXPECT_EQ(ColourPack(1, 2, 3), 0x030201u);

  // The same level, 240, lands in the red byte for the first image and in the blue byte for the
  // second.
  EXPECT_EQ(RingColour(kBlendQuadRings, 0, 48, 1), 240u);
  EXPECT_EQ(RingColour(kBlendQuadRings, 1, 48, 1), 240u * 65536u);
  EXPECT_EQ(RingColour(kBlendQuadRings, 0, 0, 1), 0u);  // the first graded disc is black
  EXPECT_EQ(RingColour(kBlendPairRings, 0, 0, 1), 16711680u);
  EXPECT_EQ(RingColour(kBlendPairRings, 1, 0, 1), 255u);
  EXPECT_EQ(RingColour(kBlendTrioRings, 2, 0, 1), 65280u);
  EXPECT_EQ(RingColour(kKeyedMonoRings, 0, 0, 1), 16777215u);
  EXPECT_EQ(RingColour(kKeyedPairRings, 1, 1, 0), 0u);
}

// The right and bottom edges are exclusive: an 800-wide image at x = -799 still shows one column,
// and at -800 none. At (-400, -101), a 1024 x 768 image loses 400 columns, leaving 624, and its
// 667 remaining rows are cut to 480. The rows near the 32-bit limits need sums that do not
// overflow, such as 2147483647 + 800.
TEST(ClipToScreen, KeepsThePartOnTheScreen)
{
  const struct {
    int x, y, width, height;
    bool visible;
    media::ScreenCopy copy;  // src_x, src_y, dst_x, dst_y, width, height
  } cases[] = {
      {0, -50, 800, 600, true, {0, 50, 0, 0, 640, 480}},
      {-50, 0, 800, 600, true, {50, 0, 0, 0, 640, 480}},
      {-100, -100, 800, 600, true, {100, 100, 0, 0, 640, 480}},
      {639, 0, 800, 600, true, {0, 0, 639, 0, 1, 480}},
      {640, 0, 800, 600, false, {}},
      {-799, 0, 800, 600, true, {799, 0, 0, 0, 1, 480}},
      {-800, 0, 800, 600, false, {}},
      {0, 479, 800, 600, true, {0, 0, 0, 479, 640, 1}},
      {0, 480, 800, 600, false, {}},
      {0, -599, 800, 600, true, {0, 599, 0, 0, 640, 1}},
      {0, -600, 800, 600, false, {}},
      {-400, -101, 1024, 768, true, {400, 101, 0, 0, 624, 480}},
      {10, 20, 5, 6, true, {0, 0, 10, 20, 5, 6}},
      {2147483647, 0, 800, 600, false, {}},
      {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647, false, {}},
      {-2147483647, -2147483647, 2147483647, 2147483647, false, {}},
      {-100, -100, 2147483647, 2147483647, true, {100, 100, 0, 0, 640, 480}},
  };
  for (const auto& c : cases) {
    media::ScreenCopy copy{};
    const bool visible = media::ClipToScreen(c.x, c.y, c.width, c.height, 640, 480, copy);
    EXPECT_EQ(visible, c.visible) << c.x << ", " << c.y;
    // With nothing visible there is no copy to compare, and a disagreement about visibility has
    // already been reported above.
    if (!visible || !c.visible)
      continue;
    EXPECT_EQ(copy.src_x, c.copy.src_x) << c.x << ", " << c.y;
    EXPECT_EQ(copy.src_y, c.copy.src_y) << c.x << ", " << c.y;
    EXPECT_EQ(copy.dst_x, c.copy.dst_x) << c.x << ", " << c.y;
    EXPECT_EQ(copy.dst_y, c.copy.dst_y) << c.x << ", " << c.y;
    EXPECT_EQ(copy.width, c.copy.width) << c.x << ", " << c.y;
    EXPECT_EQ(copy.height, c.copy.height) << c.x << ", " << c.y;
  }
}

TEST(Pacing, PresentWaitsForItsTurnThenCounts)
{
  using Clock = media::Pacing::Clock;
  // Every present here comes well within half a period of the one before.
  constexpr auto kPeriod = std::chrono::hours(1);
  // Per frame: w for a wait until a time gone by, W for one into the future; then p for a paced
  // present, u for an unpaced one.
  std::string log;
  // Nothing sleeps: the callback only records whether the due time is still ahead. With a period
  // of an hour, a slow machine cannot turn a W into a w.
  const auto wait = [&log](Clock::time_point due) { log += due > Clock::now() ? 'W' : 'w'; };
  const auto present = [&log](bool unpaced) { log += unpaced ? 'u' : 'p'; };
  const struct {
    const char* name;
    bool waits_for_display;
    bool unpaced;
    const char* log;
  } cases[] = {
      {"unpaced: at once, no wait", true, true, "uuuuu"},
      {"self-paced: every frame after the first waits its turn", false, false, "wpWpWpWpWp"},
      {"a driver that does not wait after all: paced from the third fast present", true, false, "wpwpwpWpWp"},
  };
  for (const auto& c : cases) {
    // A new object for each case, since the count of fast presents and the due time must not carry
    // over. In the last case three presents return at once although the display was said to wait,
    // so the fourth frame is the first to log W.
    media::Pacing pacing;
    pacing.Start(kPeriod, c.waits_for_display);
    log.clear();
    for (int frame = 0; frame < 5; ++frame)
      pacing.Present(c.unpaced, wait, present);
    EXPECT_EQ(log, c.log) << c.name;
  }
}

// The two loops check opposite directions, so no two mapped keys share a usage and no two mapped
// usages share a key. In both directions 0 means no match, which is why usages start at 1.
TEST(ScanCodes, RoundTripOverEveryKey)
{
  int keys = 0;
  for (int code = 0; code < 256; ++code) {
    const int usage = media::UsbUsageOfKey(code);
    if (usage == 0)
      continue;
    ++keys;
    EXPECT_EQ(media::KeyOfUsbUsage(usage), code) << code;
  }
  for (int usage = 1; usage < SDL_NUM_SCANCODES; ++usage) {
    const int code = media::KeyOfUsbUsage(usage);
    if (code != 0) {
      EXPECT_EQ(media::UsbUsageOfKey(code), usage) << usage;
    }
  }
  // Without a lower bound on the count, an empty table would pass both loops.
  EXPECT_GT(keys, 100);
  EXPECT_EQ(media::UsbUsageOfKey(1), SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(media::UsbUsageOfKey(0x9C), SDL_SCANCODE_KP_ENTER);  // E0-prefixed: 0x80 | 0x1C
  EXPECT_EQ(media::UsbUsageOfKey(0xC5), SDL_SCANCODE_PAUSE);
  EXPECT_EQ(media::UsbUsageOfKey(0xDB), SDL_SCANCODE_LGUI);
  // -1 here and 256 below lie just outside the key codes 0 to 255 and must give 0 rather than
  // index past a table.
  EXPECT_EQ(media::UsbUsageOfKey(-1), 0);

  // Linux input codes equal the scan codes for the keys of the original keyboard, not beyond.
  for (int code = 0x01; code <= 0x53; ++code)
    EXPECT_EQ(media::LinuxCodeOfKey(code), code) << code;
  EXPECT_EQ(media::LinuxCodeOfKey(0x9C), 96);   // keypad Enter
  EXPECT_EQ(media::LinuxCodeOfKey(0xC5), 119);  // Pause
  EXPECT_EQ(media::LinuxCodeOfKey(0xDB), 125);  // left Windows key
  EXPECT_EQ(media::LinuxCodeOfKey(0x00), 0);
  EXPECT_EQ(media::UsbUsageOfKey(256), 0);
}

// Keys with the E0 prefix carry 0x80 here too: ControlRight is 0x80 | 0x1D = 0x9D and ArrowUp is
// 0x80 | 0x48 = 0xC8. A name that matches no key gives 0.
TEST(ScanCodes, W3cCodeNames)
{
  const struct {
    const char* code;
    int key;
  } cases[] = {
      {"Escape", 1},         {"Digit1", 0x02},     {"Digit0", 0x0B},      {"KeyA", 0x1E},
      {"KeyZ", 0x2C},        {"Space", 0x39},      {"F12", 0x58},         {"NumpadEnter", 0x9C},
      {"ControlRight", 0x9D}, {"ArrowUp", 0xC8},   {"Pause", 0xC5},       {"MetaLeft", 0xDB},
      {"IntlBackslash", 0x56}, {"BrowserBack", 0xEA},
      // Names are case-sensitive, and a browser's names for keys it cannot identify match none.
      {"escape", 0},         {"Unidentified", 0},  {"", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(media::KeyOfW3cCode(c.code), c.key) << c.code;
}

}  // namespace
