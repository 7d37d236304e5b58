// The CPU renderer's picture scaled into a drawable's pixels, with no display: every picture
// pixel a block of its own colour where the placement puts it, cut by the drawable's edges, or in
// a drawable smaller than the picture every drawable pixel the mean of the area it covers; and
// nothing written outside the part that lands in the drawable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "clip.h"
#include "internal.h"
#include "scale.h"

namespace {

constexpr std::uint32_t kUntouched = 0x5A5A5A5Au;
// Pixels past each drawable row's end, inside the pitch: they stay untouched as well.
constexpr int kPad = 3;

// A colour value of its own for every picture pixel, with a high byte that the surface's pixels
// do not keep, so that a misplaced block or channel shows.
std::uint32_t ColourAt(int x, int y)
{
  const auto r = static_cast<std::uint32_t>(x + 1);
  const auto g = static_cast<std::uint32_t>(y + 1);
  const auto b = static_cast<std::uint32_t>(x * 7 + y * 13) & 0xFFu;
  return 0x40000000u | (b << 16) | (g << 8) | r;
}

// A window surface's pixel: blue in the low byte, opaque.
std::uint32_t AsSurfacePixel(std::uint32_t colour)
{
  const std::uint32_t r = colour & 0xFFu;
  const std::uint32_t g = (colour >> 8) & 0xFFu;
  const std::uint32_t b = (colour >> 16) & 0xFFu;
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

std::uint32_t AsColour(std::uint32_t colour)
{
  return colour;
}

// The mean of the picture's pixels over the area of drawable pixel (x, y) of a picture shown at
// `shown_width` x `shown_height`, from every picture pixel's overlap with that area: lengths
// counted in 1 / shown of a picture pixel, so that the overlaps are whole numbers.
std::uint32_t AreaMean(const std::vector<std::uint32_t>& colours, int width, int height, int shown_width,
                       int shown_height, int x, int y)
{
  const auto overlap = [](long long low, long long high, long long from, long long to) {
    return std::max(0LL, std::min(high, to) - std::max(low, from));
  };
  unsigned long long sums[3] = {};
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      const long long share =
          overlap(1LL * x * width, 1LL * (x + 1) * width, 1LL * i * shown_width, 1LL * (i + 1) * shown_width) *
          overlap(1LL * y * height, 1LL * (y + 1) * height, 1LL * j * shown_height, 1LL * (j + 1) * shown_height);
      for (int c = 0; c < 3; ++c)
        sums[c] += static_cast<unsigned long long>(share) * ((colours[static_cast<std::size_t>(j * width + i)] >> (8 * c)) & 0xFFu);
    }
  // Each drawable pixel covers width x height shares in all.
  const unsigned long long count = 1ULL * static_cast<unsigned>(width) * static_cast<unsigned>(height);
  std::uint32_t mean = 0;
  for (int c = 0; c < 3; ++c)
    mean |= static_cast<std::uint32_t>((sums[c] + count / 2) / count) << (8 * c);
  return mean;
}

TEST(ScalePicture, BlocksOfEachPixelInThePartOnTheDrawable)
{
  const struct {
    const char* name;
    int width, height;                    // the picture
    int drawable_width, drawable_height;  // the drawable
    int left, top, scale;
  } cases[] = {
      {"scale 1, the whole drawable", 7, 5, 7, 5, 0, 0, 1},
      {"scale 1, centred", 7, 5, 11, 9, 2, 2, 1},
      {"scale 2", 7, 5, 16, 12, 1, 1, 2},
      {"scale 3", 7, 5, 23, 17, 1, 1, 3},
      {"scale 4", 7, 5, 30, 22, 1, 1, 4},
      {"scale 5", 7, 5, 37, 27, 1, 1, 5},
      {"cut at the left, in a block", 7, 5, 20, 17, -4, 1, 3},
      {"cut at the right, in a block", 7, 5, 21, 17, 2, 1, 3},
      {"cut at the top, in a block", 7, 5, 23, 17, 1, -5, 3},
      {"cut at the bottom, in a block", 7, 5, 23, 14, 1, 1, 3},
      {"cut on every side, scale 2", 7, 5, 11, 7, -2, -1, 2},
      {"cut on every side, scale 4", 7, 5, 21, 13, -3, -2, 4},
      {"cut on every side, scale 5", 7, 5, 24, 14, -6, -7, 5},
      {"the drawable inside one block", 7, 5, 2, 2, -7, -8, 5},
      {"a drawable smaller than the picture", 7, 5, 4, 3, -1, -1, 1},
      {"a drawable narrower and taller than the picture", 7, 5, 5, 9, -1, 2, 1},
      // Shown smaller (scale 0): placed as PlacePicture places it with Fit::whole.
      {"shown smaller, filling the drawable's height", 7, 5, 9, 4, 0, 0, 0},
      {"shown smaller, filling the drawable's width", 7, 5, 4, 9, 0, 0, 0},
      {"shown smaller, one pixel", 7, 5, 1, 1, 0, 0, 0},
      {"shown smaller in one direction only", 7, 5, 7, 4, 0, 0, 0},
      {"shown smaller than a third", 7, 5, 2, 2, 0, 0, 0},
  };
  const struct {
    const char* name;
    void (*scale)(const std::uint32_t*, const media::Viewport&, const media::ScreenCopy&, media::Scaler&,
                  std::uint8_t*, int);
    std::uint32_t (*pixel)(std::uint32_t);
  } writers[] = {
      {"surface", media::ScaleToSurface, AsSurfacePixel},
      {"colours", media::ScaleToColours, AsColour},
  };
  for (const auto& writer : writers) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(writer.name) + ": " + c.name);
      // Narrower than every part: the line grows to the part's width, and no further, so that
      // the sanitizers see a write past it.
      media::Scaler scaler;
      scaler.line.resize(1);
      std::vector<std::uint32_t> colours;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
          colours.push_back(ColourAt(x, y));
      const media::Viewport at =
          c.scale == 0 ? media::PlacePicture(c.width, c.height, c.drawable_width, c.drawable_height, media::Fit::whole)
                       : media::Viewport{c.width,       c.height, c.drawable_width,       c.drawable_height,
                                         c.left,        c.top,    c.scale,                c.width * c.scale,
                                         c.height * c.scale};
      ASSERT_EQ(at.scale, c.scale);
      media::ScreenCopy part{};
      ASSERT_TRUE(media::ClipToScreen(at.left, at.top, at.shown_width, at.shown_height, at.drawable_width,
                                      at.drawable_height, part));

      const int stride = c.drawable_width + kPad;
      std::vector<std::uint32_t> drawable(static_cast<std::size_t>(stride * c.drawable_height), kUntouched);
      auto* out = reinterpret_cast<std::uint8_t*>(drawable.data() + part.dst_y * stride + part.dst_x);
      writer.scale(colours.data(), at, part, scaler, out, stride * 4);

      int wrong = 0;
      std::string first_wrong;
      for (int y = 0; y < c.drawable_height; ++y) {
        for (int x = 0; x < stride; ++x) {
          const bool in_part = x >= part.dst_x && x < part.dst_x + part.width && y >= part.dst_y &&
                               y < part.dst_y + part.height;
          const auto shown = [&] {
            if (at.scale == 0)
              return AreaMean(colours, c.width, c.height, at.shown_width, at.shown_height, x - at.left, y - at.top);
            return ColourAt((x - at.left) / at.scale, (y - at.top) / at.scale);
          };
          const std::uint32_t expected = in_part ? writer.pixel(shown()) : kUntouched;
          const std::uint32_t got = drawable[static_cast<std::size_t>(y * stride + x)];
          if (got != expected && wrong++ == 0)
            first_wrong = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(got) +
                          " for " + std::to_string(expected);
        }
      }
      EXPECT_EQ(wrong, 0) << "first at " << first_wrong;
    }
  }
}

// Means worked out by hand, and a picture of one colour, which any share of it keeps exactly
// (shares that do not sum to the whole would darken or brighten it).
TEST(ScalePicture, ShownSmallerEveryPixelIsTheMeanOfItsArea)
{
  const struct {
    const char* name;
    int width, height;
    std::vector<std::uint32_t> colours;
    int shown_width, shown_height;
    std::vector<std::uint32_t> expected;
  } cases[] = {
      // The middle pixel is cut in halves: (0 + 90 / 2) / 1.5 and (90 / 2 + 255) / 1.5.
      {"three into two", 3, 1, {0, 90, 255}, 2, 1, {30, 200}},
      // Each channel on its own: red 101 / 4 rounds down, blue 7 / 4 up.
      {"four into one", 2, 2, {0x01000A, 0x020014, 0x02001E, 0x020029}, 1, 1, {0x020019}},
      {"four into one, halves up", 2, 2, {0x000001, 0x000000, 0x000001, 0x000000}, 1, 1, {0x000001}},
      // Rows too: the second row of three is cut in halves between the two drawable rows.
      {"three rows into two", 1, 3, {0x00FF00, 0x000000, 0x0000FF}, 1, 2, {0x00AA00, 0x0000AA}},
      {"one colour, 640 x 480 into 535 x 401", 640, 480, std::vector<std::uint32_t>(640 * 480, 0x7F3A9C), 535, 401,
       std::vector<std::uint32_t>(535 * 401, 0x7F3A9C)},
      {"one colour, 640 x 480 into 149 x 112", 640, 480, std::vector<std::uint32_t>(640 * 480, 0xFFFFFF), 149, 112,
       std::vector<std::uint32_t>(149 * 112, 0xFFFFFF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const media::Viewport at{c.width, c.height, c.shown_width, c.shown_height, 0, 0, 0, c.shown_width, c.shown_height};
    const media::ScreenCopy part{0, 0, 0, 0, c.shown_width, c.shown_height};
    media::Scaler scaler;
    std::vector<std::uint32_t> shown(c.expected.size());
    media::ScaleToColours(c.colours.data(), at, part, scaler, reinterpret_cast<std::uint8_t*>(shown.data()),
                          c.shown_width * 4);
    EXPECT_EQ(shown, c.expected);
  }
}

// The tables follow the sizes: a scaler used for one size and then another gives what a new
// one gives.
TEST(ScalePicture, AScalerFollowsTheSize)
{
  std::vector<std::uint32_t> colours;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      colours.push_back(ColourAt(x, y) & 0xFFFFFFu);
  media::Scaler used;
  for (const auto& [width, height] : {std::pair{53, 40}, {15, 11}, {63, 47}, {15, 11}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const media::Viewport at = media::PlacePicture(64, 48, width, height, media::Fit::whole);
    const media::ScreenCopy part{0, 0, at.left, at.top, at.shown_width, at.shown_height};
    const auto scale = [&](media::Scaler& scaler) {
      std::vector<std::uint32_t> shown(static_cast<std::size_t>(at.shown_width * at.shown_height));
      media::ScaleToColours(colours.data(), at, part, scaler, reinterpret_cast<std::uint8_t*>(shown.data()),
                            at.shown_width * 4);
      return shown;
    };
    media::Scaler fresh;
    EXPECT_EQ(scale(used), scale(fresh));
  }
}

// Where the picture goes in a drawable of each size: at a whole-number scale, centred; in a
// smaller one its middle cut at scale 1, or all of it shown smaller in the picture's shape.
TEST(PlacePicture, WholeScalesCentredAndSmallerDrawables)
{
  const struct {
    int drawable_width, drawable_height;
    media::Fit fit;
    media::Viewport expected;
  } cases[] = {
      {640, 480, media::Fit::whole, {640, 480, 640, 480, 0, 0, 1, 640, 480}},
      {1920, 1080, media::Fit::whole, {640, 480, 1920, 1080, 320, 60, 2, 1280, 960}},
      {1920, 1080, media::Fit::cut, {640, 480, 1920, 1080, 320, 60, 2, 1280, 960}},
      {2561, 1441, media::Fit::cut, {640, 480, 2561, 1441, 320, 0, 3, 1920, 1440}},
      // The previews of xscreensaver's settings and of Windows' screensaver dialog.
      {714, 401, media::Fit::whole, {640, 480, 714, 401, 89, 0, 0, 535, 401}},
      {152, 112, media::Fit::whole, {640, 480, 152, 112, 1, 0, 0, 149, 112}},
      {714, 401, media::Fit::cut, {640, 480, 714, 401, 37, -39, 1, 640, 480}},
      // Narrower than tall: the width fills; 479 x 0.75 rounds to 359.
      {479, 900, media::Fit::whole, {640, 480, 479, 900, 0, 270, 0, 479, 359}},
      {640, 479, media::Fit::whole, {640, 480, 640, 479, 0, 0, 0, 639, 479}},
      {1, 1, media::Fit::whole, {640, 480, 1, 1, 0, 0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.drawable_width) + " x " + std::to_string(c.drawable_height) +
                 (c.fit == media::Fit::whole ? " whole" : " cut"));
    const media::Viewport at = media::PlacePicture(640, 480, c.drawable_width, c.drawable_height, c.fit);
    const auto fields = [](const media::Viewport& v) {
      return std::vector<int>{v.width, v.height, v.drawable_width, v.drawable_height, v.left,
                              v.top,   v.scale,  v.shown_width,    v.shown_height};
    };
    EXPECT_EQ(fields(at), fields(c.expected));
  }
}

}  // namespace
