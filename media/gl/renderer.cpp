// The GL renderer: every image a texture of its exact size, drawn by one textured quad with
// one texel per screen pixel and exactly-black texels left out, blended by GL's fixed-function
// blending. The fragment shader finds its texel from its own drawable pixel with one
// multiply-add, which is integer-exact at any scale of the picture: a pixel centre lies at
// least 1 / (2 x scale) inside its texel, far beyond what float rounding can reach. A picture
// shown smaller than it is is drawn at its own size into a texture of its own, and every frame
// averaged from there into the drawable by a second shader, in whole numbers as the CPU path's
// scale.cpp does: the same exact means.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "clip.h"
#include "gl.h"
#include "renderer.h"

namespace {

constexpr const char* kVertexShader = R"(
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

constexpr const char* kFragmentShader = R"(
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

// Drawable pixel t covers the picture's [t x source / shown, (t + 1) x source / shown) along each
// axis: counted in 1 / shown of a picture pixel, every overlap is a whole number, and the shares of
// one drawable pixel sum to source.x x source.y (at most 78 million x 255 at 640 x 480 would need
// 2^32 and more only past 16 million pixels).
constexpr const char* kShrinkVertexShader = R"(
void main()
{
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kShrinkFragmentShader = R"(
uniform sampler2D picture;  // rows from the bottom, as drawn
uniform ivec2 source;       // the picture's size
uniform ivec2 shown;        // its size in the drawable
uniform ivec2 corner;       // its bottom-left drawable pixel, in GL's rows
out vec4 colour;
void main()
{
    ivec2 t = ivec2(gl_FragCoord.xy) - corner;
    t.y = shown.y - 1 - t.y;
    ivec2 low = t * source;
    ivec2 high = low + source;
    ivec2 first = low / shown;
    uvec3 sum = uvec3(0u);
    for (int j = first.y; j * shown.y < high.y; ++j) {
        uint down = uint(min(high.y, (j + 1) * shown.y) - max(low.y, j * shown.y));
        uvec3 row = uvec3(0u);
        for (int i = first.x; i * shown.x < high.x; ++i) {
            uint across = uint(min(high.x, (i + 1) * shown.x) - max(low.x, i * shown.x));
            row += across * uvec3(round(texelFetch(picture, ivec2(i, source.y - 1 - j), 0).rgb * 255.0));
        }
        sum += down * row;
    }
    uint count = uint(source.x * source.y);
    colour = vec4(vec3((sum + count / 2u) / count) / 255.0, 1.0);
}
)";

// A picture shown smaller: its own texture, drawn into through a framebuffer, and the
// framebuffer that the frame goes to (the window's, or a tool's).
struct Shrunk {
  GLuint program = 0;
  GLint source = -1;
  GLint shown = -1;
  GLint corner = -1;
  GLuint framebuffer = 0;
  GLuint texture = 0;
  int width = 0;
  int height = 0;
  GLint target = 0;
  bool on = false;
};

struct Gl {
  GLuint program = 0;
  GLuint vertex_array = 0;
  GLint rect = -1;
  GLint at_origin = -1;
  GLint max_texture_size = 0;
  media::Viewport viewport{};  // as placed
  media::Viewport drawing{};   // where the draws go: the viewport, or the picture's own texture
  Shrunk shrunk;
  int origin_y = 0;  // the picture's bottom row in the drawable: GL counts rows from the bottom
  bool letterboxed = false;  // the picture does not fill the drawable
  GLsync presented = nullptr;  // unpaced: done when the last presented frame has been drawn
};

Gl gl;

GLuint Compile(GLenum kind, const char* body, const char* what)
{
  const GLuint shader = glCreateShader(kind);
  const char* sources[] = {media::ShaderVersion(), body};
  glShaderSource(shader, 2, sources, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = "";
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "cannot compile the %s shader: %s\n", what, log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLenum GlFactor(media::Factor factor)
{
  switch (factor) {
    case media::Factor::zero: return GL_ZERO;
    case media::Factor::one: return GL_ONE;
    case media::Factor::src_colour: return GL_SRC_COLOR;
    case media::Factor::inv_src_colour: return GL_ONE_MINUS_SRC_COLOR;
    case media::Factor::dst_colour: return GL_DST_COLOR;
    case media::Factor::inv_dst_colour: return GL_ONE_MINUS_DST_COLOR;
  }
  return GL_ZERO;
}

void DropShrunkPicture()
{
  glDeleteFramebuffers(1, &gl.shrunk.framebuffer);
  glDeleteTextures(1, &gl.shrunk.texture);
  gl.shrunk.framebuffer = 0;
  gl.shrunk.texture = 0;
  gl.shrunk.width = 0;
  gl.shrunk.height = 0;
}

void Stop()
{
  DropShrunkPicture();
  glDeleteProgram(gl.shrunk.program);
  glDeleteVertexArrays(1, &gl.vertex_array);
  glDeleteProgram(gl.program);
  if (gl.presented)
    glDeleteSync(gl.presented);
  gl = Gl{};
}

// Zero, with the logs on stderr, when either shader or the link fails.
GLuint Link(const char* vertex_body, const char* fragment_body, const char* what)
{
  const GLuint vertex = Compile(GL_VERTEX_SHADER, vertex_body, what);
  const GLuint fragment = Compile(GL_FRAGMENT_SHADER, fragment_body, what);
  GLuint program = 0;
  if (vertex && fragment) {
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
  }
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  if (program)
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok && program) {
    char log[1024] = "";
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    std::fprintf(stderr, "cannot link the %s shader: %s\n", what, log);
    glDeleteProgram(program);
    program = 0;
  }
  return program;
}

bool Start()
{
  gl.program = Link(kVertexShader, kFragmentShader, "image");
  gl.shrunk.program = gl.program ? Link(kShrinkVertexShader, kShrinkFragmentShader, "scaling") : 0;
  if (!gl.shrunk.program) {
    Stop();
    return false;
  }
  glUseProgram(gl.shrunk.program);
  glUniform1i(glGetUniformLocation(gl.shrunk.program, "picture"), 0);
  gl.shrunk.source = glGetUniformLocation(gl.shrunk.program, "source");
  gl.shrunk.shown = glGetUniformLocation(gl.shrunk.program, "shown");
  gl.shrunk.corner = glGetUniformLocation(gl.shrunk.program, "corner");
  glGenVertexArrays(1, &gl.vertex_array);
  glUseProgram(gl.program);
  glBindVertexArray(gl.vertex_array);
  glUniform1i(glGetUniformLocation(gl.program, "image"), 0);
  gl.rect = glGetUniformLocation(gl.program, "rect");
  gl.at_origin = glGetUniformLocation(gl.program, "at_origin");
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &gl.max_texture_size);
  return true;
}

bool Software()
{
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!name)
    return false;
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "SwiftShader"})
    if (std::strstr(name, software))
      return true;
  return false;
}

void ClearDrawable()
{
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
}

// The picture's own texture and its framebuffer, bound for the draws; false when GL cannot
// make them.
bool MakeShrunkPicture(int width, int height)
{
  if (gl.shrunk.texture && gl.shrunk.width == width && gl.shrunk.height == height) {
    glBindFramebuffer(GL_FRAMEBUFFER, gl.shrunk.framebuffer);
    return true;
  }
  DropShrunkPicture();
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenTextures(1, &gl.shrunk.texture);
  glBindTexture(GL_TEXTURE_2D, gl.shrunk.texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &gl.shrunk.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, gl.shrunk.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gl.shrunk.texture, 0);
  if (glGetError() != GL_NO_ERROR || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(gl.shrunk.target));
    DropShrunkPicture();
    return false;
  }
  gl.shrunk.width = width;
  gl.shrunk.height = height;
  return true;
}

// The draws' viewport and scissor, in whatever framebuffer they go to.
void AimDraws()
{
  const media::Viewport& at = gl.drawing;
  glViewport(at.left, gl.origin_y, at.shown_width, at.shown_height);
  glScissor(at.left, gl.origin_y, at.shown_width, at.shown_height);
  glEnable(GL_SCISSOR_TEST);
}

bool Place(const media::Viewport& at)
{
  if (gl.shrunk.on)
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(gl.shrunk.target));
  gl.shrunk.on = at.scale == 0;
  if (gl.shrunk.on) {
    // The framebuffer bound now is where the frames go.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &gl.shrunk.target);
    if (!MakeShrunkPicture(at.width, at.height)) {
      gl.shrunk.on = false;
      return false;
    }
    gl.drawing = {at.width, at.height, at.width, at.height, 0, 0, 1, at.width, at.height};
  } else {
    DropShrunkPicture();
    gl.drawing = at;
  }
  gl.viewport = at;
  gl.origin_y = gl.drawing.drawable_height - gl.drawing.top - gl.drawing.shown_height;
  gl.letterboxed = at.shown_width != at.drawable_width || at.shown_height != at.drawable_height;
  AimDraws();
  const float step = 1.0f / static_cast<float>(gl.drawing.scale);
  glUniform2f(glGetUniformLocation(gl.program, "screen"), static_cast<float>(at.width),
              static_cast<float>(at.height));
  glUniform2f(glGetUniformLocation(gl.program, "step"), step, -step);
  return true;
}

void Clear(std::uint32_t colour)
{
  if (gl.letterboxed && !gl.shrunk.on)
    ClearDrawable();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(static_cast<float>(colour & 255u) / 255.0f, static_cast<float>((colour >> 8) & 255u) / 255.0f,
               static_cast<float>((colour >> 16) & 255u) / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

// Colour values are bytes red, green, blue, unused in memory order: GL_RGBA of unsigned bytes,
// which desktop GL and WebGL 2 both take.
bool ImageMade(media::ImageData& image)
{
  if (image.width > gl.max_texture_size || image.height > gl.max_texture_size)
    return false;
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               image.pixels);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &texture);
    return false;
  }
  image.resource = texture;
  return true;
}

void ImagePainted(const media::ImageData& image)
{
  glBindTexture(GL_TEXTURE_2D, image.resource);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels);
}

void ImageReleased(media::ImageData& image)
{
  const GLuint texture = image.resource;
  glDeleteTextures(1, &texture);
  image.resource = 0;
}

void Draw(const media::ImageData& image, int width, int height, int x, int y)
{
  const media::Viewport& at = gl.drawing;
  media::ScreenCopy copy;
  if (!media::ClipToScreen(x, y, width, height, at.width, at.height, copy))
    return;
  // Only colour is written: the back buffer's alpha stays at the 1 that every clear gives it.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  glBindTexture(GL_TEXTURE_2D, image.resource);
  glUniform4i(gl.rect, copy.dst_x, copy.dst_y, copy.width, copy.height);
  // Drawable pixel (u, v) shows screen pixel floor((u - left) / scale) across and
  // floor(height - (v - origin_y) / scale) down from the top, where image pixel (0, 0) sits at
  // (x, y).
  const double scale = at.scale;
  glUniform2f(gl.at_origin, static_cast<float>(-at.left / scale - x),
              static_cast<float>(at.height + gl.origin_y / scale - y));
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void KeyedDraw(const media::ImageData& image, int width, int height, int x, int y)
{
  glDisable(GL_BLEND);
  Draw(image, width, height, x, y);
}

void BlendDraw(const media::ImageData& image, int width, int height, int x, int y, media::Blend blend)
{
  glEnable(GL_BLEND);
  glBlendFunc(GlFactor(blend.source), GlFactor(blend.destination));
  Draw(image, width, height, x, y);
  glDisable(GL_BLEND);
}

// Unpaced, but like a flip chain with one back buffer: a frame is presented only once the one
// before it has been drawn. A driver that draws nowhere to be seen (offscreen) would otherwise
// queue every frame of an unpaced loop in memory, and its present would wait for nothing.
bool WaitsForFence(bool unpaced)
{
  return unpaced && media::kPresentWaitsForFence;
}

// The picture drawn at its own size, averaged into the frame's framebuffer, black around it;
// then the draws go back to the picture's texture.
void ShowShrunk()
{
  const media::Viewport& at = gl.viewport;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(gl.shrunk.target));
  glDisable(GL_BLEND);
  ClearDrawable();
  glDisable(GL_SCISSOR_TEST);
  const int bottom = at.drawable_height - at.top - at.shown_height;
  glViewport(at.left, bottom, at.shown_width, at.shown_height);
  glUseProgram(gl.shrunk.program);
  glUniform2i(gl.shrunk.source, at.width, at.height);
  glUniform2i(gl.shrunk.shown, at.shown_width, at.shown_height);
  glUniform2i(gl.shrunk.corner, at.left, bottom);
  glBindTexture(GL_TEXTURE_2D, gl.shrunk.texture);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glUseProgram(gl.program);
  glBindFramebuffer(GL_FRAMEBUFFER, gl.shrunk.framebuffer);
  AimDraws();
}

media::Frame FinishedFrame(bool unpaced, const media::PixelTarget*)
{
  if (gl.shrunk.on)
    ShowShrunk();
  if (WaitsForFence(unpaced) && gl.presented) {
    glFlush();  // this frame is drawn while the one before it is waited for
    glClientWaitSync(gl.presented, 0, GL_TIMEOUT_IGNORED);
    glDeleteSync(gl.presented);
    gl.presented = nullptr;
  }
  return {nullptr, gl.viewport, false, false};
}

// The fence follows the swap, so that the next frame waits for this one as shown.
void Presented(bool unpaced)
{
  if (WaitsForFence(unpaced))
    gl.presented = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

void Read(std::uint32_t* colours)
{
  const media::Viewport& at = gl.drawing;
  const int w = at.shown_width;
  const int h = at.shown_height;
  std::vector<std::uint32_t> rows(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadBuffer(gl.shrunk.on ? GL_COLOR_ATTACHMENT0 : GL_BACK);
  glReadPixels(at.left, gl.origin_y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  for (int y = 0; y < at.height; ++y) {
    const int row = h - 1 - y * at.scale;  // GL's rows run from the bottom
    for (int x = 0; x < at.width; ++x) {
      const std::size_t from =
          static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x * at.scale);
      colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(at.width) + static_cast<std::size_t>(x)] =
          rows[from] & 0xFFFFFFu;
    }
  }
}

}  // namespace

namespace media {

const Renderer kGlRenderer{
    .name = "gl",
    .start = Start,
    .stop = Stop,
    .software = Software,
    .place = Place,
    .clear = Clear,
    .image_made = ImageMade,
    .image_painted = ImagePainted,
    .image_released = ImageReleased,
    .keyed_draw = KeyedDraw,
    .blend_draw = BlendDraw,
    .frame = FinishedFrame,
    .presented = Presented,
    .read = Read,
};

}  // namespace media
