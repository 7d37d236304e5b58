// Colour-keyed copies and the two colour-keyed programs, rendered by the real media layer on
// each renderer and compared pixel by pixel with the distance model.
#include "keyed_mono.h"
#include "keyed_pair.h"
#include "support.h"

namespace {

using test::At;
using test::Picture;
using test::ReadScreen;

// Each test paints ring or disc images, clears the screen to a known colour, makes keyed copies
// and reads the screen back for comparison with a picture worked out on the CPU. Black in an image
// is the key: those pixels leave the screen as it was, so what a copy must not touch is checked as
// strictly as what it paints. Images have to be painted before any draw, and the screen cleared
// before each picture.
class Keyed : public test::Render {};

TEST_F(Keyed, BlackIsNeverCopiedAndAnythingElseIs)
{
  // Not black, so a black pixel copied by mistake would show.
  const std::uint32_t background = ColourPack(0, 200, 0);
  // One step from black in a single channel: a key test with any tolerance would drop it.
  const std::uint32_t faint_red = ColourPack(1, 0, 0);
  ASSERT_TRUE(ImageCreate(0, 4, 4));  // black: wholly transparent
  ASSERT_TRUE(ImageCreate(1, 2, 2));
  ASSERT_TRUE(DrawBegin(1));
  DrawDisc(1, 1, 1, faint_red);  // all four pixels
  DrawEnd();

  ASSERT_TRUE(ScreenClear(background));
  EXPECT_TRUE(KeyedDraw(0, 10, 10));
  EXPECT_TRUE(KeyedDraw(1, 100, 50));
  EXPECT_EQ(KeyedDraw(2, 0, 0), 0);  // names no image: nothing drawn
  const Picture screen = ReadScreen();
  Picture expected(screen.size(), background);
  for (const auto& [x, y] : {std::pair{100, 50}, {101, 50}, {100, 51}, {101, 51}})
    expected[static_cast<std::size_t>(y * kScreenWidth + x)] = faint_red;
  test::ExpectSamePicture(expected, screen, kScreenWidth, kScreenHeight, "keyed-transparency");
}

TEST_F(Keyed, CopiesAreClippedToTheScreen)
{
  PaintRings(kKeyedMonoRings);
  const struct {
    int x, y;
    // An upper bound, as black pixels are not copied. At x = -799 only the image's column 799 is
    // left, on screen column 0: 480 pixels.
    int changed;  // pixels that the copy may reach
  } cases[] = {{0, 0, 640 * 480},    {-100, -100, 640 * 480}, {639, 0, 480},  {640, 0, 0},
               {-799, 0, 480},       {-800, 0, 0},            {0, 479, 640},  {0, 480, 0},
               {0, -599, 640},       {0, -600, 0},            {639, 479, 1},  {-799, -599, 1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(ScreenClear(0));
    KeyedDraw(0, c.x, c.y);
    const Placement copy{0, c.x, c.y};
    const std::string name = "keyed-clip-" + std::to_string(c.x) + "-" + std::to_string(c.y);
    const Picture model = test::KeyedModel(kKeyedMonoRings, {&copy, 1});
    test::ExpectSamePicture(model, ReadScreen(), kScreenWidth, kScreenHeight, name);
    EXPECT_LE(std::count(model.begin(), model.end(), test::kWhite), c.changed) << name;
  }
}

template <typename Placements>
void ExpectFramesMatchTheModel(const char* program, const RingImages& rings, void (*paint)(),
                               void (*draw)(const Phases&), Placements placements)
{
  paint();
  for (const int frame : {1, 2, 11, 101}) {
    const Phases phases = PhasesOfFrame(frame);
    // Without this the previous frame would show through wherever both copies are black.
    ASSERT_TRUE(ScreenClear(0));
    draw(phases);
    const auto copies = placements(phases);
    test::ExpectSamePicture(test::KeyedModel(rings, copies), ReadScreen(), kScreenWidth,
                            kScreenHeight, std::string(program) + "-frame" + std::to_string(frame));
  }
}

TEST_F(Keyed, KeyedMonoFramesMatchTheModel)
{
  ExpectFramesMatchTheModel("keyed_mono", keyed_mono::kRings, keyed_mono::Paint, keyed_mono::Draw,
                            keyed_mono::Placements);
}

TEST_F(Keyed, KeyedPairFramesMatchTheModel)
{
  ExpectFramesMatchTheModel("keyed_pair", keyed_pair::kRings, keyed_pair::Paint, keyed_pair::Draw,
                            keyed_pair::Placements);
}

TEST_F(Keyed, FirstFrameLandmarks)
{
  keyed_mono::Paint();
  ASSERT_TRUE(ScreenClear(0));
  keyed_mono::Draw(PhasesOfFrame(1));
  Picture screen = ReadScreen();
  // At phases 0 the copies lie at (0, -50) and (-50, 0). This pixel is about 55.7 from the first
  // copy's centre, in the white band from 40 to 60, and 65.6 from the second's, in a black one.
  EXPECT_EQ(At(screen, kScreenWidth, 415, 303), test::kWhite);
  // About 66.1 from both centres, black in each copy, so the cleared screen remains.
  EXPECT_EQ(At(screen, kScreenWidth, 414, 314), test::kBlack);

  keyed_pair::Paint();
  ASSERT_TRUE(ScreenClear(0));
  keyed_pair::Draw(PhasesOfFrame(1));
  screen = ReadScreen();
  // About 54.7 from both centres, so both copies paint it and the order decides.
  EXPECT_EQ(At(screen, kScreenWidth, 345, 245), test::kRed);  // red is copied last
  EXPECT_EQ(At(screen, kScreenWidth, 415, 303), test::kBlue);
  EXPECT_EQ(At(screen, kScreenWidth, 414, 314), test::kBlack);
  // No blended colour may appear; the assertion stops at the first bad pixel instead of reporting
  // thousands.
  for (const std::uint32_t pixel : screen)
    ASSERT_TRUE(pixel == test::kRed || pixel == test::kBlue || pixel == test::kBlack) << pixel;
}

}  // namespace
