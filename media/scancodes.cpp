#include "scancodes.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

// The largest USB keyboard usage in the table is below this.
constexpr int kUsageCount = 512;

struct Key {
  std::uint8_t code;
  std::uint16_t usage;      // the USB HID usage (keyboard page), as SDL_SCANCODE_* names it
  std::uint8_t linux_code;  // the Linux input code of the same key, 0 where it has none
  const char* w3c;          // the key's KeyboardEvent.code in a browser, null where it has none
};

constexpr Key kKeys[] = {
    {0x01, 41, 1, "Escape"},  // ESCAPE
    {0x02, 30, 2, "Digit1"},  // 1
    {0x03, 31, 3, "Digit2"},  // 2
    {0x04, 32, 4, "Digit3"},  // 3
    {0x05, 33, 5, "Digit4"},  // 4
    {0x06, 34, 6, "Digit5"},  // 5
    {0x07, 35, 7, "Digit6"},  // 6
    {0x08, 36, 8, "Digit7"},  // 7
    {0x09, 37, 9, "Digit8"},  // 8
    {0x0A, 38, 10, "Digit9"},  // 9
    {0x0B, 39, 11, "Digit0"},  // 0
    {0x0C, 45, 12, "Minus"},  // MINUS
    {0x0D, 46, 13, "Equal"},  // EQUALS
    {0x0E, 42, 14, "Backspace"},  // BACKSPACE
    {0x0F, 43, 15, "Tab"},  // TAB
    {0x10, 20, 16, "KeyQ"},  // Q
    {0x11, 26, 17, "KeyW"},  // W
    {0x12, 8, 18, "KeyE"},  // E
    {0x13, 21, 19, "KeyR"},  // R
    {0x14, 23, 20, "KeyT"},  // T
    {0x15, 28, 21, "KeyY"},  // Y
    {0x16, 24, 22, "KeyU"},  // U
    {0x17, 12, 23, "KeyI"},  // I
    {0x18, 18, 24, "KeyO"},  // O
    {0x19, 19, 25, "KeyP"},  // P
    {0x1A, 47, 26, "BracketLeft"},  // LEFTBRACKET
    {0x1B, 48, 27, "BracketRight"},  // RIGHTBRACKET
    {0x1C, 40, 28, "Enter"},  // RETURN
    {0x1D, 224, 29, "ControlLeft"},  // LCTRL
    {0x1E, 4, 30, "KeyA"},  // A
    {0x1F, 22, 31, "KeyS"},  // S
    {0x20, 7, 32, "KeyD"},  // D
    {0x21, 9, 33, "KeyF"},  // F
    {0x22, 10, 34, "KeyG"},  // G
    {0x23, 11, 35, "KeyH"},  // H
    {0x24, 13, 36, "KeyJ"},  // J
    {0x25, 14, 37, "KeyK"},  // K
    {0x26, 15, 38, "KeyL"},  // L
    {0x27, 51, 39, "Semicolon"},  // SEMICOLON
    {0x28, 52, 40, "Quote"},  // APOSTROPHE
    {0x29, 53, 41, "Backquote"},  // GRAVE
    {0x2A, 225, 42, "ShiftLeft"},  // LSHIFT
    {0x2B, 49, 43, "Backslash"},  // BACKSLASH
    {0x2C, 29, 44, "KeyZ"},  // Z
    {0x2D, 27, 45, "KeyX"},  // X
    {0x2E, 6, 46, "KeyC"},  // C
    {0x2F, 25, 47, "KeyV"},  // V
    {0x30, 5, 48, "KeyB"},  // B
    {0x31, 17, 49, "KeyN"},  // N
    {0x32, 16, 50, "KeyM"},  // M
    {0x33, 54, 51, "Comma"},  // COMMA
    {0x34, 55, 52, "Period"},  // PERIOD
    {0x35, 56, 53, "Slash"},  // SLASH
    {0x36, 229, 54, "ShiftRight"},  // RSHIFT
    {0x37, 85, 55, "NumpadMultiply"},  // KP_MULTIPLY
    {0x38, 226, 56, "AltLeft"},  // LALT
    {0x39, 44, 57, "Space"},  // SPACE
    {0x3A, 57, 58, "CapsLock"},  // CAPSLOCK
    {0x3B, 58, 59, "F1"},  // F1
    {0x3C, 59, 60, "F2"},  // F2
    {0x3D, 60, 61, "F3"},  // F3
    {0x3E, 61, 62, "F4"},  // F4
    {0x3F, 62, 63, "F5"},  // F5
    {0x40, 63, 64, "F6"},  // F6
    {0x41, 64, 65, "F7"},  // F7
    {0x42, 65, 66, "F8"},  // F8
    {0x43, 66, 67, "F9"},  // F9
    {0x44, 67, 68, "F10"},  // F10
    {0x45, 83, 69, "NumLock"},  // NUMLOCKCLEAR
    {0x46, 71, 70, "ScrollLock"},  // SCROLLLOCK
    {0x47, 95, 71, "Numpad7"},  // KP_7
    {0x48, 96, 72, "Numpad8"},  // KP_8
    {0x49, 97, 73, "Numpad9"},  // KP_9
    {0x4A, 86, 74, "NumpadSubtract"},  // KP_MINUS
    {0x4B, 92, 75, "Numpad4"},  // KP_4
    {0x4C, 93, 76, "Numpad5"},  // KP_5
    {0x4D, 94, 77, "Numpad6"},  // KP_6
    {0x4E, 87, 78, "NumpadAdd"},  // KP_PLUS
    {0x4F, 89, 79, "Numpad1"},  // KP_1
    {0x50, 90, 80, "Numpad2"},  // KP_2
    {0x51, 91, 81, "Numpad3"},  // KP_3
    {0x52, 98, 82, "Numpad0"},  // KP_0
    {0x53, 99, 83, "NumpadDecimal"},  // KP_PERIOD
    {0x56, 100, 86, "IntlBackslash"},  // NONUSBACKSLASH
    {0x57, 68, 87, "F11"},  // F11
    {0x58, 69, 88, "F12"},  // F12
    {0x64, 104, 183, "F13"},  // F13
    {0x65, 105, 184, "F14"},  // F14
    {0x66, 106, 185, "F15"},  // F15
    {0x70, 136, 93, "KanaMode"},  // INTERNATIONAL2: Kana
    {0x73, 135, 89, "IntlRo"},  // INTERNATIONAL1: Brazilian / and ?
    {0x79, 138, 92, "Convert"},  // INTERNATIONAL4: Convert
    {0x7B, 139, 94, "NonConvert"},  // INTERNATIONAL5: No convert
    {0x7D, 137, 124, "IntlYen"},  // INTERNATIONAL3: Yen
    {0x7E, 133, 121, "NumpadComma"},  // KP_COMMA: Brazilian keypad .
    {0x8D, 103, 117, "NumpadEqual"},  // KP_EQUALS
    {0x90, 259, 165, "MediaTrackPrevious"},  // AUDIOPREV
    {0x94, 148, 85, "Lang5"},  // LANG5: Kanji
    {0x95, 120, 128, nullptr},  // STOP
    {0x99, 258, 163, "MediaTrackNext"},  // AUDIONEXT
    {0x9C, 88, 96, "NumpadEnter"},  // KP_ENTER
    {0x9D, 228, 97, "ControlRight"},  // RCTRL
    {0xA0, 127, 113, "AudioVolumeMute"},  // MUTE
    {0xA1, 266, 140, "LaunchApp2"},  // CALCULATOR
    {0xA2, 261, 164, "MediaPlayPause"},  // AUDIOPLAY
    {0xA4, 260, 166, "MediaStop"},  // AUDIOSTOP
    {0xAE, 129, 114, "AudioVolumeDown"},  // VOLUMEDOWN
    {0xB0, 128, 115, "AudioVolumeUp"},  // VOLUMEUP
    {0xB2, 269, 172, "BrowserHome"},  // AC_HOME
    {0xB5, 84, 98, "NumpadDivide"},  // KP_DIVIDE
    {0xB7, 70, 99, "PrintScreen"},  // PRINTSCREEN
    {0xB8, 230, 100, "AltRight"},  // RALT
    {0xC5, 72, 119, "Pause"},  // PAUSE
    {0xC7, 74, 102, "Home"},  // HOME
    {0xC8, 82, 103, "ArrowUp"},  // UP
    {0xC9, 75, 104, "PageUp"},  // PAGEUP
    {0xCB, 80, 105, "ArrowLeft"},  // LEFT
    {0xCD, 79, 106, "ArrowRight"},  // RIGHT
    {0xCF, 77, 107, "End"},  // END
    {0xD0, 81, 108, "ArrowDown"},  // DOWN
    {0xD1, 78, 109, "PageDown"},  // PAGEDOWN
    {0xD2, 73, 110, "Insert"},  // INSERT
    {0xD3, 76, 111, "Delete"},  // DELETE
    {0xDB, 227, 125, "MetaLeft"},  // LGUI
    {0xDC, 231, 126, "MetaRight"},  // RGUI
    {0xDD, 101, 127, "ContextMenu"},  // APPLICATION
    {0xDE, 102, 116, "Power"},  // POWER
    {0xDF, 282, 142, "Sleep"},  // SLEEP
    {0xE5, 268, 217, "BrowserSearch"},  // AC_SEARCH
    {0xE6, 274, 156, "BrowserFavorites"},  // AC_BOOKMARKS
    {0xE7, 273, 173, "BrowserRefresh"},  // AC_REFRESH
    {0xE8, 272, 0, "BrowserStop"},  // AC_STOP
    {0xE9, 271, 159, "BrowserForward"},  // AC_FORWARD
    {0xEA, 270, 158, "BrowserBack"},  // AC_BACK
    {0xEB, 267, 157, "LaunchApp1"},  // COMPUTER
    {0xEC, 265, 155, "LaunchMail"},  // MAIL
    {0xED, 263, 226, "MediaSelect"},  // MEDIASELECT
};

constexpr std::array<std::uint16_t, 256> kUsageOfKey = [] {
  std::array<std::uint16_t, 256> table{};
  for (const Key& key : kKeys)
    table[key.code] = key.usage;
  return table;
}();

constexpr std::array<std::uint8_t, kUsageCount> kKeyOfUsage = [] {
  std::array<std::uint8_t, kUsageCount> table{};
  for (const Key& key : kKeys)
    table[key.usage] = key.code;
  return table;
}();

constexpr std::array<std::uint8_t, 256> kLinuxCodeOfKey = [] {
  std::array<std::uint8_t, 256> table{};
  for (const Key& key : kKeys)
    table[key.code] = key.linux_code;
  return table;
}();

}  // namespace

namespace media {

int UsbUsageOfKey(int key)
{
  return key >= 0 && key < 256 ? kUsageOfKey[static_cast<std::size_t>(key)] : 0;
}

int KeyOfUsbUsage(int usage)
{
  return usage > 0 && usage < kUsageCount ? kKeyOfUsage[static_cast<std::size_t>(usage)] : 0;
}

int LinuxCodeOfKey(int key)
{
  return key >= 0 && key < 256 ? kLinuxCodeOfKey[static_cast<std::size_t>(key)] : 0;
}

int KeyOfW3cCode(std::string_view code)
{
  for (const Key& key : kKeys)
    if (key.w3c && code == key.w3c)
      return key.code;
  return 0;
}

}  // namespace media
