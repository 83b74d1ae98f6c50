// The host keyboard mapped to the PC keyboard.
#include "keymap.h"

namespace vpc::window {

// Turns SDL key positions into PC scan codes by trying contiguous ranges first, then a switch of
// single keys, then a second switch for the gray navigation keys. Each path returns as soon as it
// matches, so *gray must already hold its answer by then: it starts false, turns true just before
// the second switch and is cleared again if nothing matches. The lock states are read separately
// from SDL's modifier state, and nothing is kept between calls.
uint8_t pc_scan_code(SDL_Scancode sc, bool* gray) {
    *gray = false;
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        // In SDL's alphabetical order; PC codes follow the keyboard's rows, so no arithmetic gives
        // them.
        static const uint8_t letters[26] = {
            0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
            0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
        };
        return letters[sc - SDL_SCANCODE_A];
    }
    // SDL puts 0 after 9, as the PC does: the 0 key gives 02h + 9 = 0Bh.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return static_cast<uint8_t>(0x02 + (sc - SDL_SCANCODE_1));
    // F10 gives 3Bh + 9 = 44h; F11 and F12 don't continue this run and are listed below.
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return static_cast<uint8_t>(0x3B + (sc - SDL_SCANCODE_F1));
    switch (sc) {
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    // Shares 2Bh with the backslash, so a code can't always be mapped back to one host key.
    case SDL_SCANCODE_NONUSHASH: return 0x2B;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
    case SDL_SCANCODE_CAPSLOCK: return 0x3A;
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    case SDL_SCANCODE_SCROLLLOCK: return 0x46;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x45;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_LCTRL: return 0x1D;
    case SDL_SCANCODE_LALT: return 0x38;
    // Sent with E0h: the make code | 80h.
    case SDL_SCANCODE_RCTRL: return 0x9D;
    // 38h | 80h = B8h. In set 1 that is also left Alt's break code, so a caller must not take bit
    // 7 here for a release.
    case SDL_SCANCODE_RALT: return 0xB8;
    case SDL_SCANCODE_KP_DIVIDE: return 0xB5;
    case SDL_SCANCODE_KP_ENTER: return 0x9C;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_KP_PERIOD: return 0x53;
    default: break;
    }
    *gray = true;
    // Home gives 47h like keypad 7; only *gray tells them apart.
    switch (sc) {
    case SDL_SCANCODE_HOME: return 0x47;
    case SDL_SCANCODE_UP: return 0x48;
    case SDL_SCANCODE_PAGEUP: return 0x49;
    case SDL_SCANCODE_LEFT: return 0x4B;
    case SDL_SCANCODE_RIGHT: return 0x4D;
    case SDL_SCANCODE_END: return 0x4F;
    case SDL_SCANCODE_DOWN: return 0x50;
    case SDL_SCANCODE_PAGEDOWN: return 0x51;
    case SDL_SCANCODE_INSERT: return 0x52;
    case SDL_SCANCODE_DELETE: return 0x53;
    default: break;
    }
    *gray = false;
    return 0;
}

// Lock states in the BIOS shift-flag bits: Caps 40h, Num 20h, Scroll 10h.
uint8_t host_locks() {
    // The bits add up: Caps and Num both on give 60h.
    const SDL_Keymod mod = SDL_GetModState();
    uint8_t locks = 0;
    if (mod & KMOD_CAPS) locks |= 0x40;
    if (mod & KMOD_NUM) locks |= 0x20;
    if (mod & KMOD_SCROLL) locks |= 0x10;
    return locks;
}

} // namespace vpc::window
