#include "scancodes.h"

#include <array>
#include <cstdint>

namespace {

struct Key {
  std::uint8_t code;
  SDL_Scancode scancode;
  std::uint8_t linux_code;  // the Linux input code of the same key, 0 where it has none
};

constexpr Key kKeys[] = {
    {0x01, SDL_SCANCODE_ESCAPE, 1},
    {0x02, SDL_SCANCODE_1, 2},
    {0x03, SDL_SCANCODE_2, 3},
    {0x04, SDL_SCANCODE_3, 4},
    {0x05, SDL_SCANCODE_4, 5},
    {0x06, SDL_SCANCODE_5, 6},
    {0x07, SDL_SCANCODE_6, 7},
    {0x08, SDL_SCANCODE_7, 8},
    {0x09, SDL_SCANCODE_8, 9},
    {0x0A, SDL_SCANCODE_9, 10},
    {0x0B, SDL_SCANCODE_0, 11},
    {0x0C, SDL_SCANCODE_MINUS, 12},
    {0x0D, SDL_SCANCODE_EQUALS, 13},
    {0x0E, SDL_SCANCODE_BACKSPACE, 14},
    {0x0F, SDL_SCANCODE_TAB, 15},
    {0x10, SDL_SCANCODE_Q, 16},
    {0x11, SDL_SCANCODE_W, 17},
    {0x12, SDL_SCANCODE_E, 18},
    {0x13, SDL_SCANCODE_R, 19},
    {0x14, SDL_SCANCODE_T, 20},
    {0x15, SDL_SCANCODE_Y, 21},
    {0x16, SDL_SCANCODE_U, 22},
    {0x17, SDL_SCANCODE_I, 23},
    {0x18, SDL_SCANCODE_O, 24},
    {0x19, SDL_SCANCODE_P, 25},
    {0x1A, SDL_SCANCODE_LEFTBRACKET, 26},
    {0x1B, SDL_SCANCODE_RIGHTBRACKET, 27},
    {0x1C, SDL_SCANCODE_RETURN, 28},
    {0x1D, SDL_SCANCODE_LCTRL, 29},
    {0x1E, SDL_SCANCODE_A, 30},
    {0x1F, SDL_SCANCODE_S, 31},
    {0x20, SDL_SCANCODE_D, 32},
    {0x21, SDL_SCANCODE_F, 33},
    {0x22, SDL_SCANCODE_G, 34},
    {0x23, SDL_SCANCODE_H, 35},
    {0x24, SDL_SCANCODE_J, 36},
    {0x25, SDL_SCANCODE_K, 37},
    {0x26, SDL_SCANCODE_L, 38},
    {0x27, SDL_SCANCODE_SEMICOLON, 39},
    {0x28, SDL_SCANCODE_APOSTROPHE, 40},
    {0x29, SDL_SCANCODE_GRAVE, 41},
    {0x2A, SDL_SCANCODE_LSHIFT, 42},
    {0x2B, SDL_SCANCODE_BACKSLASH, 43},
    {0x2C, SDL_SCANCODE_Z, 44},
    {0x2D, SDL_SCANCODE_X, 45},
    {0x2E, SDL_SCANCODE_C, 46},
    {0x2F, SDL_SCANCODE_V, 47},
    {0x30, SDL_SCANCODE_B, 48},
    {0x31, SDL_SCANCODE_N, 49},
    {0x32, SDL_SCANCODE_M, 50},
    {0x33, SDL_SCANCODE_COMMA, 51},
    {0x34, SDL_SCANCODE_PERIOD, 52},
    {0x35, SDL_SCANCODE_SLASH, 53},
    {0x36, SDL_SCANCODE_RSHIFT, 54},
    {0x37, SDL_SCANCODE_KP_MULTIPLY, 55},
    {0x38, SDL_SCANCODE_LALT, 56},
    {0x39, SDL_SCANCODE_SPACE, 57},
    {0x3A, SDL_SCANCODE_CAPSLOCK, 58},
    {0x3B, SDL_SCANCODE_F1, 59},
    {0x3C, SDL_SCANCODE_F2, 60},
    {0x3D, SDL_SCANCODE_F3, 61},
    {0x3E, SDL_SCANCODE_F4, 62},
    {0x3F, SDL_SCANCODE_F5, 63},
    {0x40, SDL_SCANCODE_F6, 64},
    {0x41, SDL_SCANCODE_F7, 65},
    {0x42, SDL_SCANCODE_F8, 66},
    {0x43, SDL_SCANCODE_F9, 67},
    {0x44, SDL_SCANCODE_F10, 68},
    {0x45, SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {0x46, SDL_SCANCODE_SCROLLLOCK, 70},
    {0x47, SDL_SCANCODE_KP_7, 71},
    {0x48, SDL_SCANCODE_KP_8, 72},
    {0x49, SDL_SCANCODE_KP_9, 73},
    {0x4A, SDL_SCANCODE_KP_MINUS, 74},
    {0x4B, SDL_SCANCODE_KP_4, 75},
    {0x4C, SDL_SCANCODE_KP_5, 76},
    {0x4D, SDL_SCANCODE_KP_6, 77},
    {0x4E, SDL_SCANCODE_KP_PLUS, 78},
    {0x4F, SDL_SCANCODE_KP_1, 79},
    {0x50, SDL_SCANCODE_KP_2, 80},
    {0x51, SDL_SCANCODE_KP_3, 81},
    {0x52, SDL_SCANCODE_KP_0, 82},
    {0x53, SDL_SCANCODE_KP_PERIOD, 83},
    {0x56, SDL_SCANCODE_NONUSBACKSLASH, 86},
    {0x57, SDL_SCANCODE_F11, 87},
    {0x58, SDL_SCANCODE_F12, 88},
    {0x64, SDL_SCANCODE_F13, 183},
    {0x65, SDL_SCANCODE_F14, 184},
    {0x66, SDL_SCANCODE_F15, 185},
    {0x70, SDL_SCANCODE_INTERNATIONAL2, 93},  // Kana
    {0x73, SDL_SCANCODE_INTERNATIONAL1, 89},  // Brazilian / and ?
    {0x79, SDL_SCANCODE_INTERNATIONAL4, 92},  // Convert
    {0x7B, SDL_SCANCODE_INTERNATIONAL5, 94},  // No convert
    {0x7D, SDL_SCANCODE_INTERNATIONAL3, 124},  // Yen
    {0x7E, SDL_SCANCODE_KP_COMMA, 121},        // Brazilian keypad .
    {0x8D, SDL_SCANCODE_KP_EQUALS, 117},
    {0x90, SDL_SCANCODE_AUDIOPREV, 165},
    {0x94, SDL_SCANCODE_LANG5, 85},  // Kanji
    {0x95, SDL_SCANCODE_STOP, 128},
    {0x99, SDL_SCANCODE_AUDIONEXT, 163},
    {0x9C, SDL_SCANCODE_KP_ENTER, 96},
    {0x9D, SDL_SCANCODE_RCTRL, 97},
    {0xA0, SDL_SCANCODE_MUTE, 113},
    {0xA1, SDL_SCANCODE_CALCULATOR, 140},
    {0xA2, SDL_SCANCODE_AUDIOPLAY, 164},
    {0xA4, SDL_SCANCODE_AUDIOSTOP, 166},
    {0xAE, SDL_SCANCODE_VOLUMEDOWN, 114},
    {0xB0, SDL_SCANCODE_VOLUMEUP, 115},
    {0xB2, SDL_SCANCODE_AC_HOME, 172},
    {0xB5, SDL_SCANCODE_KP_DIVIDE, 98},
    {0xB7, SDL_SCANCODE_PRINTSCREEN, 99},
    {0xB8, SDL_SCANCODE_RALT, 100},
    {0xC5, SDL_SCANCODE_PAUSE, 119},
    {0xC7, SDL_SCANCODE_HOME, 102},
    {0xC8, SDL_SCANCODE_UP, 103},
    {0xC9, SDL_SCANCODE_PAGEUP, 104},
    {0xCB, SDL_SCANCODE_LEFT, 105},
    {0xCD, SDL_SCANCODE_RIGHT, 106},
    {0xCF, SDL_SCANCODE_END, 107},
    {0xD0, SDL_SCANCODE_DOWN, 108},
    {0xD1, SDL_SCANCODE_PAGEDOWN, 109},
    {0xD2, SDL_SCANCODE_INSERT, 110},
    {0xD3, SDL_SCANCODE_DELETE, 111},
    {0xDB, SDL_SCANCODE_LGUI, 125},
    {0xDC, SDL_SCANCODE_RGUI, 126},
    {0xDD, SDL_SCANCODE_APPLICATION, 127},
    {0xDE, SDL_SCANCODE_POWER, 116},
    {0xDF, SDL_SCANCODE_SLEEP, 142},
    {0xE5, SDL_SCANCODE_AC_SEARCH, 217},
    {0xE6, SDL_SCANCODE_AC_BOOKMARKS, 156},
    {0xE7, SDL_SCANCODE_AC_REFRESH, 173},
    {0xE8, SDL_SCANCODE_AC_STOP, 0},
    {0xE9, SDL_SCANCODE_AC_FORWARD, 159},
    {0xEA, SDL_SCANCODE_AC_BACK, 158},
    {0xEB, SDL_SCANCODE_COMPUTER, 157},
    {0xEC, SDL_SCANCODE_MAIL, 155},
    {0xED, SDL_SCANCODE_MEDIASELECT, 226},
};

constexpr std::array<SDL_Scancode, 256> kScancodeOfKey = [] {
  std::array<SDL_Scancode, 256> table{};
  for (const Key& key : kKeys)
    table[key.code] = key.scancode;
  return table;
}();

constexpr std::array<std::uint8_t, SDL_NUM_SCANCODES> kKeyOfScancode = [] {
  std::array<std::uint8_t, SDL_NUM_SCANCODES> table{};
  for (const Key& key : kKeys)
    table[key.scancode] = key.code;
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

SDL_Scancode ScancodeOfKey(int key)
{
  return key >= 0 && key < 256 ? kScancodeOfKey[static_cast<std::size_t>(key)] : SDL_SCANCODE_UNKNOWN;
}

int KeyOfScancode(SDL_Scancode scancode)
{
  return scancode > SDL_SCANCODE_UNKNOWN && scancode < SDL_NUM_SCANCODES ? kKeyOfScancode[scancode] : 0;
}

int LinuxCodeOfKey(int key)
{
  return key >= 0 && key < 256 ? kLinuxCodeOfKey[static_cast<std::size_t>(key)] : 0;
}

}  // namespace media
