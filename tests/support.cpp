/*
 * Opens the display once for a suite, clears it before each test, and gives tests the means to
 * judge what was drawn. A test draws, takes the result with ReadScreen or ImageCopy, and hands it
 * to ExpectSamePicture with a picture of what should be there. KeyedModel builds such a picture
 * pixel by pixel from RingPixel, without calling the renderer, so an error in the drawing cannot
 * hide in the expectation.
 */
#include "support.h"

#include <cmath>
#include <cstdlib>

#include "png.h"
#include "tooling.h"

namespace test {

void Render::SetUpTestSuite()
{
#ifndef _WIN32
  // The final 0 keeps a driver already set in the environment. This has to come before
  // DisplayInit, since SDL reads the variable when its video starts.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
#endif
  MediaToolMode();
  ASSERT_TRUE(DisplayInit());
  ASSERT_TRUE(OpenScreen());
}

void Render::TearDownTestSuite()
{
  DisplayShutdown();
}

void Render::SetUp()
{
  ASSERT_TRUE(ScreenClear(0));
}

Picture ReadScreen()
{
  Picture picture(kScreenWidth * kScreenHeight);
  // A fatal assertion cannot stand in a function that returns a value, so a failed read is
  // recorded and the test runs on.
  EXPECT_TRUE(ScreenRead(picture.data()));
  return picture;
}

Picture ImageCopy(int image)
{
  int width = 0;
  int height = 0;
  const std::uint32_t* pixels = ImagePixels(image, &width, &height);
  // An image without pixels gives an empty picture, which At must not index.
  return pixels ? Picture(pixels, pixels + width * height) : Picture{};
}

std::uint32_t At(const Picture& picture, int width, int x, int y)
{
  return picture[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x)];
}

std::uint32_t RingPixel(const RingImages& rings, int image, int i, int j)
{
  const double dx = i + 0.5 - rings.centre_x;
  const double dy = j + 0.5 - rings.centre_y;
  const double d2 = dx * dx + dy * dy;
  int innermost = -1;
  for (int k = 0; k < rings.discs; ++k) {
    const double r = rings.outer_radius - rings.step * k;
    // Without r > 0, a negative radius would square to a positive one and count as a disc. With
    // outer_radius 10, step 3 and 3 discs the radii are 10, 7 and 4: a distance of 6 gives disc 1,
    // black, and a distance of 3 gives disc 2, painted.
    if (r > 0 && d2 <= r * r)
      innermost = k;
  }
  if (innermost < 0 || innermost % 2 == 1)
    return kBlack;  // outside every disc, or on a disc painted black
  const std::uint32_t value =
      rings.shade == Shade::full ? 255u : static_cast<std::uint32_t>(5 * innermost);
  const Tint tint = rings.tints[image];
  return (tint.red ? value : 0u) | (tint.green ? value << 8 : 0u) | (tint.blue ? value << 16 : 0u);
}

Picture KeyedModel(const RingImages& rings, std::span<const Placement> copies)
{
  Picture screen(kScreenWidth * kScreenHeight, kBlack);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      for (const Placement& copy : copies) {
        const int i = x - copy.x;
        const int j = y - copy.y;
        if (i < 0 || j < 0 || i >= rings.width || j >= rings.height)
          continue;
        // Black is the key: it leaves what an earlier copy put there, while any other colour
        // replaces it, so the order of copies matters.
        if (const std::uint32_t c = RingPixel(rings, copy.number, i, j))
          screen[static_cast<std::size_t>(y * kScreenWidth + x)] = c;
      }
    }
  }
  return screen;
}

namespace {

int Channel(std::uint32_t colour, int shift)
{
  return static_cast<int>((colour >> shift) & 255u);
}

void SavePng(const Picture& picture, int width, int height, const std::string& file)
{
  if (const std::string problem = tools::WritePng(file, picture.data(), width, height); !problem.empty())
    ADD_FAILURE() << "cannot write " << file << ": " << problem;
}

}  // namespace

void ExpectSamePicture(const Picture& expected, const Picture& actual, int width, int height,
                       const std::string& name, int tolerance)
{
  ASSERT_EQ(expected.size(), actual.size());
  Picture difference(expected.size(), kBlack);
  int mismatches = 0;
  std::string first;
  for (std::size_t at = 0; at < expected.size(); ++at) {
    bool same = true;
    for (int shift = 0; shift < 24; shift += 8)
      same = same && std::abs(Channel(expected[at], shift) - Channel(actual[at], shift)) <= tolerance;
    if (same)
      continue;
    difference[at] = kWhite;
    // With width 640, index 1283 is reported as (3, 2).
    if (mismatches++ == 0)
      first = "(" + std::to_string(at % static_cast<std::size_t>(width)) + ", " +
              std::to_string(at / static_cast<std::size_t>(width)) + ")";
  }
  EXPECT_EQ(mismatches, 0) << name << ": " << mismatches << " pixels differ, the first at " << first
                           << "; see " << name << "-expected.png, -actual.png, -difference.png";
  if (mismatches) {
    SavePng(expected, width, height, name + "-expected.png");
    SavePng(actual, width, height, name + "-actual.png");
    SavePng(difference, width, height, name + "-difference.png");
  }
}

}  // namespace test
