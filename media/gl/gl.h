// OpenGL for the GL renderer: 3.3 core through epoxy on the Linux desktop and through the loader
// that glad generates on Windows, WebGL 2 (OpenGL ES 3.0) in the browser. The renderer uses only
// what both have.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#elif defined(_WIN32)
#include <glad/gl.h>
#else
#include <epoxy/gl.h>
#endif

namespace media {

// The first line of every shader: GLSL 3.30 core, or GLSL ES 3.00 at high precision.
#ifdef __EMSCRIPTEN__
inline constexpr const char* kShaderVersion = "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n";
#else
inline constexpr const char* kShaderVersion = "#version 330 core\n";
#endif

// Whether presenting unpaced may wait for the frame before: WebGL 2 lets the browser's main
// thread wait for no fence, and the browser queues no frames of its own to wait for.
#ifdef __EMSCRIPTEN__
inline constexpr bool kPresentWaitsForFence = false;
#else
inline constexpr bool kPresentWaitsForFence = true;
#endif

}  // namespace media
