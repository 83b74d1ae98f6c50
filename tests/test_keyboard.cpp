// Keyboard state through the keyboard BIOS: the shift flags under a mask, and
// the next waiting key as character or scan code, taken out of the buffer
// without ever waiting.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

// --- host keys ----------------------------------------------------------------

constexpr uint8_t SCAN_A = 0x1E;
constexpr uint8_t SCAN_CAPS = 0x3A;
constexpr uint8_t SCAN_NUM = 0x45;
constexpr uint8_t NUM = 0x20;
constexpr uint8_t LOCKS = 0x70;

// The word the BIOS stored for the next key (interrupt 16h function 0).
uint16_t next_key_word() {
    dos::REGS r{};
    r.h.ah = 0x00;
    dos::int86(0x16, &r, &r);
    return r.x.ax;
}

// One make of Up/keypad 8 (48h) or Home/keypad 7 (47h) through host_key:
// the gray key never gives a digit, the keypad's gives one when Num Lock and
// Shift differ.
struct KeypadCase {
    uint8_t scan;
    bool gray;
    bool num_lock;   // as the host reports it
    bool shift;      // held on the machine's keyboard
    char expected;   // the character stored (0 for none)
};

const KeypadCase KEYPAD_CASES[] = {
    {0x48, true, false, false, 0},  {0x48, true, true, false, 0},  {0x48, true, false, true, 0},
    {0x48, true, true, true, 0},    {0x47, true, true, false, 0},  {0x47, true, false, true, 0},
    {0x48, false, false, false, 0}, {0x48, false, true, false, '8'}, {0x48, false, false, true, '8'},
    {0x48, false, true, true, 0},   {0x47, false, true, false, '7'}, {0x47, false, false, true, '7'},
};

const vpc::LockSync SYNCS[] = {vpc::LockSync::Set, vpc::LockSync::Press};

TEST_F(Keyboard, HostKeyGivesAGrayKeyNoDigitAndPutsTheLocksBack) {
    for (const KeypadCase& c : KEYPAD_CASES) {
        for (vpc::LockSync sync : SYNCS) {
            vpc::reset();
            // The machine's Num Lock starts the other way from the host's:
            // the host's is the one that counts.
            vpc::set_lock_flags(c.num_lock ? 0 : NUM);
            if (c.shift) vpc::key_down(SCAN_LSHIFT);
            const uint8_t locks = static_cast<uint8_t>(0x40 | (c.num_lock ? NUM : 0));
            const std::string what = std::string(c.gray ? "gray " : "keypad ") + std::to_string(c.scan) +
                                     (c.num_lock ? ", Num Lock on" : ", Num Lock off") +
                                     (c.shift ? ", Shift held" : "") +
                                     (sync == vpc::LockSync::Set ? " (set)" : " (pressed)");
            vpc::host_key(c.scan, true, c.gray, locks, sync);
            EXPECT_EQ(vpc::shift_flags() & LOCKS, locks) << what;
            EXPECT_EQ((vpc::shift_flags() & 0x03) != 0, c.shift) << what;
            ASSERT_EQ(vpc::keys_waiting(), 1) << what;
            EXPECT_EQ(next_key_word(), (c.scan << 8) | static_cast<uint8_t>(c.expected)) << what;
            // The break stores nothing and leaves the locks as the host's.
            vpc::host_key(c.scan, false, c.gray, locks, sync);
            EXPECT_EQ(vpc::keys_waiting(), 0) << what;
            EXPECT_EQ(vpc::shift_flags() & LOCKS, locks) << what;
        }
    }
}

// Every key that reaches the keyboard is told, in order; in pressed mode
// they are the lock keys' own presses, so that a script replaying them on a
// fresh machine ends with the same keys stored and the same flags.
TEST_F(Keyboard, HostKeyPressedLocksReplayToTheSameKeys) {
    struct Event {
        uint8_t scan;
        bool down;
        bool operator==(const Event&) const = default;
    };
    for (const KeypadCase& c : KEYPAD_CASES) {
        vpc::reset();
        std::vector<Event> told;
        const vpc::KeyDelivered note = [&](uint8_t scan, bool down) { told.push_back({scan, down}); };
        if (c.shift) {
            vpc::key_down(SCAN_LSHIFT);
            told.push_back({SCAN_LSHIFT, true});
        }
        const uint8_t locks = c.num_lock ? NUM : 0;
        vpc::host_key(c.scan, true, c.gray, locks, vpc::LockSync::Press, note);
        vpc::host_key(c.scan, false, c.gray, locks, vpc::LockSync::Press, note);
        const uint8_t flags = vpc::shift_flags();
        ASSERT_EQ(vpc::keys_waiting(), 1);
        const uint16_t word = next_key_word();
        EXPECT_EQ(word & 0xFF, static_cast<uint8_t>(c.expected));
        // Only lock keys besides the key itself (and the Shift held).
        int own = 0;
        for (const Event& e : told) {
            if (e.scan == c.scan) ++own;
            else EXPECT_TRUE(e.scan == SCAN_NUM || e.scan == SCAN_LSHIFT) << int(e.scan);
        }
        EXPECT_EQ(own, 2);
        EXPECT_EQ(told.back(), (Event{c.scan, false}));

        vpc::reset();
        for (const Event& e : told) {
            if (e.down) vpc::key_down(e.scan);
            else vpc::key_up(e.scan);
        }
        EXPECT_EQ(vpc::shift_flags(), flags);
        ASSERT_EQ(vpc::keys_waiting(), 1);
        EXPECT_EQ(next_key_word(), word);
    }
}

// The lock states are the host's before every key, a lock key's own
// included: Caps Lock from the host decides a letter's case, and a lock
// key's make does not turn its lock away from what the host reports.
TEST_F(Keyboard, HostKeyTakesTheHostsLocksFirst) {
    for (vpc::LockSync sync : SYNCS) {
        const char* mode = sync == vpc::LockSync::Set ? "set" : "pressed";
        vpc::reset();
        vpc::host_key(SCAN_A, true, false, 0x40, sync);
        vpc::host_key(SCAN_A, false, false, 0x40, sync);
        vpc::host_key(SCAN_A, true, false, 0x00, sync);
        ASSERT_EQ(vpc::keys_waiting(), 2) << mode;
        EXPECT_EQ(next_key_word(), (SCAN_A << 8) | 'A') << mode;
        EXPECT_EQ(next_key_word(), (SCAN_A << 8) | 'a') << mode;

        for (uint8_t scan : {SCAN_CAPS, SCAN_NUM, SCAN_SCROLL_BREAK}) {
            for (uint8_t locks : {uint8_t{0x00}, uint8_t{0x70}}) {
                vpc::reset();
                vpc::host_key(scan, true, false, locks, sync);
                EXPECT_EQ(vpc::shift_flags() & LOCKS, locks) << mode << " lock key " << int(scan);
                vpc::host_key(scan, false, false, locks, sync);
                EXPECT_EQ(vpc::shift_flags() & LOCKS, locks) << mode << " lock key " << int(scan);
                EXPECT_EQ(vpc::keys_waiting(), 0) << mode << " lock key " << int(scan);
            }
        }
    }
}

// Pressed, the lock keys are only pressed to reach the host's states: their
// own events are not delivered again.  Scroll Lock with Ctrl held is Break,
// which is delivered, and Scroll Lock is not pressed then.
TEST_F(Keyboard, HostKeyPressedDeliversBreakButNotTheLockKeysThemselves) {
    std::vector<std::pair<uint8_t, bool>> told;
    const vpc::KeyDelivered note = [&](uint8_t scan, bool down) { told.emplace_back(scan, down); };
    vpc::host_key(SCAN_NUM, true, false, NUM, vpc::LockSync::Press, note);
    EXPECT_EQ(told, (std::vector<std::pair<uint8_t, bool>>{{SCAN_NUM, true}, {SCAN_NUM, false}}));
    told.clear();
    vpc::host_key(SCAN_NUM, false, false, NUM, vpc::LockSync::Press, note);
    EXPECT_TRUE(told.empty());

    vpc::key_down(SCAN_CTRL);
    vpc::host_key(SCAN_SCROLL_BREAK, true, false, NUM | 0x10, vpc::LockSync::Press, note);
    EXPECT_EQ(told, (std::vector<std::pair<uint8_t, bool>>{{SCAN_SCROLL_BREAK, true}}));
    EXPECT_EQ(vpc::shift_flags() & LOCKS, NUM) << "Scroll Lock is not pressed with Ctrl held";
    ASSERT_EQ(vpc::keys_waiting(), 1);
    EXPECT_EQ(next_key_word(), 0x0000) << "Ctrl-Break";
}

TEST_F(Keyboard, ControlKeysDoNotTakeKeys) {
    vpc::type_char('q');
    EXPECT_EQ(get_control_keys(0xFF), 0u);
    EXPECT_EQ(vpc::keys_waiting(), 1);
}

} // namespace
