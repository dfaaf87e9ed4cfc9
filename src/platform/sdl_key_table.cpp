#include "platform/sdl_key_table.h"

namespace zarel {

namespace {

constexpr uint32_t extended_key = 128;
constexpr uint32_t num_lock_code = 0x45;
constexpr uint32_t pause_code = 0x45 + extended_key;

constexpr uint8_t E = extended_key;
constexpr uint8_t usage_to_scan_code[] = {
    0, 0, 0, 0,
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A to M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N to Z
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,                    // 1 to 0
    0x1C, 0x01, 0x0E, 0x0F, 0x39,                                                  // return, escape, backspace, tab, space
    0x0C, 0x0D, 0x1A, 0x1B, 0x2B, 0x2B, 0x27, 0x28, 0x29, 0x33, 0x34, 0x35,        // - = [ ] \ # ; ' ` , . /
    0x3A,                                                                          // caps lock
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58,        // F1 to F12
    0x37 + E, 0x46, 0x45 + E,                                                      // print screen, scroll lock, pause
    0x52 + E, 0x47 + E, 0x49 + E, 0x53 + E, 0x4F + E, 0x51 + E,                    // insert, home, page up, delete, end, page down
    0x4D + E, 0x4B + E, 0x50 + E, 0x48 + E,                                        // right, left, down, up
    0x45, 0x35 + E, 0x37, 0x4A, 0x4E, 0x1C + E,                                    // num lock, keypad / * - + enter
    0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52, 0x53,              // keypad 1 to 9, 0, .
    0x56, 0x5D + E,                                                                // non-US backslash, menu
};

}  // namespace

uint32_t keyboard_scan_code(SDL_Scancode usage)
{
    if (size_t(usage) < sizeof usage_to_scan_code)
        return usage_to_scan_code[usage];
    switch (usage) {
    case SDL_SCANCODE_LCTRL: return 0x1D;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_LALT: return 0x38;
    case SDL_SCANCODE_LGUI: return 0x5B + extended_key;
    case SDL_SCANCODE_RCTRL: return 0x1D + extended_key;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_RALT: return 0x38 + extended_key;
    case SDL_SCANCODE_RGUI: return 0x5C + extended_key;
    default: return 0;
    }
}

// Num lock is an extended key in the window messages and pause is not, the
// reverse of the raw keyboard.
uint32_t window_scan_code(SDL_Scancode usage)
{
    uint32_t code = keyboard_scan_code(usage);
    if (code == num_lock_code)
        return pause_code;
    if (code == pause_code)
        return num_lock_code;
    return code;
}

}  // namespace zarel
