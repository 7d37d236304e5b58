// Which renderer the display takes: the one MOIRE_RENDERER forces, or, left to the machine, GL
// only where it is not done in software. Here, on SDL's offscreen driver, GL is Mesa's llvmpipe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "media.h"
#include "programs.h"
#include "tooling.h"

namespace {

class RendererChoice : public ::testing::Test {
 protected:
  void SetUp() override
  {
    tools::SetEnvironment("SDL_VIDEODRIVER", "offscreen");
    MediaToolMode();
  }
  void TearDown() override
  {
    DisplayShutdown();
    tools::SetEnvironment("MOIRE_RENDERER", nullptr);
    tools::SetEnvironment("SDL_VIDEO_EGL_DRIVER", nullptr);
  }

  // The renderer DisplayInit took with MOIRE_RENDERER set to `value` (unset for null), and
  // what it said on stderr.
  static std::string Chosen(const char* value, std::string& said)
  {
    tools::SetEnvironment("MOIRE_RENDERER", value);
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

// SDL's EGL library named away takes OpenGL from the Linux desktop; Windows has no such switch.
#ifndef _WIN32
TEST_F(RendererChoice, WithoutOpenGLTheCpuDrawsAndAForcedGlFailsWithOneLine)
{
  tools::SetEnvironment("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so.1");
  std::string said;
  EXPECT_EQ(Chosen(nullptr, said), "cpu");
  EXPECT_EQ(said, "");
  EXPECT_EQ(Chosen("gl", said), "none");
  EXPECT_EQ(said.rfind("cannot use the GL renderer that MOIRE_RENDERER asks for: ", 0), 0u) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}
#endif

// The rest of one line: GoogleTest's own regular expressions on Windows have no bracket
// expressions, and their '.' never matches a line break, as POSIX's does.
#ifdef _WIN32
constexpr const char* kRestOfLine = ".*\n$";
#else
constexpr const char* kRestOfLine = "[^\n]*\n$";
#endif

TEST_F(RendererChoice, AnyOtherValueEndsTheProgramWithStatusTwo)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* value : {"vulkan", "GL", "cpu "}) {
    tools::SetEnvironment("MOIRE_RENDERER", value);
    EXPECT_EXIT(DisplayInit(), ::testing::ExitedWithCode(2),
                "^MOIRE_RENDERER is '" + std::string(value) + "': it must be 'gl' or 'cpu'" + kRestOfLine);
  }
}

}  // namespace
