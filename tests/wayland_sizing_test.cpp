// The Wayland platform's buffer size in device pixels: every rule that gives it, with the
// rounding and the outputs turned on their side.
#include <gtest/gtest.h>

#include <vector>

#include "wayland/sizing.h"

namespace {

using media::wayland::BufferSize;
using media::wayland::OutputFacts;
using media::wayland::SizeInDevicePixels;
using media::wayland::SurfaceFacts;

// The rows give a surface as width, height, whether it has a viewport, the preferred scale in
// 120ths (0 for none) and whether it is full screen; an output as whole-number scale, mode width
// and height, and whether it is on its side.
struct Case {
  const char* what;
  SurfaceFacts surface;
  std::vector<OutputFacts> outputs;
  BufferSize expected;
};

const OutputFacts kFullHdAtOneAndHalf{2, 1920, 1080, false};  // as sway 1.7 tells a scale of 1.5

// 150 is a scale of 1.25, so 2 x 3 becomes 2.5 x 3.75 and rounds to 3 x 4. A mode counts only if
// its shape matches: 1280 x 800 is 1.6 to 1 and 1920 x 1080 is not, so the scale of 2 gives 2560 x
// 1600. The buffer scale stays 1 except without a viewport, where the preferred 180 is passed
// over.
const Case kCases[] = {
    {"the preferred fractional scale", {1280, 720, true, 180, true}, {kFullHdAtOneAndHalf}, {1920, 1080, 1}},
    {"a fraction rounded half away from zero", {2, 3, true, 150, true}, {}, {3, 4, 1}},
    {"the preferred scale over the mode", {1000, 500, true, 240, true}, {kFullHdAtOneAndHalf}, {2000, 1000, 1}},
    {"full screen: the mode of the output", {1280, 720, true, 0, true}, {kFullHdAtOneAndHalf}, {1920, 1080, 1}},
    {"full screen on an output on its side", {720, 1280, true, 0, true}, {{2, 1920, 1080, true}}, {1080, 1920, 1}},
    {"a mode of another shape: the whole-number scale", {1280, 800, true, 0, true}, {kFullHdAtOneAndHalf},
     {2560, 1600, 1}},
    {"a mode smaller than the surface: the whole-number scale", {2560, 1440, true, 0, true}, {{1, 1920, 1080, false}},
     {2560, 1440, 1}},
    {"not full screen: the whole-number scale", {960, 1053, true, 0, false}, {kFullHdAtOneAndHalf}, {1920, 2106, 1}},
    {"the largest scale of the outputs", {100, 100, true, 0, false}, {{1, 0, 0, false}, {3, 0, 0, false}},
     {300, 300, 1}},
    {"no viewport: the buffer scale", {960, 540, false, 180, true}, {{2, 1920, 1080, false}}, {1920, 1080, 2}},
    {"no outputs known", {640, 480, true, 0, true}, {}, {640, 480, 1}},
};

TEST(WaylandSizing, EachRuleGivesTheDevicePixels)
{
  for (const Case& c : kCases) {
    const BufferSize size = SizeInDevicePixels(c.surface, c.outputs);
    // These checks are not fatal, so one failing row does not hide the rows after it, and its text
    // tells which rule broke.
    EXPECT_EQ(size.width, c.expected.width) << c.what;
    EXPECT_EQ(size.height, c.expected.height) << c.what;
    EXPECT_EQ(size.buffer_scale, c.expected.buffer_scale) << c.what;
  }
}

}  // namespace
