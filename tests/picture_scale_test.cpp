// Where the display shows the picture scaled by a whole number and centred (letterboxed on a
// larger desktop), every screen pixel becomes a block of scale x scale drawable pixels of the
// same colour, and the border is black. GL draws into a framebuffer of a desktop's size with
// the picture placed there; the CPU renderer's picture is scaled by the platform as it shows it
// in a window of that size. A drawable smaller than the picture shows its middle, cut.
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "internal.h"
#include "programs.h"
#include "renderer.h"
#include "scale.h"
#include "sdl/start.h"
#include "support.h"
#include "tooling.h"

namespace {

class PictureScale : public test::Render {};

// The drawable as rows from the top, from its pixels as GL reads them: rows from the bottom.
test::Picture FromGlRows(const test::Picture& rows, int width, int height)
{
  test::Picture drawable(rows.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      drawable[static_cast<std::size_t>(y * width + x)] = test::At(rows, width, x, height - 1 - y) & 0xFFFFFFu;
  return drawable;
}

test::Picture DrawScaledGl(const tools::Program& program, int frame, const media::Viewport& at)
{
  GLuint framebuffer = 0;
  GLuint colour = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, at.drawable_width, at.drawable_height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  media::kGlRenderer.place(at);

  ScreenClear(0);
  program.draw(PhasesOfFrame(frame));
  media::kGlRenderer.frame(true, nullptr);  // a picture shown smaller is put into the drawable here
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  test::Picture rows(static_cast<std::size_t>(at.drawable_width) * static_cast<std::size_t>(at.drawable_height));
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, at.drawable_width, at.drawable_height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());

  media::kGlRenderer.place(media::PlacePicture(kScreenWidth, kScreenHeight, kScreenWidth, kScreenHeight));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteRenderbuffers(1, &colour);
  return FromGlRows(rows, at.drawable_width, at.drawable_height);
}

test::Picture DrawScaledCpu(const tools::Program& program, int frame, const media::Viewport& at)
{
  SDL_Window* window = media::SdlWindow();
  SDL_SetWindowSize(window, at.drawable_width, at.drawable_height);
  ScreenPresent();  // the display hears of the new size and places the picture
  ScreenClear(0);
  program.draw(PhasesOfFrame(frame));
  ScreenPresent();
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  test::Picture drawable(static_cast<std::size_t>(at.drawable_width) * static_cast<std::size_t>(at.drawable_height));
  EXPECT_EQ(surface->w, at.drawable_width);
  EXPECT_EQ(surface->h, at.drawable_height);
  SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                    SDL_PIXELFORMAT_XBGR8888, drawable.data(), at.drawable_width * 4);
  for (std::uint32_t& pixel : drawable)
    pixel &= 0xFFFFFFu;
  SDL_SetWindowSize(window, kScreenWidth, kScreenHeight);
  ScreenPresent();
  return drawable;
}

TEST_F(PictureScale, EveryScreenPixelBecomesOneBlock)
{
  const struct {
    const char* program;
    int frame;  // 189 puts blend_quad's draws short of the right and bottom edges
    int width, height;  // the drawable
    int scale;
  } cases[] = {
      {"keyed_pair", 1, 1024, 768, 1},   // centred, 192 and 144 in
      {"blend_quad", 189, 1341, 981, 2},  // odd margins
      {"blend_trio", 101, 1920, 1446, 3},
      {"keyed_mono", 11, 2562, 1920, 4},
      // Drawables smaller than the picture, as a window manager that tiles the window gives:
      // the middle of the picture, cut at the edges that do not fit.
      {"keyed_mono", 101, 638, 478, 1},
      {"blend_pair", 101, 800, 457, 1},
      {"blend_trio", 11, 300, 900, 1},
      {"keyed_pair", 11, 1, 1, 1},
  };
  const bool gl = std::strcmp(MediaRendererName(), "gl") == 0;
  for (const auto& c : cases) {
    const tools::Program& program = *tools::FindProgram(c.program);
    if (program.factors)
      LayerInit();
    program.paint();
    ASSERT_TRUE(ScreenClear(0));
    program.draw(PhasesOfFrame(c.frame));
    const test::Picture screen = test::ReadScreen();

    const media::Viewport at = media::PlacePicture(kScreenWidth, kScreenHeight, c.width, c.height);
    ASSERT_EQ(at.scale, c.scale);
    test::Picture expected(static_cast<std::size_t>(c.width * c.height), test::kBlack);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const int across = x - at.left;
        const int down = y - at.top;
        if (across >= 0 && down >= 0 && across < kScreenWidth * c.scale && down < kScreenHeight * c.scale)
          expected[static_cast<std::size_t>(y * c.width + x)] =
              test::At(screen, kScreenWidth, across / c.scale, down / c.scale);
      }
    test::ExpectSamePicture(expected, gl ? DrawScaledGl(program, c.frame, at) : DrawScaledCpu(program, c.frame, at),
                            c.width, c.height, std::string("scale-") + c.program + "-x" + std::to_string(c.scale));
    LayerShutdown();
  }
}

// A picture shown smaller than it is (a screensaver's preview): GL averages it on the GPU, in whole
// numbers as the CPU path does (scale_test holds that to the definition), so the two agree
// exactly, and the border is black.
class GlPictureScale : public test::Render {};

TEST_F(GlPictureScale, ShownSmallerAgreesWithTheCpuMeans)
{
  const struct {
    const char* program;
    int frame;
    int width, height;  // the drawable
  } cases[] = {
      {"blend_trio", 101, 714, 401},  // xscreensaver's preview
      {"keyed_pair", 11, 152, 112},   // Windows' preview
      {"blend_quad", 189, 479, 900},
      {"keyed_mono", 1, 639, 480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const tools::Program& program = *tools::FindProgram(c.program);
    if (program.factors)
      LayerInit();
    program.paint();
    ASSERT_TRUE(ScreenClear(0));
    program.draw(PhasesOfFrame(c.frame));
    const test::Picture screen = test::ReadScreen();

    const media::Viewport at = media::PlacePicture(kScreenWidth, kScreenHeight, c.width, c.height, media::Fit::whole);
    ASSERT_EQ(at.scale, 0);
    test::Picture expected(static_cast<std::size_t>(c.width * c.height), test::kBlack);
    media::Scaler scaler;
    const media::ScreenCopy part{0, 0, at.left, at.top, at.shown_width, at.shown_height};
    media::ScaleToColours(screen.data(), at, part, scaler,
                          reinterpret_cast<std::uint8_t*>(expected.data() + at.top * c.width + at.left), c.width * 4);
    test::ExpectSamePicture(expected, DrawScaledGl(program, c.frame, at), c.width, c.height,
                            std::string("shrunk-") + c.program + "-" + std::to_string(c.width));
    LayerShutdown();
  }
}

// A viewport made for another size than the window surface has now (the window changed size
// and the display has not heard of it yet) shows nothing until the display places the picture
// anew, wherever its edges fall. On the CPU renderer only (tests/CMakeLists.txt): GL draws
// through its viewport, which the GL driver clips.
class CpuPictureScale : public test::Render {};

TEST_F(CpuPictureScale, AViewportForAnotherSizeShowsNothing)
{
  ASSERT_STREQ(MediaRendererName(), "cpu");
  SDL_Surface* surface = SDL_GetWindowSurface(media::SdlWindow());
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(surface->w, kScreenWidth);
  const auto* pixels = static_cast<const std::uint32_t*>(surface->pixels);
  for (const auto& [width, height] : {std::pair{638, 478}, {642, 482}, {1280, 960}, {1, 1}}) {
    ScreenClear(0);
    ScreenPresent();
    const std::vector<std::uint32_t> before(pixels, pixels + surface->h * surface->pitch / 4);
    ASSERT_TRUE(media::kCpuRenderer.place(media::PlacePicture(kScreenWidth, kScreenHeight, width, height)));
    ScreenClear(test::kWhite);
    ScreenPresent();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), pixels)) << width << " x " << height;
  }
  media::kCpuRenderer.place(media::PlacePicture(kScreenWidth, kScreenHeight, kScreenWidth, kScreenHeight));
}

// The CPU renderer's frame asks for the border to be redrawn from a placing until a frame is
// shown, however many frames are taken meanwhile and not shown (the browser shows only the one
// it holds).
TEST_F(CpuPictureScale, TheBorderIsAskedForUntilAFrameIsShown)
{
  ASSERT_STREQ(MediaRendererName(), "cpu");
  const media::Viewport at = media::PlacePicture(kScreenWidth, kScreenHeight, 1280, 960);
  enum class Step { place, take, show };
  const struct {
    Step step;
    bool whole_after;
  } steps[] = {
      {Step::place, true}, {Step::take, true}, {Step::take, true}, {Step::show, false},
      {Step::take, false}, {Step::show, false}, {Step::place, true}, {Step::show, false},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    if (steps[i].step == Step::place) {
      ASSERT_TRUE(media::kCpuRenderer.place(at));
    } else {
      media::kCpuRenderer.frame(true, nullptr);
      if (steps[i].step == Step::show)
        media::kCpuRenderer.presented(true);
    }
    const media::Frame frame = media::kCpuRenderer.frame(true, nullptr);
    EXPECT_EQ(frame.whole, steps[i].whole_after) << "step " << i;
    EXPECT_NE(frame.colours, nullptr);
    EXPECT_EQ(frame.viewport.scale, at.scale);
    EXPECT_EQ(frame.viewport.left, at.left);
  }
  media::kCpuRenderer.place(media::PlacePicture(kScreenWidth, kScreenHeight, kScreenWidth, kScreenHeight));
}

}  // namespace
