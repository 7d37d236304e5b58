// PC scan codes (set 1, as DirectInput numbers them: an E0-prefixed key is 0x80 | its low byte)
// against SDL's USB-based scancodes and Linux's input codes.
#pragma once

#include <SDL_scancode.h>

namespace media {

// SDL_SCANCODE_UNKNOWN for a code that names no key.
SDL_Scancode ScancodeOfKey(int key);
// 0 for a scancode that has no PC scan code.
int KeyOfScancode(SDL_Scancode scancode);
// The Linux input code of a key (an X server's keycode minus 8); 0 where it has none.
int LinuxCodeOfKey(int key);

}  // namespace media
