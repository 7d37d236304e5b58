// The CPU renderer's composition written into a drawable's pixels, with no display: every
// picture pixel a block of its own colour, in the drawable's byte order and opaque, where the
// placement puts it, cut by the drawable's edges; the border black only when asked for, and
// nothing written past a row's end. Pictures wider than the vector loops and rows that start off
// their alignment reach every loop's head and tail; bands of two rows, some wholly outside.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/composite.h"

namespace {

constexpr std::uint32_t kUntouched = 0x5A5A5A5Au;
constexpr int kPad = 3;  // pixels past each drawable row's end, inside the pitch
constexpr int kBandRows = 2;

// A colour value of its own for every picture pixel, with a fourth byte that the output does not
// keep.
std::uint32_t ColourAt(int x, int y)
{
  const auto r = static_cast<std::uint32_t>(x + 1) & 0xFFu;
  const auto g = static_cast<std::uint32_t>(y + 1) & 0xFFu;
  const auto b = static_cast<std::uint32_t>(x * 7 + y * 13) & 0xFFu;
  return 0x40000000u | (b << 16) | (g << 8) | r;
}

std::uint32_t AsOutput(std::uint32_t colour, bool blue_first)
{
  const std::uint32_t r = colour & 0xFFu;
  const std::uint32_t g = (colour >> 8) & 0xFFu;
  const std::uint32_t b = (colour >> 16) & 0xFFu;
  return 0xFF000000u | (blue_first ? (r << 16 | g << 8 | b) : (b << 16 | g << 8 | r));
}

TEST(ComposeOutput, BlocksOfEachPixelInTheDrawableAndTheBorderWhenAskedFor)
{
  const struct {
    const char* name;
    int width, height;                    // the picture
    int drawable_width, drawable_height;  // the drawable
    int left, top, scale;
  } cases[] = {
      {"scale 1, the whole drawable", 37, 9, 37, 9, 0, 0, 1},
      {"scale 1, centred, rows off their alignment", 37, 9, 42, 13, 3, 2, 1},
      {"scale 2", 37, 9, 80, 20, 3, 1, 2},
      {"scale 3", 37, 9, 113, 29, 1, 1, 3},
      {"scale 4", 37, 9, 150, 38, 1, 1, 4},
      {"scale 5", 7, 5, 37, 27, 1, 1, 5},
      {"cut at the left, in a block", 7, 5, 20, 17, -4, 1, 3},
      {"cut at the right, in a block", 7, 5, 21, 17, 2, 1, 3},
      {"cut at the top, bands outside", 7, 11, 23, 17, 1, -17, 3},
      {"cut at the bottom, bands outside", 7, 11, 23, 14, 1, 1, 3},
      {"cut on every side, scale 2", 37, 9, 61, 13, -7, -3, 2},
      {"cut on every side, scale 5", 7, 5, 24, 14, -6, -7, 5},
      {"the drawable inside one block", 7, 5, 2, 2, -7, -8, 5},
      {"a drawable smaller than the picture", 37, 9, 30, 3, -1, -4, 1},
      {"a drawable narrower and taller than the picture", 37, 9, 33, 19, -2, 2, 1},
  };
  for (const bool blue_first : {true, false}) {
    for (const bool stream : {true, false}) {
      for (const bool border : {true, false}) {
        for (const auto& c : cases) {
          SCOPED_TRACE(std::string(c.name) + (blue_first ? ", blue first" : ", red first") +
                       (stream ? ", streamed" : "") + (border ? ", with the border" : ""));
          std::vector<std::uint32_t> picture;
          for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
              picture.push_back(ColourAt(x, y));
          std::vector<std::uint8_t> band(media::cpu::BandBytes(c.width, kBandRows));
          std::vector<std::uint32_t> line(media::cpu::LineWords(c.width, c.drawable_width));
          const int pitch = c.drawable_width + kPad;
          std::vector<std::uint32_t> drawable(static_cast<std::size_t>(pitch * c.drawable_height), kUntouched);
          const media::cpu::Output out{reinterpret_cast<std::uint8_t*>(drawable.data()),
                                       pitch * 4,
                                       c.drawable_width,
                                       c.drawable_height,
                                       c.left,
                                       c.top,
                                       c.scale,
                                       blue_first,
                                       stream,
                                       border};
          // Not cleared and nothing drawn: the picture as it stands.
          media::cpu::Compose(
              {false, 0, {}, picture.data(), c.width, c.height, out, band.data(), kBandRows, line.data()});

          int wrong = 0;
          std::string first_wrong;
          for (int y = 0; y < c.drawable_height; ++y) {
            for (int x = 0; x < pitch; ++x) {
              const int across = x - c.left;
              const int down = y - c.top;
              const bool in_picture =
                  across >= 0 && down >= 0 && across < c.width * c.scale && down < c.height * c.scale;
              std::uint32_t expected = kUntouched;
              if (x < c.drawable_width && in_picture)
                expected = AsOutput(ColourAt(across / c.scale, down / c.scale), blue_first);
              else if (x < c.drawable_width && border)
                expected = 0xFF000000u;
              const std::uint32_t got = drawable[static_cast<std::size_t>(y * pitch + x)];
              if (got != expected && wrong++ == 0)
                first_wrong = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(got) +
                              " for " + std::to_string(expected);
            }
          }
          EXPECT_EQ(wrong, 0) << "first at " << first_wrong;
        }
      }
    }
  }
}

}  // namespace
