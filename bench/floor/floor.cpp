/*
 * Draws a demo's frame directly in GL: a clear, then one textured quad for each placement the demo
 * computes. FloorBegin checks the viewport and blend factors, saves the media layer's program and
 * vertex array, then builds the shader program and one texture per image. FloorFrame relies on the
 * bindings and blend state left by FloorBegin, so it sets just two uniforms per draw. All of them
 * share floor_state, which FloorEnd releases and resets, also after a setup that failed halfway.
 */
#include "floor.h"

#include <array>
#include <cstdio>

#include "floor_gl.h"
#include "tooling.h"

namespace {

// The quad covers the whole image; GL clips it to the screen. Each fragment takes the texel of
// its own pixel, one to one, and black texels are left out. Both take the media layer's version
// line, for the context that it made.
constexpr const char* kVertexShader = R"(
uniform sampler2D image;
uniform ivec2 position;  // the screen pixel of image pixel (0, 0), rows from the top
uniform vec2 screen;
void main()
{
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    vec2 at = vec2(position) + corner * vec2(textureSize(image, 0));
    gl_Position = vec4(at.x / screen.x * 2.0 - 1.0, 1.0 - at.y / screen.y * 2.0, 0.0, 1.0);
}
)";

// gl_FragCoord counts rows from the bottom at half-pixel centres, while images count from the top.
// With 480 rows, the bottom fragment has y 0.5, giving row 479 - 0 = 479; an image placed at y =
// -50 then supplies its row 529.
constexpr const char* kFragmentShader = R"(
uniform sampler2D image;
uniform ivec2 position;
uniform int last_row;
out vec4 colour;
void main()
{
    ivec2 pixel = ivec2(int(gl_FragCoord.x), last_row - int(gl_FragCoord.y)) - position;
    vec3 texel = texelFetch(image, pixel, 0).rgb;
    if (texel == vec3(0.0))
        discard;
    colour = vec4(texel, 1.0);
}
)";

// GL's factor for each Direct3D 7 number that the demos use, over an opaque back buffer.
struct Factor {
  int number;
  GLenum gl;
};
// Destination alpha becomes GL_ONE because the clear and the fragment shader both write alpha 1.
constexpr Factor kFactors[] = {
    {kInverseSourceColour, GL_ONE_MINUS_SRC_COLOR},
    {kDestinationAlpha, GL_ONE},
    {kInverseDestinationColour, GL_ONE_MINUS_DST_COLOR},
};

struct Floor {
  GLuint program = 0;
  GLuint vertex_array = 0;
  std::array<GLuint, 3> textures{};  // by image number, bound to the texture unit of that number
  GLint image = -1;
  GLint position = -1;
  GLint media_program = 0;  // what the media layer had bound, to hand back
  GLint media_vertex_array = 0;
};

Floor floor_state;

// Leaves gl untouched when the number is not in the table.
bool FactorOf(int number, GLenum& gl)
{
  for (const Factor& factor : kFactors)
    if (factor.number == number) {
      gl = factor.gl;
      return true;
    }
  std::fprintf(stderr, "floor: no GL factor for blend factor number %d\n", number);
  return false;
}

GLuint Compile(GLenum kind, const char* source)
{
  const GLuint shader = glCreateShader(kind);
  // The version line must come first, since GLSL allows nothing but comments and white space
  // before it.
  const char* sources[] = {MediaShaderVersion(), source};
  glShaderSource(shader, 2, sources, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  // A failed compile is just logged here; the shader is still returned, and the link in
  // MakeProgram then fails and reports false.
  if (!ok) {
    char log[1024] = "";
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "floor: cannot compile a shader: %s\n", log);
  }
  return shader;
}

bool MakeProgram()
{
  const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader);
  const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
  floor_state.program = glCreateProgram();
  glAttachShader(floor_state.program, vertex);
  glAttachShader(floor_state.program, fragment);
  glLinkProgram(floor_state.program);
  // An attached shader is merely marked for deletion, so it lasts as long as the program does.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(floor_state.program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = "";
    glGetProgramInfoLog(floor_state.program, sizeof log, nullptr, log);
    std::fprintf(stderr, "floor: cannot link the shader: %s\n", log);
  }
  return ok;
}

bool MakeTexture(int number)
{
  int width = 0;
  int height = 0;
  const std::uint32_t* pixels = ImagePixels(number, &width, &height);
  if (!pixels) {
    std::fprintf(stderr, "floor: the demo has no image %d\n", number);
    return false;
  }
  // Stored in floor_state before the upload, so FloorEnd can free it if a later image fails.
  GLuint& texture = floor_state.textures[static_cast<std::size_t>(number)];
  glGenTextures(1, &texture);
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(number));
  glBindTexture(GL_TEXTURE_2D, texture);
  // GL's default minifying filter expects mipmaps, and this texture has level 0 alone.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Colour values are bytes red, green, blue, unused in memory order, as OpenGL ES takes them.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  return true;
}

}  // namespace

namespace floor_path {

bool FloorBegin(const tools::Program& program)
{
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The shaders map image pixels to screen pixels one to one, which holds for exactly this
  // viewport.
  if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] != kScreenWidth ||
      viewport[3] != kScreenHeight) {
    std::fprintf(stderr, "floor: needs a %d x %d drawable, got %d x %d\n", kScreenWidth,
                 kScreenHeight, viewport[2], viewport[3]);
    return false;
  }
  GLenum source = GL_ONE;
  GLenum destination = GL_ZERO;
  if (program.factors && (!FactorOf(program.factors->source, source) ||
                          !FactorOf(program.factors->destination, destination)))
    return false;
  // Saved before the first step whose failure calls FloorEnd, which binds both again.
  glGetIntegerv(GL_CURRENT_PROGRAM, &floor_state.media_program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &floor_state.media_vertex_array);
  if (static_cast<std::size_t>(program.rings.count) > floor_state.textures.size() ||
      !MakeProgram()) {
    FloorEnd();
    return false;
  }
  for (int number = 0; number < program.rings.count; ++number)
    if (!MakeTexture(number)) {
      FloorEnd();
      return false;
    }

  // The corners come from gl_VertexID, so the vertex array stays empty, but a core profile still
  // refuses to draw without one bound.
  glGenVertexArrays(1, &floor_state.vertex_array);
  glBindVertexArray(floor_state.vertex_array);
  // glUniform calls act on the program in use, so this precedes them.
  glUseProgram(floor_state.program);
  glUniform2f(glGetUniformLocation(floor_state.program, "screen"), kScreenWidth, kScreenHeight);
  glUniform1i(glGetUniformLocation(floor_state.program, "last_row"), kScreenHeight - 1);
  floor_state.image = glGetUniformLocation(floor_state.program, "image");
  floor_state.position = glGetUniformLocation(floor_state.program, "position");
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  if (program.factors) {
    glEnable(GL_BLEND);
    glBlendFunc(source, destination);
  } else {
    glDisable(GL_BLEND);
  }
  return true;
}

void FloorFrame(const tools::Program& program, const Phases& phases)
{
  glClear(GL_COLOR_BUFFER_BIT);
  const tools::Draws draws = program.placements(phases);
  for (const Placement& draw : draws.List()) {
    // The image number is also its texture unit, so switching images needs no rebinding.
    glUniform1i(floor_state.image, draw.number);
    glUniform2i(floor_state.position, draw.x, draw.y);
    // Vertices 0 to 3 give corners (0,0), (1,0), (0,1) and (1,1), a strip of two triangles.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
}

void FloorEnd()
{
  glDisable(GL_BLEND);
  // GL ignores zero names, so textures that were never made do no harm here.
  glDeleteTextures(static_cast<GLsizei>(floor_state.textures.size()), floor_state.textures.data());
  glActiveTexture(GL_TEXTURE0);
  glDeleteVertexArrays(1, &floor_state.vertex_array);
  // While still in use the program is just marked; it goes once glUseProgram replaces it.
  glDeleteProgram(floor_state.program);
  glUseProgram(static_cast<GLuint>(floor_state.media_program));
  glBindVertexArray(static_cast<GLuint>(floor_state.media_vertex_array));
  floor_state = Floor{};
}

}  // namespace floor_path
