// The media layer at the edges of its contract: every operation called before its service has
// started, between DisplayInit and ScreenOpen, and after shutdown; and numbers that name nothing
// or lie at the ends of the 32-bit range. Each such call does nothing, or fails with 0, and the
// layer goes on answering as before.
#include <climits>
#include <optional>
#include <string>

#include "support.h"
#include "tooling.h"

namespace {

using test::Picture;
using test::ReadScreen;

// The services as an out-of-order call can find them.
enum class Stage {
  no_service,      // nothing started yet, or everything shut down
  display_ready,   // DisplayInit, LayerInit and KeyboardInit, but no ScreenOpen
  shut_down,       // everything used, a drawing context and a blend pass left open, shut down
  display_closed,  // the same, but only DisplayShutdown: the layers and the keyboard are still up
};
constexpr Stage kStages[] = {Stage::no_service, Stage::display_ready, Stage::shut_down,
                             Stage::display_closed};

const char* Name(Stage stage)
{
  switch (stage) {
    case Stage::no_service: return "before any service";
    case Stage::display_ready: return "display ready, not open";
    case Stage::shut_down: return "after shutdown";
    case Stage::display_closed: return "after DisplayShutdown alone";
  }
  return "";
}

void ShutDownEverything()
{
  LayerShutdown();
  DisplayShutdown();
  KeyboardShutdown();
}

void Enter(Stage stage)
{
  ShutDownEverything();
  if (stage == Stage::no_service)
    return;
  ASSERT_TRUE(DisplayInit());
  ASSERT_TRUE(LayerInit());
  ASSERT_TRUE(KeyboardInit());
  if (stage == Stage::display_ready)
    return;
  ASSERT_TRUE(OpenScreen());
  ASSERT_TRUE(ImageCreate(0, 8, 8, kImageTexture));
  ASSERT_TRUE(LayerCreate(0, 0));
  ASSERT_TRUE(KeyboardPoll());
  ASSERT_TRUE(DrawBegin(0));
  ASSERT_EQ(BlendPassBegin(), 1);
  if (stage == Stage::shut_down)
    ShutDownEverything();
  else
    DisplayShutdown();
}

// What a call leaves behind when it succeeds.
enum class Leaves { nothing, open_display, image_0 };

// An operation and its result in each stage, in the order of kStages; 0 also stands for an
// operation that has no result.
struct OutOfOrder {
  const char* name;
  int (*call)();
  int results[std::size(kStages)];
  Leaves leaves = Leaves::nothing;
};

TEST(Lifecycle, OperationsOutOfOrderDoNothingOrFail)
{
#ifndef _WIN32
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
#endif
  MediaToolMode();
  const OutOfOrder cases[] = {
      {"ScreenOpen", []() -> int { return OpenScreen(); }, {0, 1, 0, 0}, Leaves::open_display},
      {"ScreenClear", [] { return ScreenClear(0); }, {0, 0, 0, 0}},
      {"ScreenPresent", [] { ScreenPresent(); return 0; }, {0, 0, 0, 0}},
      {"ScreenRead",
       [] {
         Picture screen(kScreenWidth * kScreenHeight);
         return ScreenRead(screen.data());
       },
       {0, 0, 0, 0}},
      {"ImageCreate", [] { return ImageCreate(0, 8, 8, kImageTexture); }, {0, 1, 0, 0},
       Leaves::image_0},
      {"DrawBegin", [] { return DrawBegin(0); }, {0, 0, 0, 0}},
      {"DrawDisc", [] { DrawDisc(4, 4, 8, test::kWhite); return 0; }, {0, 0, 0, 0}},
      {"DrawEnd", [] { DrawEnd(); return 0; }, {0, 0, 0, 0}},
      {"KeyedDraw", [] { return KeyedDraw(0, 0, 0); }, {0, 0, 0, 0}},
      {"LayerInit", [] { return LayerInit(); }, {0, 1, 0, 0}},
      {"LayerCreate", [] { return LayerCreate(0, 0); }, {0, 0, 0, 0}},
      {"BlendPassBegin", [] { return BlendPassBegin(); }, {0, 0, 0, 0}},
      {"BlendFactorsSet", [] { BlendFactorsSet(10, 7); return 0; }, {0, 0, 0, 0}},
      {"LayerDraw", [] { LayerDraw(0, 0, 0); return 0; }, {0, 0, 0, 0}},
      {"BlendPassEnd", [] { BlendPassEnd(); return 0; }, {0, 0, 0, 0}},
      {"LayerShutdown", [] { LayerShutdown(); return 0; }, {0, 0, 0, 0}},
      {"KeyboardPoll", [] { return KeyboardPoll(); }, {0, 0, 0, 0}},
      {"KeyHeld", [] { return KeyHeld(kEscape); }, {0, 0, 0, 0}},
      {"KeyboardShutdown", [] { KeyboardShutdown(); return 0; }, {0, 0, 0, 0}},
      {"DisplayShutdown", [] { DisplayShutdown(); return 0; }, {0, 0, 0, 0}},
  };
  for (const OutOfOrder& c : cases) {
    for (std::size_t s = 0; s < std::size(kStages); ++s) {
      SCOPED_TRACE(std::string(c.name) + " " + Name(kStages[s]));
      ASSERT_NO_FATAL_FAILURE(Enter(kStages[s]));
      const int result = c.call();
      EXPECT_EQ(result, c.results[s]);
      // The layer still answers, and from a closed display or a released image nothing is left.
      Picture screen(kScreenWidth * kScreenHeight);
      EXPECT_EQ(ScreenRead(screen.data()), int{c.leaves == Leaves::open_display && result});
      int width = 0, height = 0;
      EXPECT_EQ(ImagePixels(0, &width, &height) != nullptr, c.leaves == Leaves::image_0 && result);
      EXPECT_EQ(KeyHeld(kEscape), 0);
    }
  }
  ShutDownEverything();
}

// A patch of one colour, drawn the way each program draws its images.
constexpr std::uint32_t kBackground = 0x406080;
constexpr std::uint32_t kPatch = 0x20C040;
constexpr int kPatchSize = 8;

void MakePatch()
{
  ASSERT_TRUE(ImageCreate(0, kPatchSize, kPatchSize, kImageTexture));
  ASSERT_TRUE(DrawBegin(0));
  DrawDisc(kPatchSize / 2, kPatchSize / 2, kPatchSize, kPatch);  // every pixel
  DrawEnd();
  ASSERT_TRUE(LayerCreate(0, 0));
}

Picture Screen(bool patch_at_origin)
{
  Picture screen(kScreenWidth * kScreenHeight, kBackground);
  for (int y = 0; patch_at_origin && y < kPatchSize; ++y)
    for (int x = 0; x < kPatchSize; ++x)
      screen[static_cast<std::size_t>(y * kScreenWidth + x)] = kPatch;
  return screen;
}

// Each program runs the whole service life twice, and the second finds nothing of the first.
TEST(Lifecycle, EveryServiceStartsAgainAfterShutdown)
{
#ifndef _WIN32
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
#endif
  MediaToolMode();
  ShutDownEverything();
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_TRUE(KeyboardInit());
    ASSERT_TRUE(DisplayInit());
    ASSERT_TRUE(LayerInit());
    ASSERT_TRUE(OpenScreen());
    int width = 0, height = 0;
    EXPECT_EQ(ImagePixels(0, &width, &height), nullptr);
    ASSERT_TRUE(ScreenClear(kBackground));
    ASSERT_EQ(BlendPassBegin(), 1);
    LayerDraw(0, 0, 0);  // no layer yet in this run
    BlendPassEnd();
    test::ExpectSamePicture(Screen(false), ReadScreen(), kScreenWidth, kScreenHeight,
                            "lifecycle-empty-" + std::to_string(run));
    MakePatch();
    EXPECT_TRUE(KeyedDraw(0, 0, 0));
    ASSERT_EQ(BlendPassBegin(), 1);
    LayerDraw(0, kScreenWidth - kPatchSize, 0);
    BlendPassEnd();
    Picture expected = Screen(true);
    for (int y = 0; y < kPatchSize; ++y)
      for (int x = kScreenWidth - kPatchSize; x < kScreenWidth; ++x)
        expected[static_cast<std::size_t>(y * kScreenWidth + x)] = kPatch;
    test::ExpectSamePicture(expected, ReadScreen(), kScreenWidth, kScreenHeight,
                            "lifecycle-drawn-" + std::to_string(run));
    EXPECT_TRUE(KeyboardPoll());
    ScreenPresent();
    ShutDownEverything();
  }
}

// Draws layer `layer` at (x, y) in a pass of its own, with the factors that a pass starts with.
int DrawInPass(int layer, int x, int y)
{
  if (BlendPassBegin() != 1)
    return 0;
  LayerDraw(layer, x, y);
  BlendPassEnd();
  return 1;
}

// Calls with numbers that name nothing or lie at the ends of the range, on an open display with
// image 0 and layer 0 made: each returns what it says and changes neither the screen nor image 0.
struct BadNumbers {
  const char* name;
  int (*call)();
  std::optional<int> result;     // none where the contract leaves the result open
  bool patch_at_origin = false;  // the call draws layer 0 at (0, 0) as a plain copy
};
constexpr std::optional<int> kAnyResult;

class Numbers : public test::Render {};

TEST_F(Numbers, OutsideTheContractChangeNothing)
{
  ASSERT_TRUE(LayerInit());
  ASSERT_TRUE(KeyboardInit());
  ASSERT_TRUE(KeyboardPoll());
  const BadNumbers cases[] = {
      {"image number INT_MIN", [] { return ImageCreate(INT_MIN, 8, 8); }, 0},
      {"width INT_MIN", [] { return ImageCreate(1, INT_MIN, 8); }, 0},
      {"height INT_MIN", [] { return ImageCreate(1, 8, INT_MIN); }, 0},
      {"65536 x 65536 pixels, 0 in 32 bits", [] { return ImageCreate(1, 65536, 65536); }, 0},
      {"46341 x 46341 pixels, past INT_MAX", [] { return ImageCreate(1, 46341, 46341); }, 0},
      {"1 x INT_MAX pixels", [] { return ImageCreate(1, 1, INT_MAX); }, 0},
      {"pixels of image INT_MIN",
       []() -> int {
         int width = 0, height = 0;
         return ImagePixels(INT_MIN, &width, &height) != nullptr;
       },
       0},
      {"DrawBegin on INT_MIN", [] { return DrawBegin(INT_MIN); }, 0},
      {"DrawBegin on -1", [] { return DrawBegin(-1); }, 0},
      {"DrawBegin on an unused INT_MAX", [] { return DrawBegin(INT_MAX); }, 0},
      {"DrawBegin twice on one image",
       []() -> int {
         const int first = DrawBegin(0);
         const int second = DrawBegin(0);
         DrawEnd();
         return first && !second;
       },
       1},
      {"KeyedDraw of image INT_MIN", [] { return KeyedDraw(INT_MIN, 0, 0); }, 0},
      {"KeyedDraw of image -1", [] { return KeyedDraw(-1, 0, 0); }, 0},
      {"KeyedDraw of an unused INT_MAX", [] { return KeyedDraw(INT_MAX, 0, 0); }, 0},
      {"KeyedDraw at (INT_MAX, INT_MAX)", [] { return KeyedDraw(0, INT_MAX, INT_MAX); },
       kAnyResult},
      {"KeyedDraw at (-INT_MAX, -INT_MAX)", [] { return KeyedDraw(0, -INT_MAX, -INT_MAX); },
       kAnyResult},
      {"KeyedDraw at (INT_MIN, INT_MIN)", [] { return KeyedDraw(0, INT_MIN, INT_MIN); },
       kAnyResult},
      {"KeyedDraw at (INT_MAX, 0)", [] { return KeyedDraw(0, INT_MAX, 0); }, kAnyResult},
      {"KeyedDraw at (0, -INT_MAX)", [] { return KeyedDraw(0, 0, -INT_MAX); }, kAnyResult},
      {"LayerCreate with layer -1", [] { return LayerCreate(-1, 0); }, 0},
      {"LayerCreate with layer INT_MIN", [] { return LayerCreate(INT_MIN, 0); }, 0},
      {"LayerCreate from image INT_MIN", [] { return LayerCreate(1, INT_MIN); }, 0},
      {"LayerCreate from an unused INT_MAX", [] { return LayerCreate(1, INT_MAX); }, 0},
      {"LayerDraw of layer INT_MIN", [] { return DrawInPass(INT_MIN, 0, 0); }, 1},
      {"LayerDraw of an unused INT_MAX", [] { return DrawInPass(INT_MAX, 0, 0); }, 1},
      {"LayerDraw at (INT_MAX, INT_MAX)", [] { return DrawInPass(0, INT_MAX, INT_MAX); }, 1},
      {"LayerDraw at (-INT_MAX, -INT_MAX)", [] { return DrawInPass(0, -INT_MAX, -INT_MAX); }, 1},
      {"LayerDraw at (INT_MIN, INT_MIN)", [] { return DrawInPass(0, INT_MIN, INT_MIN); }, 1},
      {"LayerDraw at (-INT_MAX, 0)", [] { return DrawInPass(0, -INT_MAX, 0); }, 1},
      {"LayerDraw at (0, INT_MAX)", [] { return DrawInPass(0, 0, INT_MAX); }, 1},
      {"LayerDraw just off the left edge", [] { return DrawInPass(0, -kPatchSize, 0); }, 1},
      {"factor numbers at the ends of the range keep the pass's own",
       [] {
         if (BlendPassBegin() != 1)
           return 0;
         BlendFactorsSet(INT_MIN, INT_MAX);
         BlendFactorsSet(INT_MAX, INT_MIN);
         LayerDraw(0, 0, 0);
         BlendPassEnd();
         return 1;
       },
       1, true},
      {"KeyHeld(-1)", [] { return KeyHeld(-1); }, 0},
      {"KeyHeld(256)", [] { return KeyHeld(256); }, 0},
      {"KeyHeld(INT_MIN)", [] { return KeyHeld(INT_MIN); }, 0},
      {"KeyHeld(INT_MAX)", [] { return KeyHeld(INT_MAX); }, 0},
      {"ScreenOpen on the open display", []() -> int { return OpenScreen(); }, 0},
      // Last, since they make INT_MAX name an image and a layer.
      {"the largest image number is an image number",
       []() -> int {
         int width = 0, height = 0;
         return ImageCreate(INT_MAX, 2, 3) && ImagePixels(INT_MAX, &width, &height) &&
                width == 2 && height == 3;
       },
       1},
      {"the largest layer number is a layer number", [] { return LayerCreate(INT_MAX, 0); }, 1},
  };
  int number = 0;
  for (const BadNumbers& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(MakePatch());
    const Picture image = test::ImageCopy(0);
    ASSERT_TRUE(ScreenClear(kBackground));
    const int result = c.call();
    if (c.result) {
      EXPECT_EQ(result, *c.result);
    }
    test::ExpectSamePicture(Screen(c.patch_at_origin), ReadScreen(), kScreenWidth, kScreenHeight,
                            "numbers-" + std::to_string(++number));
    EXPECT_EQ(test::ImageCopy(0), image);
  }
  // red + green x 256 + blue x 65536, wrapping in 32 bits rather than overflowing.
  EXPECT_EQ(ColourPack(INT_MAX, INT_MIN, -1), 0x7FFEFFFFu);
  KeyboardShutdown();
  LayerShutdown();
}

}  // namespace
