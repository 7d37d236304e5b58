// Turns its input into a sequence of media calls with arbitrary arguments, on SDL's offscreen
// driver, and after every call checks that the layer still answers as its contract says: what
// must fail fails, images keep their sizes and change only by the discs painted into them, the
// back buffer reads back while the display is open, and only clears and draws change it, each
// where it should. A small model of the services' state, kept here, says what to expect.
#include <SDL.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "media.h"
#include "tooling.h"

namespace {

using Pixels = std::vector<std::uint32_t>;

// The checks below are marked [[clang::no_sanitize("coverage")]]: what libFuzzer should learn
// from is which paths of the media layer a sequence takes, not the loops that check its answers.

// Image sides stay within what a demo uses (1024 x 768 at most), mostly far smaller, which makes
// for more calls a second, or go where no image can be made at all. Sides up to the largest an
// image may have (16384) would be valid too, but one such image takes 1 GiB of pixels (and as
// much again of GL texture), and libFuzzer would report every input that makes one as running
// out of memory instead of looking further.
constexpr int kSmallSide = 64;
constexpr int kLargestSide = 1100;
constexpr int kUnmakeableSides[] = {INT_MIN, -1, 0, 65536, 100000, INT_MAX};
// A handful of image numbers for creation, so that only a few images live at a time.
constexpr int kImageNumbers[] = {0, 1, 2, 3, INT_MAX, -1, INT_MIN};

struct Image {
  int width;
  int height;
  int flags;
  std::uint64_t digest = 0;  // of its pixels, which nothing but painting may change
};

struct Disc {
  int x;
  int y;
  int radius;
  std::uint32_t colour;
};

// What the services hold, as far as the calls so far say.
struct Model {
  bool display = false;  // DisplayInit succeeded, and no DisplayShutdown since
  bool open = false;     // ScreenOpen succeeded on it
  int width = 0;         // the open screen's size
  int height = 0;
  bool layers = false;  // LayerInit ran, and no LayerShutdown since
  bool keyboard = false;
  bool pass = false;
  std::map<int, Image> images;
  std::map<int, int> layers_by_number;  // layer number -> image number
  std::optional<int> painting;          // the image of the open drawing context
  Pixels unpainted;                     // its pixels when the context opened
  std::vector<Disc> discs;              // painted in it so far, in order
  Pixels screen;                        // the back buffer as last read
};

Model model;

[[noreturn]] void Fail(const char* what, long detail = 0)
{
  std::fprintf(stderr, "media contract broken: %s (%ld)\n", what, detail);
  std::abort();
}

void Expect(bool holds, const char* what, long detail = 0)
{
  if (!holds)
    Fail(what, detail);
}

int ImageNumber(FuzzedDataProvider& input)
{
  return input.ConsumeBool() ? input.PickValueInArray(kImageNumbers) : input.ConsumeIntegral<int>();
}

int Side(FuzzedDataProvider& input)
{
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
    case 1: return input.ConsumeIntegralInRange(1, kSmallSide);
    case 2: return input.ConsumeIntegralInRange(1, kLargestSide);
    default: return input.PickValueInArray(kUnmakeableSides);
  }
}

// A screen side as ScreenOpen takes it: a 16-bit value, so some larger numbers wrap onto sizes.
// Sides stay within the 640 x 480 of the window that DisplayInit makes: SDL's offscreen driver
// never resizes a window's GL surface, so on it a larger screen would be drawn partly nowhere.
int ScreenSide(FuzzedDataProvider& input, int usual)
{
  const int odd[] = {0, -1, INT_MIN, INT_MAX, 32768, 65536 + usual};
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0: return usual;
    case 1: return input.ConsumeIntegralInRange(1, usual);
    default: return odd[input.ConsumeIntegralInRange<std::size_t>(0, std::size(odd) - 1)];
  }
}

// A coordinate anywhere in the 32-bit range, but mostly near the screen.
int Position(FuzzedDataProvider& input)
{
  return input.ConsumeBool() ? input.ConsumeIntegralInRange(-1200, 1200)
                             : input.ConsumeIntegral<int>();
}

int Radius(FuzzedDataProvider& input)
{
  return input.ConsumeBool() ? input.ConsumeIntegralInRange(-2, 1200)
                             : input.ConsumeIntegral<int>();
}

int LayerNumber(FuzzedDataProvider& input)
{
  return input.ConsumeBool() ? input.ConsumeIntegralInRange(-1, 3) : input.ConsumeIntegral<int>();
}

std::size_t Area(int width, int height)
{
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

Pixels Copy(int number)
{
  int width = 0, height = 0;
  const std::uint32_t* pixels = ImagePixels(number, &width, &height);
  return pixels ? Pixels(pixels, pixels + Area(width, height)) : Pixels{};
}

// FNV-1a over an image's pixels.
[[clang::no_sanitize("coverage")]] std::uint64_t Digest(int number)
{
  int width = 0, height = 0;
  const std::uint32_t* pixels = ImagePixels(number, &width, &height);
  const std::size_t count = pixels ? Area(width, height) : 0;
  std::uint64_t digest = 14695981039346656037u;
  for (std::size_t at = 0; at < count; ++at)
    digest = (digest ^ pixels[at]) * 1099511628211u;
  return digest;
}

std::size_t At(int x, int y, int width)
{
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}

// Every image answers with the size it was made with, and keeps its pixels unless it is being
// painted; numbers that name nothing answer nothing.
[[clang::no_sanitize("coverage")]] void CheckImages(int probed)
{
  for (const auto& [number, image] : model.images) {
    int width = 0, height = 0;
    Expect(ImagePixels(number, &width, &height) != nullptr, "an image went missing", number);
    Expect(width == image.width && height == image.height, "an image changed its size", number);
    if (model.painting != number)
      Expect(Digest(number) == image.digest, "an image changed outside painting", number);
  }
  int width = 0, height = 0;
  const bool exists = ImagePixels(probed, &width, &height) != nullptr;
  Expect(exists == model.images.contains(probed), "an image number answers wrongly", probed);
}

// The back buffer reads back exactly while the display is open, into `screen`.
[[clang::no_sanitize("coverage")]] void ReadBack(Pixels& screen)
{
  // Exactly the open screen's size, so that a read of any other size is an overflow.
  const std::size_t size = model.open ? Area(model.width, model.height) : 1;
  if (screen.size() != size)
    screen = Pixels(size);
  const int read = ScreenRead(screen.data());
  Expect((read != 0) == model.open, "ScreenRead answers wrongly");
  for (const std::uint32_t colour : screen)
    Expect(!model.open || colour <= 0xFFFFFFu, "a colour value with bits beyond blue", colour);
}

// The part of the screen that an image of width x height at (x, y) lands on, in 64 bits.
struct Rect {
  std::int64_t left, top, right, bottom;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

Rect Landing(int x, int y, int width, int height)
{
  return {std::max<std::int64_t>(x, 0), std::max<std::int64_t>(y, 0),
          std::min<std::int64_t>(std::int64_t{x} + width, model.width),
          std::min<std::int64_t>(std::int64_t{y} + height, model.height)};
}

// Wide enough for the squares of doubled 32-bit differences.
__extension__ typedef __int128 Wide;

// Pixel (i, j) belongs to the disc when its centre lies within the radius of the grid point:
// in doubled coordinates, exactly, whatever the 32-bit arguments.
[[clang::no_sanitize("coverage")]] bool InDisc(int i, int j, int x, int y, int radius)
{
  if (radius <= 0)
    return false;
  const Wide dx = 2 * (Wide{i} - x) + 1;
  const Wide dy = 2 * (Wide{j} - y) + 1;
  return dx * dx + dy * dy <= 4 * Wide{radius} * radius;
}

// When a drawing context ends, its image holds the discs painted in it one over the other, in
// order, over what it held before; in between, what it holds is the layer's business. Bits 24
// to 31 of a colour value are no channel.
[[clang::no_sanitize("coverage")]] void CheckPainted(int number)
{
  Image& image = model.images.at(number);
  const Pixels painted = Copy(number);
  for (int j = 0; j < image.height; ++j)
    for (int i = 0; i < image.width; ++i) {
      const std::size_t at = At(i, j, image.width);
      std::uint32_t expected = model.unpainted[at];
      for (auto disc = model.discs.rbegin(); disc != model.discs.rend(); ++disc)
        if (InDisc(i, j, disc->x, disc->y, disc->radius)) {
          expected = disc->colour;
          break;
        }
      Expect(((painted[at] ^ expected) & 0xFFFFFFu) == 0, "a disc painted the wrong pixel",
             static_cast<long>(at));
    }
  image.digest = Digest(number);
}

// KeyedDraw: every image pixel whose red, green and blue are not all 0 replaces the screen
// pixel under it, nothing else.
[[clang::no_sanitize("coverage")]] void CheckKeyed(const Pixels& before, const Pixels& after,
                                                   int number, int x, int y)
{
  const Image& image = model.images.at(number);
  const Pixels pixels = Copy(number);
  const Rect landing = Landing(x, y, image.width, image.height);
  for (int sy = 0; sy < model.height; ++sy)
    for (int sx = 0; sx < model.width; ++sx) {
      std::uint32_t expected = before[At(sx, sy, model.width)];
      if (landing.Contains(sx, sy)) {
        const std::uint32_t texel = pixels[At(sx - x, sy - y, image.width)] & 0xFFFFFFu;
        if (texel != 0)
          expected = texel;
      }
      Expect(after[At(sx, sy, model.width)] == expected, "a keyed copy drew the wrong pixel",
             sy * model.width + sx);
    }
}

[[clang::no_sanitize("coverage")]] void CheckUnchangedOutside(const Pixels& before,
                                                              const Pixels& after,
                                                              const Rect& landing)
{
  for (int sy = 0; sy < model.height; ++sy)
    for (int sx = 0; sx < model.width; ++sx)
      if (!landing.Contains(sx, sy))
        Expect(after[At(sx, sy, model.width)] == before[At(sx, sy, model.width)],
               "a draw changed a pixel it does not cover", sy * model.width + sx);
}

[[clang::no_sanitize("coverage")]] void CheckCleared(const Pixels& after, std::uint32_t colour)
{
  for (const std::uint32_t pixel : after)
    Expect(pixel == (colour & 0xFFFFFFu), "ScreenClear left another colour", pixel);
}

void ShutDownEverything()
{
  LayerShutdown();
  DisplayShutdown();
  KeyboardShutdown();
  model = Model{};
}

// One call chosen by the input, with what it must do, then the checks that follow every call.
void Step(FuzzedDataProvider& input)
{
  enum Op {
    kDisplayInit, kScreenOpen, kScreenClear, kScreenPresent, kDisplayShutdown, kKeyboardInit,
    kKeyboardPoll, kKeyHeld, kKeyboardShutdown, kImageCreate, kDrawBegin, kDrawDisc, kDrawEnd,
    kColourPack, kKeyedDraw, kLayerInit, kLayerCreate, kBlendPassBegin, kBlendFactorsSet,
    kLayerDraw, kBlendPassEnd, kLayerShutdown, kWindowResize, kOpCount
  };
  const int op = input.ConsumeIntegralInRange(0, kOpCount - 1);
  int probed = input.PickValueInArray(kImageNumbers);
  // What the call may do to the back buffer.
  enum class Screen { unchanged, any, cleared, keyed, outside_unchanged };
  Screen screen = Screen::unchanged;
  std::uint32_t cleared = 0;
  int keyed_image = 0, draw_x = 0, draw_y = 0;
  Rect landing{};

  switch (op) {
    case kDisplayInit:
      Expect(DisplayInit() == 1, "DisplayInit fails on the offscreen driver");
      model.display = true;
      break;
    case kScreenOpen: {
      const int width = ScreenSide(input, 640);
      const int height = ScreenSide(input, 480);
      const int depth = input.ConsumeBool() ? 32 : input.ConsumeIntegral<int>();
      const int w = static_cast<std::int16_t>(width), h = static_cast<std::int16_t>(height);
      const int opened = ScreenOpen(width, height, depth, "fuzz");
      if (!model.display || model.open || w <= 0 || h <= 0)
        Expect(opened == 0, "ScreenOpen succeeds where it must fail", w);
      if (opened && !model.open) {
        model.open = true;
        model.width = w;
        model.height = h;
      }
      screen = Screen::any;
      break;
    }
    case kScreenClear:
      cleared = input.ConsumeIntegral<std::uint32_t>();
      Expect((ScreenClear(cleared) != 0) == model.open, "ScreenClear answers wrongly");
      screen = Screen::cleared;
      break;
    case kScreenPresent:
      ScreenPresent();
      screen = Screen::any;  // what a back buffer holds after presenting is the driver's business
      break;
    case kDisplayShutdown: {
      DisplayShutdown();
      const bool layers = model.layers;
      const auto layers_by_number = model.layers_by_number;
      const bool keyboard = model.keyboard;
      model = Model{};
      model.layers = layers;
      model.layers_by_number = layers_by_number;
      model.keyboard = keyboard;
      break;
    }
    case kKeyboardInit:
      Expect(KeyboardInit() == 1, "KeyboardInit fails");
      model.keyboard = true;
      break;
    case kKeyboardPoll:
      Expect((KeyboardPoll() != 0) == (model.keyboard && model.open),
             "KeyboardPoll answers wrongly");
      break;
    case kKeyHeld:
      Expect(KeyHeld(input.ConsumeIntegral<int>()) == 0, "a key is held where none can be");
      break;
    case kKeyboardShutdown:
      KeyboardShutdown();
      model.keyboard = false;
      break;
    case kImageCreate: {
      const int number = input.PickValueInArray(kImageNumbers);
      const int width = Side(input), height = Side(input);
      const int flags = input.ConsumeBool() ? kImageTexture : input.ConsumeIntegral<int>();
      probed = number;
      const int made = ImageCreate(number, width, height, flags);
      const bool valid = model.display && number >= 0 && width > 0 && height > 0 &&
                         width <= kLargestSide && height <= kLargestSide;
      Expect(made == int{valid}, "ImageCreate answers wrongly", number);
      model.images.erase(number);
      if (model.painting == number)
        model.painting.reset();  // its image is gone, and with it the context
      if (made) {
        const Pixels pixels = Copy(number);
        for (const std::uint32_t pixel : pixels)
          Expect(pixel == 0, "a new image is not black", number);
        model.images[number] = {width, height, flags, Digest(number)};
      }
      break;
    }
    case kDrawBegin: {
      const int number = ImageNumber(input);
      probed = number;
      const bool can = model.images.contains(number) && !model.painting;
      Expect(DrawBegin(number) == int{can}, "DrawBegin answers wrongly", number);
      if (can) {
        model.painting = number;
        model.unpainted = Copy(number);
        model.discs.clear();
      }
      break;
    }
    case kDrawDisc: {
      const int x = Position(input), y = Position(input);
      const int radius = Radius(input);
      const std::uint32_t colour = input.ConsumeIntegral<std::uint32_t>();
      DrawDisc(x, y, radius, colour);
      if (model.painting)
        model.discs.push_back({x, y, radius, colour});
      break;
    }
    case kDrawEnd:
      DrawEnd();
      if (model.painting) {
        probed = *model.painting;
        CheckPainted(*model.painting);
      }
      model.painting.reset();
      break;
    case kColourPack: {
      const int red = input.ConsumeIntegral<int>(), green = input.ConsumeIntegral<int>(),
                blue = input.ConsumeIntegral<int>();
      const std::uint32_t packed = static_cast<std::uint32_t>(red) +
                                   static_cast<std::uint32_t>(green) * 256u +
                                   static_cast<std::uint32_t>(blue) * 65536u;
      Expect(ColourPack(red, green, blue) == packed, "ColourPack packs wrongly");
      break;
    }
    case kKeyedDraw: {
      const int number = ImageNumber(input);
      draw_x = Position(input);
      draw_y = Position(input);
      probed = number;
      const bool exists = model.images.contains(number);
      const int drawn = KeyedDraw(number, draw_x, draw_y);
      if (!exists || !model.open)
        Expect(drawn == 0, "KeyedDraw of nothing, or with no display, succeeds", number);
      if (exists && model.open) {
        const Image& image = model.images.at(number);
        landing = Landing(draw_x, draw_y, image.width, image.height);
        // A copy of the image being painted may show it before or after the painting so far.
        screen = model.painting == number ? Screen::outside_unchanged : Screen::keyed;
        keyed_image = number;
      }
      break;
    }
    case kLayerInit:
      Expect(LayerInit() == int{model.display}, "LayerInit answers wrongly");
      model.layers = true;
      model.layers_by_number.clear();
      model.pass = false;
      break;
    case kLayerCreate: {
      const int layer = LayerNumber(input);
      const int number = ImageNumber(input);
      probed = number;
      const auto image = model.images.find(number);
      const bool can = model.layers && layer >= 0 && image != model.images.end() &&
                       (image->second.flags & kImageTexture) != 0;
      Expect(LayerCreate(layer, number) == int{can}, "LayerCreate answers wrongly", layer);
      model.layers_by_number.erase(layer);
      if (can)
        model.layers_by_number[layer] = number;
      break;
    }
    case kBlendPassBegin: {
      const int opened = BlendPassBegin();
      if (!model.layers || !model.open)
        Expect(opened == 0, "a blend pass opens with no layers or no display");
      model.pass = opened == 1;
      break;
    }
    case kBlendFactorsSet:
      BlendFactorsSet(input.ConsumeIntegral<int>(), input.ConsumeIntegral<int>());
      break;
    case kLayerDraw: {
      const int layer = LayerNumber(input);
      draw_x = Position(input);
      draw_y = Position(input);
      LayerDraw(layer, draw_x, draw_y);
      const auto found = model.layers_by_number.find(layer);
      if (model.pass && found != model.layers_by_number.end() &&
          model.images.contains(found->second)) {
        const Image& image = model.images.at(found->second);
        landing = Landing(draw_x, draw_y, image.width, image.height);
        screen = Screen::outside_unchanged;  // blended: only where the layer lands
      }
      break;
    }
    case kBlendPassEnd:
      BlendPassEnd();
      model.pass = false;
      break;
    case kLayerShutdown:
      LayerShutdown();
      model.layers = false;
      model.layers_by_number.clear();
      break;
    case kWindowResize: {
      // The window as a window manager may size it, from 1 x 1 up, smaller or larger than the
      // picture either way; the display hears of it at the next ScreenPresent. On the offscreen
      // driver only a window surface follows the window (a GL surface keeps its first size).
      const int width = input.ConsumeIntegralInRange(1, 1400), height = input.ConsumeIntegralInRange(1, 1100);
      if (model.display && std::strcmp(MediaRendererName(), "cpu") == 0)
        WindowResize(width, height);
      break;
    }
    default:
      break;
  }

  CheckImages(probed);
  Expect(KeyHeld(1) == 0, "Escape is held where no key can be");
  static Pixels after;
  ReadBack(after);
  if (!model.open)
    return;
  const Pixels& before = model.screen;
  const bool known = before.size() == after.size();
  switch (screen) {
    case Screen::unchanged:
      Expect(!known || after == before, "a call that draws nothing changed the screen", op);
      break;
    case Screen::cleared:
      CheckCleared(after, cleared);
      break;
    case Screen::keyed:
      if (known)
        CheckKeyed(before, after, keyed_image, draw_x, draw_y);
      break;
    case Screen::outside_unchanged:
      if (known)
        CheckUnchangedOutside(before, after, landing);
      break;
    case Screen::any:
      break;
  }
  std::swap(model.screen, after);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  MediaToolMode();
  // The GL library stays loaded between inputs, as it would for a program that runs long: each
  // fresh load would cost more than the input's own calls.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || SDL_GL_LoadLibrary(nullptr) != 0) {
    std::fprintf(stderr, "cannot start SDL's offscreen video: %s\n", SDL_GetError());
    std::exit(1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzedDataProvider input(data, size);
  while (input.remaining_bytes() > 0)
    Step(input);
  ShutDownEverything();
  return 0;
}
