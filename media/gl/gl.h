// OpenGL for the GL renderer: 3.3 core through epoxy on the desktop, WebGL 2 (OpenGL ES 3.0)
// in the browser. The renderer uses only what both have.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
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

}  // namespace media
