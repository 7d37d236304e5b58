// Blended layers and the three blended programs, rendered by the real media layer on each
// renderer and compared with an independent model of Direct3D 7 blending over the ring distance
// model.
#ifndef _WIN32
#include <SDL.h>
#endif

#include <algorithm>
#include <cmath>
#include <string_view>

#include "blend_pair.h"
#include "blend_quad.h"
#include "blend_trio.h"
#include "support.h"
#include "tooling.h"

namespace {

using test::At;
using test::Picture;
using test::ReadScreen;

// For blends whose products are not whole numbers of 255ths, such as blend_quad's s x (1 - s):
// a GL may round each product before adding them (llvmpipe does) or blend in fixed point, and
// so land one step from the exactly rounded sum. The CPU renderer rounds the exact sum.
int FractionalTolerance()
{
  return std::string_view(MediaRendererName()) == "cpu" ? 0 : 1;
}

// The source alpha of a layer drawn at full opacity, and the destination alpha of the opaque
// back buffer.
constexpr double kSourceAlpha = 1.0;
constexpr double kDestinationAlpha = 1.0;

constexpr int kBothSourceAlpha = 12;
constexpr int kBothInverseSourceAlpha = 13;

int Channel(std::uint32_t colour, int shift)
{
  return static_cast<int>((colour >> shift) & 255u);
}

// Direct3D 7's blend factor `number` for one colour channel, channels as fractions of 1.
double Factor(int number, double cs, double cd)
{
  switch (number) {
    case 1: return 0.0;
    case 2: return 1.0;
    case 3: return cs;
    case 4: return 1.0 - cs;
    case 5: return kSourceAlpha;
    case 6: return 1.0 - kSourceAlpha;
    case 7: return kDestinationAlpha;
    case 8: return 1.0 - kDestinationAlpha;
    case 9: return cd;
    case 10: return 1.0 - cd;
    case 11: return std::min(kSourceAlpha, 1.0 - kDestinationAlpha);
    case kBothSourceAlpha: return kSourceAlpha;
    case kBothInverseSourceAlpha: return 1.0 - kSourceAlpha;
    default: ADD_FAILURE() << "no blend factor " << number; return 0.0;
  }
}

// Source colour cs blended over cd, channel by channel, and stored as an 8-bit framebuffer
// stores it: computed on fractions of 255, clamped, rounded to the nearest step. The "both"
// modes, source factors only, bring their own destination factor.
std::uint32_t Blend(int source, int destination, std::uint32_t cs, std::uint32_t cd)
{
  std::uint32_t blended = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double s = Channel(cs, shift) / 255.0;
    const double d = Channel(cd, shift) / 255.0;
    double fd = Factor(destination, s, d);
    if (source == kBothSourceAlpha)
      fd = 1.0 - kSourceAlpha;
    if (source == kBothInverseSourceAlpha)
      fd = kSourceAlpha;
    const double c = std::clamp(s * Factor(source, s, d) + d * fd, 0.0, 1.0);
    blended |= static_cast<std::uint32_t>(std::lround(c * 255.0)) << shift;
  }
  return blended;
}

Picture RingPicture(const RingImages& rings, int image)
{
  Picture picture(static_cast<std::size_t>(rings.width * rings.height));
  for (int j = 0; j < rings.height; ++j)
    for (int i = 0; i < rings.width; ++i)
      picture[static_cast<std::size_t>(j * rings.width + i)] = test::RingPixel(rings, image, i, j);
  return picture;
}

// The screen after one blend pass over black: every draw's non-black image pixels blended, in
// order, over what the earlier draws left.
Picture BlendModel(const RingImages& rings, int source, int destination,
                   std::span<const Placement> draws)
{
  std::vector<Picture> images;
  for (int image = 0; image < rings.count; ++image)
    images.push_back(RingPicture(rings, image));
  Picture screen(kScreenWidth * kScreenHeight, test::kBlack);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      std::uint32_t& pixel = screen[static_cast<std::size_t>(y * kScreenWidth + x)];
      for (const Placement& draw : draws) {
        const int i = x - draw.x;
        const int j = y - draw.y;
        if (i < 0 || j < 0 || i >= rings.width || j >= rings.height)
          continue;
        const Picture& image = images[static_cast<std::size_t>(draw.number)];
        const std::uint32_t texel = At(image, rings.width, i, j);
        if (texel != test::kBlack)
          pixel = Blend(source, destination, texel, pixel);
      }
    }
  }
  return screen;
}

bool Near(std::uint32_t a, std::uint32_t b, int tolerance)
{
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance)
      return false;
  return true;
}

class Blended : public test::Render {
 protected:
  void SetUp() override
  {
    test::Render::SetUp();
    ASSERT_TRUE(LayerInit());
  }
  void TearDown() override
  {
    BlendPassEnd();
    LayerShutdown();
  }
};

// A 4 x 4 image of one colour but for two black texels, at (0, 0) and (3, 3).
void PaintPatch(int image, std::uint32_t colour, int flags)
{
  ASSERT_TRUE(ImageCreate(image, 4, 4, flags));
  ASSERT_TRUE(DrawBegin(image));
  DrawDisc(2, 2, 3, colour);
  DrawDisc(0, 0, 1, test::kBlack);
  DrawDisc(4, 4, 1, test::kBlack);
  DrawEnd();
}

constexpr std::uint32_t kBackground = 0x406080;  // red 128, green 96, blue 64
constexpr std::uint32_t kPatch = 0x00000A;       // red 10: faint, but not black
constexpr std::uint32_t kOtherPatch = 0x5A0000;  // blue 90
constexpr int kPatchX = 10;
constexpr int kPatchY = 20;

void DrawPatch(int layer)
{
  LayerDraw(layer, kPatchX, kPatchY);
}

TEST_F(Blended, LayerContract)
{
  const std::uint32_t added = Blend(2, 2, kPatch, kBackground);
  const struct {
    const char* name;
    void (*run)();
    std::uint32_t patch;  // what the patch's coloured texels leave, or kBackground for no draw
  } cases[] = {
      {"a pass starts with the factors 5 and 6: a plain copy",
       [] {
         EXPECT_EQ(BlendPassBegin(), 1);
         DrawPatch(0);
       },
       kPatch},
      {"factors set before the pass are lost",
       [] {
         BlendFactorsSet(2, 2);
         BlendPassBegin();
         DrawPatch(0);
       },
       kPatch},
      {"factors set in the pass govern its draws",
       [] {
         BlendPassBegin();
         BlendFactorsSet(2, 2);
         DrawPatch(0);
       },
       added},
      {"no draw before the pass", [] { DrawPatch(0); }, kBackground},
      {"no draw after the pass",
       [] {
         BlendPassBegin();
         BlendPassEnd();
         DrawPatch(0);
       },
       kBackground},
      {"a second BlendPassEnd opens nothing",
       [] {
         BlendPassBegin();
         BlendPassEnd();
         BlendPassEnd();
         DrawPatch(0);
       },
       kBackground},
      {"a layer number never made draws nothing",
       [] {
         BlendPassBegin();
         DrawPatch(5);
       },
       kBackground},
      {"an image without the texture flag makes no layer",
       [] {
         EXPECT_EQ(LayerCreate(1, 2), 0);
         BlendPassBegin();
         DrawPatch(1);
       },
       kBackground},
      {"a refused LayerCreate leaves its number naming no layer",
       [] {
         EXPECT_EQ(LayerCreate(0, 2), 0);
         BlendPassBegin();
         DrawPatch(0);
       },
       kBackground},
      {"no layer from a missing image",
       [] {
         EXPECT_EQ(LayerCreate(0, 9), 0);
         BlendPassBegin();
         DrawPatch(0);
       },
       kBackground},
      {"a second LayerCreate replaces the first",
       [] {
         EXPECT_EQ(LayerCreate(0, 3), 1);
         BlendPassBegin();
         DrawPatch(0);
       },
       kOtherPatch},
      {"LayerShutdown releases every layer",
       [] {
         LayerShutdown();
         LayerInit();
         BlendPassBegin();
         DrawPatch(0);
       },
       kBackground},
      {"LayerShutdown leaves the images alone",
       [] {
         LayerShutdown();
         LayerInit();
         EXPECT_EQ(LayerCreate(0, 1), 1);
         BlendPassBegin();
         DrawPatch(0);
       },
       kPatch},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "layer-contract-" + std::to_string(++number);
    PaintPatch(1, kPatch, kImageTexture);
    PaintPatch(2, kPatch, 0);
    PaintPatch(3, kOtherPatch, kImageTexture);
    ASSERT_TRUE(LayerInit());
    ASSERT_EQ(LayerCreate(0, 1), 1);
    ASSERT_TRUE(ScreenClear(kBackground));
    c.run();
    BlendPassEnd();

    // The black texels never change the back buffer, whatever the factors.
    Picture expected(kScreenWidth * kScreenHeight, kBackground);
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i)
        if (i != j || (i != 0 && i != 3))
          expected[static_cast<std::size_t>((kPatchY + j) * kScreenWidth + kPatchX + i)] = c.patch;
    test::ExpectSamePicture(expected, ReadScreen(), kScreenWidth, kScreenHeight, name);
  }
}

TEST_F(Blended, FactorNumbersMeanWhatDirect3DSevenSays)
{
  constexpr std::uint32_t kSource = 0xC85028;       // red 40, green 80, blue 200
  constexpr std::uint32_t kDestination = 0x1E3264;  // red 100, green 50, blue 30
  struct Case {
    int first_source, first_destination;  // set before, in the same pass
    int source, destination;
    int in_force_source, in_force_destination;
  };
  std::vector<Case> cases;
  for (int n = 1; n <= 11; ++n) {
    cases.push_back({5, 6, n, 1, n, 1});
    cases.push_back({5, 6, 1, n, 1, n});
  }
  const Case others[] = {
      {5, 6, 10, 7, 10, 7},  // blend_pair and blend_trio
      {5, 6, 4, 7, 4, 7},  // blend_quad
      {5, 6, 12, 2, 12, 2},  // the "both" modes override the destination
      {5, 6, 13, 2, 13, 2},
      {3, 9, 2, 12, 2, 9},  // and are no destination factors
      {3, 9, 2, 13, 2, 9},
      {3, 9, 0, 14, 3, 9},  // numbers outside 1 to 13 change nothing
      {3, 9, -1, 7, 3, 7},
      {3, 9, 2, 1000, 2, 9},
  };
  cases.insert(cases.end(), std::begin(others), std::end(others));

  ASSERT_TRUE(ImageCreate(1, 4, 4, kImageTexture));
  ASSERT_TRUE(DrawBegin(1));
  DrawDisc(2, 2, 3, kSource);
  DrawEnd();
  ASSERT_EQ(LayerCreate(0, 1), 1);
  for (const Case& c : cases) {
    ASSERT_TRUE(ScreenClear(kDestination));
    ASSERT_EQ(BlendPassBegin(), 1);
    BlendFactorsSet(c.first_source, c.first_destination);
    BlendFactorsSet(c.source, c.destination);
    LayerDraw(0, 0, 0);
    BlendPassEnd();
    const std::uint32_t drawn = At(ReadScreen(), kScreenWidth, 1, 1);
    const std::uint32_t model =
        Blend(c.in_force_source, c.in_force_destination, kSource, kDestination);
    EXPECT_TRUE(Near(drawn, model, FractionalTolerance()))
        << "factors (" << c.source << ", " << c.destination << ") after (" << c.first_source
        << ", " << c.first_destination << "): drawn " << std::hex << drawn << ", model " << model;
  }
}

// An image whose pixel (i, j) is colour(i, j), painted as the API paints: a disc of radius 1
// covers the four pixels around its grid point, and in raster order each pixel ends with the
// last one, the disc at (i + 1, j + 1).
void PaintPixels(int image, int width, int height, std::uint32_t (*colour)(int i, int j))
{
  ASSERT_TRUE(ImageCreate(image, width, height, kImageTexture));
  ASSERT_TRUE(DrawBegin(image));
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i)
      DrawDisc(i + 1, j + 1, 1, colour(i, j));
  DrawEnd();
}

// Every pair of factor numbers over every pair of 8-bit source and destination values in the
// red channel (and many in the others): the source varies across, the destination down. Sources
// of three kinds, which a renderer may keep in different forms: each channel its own, a
// channel zero throughout, and one tint (the channels it uses equal, as in a ring image).
TEST_F(Blended, EveryFactorPairOverEveryChannelValue)
{
  constexpr int kSide = 256;
  using Colour = std::uint32_t (*)(int i, int j);
  const struct {
    const char* kind;
    Colour source;  // never black
  } sources[] = {
      {"three channels", [](int i, int) { return ColourPack(i, 255 - i, (i * 7) & 255); }},
      {"no blue", [](int i, int) { return ColourPack(i, 255 - i, 0); }},
      {"one tint", [](int i, int) { return ColourPack(i | 1, 0, i | 1); }},
  };
  const Colour destination = [](int, int j) { return ColourPack(j, (j * 3) & 255, 255 - j); };
  PaintPixels(2, kSide, kSide, destination);
  for (const auto& kind : sources) {
    PaintPixels(1, kSide, kSide, kind.source);
    ASSERT_EQ(LayerCreate(0, 1), 1);
    for (int s = 1; s <= 13; ++s) {
      for (int d = 1; d <= 13; ++d) {
        ASSERT_TRUE(ScreenClear(0));
        ASSERT_TRUE(KeyedDraw(2, 0, 0));
        ASSERT_EQ(BlendPassBegin(), 1);
        BlendFactorsSet(s, d);
        LayerDraw(0, 0, 0);
        BlendPassEnd();
        const Picture screen = ReadScreen();
        // The "both" modes are source factors only: as a destination the pass's 6 stays.
        const int in_force = d == kBothSourceAlpha || d == kBothInverseSourceAlpha ? 6 : d;
        int wrong = 0;
        for (int j = 0; j < kSide; ++j) {
          for (int i = 0; i < kSide; ++i) {
            const std::uint32_t drawn = At(screen, kScreenWidth, i, j);
            const std::uint32_t model = Blend(s, in_force, kind.source(i, j), destination(i, j));
            if (!Near(drawn, model, FractionalTolerance()) && wrong++ < 3)
              ADD_FAILURE() << kind.kind << ", factors (" << s << ", " << d << ") at (" << i << ", " << j
                            << "): drawn " << std::hex << drawn << ", model " << model;
          }
        }
        EXPECT_EQ(wrong, 0) << kind.kind << ", factors (" << s << ", " << d << ")";
      }
    }
  }
}

struct Program {
  const char* name;
  void (*paint)();
  void (*draw)(const Phases&);
};
constexpr Program kPair{"blend_pair", blend_pair::Paint, blend_pair::Draw};
constexpr Program kQuad{"blend_quad", blend_quad::Paint, blend_quad::Draw};
constexpr Program kTrio{"blend_trio", blend_trio::Paint, blend_trio::Draw};

TEST_F(Blended, LandmarkPixels)
{
  const struct {
    const Program& program;
    int frame;
    int x, y;
    std::uint32_t colour;
    int tolerance;
  } cases[] = {
      {kPair, 1, 325, 240, test::kBlue, 0},  // only the blue layer has a ring
      {kPair, 1, 315, 235, test::kRed, 0},   // only the red one
      {kPair, 1, 345, 245, test::kRed | test::kBlue, 0},
      {kQuad, 1, 445, 285, 14, FractionalTolerance()},  // 240 x 15 / 255, from draw 1 alone
      {kQuad, 1, 345, 80, 64, FractionalTolerance()},   // 130 x 125 / 255
      {kQuad, 1, 505, 200, 66, FractionalTolerance()},  // 230 x 25 / 255 over 200 x 55 / 255
      {kTrio, 1, 320, 200, test::kRed, 0},
      {kTrio, 1, 295, 250, test::kGreen | test::kBlue, 0},
      {kTrio, 101, 330, 185, test::kGreen, 0},
      {kTrio, 101, 395, 240, test::kWhite, 0},  // a ring in all three layers
  };
  for (const auto& c : cases) {
    c.program.paint();
    ASSERT_TRUE(ScreenClear(0));
    c.program.draw(PhasesOfFrame(c.frame));
    const std::uint32_t drawn = At(ReadScreen(), kScreenWidth, c.x, c.y);
    EXPECT_TRUE(Near(drawn, c.colour, c.tolerance))
        << c.program.name << " frame " << c.frame << " (" << c.x << ", " << c.y << "): "
        << std::hex << drawn << ", expected " << c.colour;
  }
}

// The factors come from the programs' descriptions, not from their constants.
template <typename Placements>
void ExpectFramesMatchTheModel(const Program& program, const RingImages& rings, int source,
                               int destination, Placements placements,
                               std::initializer_list<int> frames, int tolerance)
{
  program.paint();
  for (const int frame : frames) {
    const Phases phases = PhasesOfFrame(frame);
    ASSERT_TRUE(ScreenClear(0));
    program.draw(phases);
    const auto draws = placements(phases);
    test::ExpectSamePicture(BlendModel(rings, source, destination, draws), ReadScreen(),
                            kScreenWidth, kScreenHeight,
                            std::string(program.name) + "-frame" + std::to_string(frame),
                            tolerance);
  }
}

TEST_F(Blended, BlendPairFramesMatchTheModel)
{
  ExpectFramesMatchTheModel(kPair, kBlendPairRings, 10, 7, blend_pair::Placements, {1, 11, 101},
                            0);
}

// Frame 189 puts draw 3 short of the right edge and draw 4 short of the bottom edge: the
// model leaves those columns and rows to the earlier draws.
TEST_F(Blended, BlendQuadFramesMatchTheModel)
{
  ExpectFramesMatchTheModel(kQuad, kBlendQuadRings, 4, 7, blend_quad::Placements,
                            {1, 11, 101, 189}, FractionalTolerance());
}

TEST_F(Blended, BlendTrioFramesMatchTheModel)
{
  ExpectFramesMatchTheModel(kTrio, kBlendTrioRings, 10, 7, blend_trio::Placements, {1, 11, 101},
                            0);
}

// SDL's focus events reach the display in tool mode too; on Windows tool mode ignores
// activation, which the windows of tests run side by side take from one another.
#ifndef _WIN32
void PresentWithFocus(bool focus)
{
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = focus ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  ScreenPresent();
}

TEST_F(Blended, NoPassWhileTheProgramIsInTheBackground)
{
  PaintPatch(1, kPatch, kImageTexture);
  ASSERT_EQ(LayerCreate(0, 1), 1);
  ASSERT_TRUE(ScreenClear(kBackground));
  PresentWithFocus(false);
  EXPECT_EQ(ScreenClear(0), 0);  // no frame is shown, so none is filled either
  EXPECT_EQ(BlendPassBegin(), 0);
  DrawPatch(0);
  BlendPassEnd();
  EXPECT_EQ(At(ReadScreen(), kScreenWidth, kPatchX + 1, kPatchY), kBackground);

  PresentWithFocus(true);
  ASSERT_TRUE(ScreenClear(kBackground));
  EXPECT_EQ(BlendPassBegin(), 1);
  DrawPatch(0);
  BlendPassEnd();
  EXPECT_EQ(At(ReadScreen(), kScreenWidth, kPatchX + 1, kPatchY), kPatch);
}
#endif

// Without the display there is no GL to call: every layer operation must hold back.
TEST(LayersWithoutADisplay, RefuseAndDrawNothing)
{
  LayerShutdown();  // before any LayerInit: nothing to release
  EXPECT_EQ(LayerInit(), 0);
  EXPECT_EQ(ImageCreate(0, 4, 4, kImageTexture), 0);
  EXPECT_EQ(LayerCreate(0, 0), 0);
  BlendFactorsSet(10, 7);
  EXPECT_EQ(BlendPassBegin(), 0);
  LayerDraw(0, 0, 0);
  BlendPassEnd();
  LayerShutdown();
}

}  // namespace
