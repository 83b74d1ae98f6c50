// Keyboard state through the keyboard BIOS: the shift flags under a mask, and
// the next waiting key as character or scan code, taken out of the buffer
// without ever waiting.
#include <gtest/gtest.h>

#include "gamelib/graph5.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {

constexpr uint8_t SCAN_CTRL = 0x1D;
constexpr uint8_t SCAN_ALT = 0x38;
constexpr uint8_t SCAN_LSHIFT = 0x2A;
constexpr uint8_t SCAN_RSHIFT = 0x36;
constexpr uint8_t SCAN_SCROLL_BREAK = 0x46;
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_F1 = 0x3B;

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        vpc::reset();
    }
};

TEST_F(Keyboard, EmptyBufferGivesZeroAtOnce) {
    EXPECT_EQ(get_ascii_key(), 0);
    EXPECT_EQ(get_scan_code(), 0);
    EXPECT_EQ(vpc::keys_waiting(), 0);
    // Nothing was queued or lost on the way: a key typed now is the next one.
    vpc::type_char('z');
    EXPECT_EQ(get_ascii_key(), 'z');
}

TEST_F(Keyboard, CapitalAGivesItsCharacterOrItsScanCodeAndIsGone) {
    ASSERT_TRUE(vpc::type_char('A'));
    ASSERT_EQ(vpc::keys_waiting(), 1);
    EXPECT_EQ(get_ascii_key(), 0x41);
    EXPECT_EQ(vpc::keys_waiting(), 0);
    EXPECT_EQ(dos::kbhit(), 0) << "console input reads the same buffer";

    ASSERT_TRUE(vpc::type_char('A'));
    EXPECT_EQ(get_scan_code(), 0x1E);
    EXPECT_EQ(vpc::keys_waiting(), 0);
    EXPECT_EQ(get_ascii_key(), 0);
}

TEST_F(Keyboard, KeysComeOutInTheOrderTyped) {
    vpc::type_char('h');
    vpc::type_char('i');
    vpc::type_char('!');
    EXPECT_EQ(get_ascii_key(), 'h');
    EXPECT_EQ(get_scan_code(), 0x17);   // the I key
    EXPECT_EQ(get_ascii_key(), '!');
    EXPECT_EQ(get_ascii_key(), 0);
}

// Keys whose character code is 0: the character reader reports 0 for them,
// exactly as for an empty buffer, but still takes them out.
struct NoCharacterKey {
    const char* name;
    bool ctrl;
    uint8_t scan;
    uint8_t expected_scan;
};

const NoCharacterKey NO_CHARACTER_KEYS[] = {
    {"Up", false, SCAN_UP, SCAN_UP},
    {"F1", false, SCAN_F1, SCAN_F1},
    {"Ctrl-Break (word 0000h)", true, SCAN_SCROLL_BREAK, 0},
};

TEST_F(Keyboard, KeyWithoutCharacterIsRemovedByEitherReader) {
    for (const NoCharacterKey& k : NO_CHARACTER_KEYS) {
        for (int reader = 0; reader < 2; ++reader) {
            vpc::reset();
            if (k.ctrl) vpc::key_down(SCAN_CTRL);
            vpc::key_down(k.scan);
            vpc::key_up(k.scan);
            if (k.ctrl) vpc::key_up(SCAN_CTRL);
            ASSERT_EQ(vpc::keys_waiting(), 1) << k.name;
            if (reader == 0) EXPECT_EQ(get_ascii_key(), 0) << k.name;
            else EXPECT_EQ(get_scan_code(), k.expected_scan) << k.name;
            EXPECT_EQ(vpc::keys_waiting(), 0) << k.name << (reader == 0 ? " (ascii)" : " (scan)");
        }
    }
}

struct ControlCase {
    const char* what;
    uint8_t held[2];   // scan codes held down (0 = none)
    uint8_t locks;
    unsigned mask;
    unsigned expected;
};

const ControlCase CONTROL_CASES[] = {
    {"Ctrl and Alt under 0Ch", {SCAN_CTRL, SCAN_ALT}, 0, 0x0C, 0x0C},
    {"Ctrl and Alt under mask 0", {SCAN_CTRL, SCAN_ALT}, 0, 0x00, 0x00},
    {"Ctrl alone under Alt's bit", {SCAN_CTRL, 0}, 0, ALT_KEY, 0},
    {"Ctrl alone under 0Ch", {SCAN_CTRL, 0}, 0, 0x0C, CTRL_KEY},
    {"left Shift", {SCAN_LSHIFT, 0}, 0, 0xFF, SHIFT_LEFT},
    {"right Shift", {SCAN_RSHIFT, 0}, 0, 0xFF, SHIFT_RIGHT},
    {"both Shifts under right's bit", {SCAN_LSHIFT, SCAN_RSHIFT}, 0, SHIFT_RIGHT, SHIFT_RIGHT},
    {"Caps Lock on", {0, 0}, CAPS_LOCK_ON, 0xFF, CAPS_LOCK_ON},
    {"Num and Scroll Lock under Num", {0, 0}, NUM_LOCK_ON | SCROLL_LOCK_ON, NUM_LOCK_ON, NUM_LOCK_ON},
    {"nothing held", {0, 0}, 0, 0xFF, 0},
};

TEST_F(Keyboard, ControlKeysUnderAMask) {
    for (const ControlCase& c : CONTROL_CASES) {
        vpc::reset();
        vpc::set_lock_flags(c.locks);
        for (uint8_t scan : c.held)
            if (scan != 0) vpc::key_down(scan);
        EXPECT_EQ(get_control_keys(c.mask), c.expected) << c.what;
    }
}

TEST_F(Keyboard, ControlKeysDoNotTakeKeys) {
    vpc::type_char('q');
    EXPECT_EQ(get_control_keys(0xFF), 0u);
    EXPECT_EQ(vpc::keys_waiting(), 1);
}

} // namespace
