// Where the display shows the picture scaled by a whole number and off the drawable's corner
// (letterboxed on a larger desktop), every screen pixel becomes a block of scale x scale
// drawable pixels of the same colour. Drawn here into a framebuffer of a desktop's size,
// placed the way the display places the picture.
#include <epoxy/gl.h>

#include "internal.h"
#include "programs.h"
#include "support.h"

namespace {

class PictureScale : public test::Render {};

// The drawable, rows from the top, after the program's frame with the picture at
// (left, bottom) from the drawable's bottom-left corner.
test::Picture DrawScaled(const tools::Program& program, int frame, int width, int height,
                         int left, int bottom, int scale)
{
  GLuint framebuffer = 0;
  GLuint colour = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glViewport(left, bottom, kScreenWidth * scale, kScreenHeight * scale);
  glScissor(left, bottom, kScreenWidth * scale, kScreenHeight * scale);
  glEnable(GL_SCISSOR_TEST);
  media::QuadPlace(kScreenWidth, kScreenHeight, left, bottom, scale);

  ScreenClear(0);
  program.draw(PhasesOfFrame(frame));
  test::Picture rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
  test::Picture drawable(rows.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      drawable[static_cast<std::size_t>(y * width + x)] =
          test::At(rows, width, x, height - 1 - y) & 0xFFFFFFu;

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteRenderbuffers(1, &colour);
  glViewport(0, 0, kScreenWidth, kScreenHeight);  // the test screen's own placement
  glScissor(0, 0, kScreenWidth, kScreenHeight);
  media::QuadPlace(kScreenWidth, kScreenHeight, 0, 0, 1);
  return drawable;
}

TEST_F(PictureScale, EveryScreenPixelBecomesOneBlock)
{
  const struct {
    const char* program;
    int frame;  // 189 puts blend_quad's draws short of the right and bottom edges
    int left, bottom, scale;
    int extra_width, extra_height;  // beyond the picture, right and top
  } cases[] = {
      {"keyed_pair", 1, 192, 144, 1, 192, 144},  // 640 x 480 centred on 1024 x 768
      {"blend_quad", 189, 60, 21, 2, 61, 20},    // odd offsets
      {"blend_trio", 101, 5, 1, 3, 0, 6},
      {"keyed_mono", 11, 3, 7, 4, 2, 0},
  };
  for (const auto& c : cases) {
    const tools::Program& program = *tools::FindProgram(c.program);
    if (program.factors)
      LayerInit();
    program.paint();
    ASSERT_TRUE(ScreenClear(0));
    program.draw(PhasesOfFrame(c.frame));
    const test::Picture screen = test::ReadScreen();

    const int width = c.left + kScreenWidth * c.scale + c.extra_width;
    const int height = c.bottom + kScreenHeight * c.scale + c.extra_height;
    const int top = c.extra_height;
    test::Picture expected(static_cast<std::size_t>(width * height), test::kBlack);
    for (int y = 0; y < kScreenHeight * c.scale; ++y)
      for (int x = 0; x < kScreenWidth * c.scale; ++x)
        expected[static_cast<std::size_t>((top + y) * width + c.left + x)] =
            test::At(screen, kScreenWidth, x / c.scale, y / c.scale);
    test::ExpectSamePicture(expected,
                            DrawScaled(program, c.frame, width, height, c.left, c.bottom, c.scale),
                            width, height,
                            std::string("scale-") + c.program + "-x" + std::to_string(c.scale));
    LayerShutdown();
  }
}

}  // namespace
