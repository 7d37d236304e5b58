// What the render tests share: the real display, drawn by the renderer that MOIRE_RENDERER
// names (GL or the CPU's), on SDL's offscreen driver (no X server) or Windows' own window; the
// back buffer read back as colour values, an independent per-pixel model of the ring images, and
// pictures written out when a comparison fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frame.h"
#include "rings.h"

namespace test {

using Picture = std::vector<std::uint32_t>;  // colour values, row by row

inline constexpr std::uint32_t kBlack = 0x000000;
inline constexpr std::uint32_t kWhite = 0xFFFFFF;
inline constexpr std::uint32_t kRed = 0x0000FF;
inline constexpr std::uint32_t kGreen = 0x00FF00;
inline constexpr std::uint32_t kBlue = 0xFF0000;

// Opens the media layer in its tool mode with the demo's 640 x 480 screen, once per suite.
class Render : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
};

Picture ReadScreen();
Picture ImageCopy(int image);
std::uint32_t At(const Picture& picture, int width, int x, int y);

// The colour of pixel (i, j) of image `image` of a ring table row, from the distance of the
// pixel's centre to the centre point alone: the innermost disc whose radius reaches it.
std::uint32_t RingPixel(const RingImages& rings, int image, int i, int j);

// The screen after colour-keyed copies of ring images at the given placements, in order.
Picture KeyedModel(const RingImages& rings, std::span<const Placement> copies);

// Expects two pictures of width x height to match within `tolerance` per channel; on failure
// writes both, and where they differ, as PNGs in the test's working directory.
void ExpectSamePicture(const Picture& expected, const Picture& actual, int width, int height,
                       const std::string& name, int tolerance = 0);

}  // namespace test
