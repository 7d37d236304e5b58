// without_handles PROGRAM: starts PROGRAM with no standard handles, as Explorer starts a program
// that is double-clicked, waits for it and exits with its status.
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
  if (argc != 2)
    return 100;
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;  // and every one of them null
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(argv[1], nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process))
    return 101;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
