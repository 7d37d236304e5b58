// The Windows screensaver's preview, in a program named as a screensaver is (saver_test.scr):
// drawn in a host's window, the whole picture averaged down to it, and ending when the host
// destroys its window. The host is in this process: wine shows no drawing of a child window
// whose parent belongs to another process.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "keyed_mono.h"
#include "support.h"
#include "tooling.h"

namespace {

using test::Picture;

// The preview's window in Windows' dialog.
constexpr int kHostWidth = 152;
constexpr int kHostHeight = 112;
// The 4 : 3 picture there: as high as the window, 149.33 pixels wide rounded to 149, centred.
constexpr int kShownLeft = 1;
constexpr int kShownWidth = 149;

HWND MakeHost()
{
  WNDCLASSEXW host_class{};
  host_class.cbSize = sizeof host_class;
  host_class.lpfnWndProc = DefWindowProcW;
  host_class.hInstance = GetModuleHandleW(nullptr);
  host_class.hbrBackground = CreateSolidBrush(RGB(0, 255, 0));
  host_class.lpszClassName = L"saver test host";
  RegisterClassExW(&host_class);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
  RECT frame{0, 0, kHostWidth, kHostHeight};
  AdjustWindowRect(&frame, style, FALSE);
  HWND host = CreateWindowExW(0, L"saver test host", L"saver test host", style, 100, 100, frame.right - frame.left,
                              frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ShowWindow(host, SW_SHOWNA);
  return host;
}

// What a window shows, as colour values.
Picture ReadWindow(HWND window, int width, int height)
{
  HDC screen = GetDC(window);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> bgr(static_cast<std::size_t>(width * height));
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), bgr.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, screen);
  Picture colours(bgr.size());
  for (std::size_t at = 0; at < bgr.size(); ++at)
    colours[at] = ((bgr[at] >> 16) & 0xFF) | (bgr[at] & 0xFF00) | ((bgr[at] & 0xFF) << 16);
  return colours;
}

// How much of source pixel `s` the target pixel `t` covers, when `from` pixels shrink to `to`.
double Cover(int t, int s, int from, int to)
{
  const double begin = static_cast<double>(t) * from / to;
  const double end = static_cast<double>(t + 1) * from / to;
  return std::max(0.0, std::min(end, s + 1.0) - std::max(begin, static_cast<double>(s)));
}

// The picture box-filtered into the host's window: every pixel of the shown part the mean of
// the picture's area under it, black around it.
Picture AreaMeans(const Picture& picture)
{
  Picture means(kHostWidth * kHostHeight, test::kBlack);
  for (int j = 0; j < kHostHeight; ++j)
    for (int i = 0; i < kShownWidth; ++i) {
      std::array<double, 3> sum{};
      double area = 0.0;
      const int x0 = i * kScreenWidth / kShownWidth;
      const int y0 = j * kScreenHeight / kHostHeight;
      for (int y = y0; y < kScreenHeight && y <= y0 + kScreenHeight / kHostHeight + 1; ++y)
        for (int x = x0; x < kScreenWidth && x <= x0 + kScreenWidth / kShownWidth + 1; ++x) {
          const double share =
              Cover(i, x, kScreenWidth, kShownWidth) * Cover(j, y, kScreenHeight, kHostHeight);
          const std::uint32_t colour = test::At(picture, kScreenWidth, x, y);
          for (int c = 0; c < 3; ++c)
            sum[static_cast<std::size_t>(c)] += share * ((colour >> (8 * c)) & 0xFF);
          area += share;
        }
      std::uint32_t mean = 0;
      for (int c = 0; c < 3; ++c)
        mean |= static_cast<std::uint32_t>(std::lround(sum[static_cast<std::size_t>(c)] / area)) << (8 * c);
      means[static_cast<std::size_t>(j * kHostWidth + kShownLeft + i)] = mean;
    }
  return means;
}

TEST(SaverPreview, ShowsTheWholePictureAveragedInTheHostsWindowAndEndsWhenTheHostDestroysIt)
{
  HWND host = MakeHost();
  ASSERT_TRUE(host);
  std::string number = std::to_string(reinterpret_cast<UINT_PTR>(host));
  std::string name = "saver_test.scr";
  std::string preview = "/P";
  std::array<char*, 4> argv{name.data(), preview.data(), number.data(), nullptr};
  ASSERT_EQ(SaverArguments(3, argv.data()), 1);
  ASSERT_TRUE(KeyboardInit());
  ASSERT_TRUE(DisplayInit());
  ASSERT_TRUE(OpenScreen());
  EXPECT_STREQ(MediaRendererName(), "cpu");
  keyed_mono::Paint();

  Phases phases = PhasesOfFrame(40);  // rings apart, so the moiré has fine detail to average
  FrameBegin();
  keyed_mono::Draw(phases);
  const Picture picture = test::ReadScreen();
  AdvanceAndPresent(phases);
  HWND window = GetWindow(host, GW_CHILD);
  ASSERT_TRUE(window);
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, kHostWidth);
  EXPECT_EQ(client.bottom, kHostHeight);
  test::ExpectSamePicture(AreaMeans(picture), ReadWindow(window, kHostWidth, kHostHeight), kHostWidth, kHostHeight,
                          "preview", 1);
  EXPECT_FALSE(EndRequested());

  DestroyWindow(host);
  FrameBegin();
  keyed_mono::Draw(phases);
  AdvanceAndPresent(phases);
  EXPECT_TRUE(EndRequested());
  DisplayShutdown();
  KeyboardShutdown();
}

}  // namespace
