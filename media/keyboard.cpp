// Keyboard service: an immediate snapshot of all 256 key codes. Access is non-exclusive and
// foreground-only: while the program's own display is not active the read fails, so keys
// pressed in another application are never seen.
#include <SDL.h>
#ifdef MOIRE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#endif

#include <array>
#include <cstdint>

#include "internal.h"
#include "media.h"
#include "scancodes.h"

namespace {

enum class Access { none, needs_access, ready };

struct Keyboard {
  Access access = Access::none;
  std::array<std::uint8_t, 256> snapshot{};
  // Keys that were already down when access was taken, as far as they are still down: SDL
  // learns of keys only from events, and never reports these.
  std::array<bool, 256> held_on_access{};
  bool any_held_on_access = false;
};

constexpr std::uint8_t kHeld = 128;

Keyboard keyboard;

// Which keys an X server has down, from its own key map; false where there is none to read.
bool ReadServerKeys(std::array<bool, 256>& down)
{
#ifdef MOIRE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  SDL_Window* window = media::DisplayWindow();
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  Display* x11 = info.info.x11.display;
  constexpr int kFirstKeycode = 8;  // evdev keymaps number keys by Linux input code + 8
  if (XKeysymToKeycode(x11, XK_Escape) != media::LinuxCodeOfKey(1) + kFirstKeycode)
    return false;
  char keys[32];
  XQueryKeymap(x11, keys);
  for (std::size_t key = 0; key < down.size(); ++key) {
    const int linux_code = media::LinuxCodeOfKey(static_cast<int>(key));
    const auto keycode = static_cast<unsigned>(linux_code + kFirstKeycode);
    down[key] = linux_code != 0 && (static_cast<unsigned char>(keys[keycode / 8]) >> (keycode % 8)) & 1u;
  }
  return true;
#else
  static_cast<void>(down);
  return false;
#endif
}

// Taking access reads the server's key map once; afterwards it is read again, one round trip
// per poll, only for as long as a key held since then stays down.
void TrackKeysHeldOnAccess(bool taking_access)
{
  std::array<bool, 256> down{};
  const bool read = ReadServerKeys(down);
  keyboard.any_held_on_access = false;
  for (std::size_t key = 0; key < down.size(); ++key) {
    bool& held = keyboard.held_on_access[key];
    held = read && down[key] && (taking_access || held);
    keyboard.any_held_on_access = keyboard.any_held_on_access || held;
  }
}

// SDL's key state as of the window events that ScreenPresent last handled.
void ReadSdlKeys(std::array<std::uint8_t, 256>& snapshot)
{
  const Uint8* state = SDL_GetKeyboardState(nullptr);
  for (std::size_t key = 0; key < snapshot.size(); ++key) {
    const SDL_Scancode scancode = media::ScancodeOfKey(static_cast<int>(key));
    const bool down = scancode != SDL_SCANCODE_UNKNOWN && state[scancode];
    snapshot[key] = down || keyboard.held_on_access[key] ? kHeld : 0;
  }
}

}  // namespace

int KeyboardInit()
{
  if (keyboard.access != Access::none)
    return 1;
  if (!media::SdlStart(SDL_INIT_EVENTS)) {
    media::ReportSdlError("cannot start the keyboard");
    return 0;
  }
  keyboard.access = Access::needs_access;
  return 1;
}

int KeyboardPoll()
{
  if (keyboard.access == Access::none)
    return 0;
  const bool taking_access = keyboard.access == Access::needs_access;
  keyboard.access = Access::ready;
  if (!media::DisplayActive()) {
    keyboard.access = Access::needs_access;
    return 0;
  }
  if (taking_access || keyboard.any_held_on_access)
    TrackKeysHeldOnAccess(taking_access);
  ReadSdlKeys(keyboard.snapshot);
  return 1;
}

int KeyHeld(int key)
{
  if (keyboard.access != Access::ready || key < 0 || key >= 256)
    return 0;
  return keyboard.snapshot[static_cast<std::size_t>(key)] & kHeld;
}

void KeyboardShutdown()
{
  if (keyboard.access == Access::none)
    return;
  keyboard = Keyboard{};
  media::SdlStop(SDL_INIT_EVENTS);
}
