// OpenGL for the GL renderer: 3.3 core or ES 3.0 through epoxy on the Linux desktop, 3.3 core
// through the loader that glad generates on Windows, WebGL 2 (OpenGL ES 3.0) in the browser. The
// renderer uses only what all of them have.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#elif defined(_WIN32)
#include <glad/gl.h>
#else
#include <epoxy/gl.h>
#endif

namespace media {

// The first line of every shader, for the current context: GLSL 3.30 core on desktop OpenGL,
// GLSL ES 3.00 at high precision on OpenGL ES 3.0 and WebGL 2.
inline const char* ShaderVersion()
{
  constexpr const char* es = "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n";
#ifdef __EMSCRIPTEN__
  return es;
#elif defined(_WIN32)
  static_cast<void>(es);
  return "#version 330 core\n";
#else
  return epoxy_is_desktop_gl() ? "#version 330 core\n" : es;
#endif
}

// Whether presenting unpaced may wait for the frame before: WebGL 2 lets the browser's main
// thread wait for no fence, and the browser queues no frames of its own to wait for.
#ifdef __EMSCRIPTEN__
inline constexpr bool kPresentWaitsForFence = false;
#else
inline constexpr bool kPresentWaitsForFence = true;
#endif

}  // namespace media
