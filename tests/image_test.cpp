// Images and disc painting through the real media layer.
#include <climits>
#include <random>

#include "programs.h"
#include "support.h"

namespace {

using test::At;
using test::ImageCopy;
using test::Picture;

class Images : public test::Render {};

constexpr std::uint32_t kPaint = 0x123456;

// Paints one disc into a fresh 800 x 600 image and returns the image.
Picture OneDisc(int x, int y, int radius)
{
  EXPECT_TRUE(ImageCreate(0, 800, 600));
  EXPECT_TRUE(DrawBegin(0));
  DrawDisc(x, y, radius, kPaint);
  DrawEnd();
  return ImageCopy(0);
}

int Painted(const Picture& image)
{
  return static_cast<int>(std::count(image.begin(), image.end(), kPaint));
}

TEST_F(Images, ANewImageIsBlack)
{
  ASSERT_TRUE(ImageCreate(3, 17, 5, kImageTexture));
  const Picture image = ImageCopy(3);
  ASSERT_EQ(image.size(), 17u * 5u);
  EXPECT_EQ(std::count(image.begin(), image.end(), test::kBlack), 17 * 5);
}

TEST_F(Images, CreateRefusesWhatItCannotMake)
{
  ASSERT_TRUE(ImageCreate(1, 8, 8));
  const struct {
    int number, width, height;
  } cases[] = {{-1, 8, 8}, {1, 0, 8}, {1, 8, -1}, {1, 100000, 100000}, {1, INT_MAX, INT_MAX}};
  for (const auto& c : cases)
    EXPECT_EQ(ImageCreate(c.number, c.width, c.height), 0) << c.width << " x " << c.height;
  EXPECT_TRUE(ImageCopy(1).empty());  // a failed creation leaves the number naming no image
  EXPECT_EQ(DrawBegin(1), 0);
}

TEST_F(Images, DiscIsThePixelsWhoseCentresLieWithinTheRadius)
{
  const Picture image = OneDisc(400, 300, 10);
  EXPECT_EQ(Painted(image), 316);
  for (int j = 0; j < 600; ++j) {
    for (int i = 0; i < 800; ++i) {
      const bool painted = At(image, 800, i, j) == kPaint;
      if (painted) {
        EXPECT_TRUE(i >= 390 && i <= 409 && j >= 290 && j <= 309) << i << ", " << j;
        const double dx = i + 0.5 - 400, dy = j + 0.5 - 300;
        EXPECT_LE(dx * dx + dy * dy, 100.0) << i << ", " << j;
      }
      EXPECT_EQ(painted, At(image, 800, 799 - i, 599 - j) == kPaint) << i << ", " << j;
    }
  }
}

TEST_F(Images, DiscIsClippedToTheImage)
{
  const struct {
    int x, y, radius, painted;
  } cases[] = {
      {0, 0, 10, 316 / 4},                 // one quarter inside
      {800, 600, 10, 316 / 4},             // the opposite corner
      {400, 300, 500, 800 * 600},          // covers every pixel, corners included
      {400, 300, 0, 0},                    // radius 0 paints nothing
      {400, 300, -5, 0},
      {-11, 300, 10, 0},                   // wholly outside
      {0, 0, INT_MAX, 800 * 600},
      {INT_MIN, INT_MIN, INT_MAX, 0},      // extreme values neither overflow nor wrap
      {INT_MAX, INT_MAX, INT_MAX, 0},
      {INT_MAX, 300, INT_MAX, 800 * 600},  // the whole image lies just inside the radius
      {1 - INT_MAX, 300, INT_MAX, 600},    // the edge of the disc is column 0's right side
      {INT_MAX, 300, INT_MAX - 799, 600},  // and column 799's left side
      {400, 1 - INT_MAX, INT_MAX, 800},    // row 0 alone
      {400, 300, INT_MIN, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Painted(OneDisc(c.x, c.y, c.radius)), c.painted) << c.x << ", " << c.y << ", " << c.radius;
}

TEST_F(Images, LaterSmallerDiscOverwritesTheMiddle)
{
  ASSERT_TRUE(ImageCreate(0, 100, 100));
  ASSERT_TRUE(DrawBegin(0));
  DrawDisc(50, 50, 40, kPaint);
  DrawDisc(50, 50, 20, test::kBlack);
  DrawEnd();
  const Picture image = ImageCopy(0);
  EXPECT_EQ(At(image, 100, 50, 50), test::kBlack);  // black is painted like any colour
  EXPECT_EQ(At(image, 100, 50, 75), kPaint);
  EXPECT_EQ(At(image, 100, 50, 95), test::kBlack);
}

// Discs anywhere, of any size, more than are kept pending at once: the image must be what
// painting each over the previous ones gives.
TEST_F(Images, OverlappingDiscsPaintInOrder)
{
  constexpr int kWidth = 200, kHeight = 150, kDiscs = 150;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> centre(-50, 250), radius(0, 60), colour(0, 0xFFFFFF);
  Picture model(kWidth * kHeight, test::kBlack);
  ASSERT_TRUE(ImageCreate(0, kWidth, kHeight));
  ASSERT_TRUE(DrawBegin(0));
  for (int n = 0; n < kDiscs; ++n) {
    const int x = centre(random), y = centre(random), r = radius(random);
    const auto c = static_cast<std::uint32_t>(colour(random));
    DrawDisc(x, y, r, c);
    for (int j = 0; j < kHeight; ++j)
      for (int i = 0; i < kWidth; ++i) {
        const double dx = i + 0.5 - x, dy = j + 0.5 - y;
        if (dx * dx + dy * dy <= static_cast<double>(r) * r)
          model[static_cast<std::size_t>(j * kWidth + i)] = c;
      }
  }
  DrawEnd();
  test::ExpectSamePicture(model, ImageCopy(0), kWidth, kHeight, "overlapping-discs");
}

TEST_F(Images, DrawingContextRules)
{
  ASSERT_TRUE(ImageCreate(0, 10, 10));
  ASSERT_TRUE(ImageCreate(1, 10, 10));
  DrawDisc(5, 5, 3, kPaint);  // no context: nothing
  DrawEnd();
  EXPECT_EQ(Painted(ImageCopy(0)), 0);
  EXPECT_EQ(DrawBegin(7), 0);  // no such image
  ASSERT_TRUE(DrawBegin(0));
  EXPECT_EQ(DrawBegin(1), 0);  // one context at a time
  DrawDisc(5, 5, 3, kPaint);
  DrawEnd();
  EXPECT_GT(Painted(ImageCopy(0)), 0);
  EXPECT_EQ(Painted(ImageCopy(1)), 0);
}

// Every demo's ring images, pixel by pixel, against the distance model.
TEST_F(Images, RingImagesMatchTheDistanceModel)
{
  for (const tools::Program& program : tools::kPrograms) {
    PaintRings(program.rings);
    for (int image = 0; image < program.rings.count; ++image) {
      Picture model(static_cast<std::size_t>(program.rings.width * program.rings.height));
      for (int j = 0; j < program.rings.height; ++j)
        for (int i = 0; i < program.rings.width; ++i)
          model[static_cast<std::size_t>(j * program.rings.width + i)] =
              test::RingPixel(program.rings, image, i, j);
      test::ExpectSamePicture(model, ImageCopy(image), program.rings.width, program.rings.height,
                              std::string(program.name) + "-image" + std::to_string(image));
    }
  }
}

TEST_F(Images, RingLandmarks)
{
  PaintRings(kKeyedMonoRings);
  Picture mono = ImageCopy(0);
  EXPECT_EQ(At(mono, 800, 399, 299), test::kWhite);  // the radius-0 disc paints nothing
  EXPECT_EQ(At(mono, 800, 400, 300), test::kWhite);
  EXPECT_EQ(At(mono, 800, 0, 0), test::kWhite);
  EXPECT_EQ(At(mono, 800, 400, 300 + 25), test::kBlack);  // 20 <= d < 40 is black

  PaintRings(kBlendPairRings);
  const Picture blue = ImageCopy(0);
  const Picture red = ImageCopy(1);
  for (const auto& [x, y] : {std::pair{0, 0}, {799, 0}, {0, 599}, {799, 599}}) {
    EXPECT_EQ(At(blue, 800, x, y), test::kBlue);
    EXPECT_EQ(At(red, 800, x, y), test::kRed);
  }
  EXPECT_EQ(At(red, 800, 400, 305), test::kBlack);  // centre disc d < 10

  PaintRings(kBlendQuadRings);
  const Picture graded = ImageCopy(0);
  for (const auto& [x, y] : {std::pair{0, 0}, {1023, 0}, {0, 767}, {1023, 767}})
    EXPECT_EQ(At(graded, 1024, x, y), test::kBlack);
  EXPECT_EQ(At(graded, 1024, 512, 384 + 15), 240u);  // 10 <= d < 20, the brightest band
}

}  // namespace
