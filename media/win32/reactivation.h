// Whether an activation of the program is the user's return. Switched away, the program gives
// the desktop its mode back and minimises its window; under wine, a window manager that never
// minimises (a tiling one such as i3) may hand the window the focus straight back with no user
// action, as the window changes under the pointer: taking the mode again then would keep the
// user from switching away. Such an activation is told by its cause: it comes at once, with no
// input since the loss, the pointer where it was then and no modifier key held. Every way back of
// the user's is input that Windows sees (Alt+Tab, the taskbar, a click), moves the pointer, holds
// a modifier (a window manager's binding, which wine does not see as input but whose modifier it
// finds down as the focus comes) or comes later.
#pragma once

#include <cstdint>

namespace media {

// The bounce under wine comes about 240 ms after the loss.
inline constexpr std::uint32_t kReactivationBounceMilliseconds = 500;

struct ScreenSpot {
  int x = 0;
  int y = 0;
  friend bool operator==(const ScreenSpot&, const ScreenSpot&) = default;
};

// Since the program went to the background.
struct Departure {
  bool away = false;      // it went and has taken no activation since
  std::uint32_t at = 0;   // when, in milliseconds on the system's tick count
  ScreenSpot pointer;     // where the pointer stood once the desktop had its mode back
};

void Departed(Departure& departure, std::uint32_t at, ScreenSpot pointer);

struct Activation {
  std::uint32_t at;  // on the system's tick count
  std::uint32_t last_input_at;  // the last keyboard or pointer input's, on the same clock
  ScreenSpot pointer;
  bool modifier_held;  // Shift, Ctrl, Alt or a logo key is down
};

// False for an activation that came by itself, which leaves the program away; true for a return.
// Only the first activation after a departure can be a bounce.
bool ActivationIsReturn(Departure& departure, const Activation& activation);

}  // namespace media
