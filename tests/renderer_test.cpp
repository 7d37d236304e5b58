// Which renderer the display takes: the one MOIRE_RENDERER forces, or, left to the machine, GL
// only where it is not done in software. Here, on SDL's offscreen driver, GL is Mesa's llvmpipe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "media.h"
#include "tooling.h"

namespace {

class RendererChoice : public ::testing::Test {
 protected:
  void SetUp() override
  {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    MediaToolMode();
  }
  void TearDown() override
  {
    DisplayShutdown();
    unsetenv("MOIRE_RENDERER");
    unsetenv("SDL_VIDEO_EGL_DRIVER");
  }

  // The renderer DisplayInit took with MOIRE_RENDERER set to `value` (unset for null), and
  // what it said on stderr.
  static std::string Chosen(const char* value, std::string& said)
  {
    if (value)
      setenv("MOIRE_RENDERER", value, 1);
    else
      unsetenv("MOIRE_RENDERER");
    ::testing::internal::CaptureStderr();
    const bool made = DisplayInit() != 0;
    said = ::testing::internal::GetCapturedStderr();
    const std::string name = made ? MediaRendererName() : "none";
    DisplayShutdown();
    return name;
  }
};

TEST_F(RendererChoice, ForcedOrLeftToTheMachine)
{
  const struct {
    const char* value;
    const char* renderer;
  } cases[] = {{"gl", "gl"}, {"cpu", "cpu"}, {nullptr, "cpu"}, {"", "cpu"}};
  for (const auto& c : cases) {
    std::string said;
    EXPECT_EQ(Chosen(c.value, said), c.renderer) << (c.value ? c.value : "unset");
    EXPECT_EQ(said, "") << (c.value ? c.value : "unset");
  }
}

TEST_F(RendererChoice, WithoutOpenGLTheCpuDrawsAndAForcedGlFailsWithOneLine)
{
  setenv("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so.1", 1);
  std::string said;
  EXPECT_EQ(Chosen(nullptr, said), "cpu");
  EXPECT_EQ(said, "");
  EXPECT_EQ(Chosen("gl", said), "none");
  EXPECT_EQ(said.rfind("cannot use the GL renderer that MOIRE_RENDERER asks for: ", 0), 0u) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

TEST_F(RendererChoice, AnyOtherValueEndsTheProgramWithStatusTwo)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* value : {"vulkan", "GL", "cpu "}) {
    setenv("MOIRE_RENDERER", value, 1);
    EXPECT_EXIT(DisplayInit(), ::testing::ExitedWithCode(2),
                "^MOIRE_RENDERER is '" + std::string(value) + "': it must be 'gl' or 'cpu'[^\n]*\n$");
  }
}

}  // namespace
