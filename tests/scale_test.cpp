// The CPU renderer's picture scaled into a drawable's pixels, with no display: every picture
// pixel a block of its own colour where the placement puts it, cut by the drawable's edges, and
// nothing written outside the part that lands in the drawable.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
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
  };
  const struct {
    const char* name;
    void (*scale)(const std::uint32_t*, const media::Viewport&, const media::ScreenCopy&,
                  std::vector<std::uint32_t>&, std::uint8_t*, int);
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
      std::vector<std::uint32_t> line(1);
      std::vector<std::uint32_t> colours;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
          colours.push_back(ColourAt(x, y));
      const media::Viewport at{c.width, c.height, c.drawable_width, c.drawable_height, c.left, c.top, c.scale};
      media::ScreenCopy part{};
      ASSERT_TRUE(media::ClipToScreen(at.left, at.top, at.width * at.scale, at.height * at.scale,
                                      at.drawable_width, at.drawable_height, part));

      const int stride = c.drawable_width + kPad;
      std::vector<std::uint32_t> drawable(static_cast<std::size_t>(stride * c.drawable_height), kUntouched);
      auto* out = reinterpret_cast<std::uint8_t*>(drawable.data() + part.dst_y * stride + part.dst_x);
      writer.scale(colours.data(), at, part, line, out, stride * 4);

      int wrong = 0;
      std::string first_wrong;
      for (int y = 0; y < c.drawable_height; ++y) {
        for (int x = 0; x < stride; ++x) {
          const bool in_part = x >= part.dst_x && x < part.dst_x + part.width && y >= part.dst_y &&
                               y < part.dst_y + part.height;
          const std::uint32_t expected =
              in_part ? writer.pixel(ColourAt((x - c.left) / c.scale, (y - c.top) / c.scale)) : kUntouched;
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

}  // namespace
