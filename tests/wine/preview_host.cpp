// preview_host SAVER: a window like the preview in Windows' screensaver dialog, whose client area
// of 152 x 112 is green, with SAVER /p HWND started in it, its stderr the host's. Prints where
// the saver's window lies in the client area, "LEFT TOP WIDTH HEIGHT" (or "none" when none has
// come within 20 s); a line on stdin then destroys the host's window, and it prints the saver's
// exit status, or "running" when the saver has not ended 10 s later, and exits.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kWidth = 152;
constexpr int kHeight = 112;
constexpr UINT kDestroy = WM_APP;

HWND host = nullptr;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
  if (message == kDestroy) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY)
    PostQuitMessage(0);
  return DefWindowProcW(window, message, wparam, lparam);
}

DWORD WINAPI AwaitLine(void*)
{
  char line[16];
  DWORD got = 0;
  ReadFile(GetStdHandle(STD_INPUT_HANDLE), line, sizeof line, &got, nullptr);
  PostMessageW(host, kDestroy, 0, 0);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
  if (argc != 2)
    return 100;
  WNDCLASSEXW host_class{};
  host_class.cbSize = sizeof host_class;
  host_class.lpfnWndProc = HostProc;
  host_class.hInstance = GetModuleHandleW(nullptr);
  host_class.hbrBackground = CreateSolidBrush(RGB(0, 255, 0));
  host_class.lpszClassName = L"preview host";
  RegisterClassExW(&host_class);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  RECT frame{0, 0, kWidth, kHeight};
  AdjustWindowRect(&frame, style, FALSE);
  host = CreateWindowExW(0, L"preview host", L"preview host", style, 200, 150, frame.right - frame.left,
                         frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!host)
    return 101;
  ShowWindow(host, SW_SHOW);
  UpdateWindow(host);

  std::wstring command = L"\"" + std::wstring(argv[1]) + L"\" /p " +
                         std::to_wstring(reinterpret_cast<UINT_PTR>(host));
  // The saver's stderr is the host's, for the test to read.
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION saver{};
  if (!CreateProcessW(argv[1], command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &saver))
    return 102;
  // The saver's window, once it is there: where it lies in the client area.
  HWND window = nullptr;
  for (int tries = 0; tries < 2000 && !window; ++tries) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&message);
    window = GetWindow(host, GW_CHILD);
    if (!window)
      Sleep(10);
  }
  if (!window) {
    std::printf("none\n");
  } else {
    RECT place{};
    GetWindowRect(window, &place);
    MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&place), 2);
    std::printf("%ld %ld %ld %ld\n", place.left, place.top, place.right - place.left, place.bottom - place.top);
  }
  std::fflush(stdout);
  CreateThread(nullptr, 0, AwaitLine, nullptr, 0, nullptr);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (WaitForSingleObject(saver.hProcess, 10000) != WAIT_OBJECT_0) {
    std::printf("running\n");
    TerminateProcess(saver.hProcess, 1);
    return 0;
  }
  DWORD status = 0;
  GetExitCodeProcess(saver.hProcess, &status);
  std::printf("%lu\n", status);
  return 0;
}
