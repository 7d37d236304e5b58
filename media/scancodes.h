// The one key table: PC scan codes (set 1, as DirectInput numbers them: an E0-prefixed key is
// 0x80 | its low byte) against the USB HID usages that SDL's scancodes are, Linux's input
// codes, and the W3C names that browsers give keys as KeyboardEvent.code.
#pragma once

#include <string_view>

namespace media {

// 0 for a code that names no key; SDL_Scancode values are these usages.
int UsbUsageOfKey(int key);
// 0 for a usage that has no PC scan code.
int KeyOfUsbUsage(int usage);
// The Linux input code of a key (an X server's keycode minus 8); 0 where it has none.
int LinuxCodeOfKey(int key);
// The PC scan code of a KeyboardEvent.code such as "Escape" or "KeyA"; 0 where none matches.
int KeyOfW3cCode(std::string_view code);

}  // namespace media
