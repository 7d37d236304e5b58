// The Windows platform: one borderless topmost window, switched to the program's mode by
// ChangeDisplaySettingsEx, with a WGL context (OpenGL 3.3 core) for the GL renderer or the CPU
// renderer's picture shown as a DIB; its messages, and pacing by a high-resolution waitable
// timer to the display's refresh.
#include <glad/gl.h>
#include <glad/wgl.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "clip.h"
#include "pacing.h"
#include "platform.h"
#include "reactivation.h"
#include "saver.h"
#include "scale.h"
#include "win32.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const wchar_t* kClassName = L"moire";
constexpr int kDefaultRefreshHz = 60;
// Missing from mingw-w64's headers; Windows 10 1803 and later.
constexpr DWORD kHighResolutionTimer = 0x2;

struct Window {
  HWND window = nullptr;
  HDC dc = nullptr;  // the window's own (CS_OWNDC), for as long as it lives
  HGLRC context = nullptr;  // null for the CPU renderer's picture
  bool shown = false;  // from PlatformShow to PlatformHide
  // In front while shown, as the display will take it: the logo-key hook reads it message by
  // message, each message's effects seen by the next.
  bool in_front = false;
  bool size_changed = false;  // since the messages were last handed over
  bool pointer_hidden = false;
  bool in_mode = false;  // the display shows the program's mode, switched by PlatformShow
  int width = 0;  // the program's mode
  int height = 0;
  bool border_stale = true;  // the next picture shown paints the border around it as well
  // The CPU renderer's frames: a DIB section of the drawable's size, lent to the renderer and
  // copied to the window, on a memory DC of its own; its border black for `bordered_for`.
  HDC memory_dc = nullptr;
  HBITMAP dib = nullptr;
  HGDIOBJ dib_replaced = nullptr;  // the memory DC's bitmap before the DIB's
  std::uint8_t* dib_pixels = nullptr;
  int dib_width = 0;
  int dib_height = 0;
  bool dib_bordered = false;
  media::Viewport bordered_for{};
  bool away = false;  // switched away from, and not yet back
  media::Departure departure;
  media::Pacing pacing;
  std::vector<std::uint32_t> scaled;  // a screensaver's preview: the picture at its size
  media::Scaler scaler;
};

Window win;
HANDLE timer = nullptr;
bool class_registered = false;

std::wstring Wide(const char* text)
{
  const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(size, 1)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
  wide.resize(wide.size() - 1);
  return wide;
}

Clock::duration RefreshPeriod()
{
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  int hz = kDefaultRefreshHz;
  // Windows says 0 or 1 for "the hardware's default", which it does not name.
  if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1)
    hz = static_cast<int>(mode.dmDisplayFrequency);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / hz;
}

// The program's mode at the display's default refresh: no frequency is asked for.
void EnterMode()
{
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmPelsWidth = static_cast<DWORD>(win.width);
  mode.dmPelsHeight = static_cast<DWORD>(win.height);
  mode.dmBitsPerPel = 32;
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
  win.in_mode = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_FULLSCREEN, nullptr) == DISP_CHANGE_SUCCESSFUL;
}

void LeaveMode()
{
  if (win.in_mode)
    ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
  win.in_mode = false;
}

// The window over the whole primary display, in front of every other window.
void CoverDisplay()
{
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& at = monitor.rcMonitor;
  SetWindowPos(win.window, HWND_TOPMOST, at.left, at.top, at.right - at.left, at.bottom - at.top,
               SWP_SHOWWINDOW | SWP_FRAMECHANGED);
  win.border_stale = true;
}

media::ScreenSpot Pointer()
{
  POINT at{};
  GetCursorPos(&at);
  return {at.x, at.y};
}

bool ModifierHeld()
{
  for (const int key : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN, VK_RWIN})
    if (GetAsyncKeyState(key) & 0x8000)
      return true;
  return false;
}

// Switching away gives the desktop its mode back and the window goes to the taskbar; coming
// back takes the mode and the whole display again.
void GoAway(DWORD lost_at)
{
  LeaveMode();
  ShowWindow(win.window, SW_MINIMIZE);
  win.in_front = false;
  win.away = true;
  // The input that comes while the mode changes is after the loss; the pointer is where it rests
  // once the mode has changed under it.
  media::Departed(win.departure, lost_at, Pointer());
}

void Return()
{
  if (IsIconic(win.window))
    ShowWindow(win.window, SW_RESTORE);
  EnterMode();
  CoverDisplay();
  win.pacing.period = RefreshPeriod();
  win.away = false;
  win.size_changed = true;
  win.in_front = true;
}

void Activated(bool active)
{
  if (!win.shown || media::DisplayToolMode() || media::Saver() != media::SaverKind::none)
    return;
  if (!active) {
    media::KeysFocusLost();
    // A loss while away (after an activation that came by itself) is no switch of the user's.
    if (!win.away)
      GoAway(GetTickCount());
    return;
  }
  LASTINPUTINFO input{};
  input.cbSize = sizeof input;
  GetLastInputInfo(&input);
  const media::Activation activation{GetTickCount(), input.dwTime, Pointer(), ModifierHeld()};
  if (media::ActivationIsReturn(win.departure, activation))
    Return();
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
  if (media::SaverMessage(window, message, wparam, lparam))
    return 0;
  switch (message) {
    case WM_ACTIVATEAPP:
      Activated(wparam != FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // The way back to a window that has the focus but stayed away.
      if (win.shown && win.away && GetForegroundWindow() == window)
        Return();
      return 0;
    case WM_CLOSE:
      return 0;  // Alt+F4 and every other close request are ignored
    case WM_SYSCOMMAND:
      // Alt or F10 alone would enter the window menu's modal loop and stall the frame loop.
      if ((wparam & 0xFFF0) == SC_KEYMENU)
        return 0;
      break;
    case WM_ENDSESSION:
      if (wparam)
        media::SessionEnding();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      ValidateRect(window, nullptr);
      win.border_stale = true;
      return 0;
    case WM_SIZE:
      if (win.shown)
        win.size_changed = true;
      win.border_stale = true;
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      media::KeyMessage(lparam, true);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      media::KeyMessage(lparam, false);
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

const char* GlFailure(const char* what)
{
  static char why[320];
  std::snprintf(why, sizeof why, "%s (%s)", what, media::LastErrorText());
  return why;
}

// A 3.3 core context needs wglCreateContextAttribsARB, which only a current context can load: a
// legacy one is made first on the same pixel format and dropped once the real one exists.
const char* MakeGlContext()
{
  PIXELFORMATDESCRIPTOR format{};
  format.nSize = sizeof format;
  format.nVersion = 1;
  format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  format.iPixelType = PFD_TYPE_RGBA;
  format.cColorBits = 24;
  format.iLayerType = PFD_MAIN_PLANE;
  const int chosen = ChoosePixelFormat(win.dc, &format);
  if (chosen == 0 || !SetPixelFormat(win.dc, chosen, &format))
    return GlFailure("no OpenGL pixel format for the window");
  HGLRC legacy = wglCreateContext(win.dc);
  if (!legacy || !wglMakeCurrent(win.dc, legacy)) {
    const char* why = GlFailure("no OpenGL context");
    if (legacy)
      wglDeleteContext(legacy);
    return why;
  }
  const char* why = nullptr;
  if (!gladLoaderLoadWGL(win.dc) || !GLAD_WGL_ARB_create_context || !GLAD_WGL_ARB_create_context_profile) {
    // Microsoft's own "GDI Generic" OpenGL 1.1, for one.
    why = "no OpenGL 3.3 core context (the driver cannot make one: no WGL_ARB_create_context_profile)";
  } else {
    const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 3,
                              WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                              WGL_CONTEXT_FLAGS_ARB, WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB, 0};
    win.context = wglCreateContextAttribsARB(win.dc, nullptr, attributes);
    if (!win.context)
      why = GlFailure("no OpenGL 3.3 core context");
  }
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(legacy);
  if (why)
    return why;
  if (!wglMakeCurrent(win.dc, win.context) || !gladLoaderLoadGL())
    return "the OpenGL 3.3 core context gives no functions";
  return nullptr;
}

void WaitUntil(Clock::time_point when)
{
  const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(when - Clock::now());
  if (wait.count() <= 0)
    return;
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(wait.count() / 100);  // relative, in 100 ns
  if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
    WaitForSingleObject(timer, INFINITE);
}

// A 32-bit DIB of colour values: red in the low byte, rows from the top.
struct Bitmap {
  BITMAPINFOHEADER header{};
  DWORD masks[3] = {0x0000FFu, 0x00FF00u, 0xFF0000u};

  Bitmap(int width, int height)
  {
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = -height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_BITFIELDS;
  }
  const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

// The part of the picture shown smaller, scaled into memory of its size first; that memory
// grows only with the window.
void ShowSmaller(const std::uint32_t* colours, const media::Viewport& shown, const media::ScreenCopy& part)
{
  win.scaled.resize(static_cast<std::size_t>(part.width) * static_cast<std::size_t>(part.height));
  media::ScaleToColours(colours, shown, part, win.scaler, reinterpret_cast<std::uint8_t*>(win.scaled.data()),
                        part.width * 4);
  const Bitmap bitmap(part.width, part.height);
  SetDIBitsToDevice(win.dc, part.dst_x, part.dst_y, static_cast<DWORD>(part.width), static_cast<DWORD>(part.height),
                    0, 0, 0, static_cast<UINT>(part.height), win.scaled.data(), bitmap.info(), DIB_RGB_COLORS);
}

void DropDib()
{
  if (win.memory_dc) {
    SelectObject(win.memory_dc, win.dib_replaced);
    DeleteDC(win.memory_dc);
  }
  if (win.dib)
    DeleteObject(win.dib);
  win.memory_dc = nullptr;
  win.dib = nullptr;
  win.dib_pixels = nullptr;
  win.dib_width = win.dib_height = 0;
  win.dib_bordered = false;
}

// A DIB section of `width` x `height`, rows from the top, blue in the low byte; false where GDI
// has none to give, and the frames then come as colour values.
bool MakeDib(int width, int height)
{
  DropDib();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  win.dib = CreateDIBSection(win.dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  win.memory_dc = win.dib ? CreateCompatibleDC(win.dc) : nullptr;
  if (!win.memory_dc) {
    DropDib();
    return false;
  }
  win.dib_replaced = SelectObject(win.memory_dc, win.dib);
  win.dib_pixels = static_cast<std::uint8_t*>(pixels);
  win.dib_width = width;
  win.dib_height = height;
  return true;
}

}  // namespace

namespace media {
namespace {

void PlatformStop();
void PlatformDropWindow();

bool PlatformStart(bool)
{
  // Windows would otherwise draw the window at 96 dpi and scale it up, blurred, on a scaled desktop.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_OWNDC;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClassName;
  if (!RegisterClassExW(&window_class)) {
    std::fprintf(stderr, "cannot start the display: %s\n", LastErrorText());
    return false;
  }
  class_registered = true;
  // Older Windows has no high-resolution timer, and its plain one is coarser but still paces.
  timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
  if (!timer)
    timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  if (!timer) {
    std::fprintf(stderr, "cannot start the display: no timer: %s\n", LastErrorText());
    PlatformStop();
    return false;
  }
  EndingEventsStart();
  return true;
}

// A screensaver's window is a topmost popup over the primary monitor, owned by the black one
// over every monitor; or a child of the preview's host. The preview, a few pixels in another
// program's window, draws with the processor, which also scales the picture down.
bool MakeSaverWindow(media::Surface surface, const char*& why)
{
  if (surface == media::Surface::gl && media::Saver() == media::SaverKind::preview) {
    why = "a screensaver's preview draws with the processor";
    return false;
  }
  RECT place{};
  const HWND parent = media::SaverParent(place, why);
  if (!parent)
    return false;
  const bool preview = media::Saver() == media::SaverKind::preview;
  win.window = CreateWindowExW(preview ? 0 : WS_EX_TOPMOST, kClassName, L"", preview ? WS_CHILD : WS_POPUP,
                               place.left, place.top, place.right - place.left, place.bottom - place.top, parent,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!win.window) {
    why = media::LastErrorText();
    return false;
  }
  win.dc = GetDC(win.window);
  if (surface == media::Surface::gl) {
    why = MakeGlContext();
    if (why) {
      PlatformDropWindow();
      return false;
    }
  }
  return true;
}

void PlatformStop()
{
  EndingEventsStop();
  if (timer)
    CloseHandle(timer);
  timer = nullptr;
  if (class_registered)
    UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
  class_registered = false;
}

bool PlatformMakeWindow(Surface surface, const char*& why)
{
  SetLastError(ERROR_SUCCESS);  // no earlier call's code for a failure that sets none
  if (Saver() != SaverKind::none)
    return MakeSaverWindow(surface, why);
  win.window = CreateWindowExW(WS_EX_APPWINDOW, kClassName, L"", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  if (!win.window) {
    // wine gives no reason where its X display cannot be reached; the display says so itself.
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (GetLastError() == ERROR_SUCCESS && !EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode))
      why = "no display answers";
    else
      why = LastErrorText();
    return false;
  }
  win.dc = GetDC(win.window);
  if (surface == Surface::gl) {
    why = MakeGlContext();
    if (why) {
      PlatformDropWindow();
      return false;
    }
  }
  return true;
}

void PlatformDropWindow()
{
  DropDib();
  if (win.context) {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(win.context);
    gladLoaderUnloadGL();
  }
  if (win.window) {
    ReleaseDC(win.window, win.dc);
    DestroyWindow(win.window);
  }
  SaverDrop();
  win = Window{};
}

bool PlatformShow(int width, int height, const char* title)
{
  SetWindowTextW(win.window, Wide(title).c_str());
  win.width = width;
  win.height = height;
  const bool tool_mode = DisplayToolMode();
  if (Saver() != SaverKind::none) {
    SaverShow(win.window);
  } else if (tool_mode) {
    SetWindowPos(win.window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  } else {
    // Where the mode is refused, the desktop's own mode shows the picture letterboxed.
    EnterMode();
    CoverDisplay();
    ShowWindow(win.window, SW_SHOW);
    SetForegroundWindow(win.window);
    ShowCursor(FALSE);
    win.pointer_hidden = true;
  }
  win.shown = true;
  win.in_front = true;
  const bool vsync = win.context && GLAD_WGL_EXT_swap_control && wglSwapIntervalEXT(tool_mode ? 0 : 1);
  win.pacing.Start(RefreshPeriod(), vsync || tool_mode);
  return true;
}

void PlatformHide()
{
  win.shown = false;
  win.in_front = false;
  win.away = false;
  win.departure = Departure{};
  KeysFocusLost();
  LeaveMode();
  if (win.pointer_hidden)
    ShowCursor(TRUE);
  win.pointer_hidden = false;
  ShowWindow(win.window, SW_HIDE);
  SaverHide();
}

void PlatformDrawableSize(int& width, int& height)
{
  RECT client{};
  GetClientRect(win.window, &client);
  width = client.right - client.left;
  height = client.bottom - client.top;
}

// In the background nothing is presented: waiting for a message for about one refresh is what
// keeps the loop from spinning a core.
PlatformEvents PlatformHandleEvents(bool idle)
{
  if (idle) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(win.pacing.period);
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(ms.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&message);
  PlatformEvents events{win.in_front, win.size_changed};
  SaverEvents(events);
  win.size_changed = false;
  return events;
}

}  // namespace

bool WindowInFront()
{
  return win.in_front;
}

namespace {

// At most one frame per refresh: where presenting does not wait for the display, the timer does.
bool PlatformPresent(const Frame& frame, bool unpaced)
{
  win.pacing.Present(unpaced, WaitUntil, [&frame](bool) { ShowFrame(kWin32Platform, frame); });
  return true;
}

void PlatformSwapGl()
{
  SwapBuffers(win.dc);
}

bool PlatformLendPixels(const Viewport& at, bool, PixelTarget& target)
{
  if (win.context)
    return false;
  if ((win.dib_width != at.drawable_width || win.dib_height != at.drawable_height) &&
      !MakeDib(at.drawable_width, at.drawable_height))
    return false;
  GdiFlush();  // GDI is done with the DIB's pixels before they are written
  const bool bordered = win.dib_bordered && SamePlacement(win.bordered_for, at);
  target = {win.dib_pixels, win.dib_width * 4, win.dib_width, win.dib_height, true, !bordered};
  return true;
}

// The DIB to the window: the picture's part of it, or all of it where the border was drawn anew
// or the window's pixels were lost meanwhile.
void PlatformShowLent(const Viewport& at, bool whole)
{
  if (whole) {
    win.dib_bordered = true;
    win.bordered_for = at;
  }
  ScreenCopy part{0, 0, 0, 0, at.drawable_width, at.drawable_height};
  if (!whole && !win.border_stale &&
      !ClipToScreen(at.left, at.top, at.shown_width, at.shown_height, at.drawable_width, at.drawable_height,
                    part))
    return;
  win.border_stale = false;
  BitBlt(win.dc, part.dst_x, part.dst_y, part.width, part.height, win.memory_dc, part.dst_x, part.dst_y, SRCCOPY);
}

// Where no DIB section could be had, or the picture is shown smaller, the colour values go to
// the window as they are: a 32-bit DIB whose bit fields put red in the low byte. GDI scales the
// picture by whole pixels (COLORONCOLOR drops or repeats, never mixes); a window smaller than the
// picture (a screensaver's preview) shows all of it, every pixel the mean of the area it covers.
void PlatformShowPixels(const std::uint32_t* colours, const Viewport& at, bool whole)
{
  if (whole || win.border_stale)
    PatBlt(win.dc, 0, 0, at.drawable_width, at.drawable_height, BLACKNESS);
  win.border_stale = false;
  if (at.scale == 0) {
    ScreenCopy part;
    if (ClipToScreen(at.left, at.top, at.shown_width, at.shown_height, at.drawable_width, at.drawable_height, part))
      ShowSmaller(colours, at, part);
    return;
  }
  const Bitmap bitmap(at.width, at.height);
  if (at.scale == 1) {
    SetDIBitsToDevice(win.dc, at.left, at.top, static_cast<DWORD>(at.width), static_cast<DWORD>(at.height), 0, 0,
                      0, static_cast<UINT>(at.height), colours, bitmap.info(), DIB_RGB_COLORS);
    return;
  }
  SetStretchBltMode(win.dc, COLORONCOLOR);
  StretchDIBits(win.dc, at.left, at.top, at.width * at.scale, at.height * at.scale, 0, 0, at.width, at.height,
                colours, bitmap.info(), DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace

const Platform kWin32Platform{
    "win32",
    PlatformStart,
    PlatformStop,
    PlatformMakeWindow,
    PlatformDropWindow,
    PlatformShow,
    PlatformHide,
    PlatformDrawableSize,
    PlatformHandleEvents,
    PlatformPresent,
    PlatformLendPixels,
    PlatformSwapGl,
    PlatformShowLent,
    PlatformShowPixels,
    Win32KeyboardStart,
    Win32KeyboardStop,
    Win32ReadKeys,
};

const Platform& ActivePlatform()
{
  return kWin32Platform;
}

}  // namespace media
