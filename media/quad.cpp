// The textured quad behind every image draw: one texel per screen pixel, exactly-black texels
// left out. The fragment shader finds its texel from its own drawable pixel with one
// multiply-add, which is integer-exact at any scale of the picture: a pixel centre lies at
// least 1 / (2 x scale) inside its texel, far beyond what float rounding can reach.
#include <epoxy/gl.h>

#include <cstdio>

#include "clip.h"
#include "internal.h"

namespace {

constexpr const char* kVertexShader = R"(#version 330 core
uniform ivec4 rect;   // x, y, width, height on the screen, rows counted from the top
uniform vec2 screen;  // the picture's size in screen pixels
void main()
{
    // Corners in triangle-strip order: top-left, top-right, bottom-left, bottom-right.
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    vec2 at = vec2(rect.xy) + corner * vec2(rect.zw);
    gl_Position = vec4(at.x / screen.x * 2.0 - 1.0, 1.0 - at.y / screen.y * 2.0, 0.0, 1.0);
}
)";

constexpr const char* kFragmentShader = R"(#version 330 core
uniform sampler2D image;
uniform vec2 step;       // texels per drawable pixel: 1 / scale across, -1 / scale down
uniform vec2 at_origin;  // where drawable point (0, 0) falls in the image, in texels
out vec4 colour;
void main()
{
    // Never negative inside the clipped quad, so truncation is the floor.
    vec3 texel = texelFetch(image, ivec2(gl_FragCoord.xy * step + at_origin), 0).rgb;
    if (texel == vec3(0.0))
        discard;  // black is every image's transparent colour
    colour = vec4(texel, 1.0);
}
)";

struct Quad {
  GLuint program = 0;
  GLuint vertex_array = 0;
  GLint rect = -1;
  GLint at_origin = -1;
  int screen_width = 0;
  int screen_height = 0;
  int origin_x = 0;  // the picture's bottom-left corner in the drawable
  int origin_y = 0;
  int scale = 1;     // drawable pixels per screen pixel
};

Quad quad;

GLuint Compile(GLenum kind, const char* source)
{
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = "";
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "cannot compile the image shader: %s\n", log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

namespace media {

bool QuadCreate()
{
  const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader);
  const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
  if (vertex && fragment) {
    quad.program = glCreateProgram();
    glAttachShader(quad.program, vertex);
    glAttachShader(quad.program, fragment);
    glLinkProgram(quad.program);
  }
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  if (quad.program)
    glGetProgramiv(quad.program, GL_LINK_STATUS, &ok);
  if (!ok) {
    if (quad.program) {
      char log[1024] = "";
      glGetProgramInfoLog(quad.program, sizeof log, nullptr, log);
      std::fprintf(stderr, "cannot link the image shader: %s\n", log);
    }
    QuadRelease();
    return false;
  }
  glGenVertexArrays(1, &quad.vertex_array);
  glUseProgram(quad.program);
  glBindVertexArray(quad.vertex_array);
  glUniform1i(glGetUniformLocation(quad.program, "image"), 0);
  quad.rect = glGetUniformLocation(quad.program, "rect");
  quad.at_origin = glGetUniformLocation(quad.program, "at_origin");
  return true;
}

void QuadRelease()
{
  glDeleteVertexArrays(1, &quad.vertex_array);
  glDeleteProgram(quad.program);
  quad = Quad{};
}

void QuadPlace(int screen_width, int screen_height, int origin_x, int origin_y, int scale)
{
  quad.screen_width = screen_width;
  quad.screen_height = screen_height;
  quad.origin_x = origin_x;
  quad.origin_y = origin_y;
  quad.scale = scale;
  const float step = 1.0f / static_cast<float>(scale);
  glUniform2f(glGetUniformLocation(quad.program, "screen"), static_cast<float>(screen_width),
              static_cast<float>(screen_height));
  glUniform2f(glGetUniformLocation(quad.program, "step"), step, -step);
}

void QuadDraw(unsigned texture, int width, int height, int x, int y)
{
  ScreenCopy copy;
  if (!ClipToScreen(x, y, width, height, quad.screen_width, quad.screen_height, copy))
    return;
  // Only colour is written: the back buffer's alpha stays at the 1 that every clear gives it.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform4i(quad.rect, copy.dst_x, copy.dst_y, copy.width, copy.height);
  // Drawable pixel (u, v) shows screen pixel floor((u - origin_x) / scale) across and
  // floor(screen_height - (v - origin_y) / scale) down from the top, where image pixel (0, 0)
  // sits at (x, y).
  const double scale = quad.scale;
  glUniform2f(quad.at_origin, static_cast<float>(-quad.origin_x / scale - x),
              static_cast<float>(quad.screen_height + quad.origin_y / scale - y));
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

}  // namespace media
