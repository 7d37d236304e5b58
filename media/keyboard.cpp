// Keyboard service: an immediate snapshot of all 256 key codes. Access is non-exclusive and
// foreground-only: while the program's own display is not active the read fails, so keys
// pressed in another application are never seen. In a window that a screensaver hands over the
// keys are the screensaver's, and none is read.
#include <array>
#include <cstdint>

#include "internal.h"
#include "media.h"
#include "platform.h"

namespace {

enum class Access { none, needs_access, ready };

struct Keyboard {
  Access access = Access::none;
  std::array<std::uint8_t, 256> snapshot{};
};

constexpr std::uint8_t kHeld = 128;

Keyboard keyboard;

}  // namespace

int KeyboardInit()
{
  if (keyboard.access != Access::none)
    return 1;
  if (!media::PlatformKeyboardStart())
    return 0;
  keyboard.access = Access::needs_access;
  return 1;
}

int KeyboardPoll()
{
  if (keyboard.access == Access::none)
    return 0;
  const bool taking_access = keyboard.access == Access::needs_access;
  keyboard.access = Access::ready;
  if (!media::DisplayActive() || media::DisplayShowing() == media::Showing::in_window) {
    keyboard.access = Access::needs_access;
    return 0;
  }
  std::array<bool, 256> down{};
  media::PlatformReadKeys(down, taking_access);
  for (std::size_t key = 0; key < down.size(); ++key)
    keyboard.snapshot[key] = down[key] ? kHeld : 0;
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
  media::PlatformKeyboardStop();
}
