// The desktop keyboard's source: SDL's key state, as of the events the display last handled,
// and on X11 the server's own key map for keys that were already down when access was taken,
// which SDL learns of only from events and so never reports.
#include <SDL.h>
#ifdef MOIRE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#endif

#include <array>

#include "scancodes.h"
#include "start.h"

namespace {

struct Keys {
  std::array<bool, 256> held_on_access{};  // as far as they are still down
  bool any_held_on_access = false;
};

Keys keys;

// Which keys an X server has down, from its own key map; false where there is none to read.
bool ReadServerKeys(std::array<bool, 256>& down)
{
#ifdef MOIRE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  SDL_Window* window = media::SdlWindow();
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  Display* x11 = info.info.x11.display;
  constexpr int kFirstKeycode = 8;  // evdev keymaps number keys by Linux input code + 8
  if (XKeysymToKeycode(x11, XK_Escape) != media::LinuxCodeOfKey(1) + kFirstKeycode)
    return false;
  char map[32];
  XQueryKeymap(x11, map);
  for (std::size_t key = 0; key < down.size(); ++key) {
    const int linux_code = media::LinuxCodeOfKey(static_cast<int>(key));
    const auto keycode = static_cast<unsigned>(linux_code + kFirstKeycode);
    down[key] = linux_code != 0 && (static_cast<unsigned char>(map[keycode / 8]) >> (keycode % 8)) & 1u;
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
  keys.any_held_on_access = false;
  for (std::size_t key = 0; key < down.size(); ++key) {
    bool& held = keys.held_on_access[key];
    held = read && down[key] && (taking_access || held);
    keys.any_held_on_access = keys.any_held_on_access || held;
  }
}

}  // namespace

namespace media {

bool SdlKeyboardStart()
{
  if (SdlStart(SDL_INIT_EVENTS))
    return true;
  ReportSdlError("cannot start the keyboard");
  return false;
}

void SdlKeyboardStop()
{
  keys = Keys{};
  SdlStop(SDL_INIT_EVENTS);
}

void SdlReadKeys(std::array<bool, 256>& down, bool taking_access)
{
  if (taking_access || keys.any_held_on_access)
    TrackKeysHeldOnAccess(taking_access);
  const Uint8* state = SDL_GetKeyboardState(nullptr);
  for (std::size_t key = 0; key < down.size(); ++key) {
    const int usage = UsbUsageOfKey(static_cast<int>(key));
    down[key] = (usage != 0 && state[usage]) || keys.held_on_access[key];
  }
}

}  // namespace media
