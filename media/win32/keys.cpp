// The Windows keyboard source: the set-1 code of every key message that the program's window
// gets (its scan code and extended bit), and at taking access the keys already down then, from
// the system's key state. While access is held a low-level keyboard hook keeps both Windows logo
// keys from the system (but for a screensaver); every other key, Alt+Tab included, passes.
#include <windows.h>

#include <array>

#include "platform.h"
#include "saver.h"
#include "scancodes.h"
#include "win32.h"

namespace {

constexpr int kExtended = 0x80;  // an E0-prefixed key's code: 0x80 | its low byte
constexpr int kNumLock = 0x45;
constexpr int kPause = 0xC5;

struct Keys {
  std::array<bool, 256> down{};
  HHOOK hook = nullptr;
};

Keys keys;

// Windows reports NumLock with the extended bit and Pause without it, the other way round from
// the set-1 codes that the key table holds; codes that name no key there (the fake shifts that
// come with some E0 keys) are not kept.
int KeyOfScanCode(int scan_code, bool extended)
{
  int key = scan_code | (extended ? kExtended : 0);
  if (scan_code == kNumLock)
    key = extended ? kNumLock : kPause;
  return media::UsbUsageOfKey(key) != 0 ? key : 0;
}

int KeyOfVirtualKey(UINT virtual_key)
{
  if (virtual_key == VK_NUMLOCK)
    return kNumLock;
  if (virtual_key == VK_PAUSE)
    return kPause;
  // A prefix of 0xE0 or 0xE1 in the high byte marks an extended key.
  const UINT code = MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC_EX);
  return KeyOfScanCode(static_cast<int>(code & 0x7F), (code >> 8) != 0);
}

// Keys held when access is taken count as held, though their key-down went to another window.
void ReadHeldKeys()
{
  keys.down = {};
  for (UINT virtual_key = 1; virtual_key < 256; ++virtual_key) {
    // The left and right keys are read on their own; the shared Shift, Ctrl and Alt would name
    // the left ones whichever is down.
    if (virtual_key == VK_SHIFT || virtual_key == VK_CONTROL || virtual_key == VK_MENU)
      continue;
    if (GetAsyncKeyState(static_cast<int>(virtual_key)) & 0x8000)
      if (const int key = KeyOfVirtualKey(virtual_key))
        keys.down[static_cast<std::size_t>(key)] = true;
  }
}

LRESULT CALLBACK LogoKeyHook(int code, WPARAM wparam, LPARAM lparam)
{
  if (code == HC_ACTION && media::WindowInFront()) {
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
    if (event->vkCode == VK_LWIN || event->vkCode == VK_RWIN)
      return 1;
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

void Unhook()
{
  if (keys.hook)
    UnhookWindowsHookEx(keys.hook);
  keys.hook = nullptr;
}

}  // namespace

namespace media {

void KeyMessage(LPARAM info, bool down)
{
  const auto bits = static_cast<std::uint32_t>(info);
  if (const int key = KeyOfScanCode(static_cast<int>((bits >> 16) & 0xFF), (bits >> 24) & 1))
    keys.down[static_cast<std::size_t>(key)] = down;
}

void KeysFocusLost()
{
  keys.down = {};
  Unhook();
}

bool Win32KeyboardStart()
{
  keys = Keys{};
  return true;
}

void Win32KeyboardStop()
{
  Unhook();
  keys = Keys{};
}

void Win32ReadKeys(std::array<bool, 256>& down, bool taking_access)
{
  if (taking_access) {
    ReadHeldKeys();
    // A screensaver leaves the logo keys to the system: on the full screen they end it like any
    // other key, and a preview never has the keyboard.
    if (!keys.hook && Saver() == SaverKind::none)
      keys.hook = SetWindowsHookExW(WH_KEYBOARD_LL, LogoKeyHook, GetModuleHandleW(nullptr), 0);
  }
  down = keys.down;
}

}  // namespace media
