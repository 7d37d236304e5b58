// The demos are windowed programs (no console of their own), so stderr is found at start: where
// it leads somewhere (a pipe, a file, a terminal under wine) it stays; started from a console,
// it goes to that console; double-clicked, what is written to it is shown in a message box at
// exit. Console control events end the program after the frame, as the signals do on Linux.
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "win32.h"

namespace {

constexpr std::size_t kMessageRoom = 1 << 16;  // far more than the one line a failure writes

// Double-clicked, the program has no standard handles, and the C runtime's stderr no file that
// could be swapped for another (wine's refuses to reopen such a stream): what is written to it
// stays in this buffer of its own, which is flushed, to nowhere, only when full or after the exit
// has shown it. The byte past the buffer keeps the text ending in a zero.
char held[kMessageRoom + 1];
std::atomic<bool> ending{false};

bool Leads(DWORD which)
{
  const HANDLE handle = GetStdHandle(which);
  return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void ShowHeld()
{
  if (held[0] == '\0')
    return;
  const int wide_size = MultiByteToWideChar(CP_UTF8, 0, held, -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, held, -1, wide.data(), wide_size);
  wchar_t program[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  const wchar_t* name = program;
  for (const wchar_t* at = program; *at; ++at)
    if (*at == L'\\' || *at == L'/')
      name = at + 1;
  MessageBoxW(nullptr, wide.c_str(), name, MB_OK | MB_ICONERROR);
}

// Before main, so that nothing written to stderr is lost. A console that the program was
// started from is attached whatever stderr is, so that its Ctrl+C reaches the program.
const bool stderr_found = [] {
  const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
  if (Leads(STD_ERROR_HANDLE))
    return true;
  if (attached) {
    std::freopen("CONOUT$", "w", stderr);
    return true;
  }
  std::setvbuf(stderr, held, _IOFBF, kMessageRoom);
  std::atexit(ShowHeld);
  return true;
}();

void End(int signal_number)
{
  // The C runtime puts a signal's handler back to the default once it has run: a second event
  // must not reach it.
  if (!ending.exchange(true))
    std::raise(signal_number);
}

BOOL WINAPI OnConsoleEvent(DWORD event)
{
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      End(SIGINT);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      End(SIGTERM);
      // Windows ends the process as soon as this returns: the program's own shutdown, which
      // ends it first, must not be cut short.
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

namespace media {

void EndingEventsStart()
{
  ending = false;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void EndingEventsStop()
{
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

// The session goes on for as long as the program's windows handle WM_ENDSESSION; after that the
// program may be ended at any moment, so this frame is its last.
void SessionEnding()
{
  End(SIGTERM);
}

const char* LastErrorText()
{
  static char text[256];
  const DWORD error = GetLastError();
  // A call that fails without setting an error leaves "the operation completed successfully".
  if (error == ERROR_SUCCESS)
    return "Windows gives no reason";
  DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                              sizeof text, nullptr);
  while (size > 0 && (text[size - 1] == '\n' || text[size - 1] == '\r' || text[size - 1] == '.'))
    text[--size] = '\0';
  if (size == 0)
    std::snprintf(text, sizeof text, "Windows error %lu", error);
  return text;
}

}  // namespace media
