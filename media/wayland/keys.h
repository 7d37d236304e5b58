// The seat's keyboard as the keyboard source reads it: keys by their Linux input code, as
// wl_keyboard gives them, kept as set-1 codes through the one key table.
#pragma once

#include <wayland-client.h>

#include <array>

namespace media::wayland {

// Follows a keyboard of the seat from its first events; null stops following the last one.
void KeysFollow(wl_keyboard* keyboard);
// Every key up, as when the keyboard leaves the surface or the seat.
void KeysForget();
const std::array<bool, 256>& KeysDown();

}  // namespace media::wayland
