// The Windows screensaver's arguments, windows and input. Windows starts a screensaver, a
// program named NAME.scr, with /s to run it, /p HWND for the preview of the Control Panel's
// dialog, and /c (or nothing, from Explorer's Configure) for its settings; the demo has none.
// Only a program of that name takes them: keyed_mono.exe keeps its own rules for arguments. /s
// makes the display a saver's (DisplayAsSaver) and /p shows it in the given window
// (DisplayInWindow), as --saver and --window-id do.
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "media.h"
#include "saver.h"
#include "win32.h"

namespace {

constexpr const wchar_t* kCoverClass = L"moire-saver";
constexpr UINT kDescription = 1;  // the string that names a screensaver in Windows' list

struct SaverState {
  HWND cover = nullptr;  // the full-screen saver's black popup
  HWND window = nullptr;  // the program's window over it or in the host, from SaverShow on
  bool cover_class = false;
  bool pointer_hidden = false;
  bool system_moved = false;  // the system's own first WM_MOUSEMOVE has come
  media::PlatformEvents input{};  // what the display hears of next: only the saver's part
};

SaverState saver;

// The file name the program runs from, without its directory; so is it named in messages too.
const wchar_t* ModuleName(wchar_t (&path)[MAX_PATH])
{
  const DWORD size = GetModuleFileNameW(nullptr, path, MAX_PATH);
  path[size < MAX_PATH ? size : MAX_PATH - 1] = L'\0';
  const wchar_t* name = path;
  for (const wchar_t* at = path; *at; ++at)
    if (*at == L'\\' || *at == L'/')
      name = at + 1;
  return name;
}

bool NamedAsSaver()
{
  wchar_t path[MAX_PATH];
  const wchar_t* name = ModuleName(path);
  const std::size_t length = std::wcslen(name);
  return length > 4 && _wcsicmp(name + length - 4, L".scr") == 0;
}

// A window handle as Windows writes it on a screensaver's command line: a decimal number.
HWND WindowNumber(const char* text)
{
  if (!text || !std::isdigit(static_cast<unsigned char>(*text)))
    return nullptr;
  char* end = nullptr;
  errno = 0;
  const unsigned long long number = std::strtoull(text, &end, 10);
  if (*end != '\0' || errno != 0)
    return nullptr;
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(number));
}

[[noreturn]] void ShowNoSettings(HWND owner)
{
  wchar_t path[MAX_PATH];
  const wchar_t* name = ModuleName(path);
  wchar_t caption[128];
  if (LoadStringW(GetModuleHandleW(nullptr), kDescription, caption, 128) <= 0)
    std::wcsncpy(caption, name, 128);
  caption[127] = L'\0';
  MessageBoxW(owner && IsWindow(owner) ? owner : nullptr,
              L"This screensaver has no settings: it shows its animated pattern as it is.", caption,
              MB_OK | MB_ICONINFORMATION);
  std::exit(0);
}

// The arguments as given, in the line that refuses them.
[[noreturn]] void Refuse(int argc, char** argv, const char* why)
{
  wchar_t path[MAX_PATH];
  std::fprintf(stderr, "%ls:", ModuleName(path));
  for (int i = 1; i < argc; ++i)
    std::fprintf(stderr, " %s", argv[i]);
  std::fprintf(stderr, ": %s; a screensaver takes /s (run), /p HWND (preview in that window) or /c (settings)\n",
               why);
  std::exit(2);
}

// The value of a switch: what follows it after a colon, or the next argument.
const char* SwitchValue(const char* rest, int argc, char** argv, int& used)
{
  if (*rest == ':')
    return rest + 1;
  if (*rest != '\0')
    return nullptr;
  if (argc > 2) {
    used = 2;
    return argv[2];
  }
  return "";
}

void HideFromPointer(bool hidden)
{
  if (hidden != saver.pointer_hidden)
    ShowCursor(hidden ? FALSE : TRUE);
  saver.pointer_hidden = hidden;
}

LRESULT CALLBACK CoverProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
  if (media::SaverMessage(window, message, wparam, lparam))
    return 0;
  if (message == WM_CLOSE)
    return 0;  // the saver ends by input, through its shutdown
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND MakeCover(const char*& why)
{
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!saver.cover_class) {
    WNDCLASSEXW cover_class{};
    cover_class.cbSize = sizeof cover_class;
    cover_class.lpfnWndProc = CoverProc;
    cover_class.hInstance = instance;
    cover_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    cover_class.lpszClassName = kCoverClass;
    saver.cover_class = RegisterClassExW(&cover_class) != 0;
    if (!saver.cover_class) {
      why = media::LastErrorText();
      return nullptr;
    }
  }
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  saver.cover = CreateWindowExW(WS_EX_TOPMOST, kCoverClass, L"", WS_POPUP, left, top,
                                GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN), nullptr,
                                nullptr, instance, nullptr);
  if (!saver.cover) {
    why = media::LastErrorText();
    return nullptr;
  }
  return saver.cover;
}

}  // namespace

int SaverArguments(int argc, char** argv)
{
  if (!NamedAsSaver())
    return 0;
  if (argc <= 1)
    ShowNoSettings(nullptr);
  const char* given = argv[1];
  if ((given[0] != '/' && given[0] != '-') || given[1] == '\0')
    Refuse(argc, argv, "no such switch");
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(given[1])));
  const char* rest = given + 2;
  int used = 1;
  const char* value = SwitchValue(rest, argc, argv, used);
  if (!value || argc > used + 1)
    Refuse(argc, argv, "no such switch");
  switch (letter) {
    case 's':
      if (*value != '\0' || used != 1)
        Refuse(argc, argv, "/s takes nothing more");
      DisplayAsSaver();
      return 1;
    case 'p': {
      const HWND host = WindowNumber(value);
      if (!host)
        Refuse(argc, argv, "/p needs the decimal number of the window to preview in");
      if (!IsWindow(host))
        Refuse(argc, argv, "the window to preview in (/p) does not exist");
      DisplayInWindow(reinterpret_cast<UINT_PTR>(host));
      return 1;
    }
    case 'c':
      ShowNoSettings(WindowNumber(value));
    case 'a':
      std::exit(0);  // a password to change: the saver asks for none
    default:
      Refuse(argc, argv, "no such switch");
  }
}

namespace media {

SaverKind Saver()
{
  switch (DisplayShowing()) {
    case Showing::saver:
      return SaverKind::screen;
    case Showing::in_window:
      return SaverKind::preview;
    default:
      return SaverKind::none;
  }
}

HWND SaverParent(RECT& place, const char*& why)
{
  if (Saver() == SaverKind::screen) {
    // The primary monitor starts at the origin of the screen's coordinates.
    place = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return saver.cover ? saver.cover : MakeCover(why);
  }
  const auto host = reinterpret_cast<HWND>(static_cast<UINT_PTR>(DisplayWindow()));
  if (!host || !IsWindow(host)) {
    why = "the window to draw in does not exist";
    return nullptr;
  }
  GetClientRect(host, &place);
  return host;
}

void SaverShow(HWND window)
{
  saver.window = window;
  if (Saver() == SaverKind::preview) {
    ShowWindow(window, SW_SHOWNA);
    return;
  }
  POINT pointer{};
  GetCursorPos(&pointer);
  saver.input.pointer_known = true;
  saver.input.pointer_x = pointer.x;
  saver.input.pointer_y = pointer.y;
  saver.system_moved = false;
  SetWindowPos(saver.cover, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  SetForegroundWindow(window);
  HideFromPointer(true);
}

void SaverHide()
{
  HideFromPointer(false);
  if (saver.cover)
    ShowWindow(saver.cover, SW_HIDE);
  saver.window = nullptr;
}

void SaverDrop()
{
  if (saver.cover)
    DestroyWindow(saver.cover);
  saver.cover = nullptr;
  if (saver.cover_class)
    UnregisterClassW(kCoverClass, GetModuleHandleW(nullptr));
  saver.cover_class = false;
}

bool SaverMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
  if (Saver() == SaverKind::preview) {
    if (message == WM_DESTROY && window == saver.window)
      saver.input.window_gone = true;
    return false;  // no input of the preview's: it is the host's
  }
  if (!saver.window)
    return false;
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
      saver.input.pressed = true;
      return true;
    case WM_MOUSEMOVE: {
      if (!saver.system_moved) {
        saver.system_moved = true;
        return true;
      }
      POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
      ClientToScreen(window, &at);
      saver.input.pointer_known = true;
      saver.input.pointer_x = at.x;
      saver.input.pointer_y = at.y;
      return true;
    }
    case WM_ACTIVATEAPP:
      // Another program taken to the front is the user's doing, as a key is.
      if (!wparam)
        saver.input.pressed = true;
      return true;
    default:
      return false;
  }
}

void SaverEvents(PlatformEvents& events)
{
  events.pressed = saver.input.pressed;
  events.pointer_known = saver.input.pointer_known;
  events.pointer_x = saver.input.pointer_x;
  events.pointer_y = saver.input.pointer_y;
  events.window_gone = saver.input.window_gone;
  // Once gone, the window stays gone.
  saver.input = PlatformEvents{};
  saver.input.window_gone = events.window_gone;
}

}  // namespace media
