// The scan-code names of gamelib/keys.h against the virtual PC's keyboard
// table: every name has the code the table gives its key, every key of the
// table has a name, and a key pressed reaches get_scan_code with the code
// its name says.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "gamelib/graph5.h"
#include "gamelib/keys.h"
#include "vpc/machine.h"

namespace {

struct Named {
    const char* constant;   // for messages
    unsigned char code;     // the constant's value
    const char* key;        // the keyboard table's name of the key
};

#define KEY(c, k) Named{#c, c, k}
const std::vector<Named> KEYS = {
    KEY(SCAN_ESC, "Esc"), KEY(SCAN_1, "1"), KEY(SCAN_2, "2"), KEY(SCAN_3, "3"), KEY(SCAN_4, "4"),
    KEY(SCAN_5, "5"), KEY(SCAN_6, "6"), KEY(SCAN_7, "7"), KEY(SCAN_8, "8"), KEY(SCAN_9, "9"),
    KEY(SCAN_0, "0"), KEY(SCAN_MINUS, "-"), KEY(SCAN_EQUALS, "="), KEY(SCAN_BACKSPACE, "Backspace"),
    KEY(SCAN_TAB, "Tab"), KEY(SCAN_Q, "q"), KEY(SCAN_W, "w"), KEY(SCAN_E, "e"), KEY(SCAN_R, "r"),
    KEY(SCAN_T, "t"), KEY(SCAN_Y, "y"), KEY(SCAN_U, "u"), KEY(SCAN_I, "i"), KEY(SCAN_O, "o"),
    KEY(SCAN_P, "p"), KEY(SCAN_LBRACKET, "["), KEY(SCAN_RBRACKET, "]"), KEY(SCAN_ENTER, "Enter"),
    KEY(SCAN_CTRL, "Ctrl"), KEY(SCAN_A, "a"), KEY(SCAN_S, "s"), KEY(SCAN_D, "d"), KEY(SCAN_F, "f"),
    KEY(SCAN_G, "g"), KEY(SCAN_H, "h"), KEY(SCAN_J, "j"), KEY(SCAN_K, "k"), KEY(SCAN_L, "l"),
    KEY(SCAN_SEMICOLON, ";"), KEY(SCAN_APOSTROPHE, "'"), KEY(SCAN_GRAVE, "`"),
    KEY(SCAN_LSHIFT, "LShift"), KEY(SCAN_BACKSLASH, "\\"), KEY(SCAN_Z, "z"), KEY(SCAN_X, "x"),
    KEY(SCAN_C, "c"), KEY(SCAN_V, "v"), KEY(SCAN_B, "b"), KEY(SCAN_N, "n"), KEY(SCAN_M, "m"),
    KEY(SCAN_COMMA, ","), KEY(SCAN_PERIOD, "."), KEY(SCAN_SLASH, "/"), KEY(SCAN_RSHIFT, "RShift"),
    KEY(SCAN_ALT, "Alt"), KEY(SCAN_SPACE, "Space"), KEY(SCAN_CAPS_LOCK, "CapsLock"),
    KEY(SCAN_F1, "F1"), KEY(SCAN_F2, "F2"), KEY(SCAN_F3, "F3"), KEY(SCAN_F4, "F4"),
    KEY(SCAN_F5, "F5"), KEY(SCAN_F6, "F6"), KEY(SCAN_F7, "F7"), KEY(SCAN_F8, "F8"),
    KEY(SCAN_F9, "F9"), KEY(SCAN_F10, "F10"), KEY(SCAN_F11, "F11"), KEY(SCAN_F12, "F12"),
    KEY(SCAN_NUM_LOCK, "NumLock"), KEY(SCAN_SCROLL_LOCK, "ScrollLock"), KEY(SCAN_HOME, "Home"),
    KEY(SCAN_UP, "Up"), KEY(SCAN_PAGE_UP, "PageUp"), KEY(SCAN_LEFT, "Left"), KEY(SCAN_RIGHT, "Right"),
    KEY(SCAN_END, "End"), KEY(SCAN_DOWN, "Down"), KEY(SCAN_PAGE_DOWN, "PageDown"),
    KEY(SCAN_INSERT, "Insert"), KEY(SCAN_DELETE, "Delete"), KEY(SCAN_KP_STAR, "KpStar"),
    KEY(SCAN_KP_MINUS, "KpMinus"), KEY(SCAN_KP_PLUS, "KpPlus"), KEY(SCAN_KP_5, "Kp5"),
    // The keypad's digits and point are the cursor keys' codes.
    KEY(SCAN_KP_7, "Home"), KEY(SCAN_KP_8, "Up"), KEY(SCAN_KP_9, "PageUp"), KEY(SCAN_KP_4, "Left"),
    KEY(SCAN_KP_6, "Right"), KEY(SCAN_KP_1, "End"), KEY(SCAN_KP_2, "Down"), KEY(SCAN_KP_3, "PageDown"),
    KEY(SCAN_KP_0, "Insert"), KEY(SCAN_KP_PERIOD, "Delete"),
    // Sent with E0h, with names of their own.
    KEY(SCAN_RCTRL, "RCtrl"), KEY(SCAN_RALT, "RAlt"), KEY(SCAN_KP_ENTER, "KpEnter"),
    KEY(SCAN_KP_SLASH, "KpSlash"),
};
#undef KEY

TEST(ScanCodeNames, EachHasTheCodeOfItsKeyInTheKeyboardTable) {
    for (const Named& k : KEYS) {
        const uint8_t table = vpc::scan_code_by_name(k.key);
        ASSERT_NE(table, 0) << k.key << " is not a key of the keyboard table";
        EXPECT_EQ(k.code, table) << k.constant << " against the key " << k.key;
    }
}

TEST(ScanCodeNames, EveryKeyOfTheKeyboardTableHasOne) {
    std::set<std::string> named;
    std::set<unsigned> codes;
    for (const Named& k : KEYS) {
        named.insert(k.key);
        codes.insert(k.code);
    }
    for (const std::string& name : vpc::key_names())
        EXPECT_TRUE(named.count(name)) << "the key " << name << " has no SCAN_ constant";
    for (char c : vpc::key_characters()) {
        const uint8_t code = vpc::scan_code_by_name(std::string(1, c));
        EXPECT_TRUE(codes.count(code)) << "the key of '" << c << "' (" << int(code) << ") has no SCAN_ constant";
    }
}

// What get_scan_code reports for a key pressed alone: its make code, except
// the keys that only change the shift flags (no buffer word), F11 and
// F12, which the BIOS stores as 85h and 86h, and the keypad's Enter and /,
// which it gives their twins' codes.
TEST(ScanCodeNames, AKeyPressedReachesGetScanCodeAsItsName) {
    const std::set<unsigned> shift_only = {SCAN_CTRL,      SCAN_LSHIFT,   SCAN_RSHIFT,      SCAN_ALT,
                                           SCAN_CAPS_LOCK, SCAN_NUM_LOCK, SCAN_SCROLL_LOCK, SCAN_RCTRL,
                                           SCAN_RALT};
    vpc::set_console_echo(false);
    for (const Named& k : KEYS) {
        vpc::reset();
        vpc::key_down(k.code);
        vpc::key_up(k.code);
        unsigned expected = k.code;
        if (shift_only.count(k.code)) expected = 0;
        if (k.code == SCAN_F11) expected = 0x85;
        if (k.code == SCAN_F12) expected = 0x86;
        if (k.code == SCAN_KP_ENTER) expected = SCAN_ENTER;
        if (k.code == SCAN_KP_SLASH) expected = SCAN_SLASH;
        EXPECT_EQ(get_scan_code(), expected) << k.constant;
        EXPECT_EQ(vpc::keys_waiting(), 0) << k.constant;
    }
}

} // namespace
