// Which renderer the display takes: the one MOIRE_RENDERER forces, or, left to the machine, GL
// (OpenGL 3.3 core, or else ES 3.0) only where it is not done in software, as it is on SDL's
// offscreen driver without a GPU (Mesa's llvmpipe).
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#include <GL/gl.h>
#else
#include <epoxy/gl.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media.h"
#include "options.h"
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
    for (const char* name : {"MOIRE_RENDERER", "SDL_VIDEO_EGL_DRIVER", "MESA_GL_VERSION_OVERRIDE",
                             "MESA_GLES_VERSION_OVERRIDE", "LIBGL_ALWAYS_SOFTWARE", "force_gl_renderer"})
      tools::SetEnvironment(name, nullptr);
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

  // The renderer the machine should get: GL where a forced GL context is not a software
  // rasteriser's, the CPU's otherwise.
  static std::string MachineChoice()
  {
    tools::SetEnvironment("MOIRE_RENDERER", "gl");
    ::testing::internal::CaptureStderr();
    const char* gl = nullptr;
    if (DisplayInit())
      gl = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    bool hardware = gl != nullptr;
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "SwiftShader"})
      hardware = hardware && !std::strstr(gl, software);
    DisplayShutdown();
    ::testing::internal::GetCapturedStderr();
    return hardware ? "gl" : "cpu";
  }
};

TEST_F(RendererChoice, ForcedOrLeftToTheMachine)
{
  const std::string machine = MachineChoice();
  const struct {
    const char* value;
    std::string renderer;
  } cases[] = {{"gl", "gl"}, {"cpu", "cpu"}, {nullptr, machine}, {"", machine}};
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
  EXPECT_FALSE(DisplayMisconfigured());  // the machine's lack, not the user's mistake
  EXPECT_EQ(said.rfind("cannot use the GL renderer that MOIRE_RENDERER asks for: ", 0), 0u) << said;
  EXPECT_NE(said.find("no OpenGL 3.3 core context"), std::string::npos) << said;
  EXPECT_NE(said.find("no OpenGL ES 3.0 context"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}
#endif

#ifndef _WIN32
// A GPU whose driver offers OpenGL ES but no desktop OpenGL 3.3 core, as the Raspberry Pi's does:
// Mesa is told to draw with llvmpipe, whatever GPU the machine has, and to offer desktop OpenGL
// up to 3.1 and ES exactly 3.0; llvmpipe passes for such a GPU where Mesa's own force_gl_renderer
// gives it the Pi's name. Each case runs in a process of its own, since Mesa reads its overrides
// once.
TEST_F(RendererChoice, WhereOnlyOpenGLES30IsOfferedAGpuKeepsTheGlRenderer)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tools::SetEnvironment("LIBGL_ALWAYS_SOFTWARE", "1");
  tools::SetEnvironment("MESA_GL_VERSION_OVERRIDE", "3.1");
  tools::SetEnvironment("MESA_GLES_VERSION_OVERRIDE", "3.0");
  const struct {
    const char* gl_renderer;  // null: llvmpipe's own name
    const char* value;
    const char* chosen;
  } cases[] = {
      {"V3D 4.2", nullptr, "gl on OpenGL ES 3.0 Mesa"},
      {nullptr, nullptr, "cpu"},
      {nullptr, "gl", "gl on OpenGL ES 3.0 Mesa"},
  };
  for (const auto& c : cases) {
    tools::SetEnvironment("force_gl_renderer", c.gl_renderer);
    tools::SetEnvironment("MOIRE_RENDERER", c.value);
    EXPECT_EXIT(
        {
          if (!DisplayInit())
            std::exit(1);
          const std::string name = MediaRendererName();
          const auto* version = name == "gl" ? reinterpret_cast<const char*>(glGetString(GL_VERSION)) : nullptr;
          std::fprintf(stderr, "chose %s%s%s.\n", name.c_str(), version ? " on " : "", version ? version : "");
          // Without the leak check at exit: Mesa leaks what it allocates in reading force_gl_renderer.
          std::fflush(stderr);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "chose " + std::string(c.chosen) + "[ .]")
        << (c.gl_renderer ? c.gl_renderer : "llvmpipe") << ", MOIRE_RENDERER=" << (c.value ? c.value : "unset");
  }
}
#endif

// The user's mistake, not the machine's: DisplayInit fails with one line and says which it was,
// and a later DisplayInit with a good value starts afresh.
TEST_F(RendererChoice, AnyOtherValueFailsAsMisconfigured)
{
  for (const char* value : {"vulkan", "GL", "cpu "}) {
    std::string said;
    EXPECT_EQ(Chosen(value, said), "none") << value;
    EXPECT_TRUE(DisplayMisconfigured()) << value;
    EXPECT_EQ(said, "MOIRE_RENDERER is '" + std::string(value) +
                        "': it must be 'gl' or 'cpu', or unset to let the machine decide\n");
    std::string none;
    EXPECT_EQ(Chosen("cpu", none), "cpu") << value;
    EXPECT_FALSE(DisplayMisconfigured()) << value;
  }
}

}  // namespace
