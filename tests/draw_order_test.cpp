// The back buffer holds every draw since the last clear, in order, whatever happens between the
// draws: presenting, reading back, painting or replacing an image, or more draws than any demo
// makes in a frame. Compared with a model of colour-keyed copies.
#include <functional>

#include "support.h"

namespace {

using test::Picture;

class DrawOrder : public test::Render {};

constexpr std::uint32_t kBackground = 0x204060;
constexpr std::uint32_t kFirst = 0x0000C0;
constexpr std::uint32_t kSecond = 0x30A000;
constexpr int kSize = 40;  // of the images, each one disc that leaves its corners black

void PaintDisc(int image, std::uint32_t colour)
{
  ASSERT_TRUE(DrawBegin(image));
  DrawDisc(kSize / 2, kSize / 2, kSize / 2, colour);
  DrawEnd();
}

void MakeDisc(int image, std::uint32_t colour)
{
  ASSERT_TRUE(ImageCreate(image, kSize, kSize));
  PaintDisc(image, colour);
}

// The screen as the media layer should hold it, with the images as they were when drawn.
class Model {
 public:
  Model() : screen_(kScreenWidth * kScreenHeight, test::kBlack) {}
  void Clear(std::uint32_t colour) { std::fill(screen_.begin(), screen_.end(), colour); }
  void Draw(int image, int x, int y)
  {
    const Picture pixels = test::ImageCopy(image);
    for (int j = 0; j < kSize; ++j)
      for (int i = 0; i < kSize; ++i) {
        const std::uint32_t colour = pixels[static_cast<std::size_t>(j * kSize + i)];
        if (colour != test::kBlack && x + i >= 0 && x + i < kScreenWidth && y + j >= 0 && y + j < kScreenHeight)
          screen_[static_cast<std::size_t>((y + j) * kScreenWidth + x + i)] = colour;
      }
  }
  const Picture& Screen() const { return screen_; }

 private:
  Picture screen_;
};

// Both on the screen and in the model.
void Draw(Model& model, int image, int x, int y)
{
  model.Draw(image, x, y);
  KeyedDraw(image, x, y);
}

void Clear(Model& model, std::uint32_t colour)
{
  model.Clear(colour);
  ASSERT_TRUE(ScreenClear(colour));
}

TEST_F(DrawOrder, EveryDrawSinceTheLastClearInOrder)
{
  const struct {
    const char* name;
    std::function<void(Model&)> run;
  } cases[] = {
      {"many overlapping draws, across the screen and off its edges",
       [](Model& model) {
         for (int k = 0; k < 150; ++k) {
           Draw(model, 0, k * 9 % 700 - 30, k * 7 % 530 - 25);
           Draw(model, 1, k * 9 % 700 - 18, k * 7 % 530 - 14);
         }
       }},
      {"an image painted anew between its draws",
       [](Model& model) {
         Draw(model, 0, 100, 100);
         PaintDisc(0, kSecond);
         Draw(model, 0, 110, 105);
       }},
      {"an image replaced between draws",
       [](Model& model) {
         Draw(model, 0, 100, 100);
         MakeDisc(0, kSecond);
         Draw(model, 0, 90, 95);
       }},
      {"a frame without a clear goes on from the one presented",
       [](Model& model) {
         Draw(model, 0, 300, 200);
         ScreenPresent();
         Draw(model, 1, 310, 210);
       }},
      {"reading back between draws",
       [](Model& model) {
         Draw(model, 0, 0, 0);
         test::ExpectSamePicture(model.Screen(), test::ReadScreen(), kScreenWidth, kScreenHeight, "order-read");
         Draw(model, 1, 20, 10);
       }},
      {"a clear covers the draws before it",
       [](Model& model) {
         Draw(model, 0, 50, 60);
         Clear(model, kSecond);
         Draw(model, 1, 55, 65);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDisc(0, kFirst);
    MakeDisc(1, kSecond);
    Model model;
    Clear(model, kBackground);
    c.run(model);
    test::ExpectSamePicture(model.Screen(), test::ReadScreen(), kScreenWidth, kScreenHeight, "order");
  }
}

}  // namespace
