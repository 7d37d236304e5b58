#include "keys.h"

#include <unistd.h>

#include <cstdint>

#include "scancodes.h"

namespace {

// Linux input codes go up to KEY_MAX; the keys of the table all lie below this.
constexpr std::uint32_t kLinuxCodes = 0x300;

struct Keys {
  std::array<bool, 256> down{};
  std::array<std::uint8_t, kLinuxCodes> key_of_code{};  // 0 for a code with no set-1 key
  bool table_made = false;
};

Keys keys;

void MakeTable()
{
  for (int key = 1; key < 256; ++key) {
    const int code = media::LinuxCodeOfKey(key);
    if (code > 0 && static_cast<std::uint32_t>(code) < kLinuxCodes)
      keys.key_of_code[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(key);
  }
  keys.table_made = true;
}

void Press(std::uint32_t code, bool down)
{
  if (code < kLinuxCodes)
    if (const std::uint8_t key = keys.key_of_code[code])
      keys.down[key] = down;
}

// The key map is for text, which the snapshot has no use for.
void Keymap(void*, wl_keyboard*, std::uint32_t, int fd, std::uint32_t)
{
  close(fd);
}

// The keys already down as the surface gets the keyboard count as held.
void Enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array* held)
{
  keys.down = {};
  const auto* codes = static_cast<const std::uint32_t*>(held->data);
  for (std::size_t i = 0; i < held->size / sizeof *codes; ++i)
    Press(codes[i], true);
}

void Leave(void*, wl_keyboard*, std::uint32_t, wl_surface*)
{
  keys.down = {};
}

void Key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t code, std::uint32_t state)
{
  Press(code, state == WL_KEYBOARD_KEY_STATE_PRESSED);
}

void Modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}

void RepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

constexpr wl_keyboard_listener kKeyboardListener{Keymap, Enter, Leave, Key, Modifiers, RepeatInfo};

}  // namespace

namespace media::wayland {

void KeysFollow(wl_keyboard* keyboard)
{
  if (!keys.table_made)
    MakeTable();
  keys.down = {};
  if (keyboard)
    wl_keyboard_add_listener(keyboard, &kKeyboardListener, nullptr);
}

void KeysForget()
{
  keys.down = {};
}

const std::array<bool, 256>& KeysDown()
{
  return keys.down;
}

}  // namespace media::wayland
