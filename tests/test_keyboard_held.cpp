// The held-keys map of gamelib/keyboard.h against keys a session presses and
// lets go: each key at its own code (the keys sent with E0h at their make
// code | 80h, apart from their keypad or left twins), several at once, the
// typematic's repeats changing nothing, the BIOS given no keys while the
// handler is in and every key again once it is out, and installing or
// removing twice doing no harm.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "gamelib/graph5.h"
#include "gamelib/keyboard.h"
#include "gamelib/keys.h"
#include "vpc/dos.h"
#include "vpc/headless.h"
#include "vpc/machine.h"

namespace {

// What the program saw and does.
bool stop = false;
bool install_twice = false;
bool read_after_removal = false;   // waits in dos::getch() once the handler is out
dos::interrupt_handler bios09 = nullptr;
bool ours_after_install = false;     // 09h was no longer the BIOS's once installed
bool second_install_kept = false;    // a second install left the vector alone
bool restored = false;               // 09h was the BIOS's again after removal
bool restored_after_second_removal = false;
int installed_while_in = -1, installed_after = -1;
int buffer_after_removal = -1;       // dos::kbhit() right after removal
unsigned shift_flags_while_in = 0xFFFF;
int key_read = -1;

int held_keys_program() {
    bios09 = dos::getvect(0x09);
    install_keyboard();
    const dos::interrupt_handler ours = dos::getvect(0x09);
    ours_after_install = ours != bios09;
    if (install_twice) {
        install_keyboard();
        second_install_kept = dos::getvect(0x09) == ours;
    }
    installed_while_in = keyboard_installed();
    while (!stop) {
        dos::inp(0x3DA);
        shift_flags_while_in = get_control_keys(0xFF);
    }
    remove_keyboard();
    restored = dos::getvect(0x09) == bios09;
    installed_after = keyboard_installed();
    remove_keyboard();
    restored_after_second_removal = dos::getvect(0x09) == bios09;
    buffer_after_removal = dos::kbhit();
    if (read_after_removal) key_read = dos::getch();
    return 0;
}

std::string held_codes() {
    std::string out;
    char b[4];
    for (int k = 0; k < 256; ++k)
        if (key_down(static_cast<unsigned char>(k))) {
            std::snprintf(b, sizeof b, "%02X ", k);
            out += b;
        }
    return out;
}

std::string codes(const std::set<int>& keys) {
    std::string out;
    char b[4];
    for (int k : keys) {
        std::snprintf(b, sizeof b, "%02X ", k);
        out += b;
    }
    return out;
}

class HeldKeys : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        stop = false;
        install_twice = false;
        read_after_removal = false;
        ours_after_install = second_install_kept = restored = restored_after_second_removal = false;
        installed_while_in = installed_after = buffer_after_removal = key_read = -1;
        shift_flags_while_in = 0xFFFF;
    }
    void finish(vpc::Session& s) {
        stop = true;
        ASSERT_TRUE(s.run_to_end(10));
        EXPECT_EQ(keyboard_installed(), 0);
    }
};

// A key pressed is down at its own code and nowhere else, its twin with or
// without E0h up; let go, nothing is down.
TEST_F(HeldKeys, EachKeyIsHeldAtItsOwnCode) {
    const struct {
        const char* what;
        uint8_t press;   // for vpc::host_key
        bool gray;       // sent with E0h by the window
        uint8_t held;    // the code key_down takes
    } cases[] = {
        {"A", SCAN_A, false, 0x1E},
        {"Esc", SCAN_ESC, false, 0x01},
        {"Enter", SCAN_ENTER, false, 0x1C},
        {"left Ctrl", SCAN_CTRL, false, 0x1D},
        {"left Alt", SCAN_ALT, false, 0x38},
        {"left Shift", SCAN_LSHIFT, false, 0x2A},
        {"right Shift", SCAN_RSHIFT, false, 0x36},
        {"/", SCAN_SLASH, false, 0x35},
        {"F12", SCAN_F12, false, 0x58},
        {"keypad 6", SCAN_KP_6, false, 0x4D},
        {"keypad 8", SCAN_KP_8, false, 0x48},
        {"keypad 5", SCAN_KP_5, false, 0x4C},
        {"gray Right", SCAN_RIGHT, true, 0xCD},
        {"gray Up", SCAN_UP, true, 0xC8},
        {"gray Home", SCAN_HOME, true, 0xC7},
        {"gray Delete", SCAN_DELETE, true, 0xD3},
        {"gray Page Down", SCAN_PAGE_DOWN, true, 0xD1},
        {"right Ctrl", SCAN_RCTRL, false, 0x9D},
        {"right Alt", SCAN_RALT, false, 0xB8},
        {"keypad Enter", SCAN_KP_ENTER, false, 0x9C},
        {"keypad /", SCAN_KP_SLASH, false, 0xB5},
    };
    vpc::Session s(held_keys_program);
    s.run_frames(2);
    ASSERT_TRUE(ours_after_install);
    EXPECT_EQ(installed_while_in, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vpc::host_key(c.press, true, c.gray, 0);
        s.run_frames(1);
        EXPECT_EQ(held_codes(), codes({c.held}));
        EXPECT_EQ(key_down(c.held), 1);
        EXPECT_EQ(key_down(static_cast<unsigned char>(c.held ^ 0x80)), 0) << "its twin";
        EXPECT_EQ(keys_down(), 1);
        vpc::host_key(c.press, false, c.gray, 0);
        s.run_frames(1);
        EXPECT_EQ(held_codes(), "");
        EXPECT_EQ(keys_down(), 0);
    }
    finish(s);
}

// arrow_down takes a cursor key on either of its keys, the gray one or the
// keypad's, and any other key as key_down does.
TEST_F(HeldKeys, ArrowDownTakesEitherTwin) {
    const struct {
        const char* what;
        uint8_t asked, press;   // press: the session's key_down code (the gray key for a cursor code)
        bool gray;              // pressed through host_key as the gray key (or the keypad's)
        int expected;
    } cases[] = {
        {"gray Right", SCAN_RIGHT, SCAN_RIGHT, true, 1},    {"keypad 6", SCAN_RIGHT, SCAN_RIGHT, false, 1},
        {"gray Up", SCAN_UP, SCAN_UP, true, 1},             {"keypad 8", SCAN_UP, SCAN_UP, false, 1},
        {"gray Delete", SCAN_DELETE, SCAN_DELETE, true, 1}, {"gray Home", SCAN_HOME, SCAN_HOME, true, 1},
        {"gray Left, Right asked", SCAN_RIGHT, SCAN_LEFT, true, 0},
        {"A", SCAN_A, SCAN_A, false, 1},                    {"keypad 5 (no twin)", SCAN_KP_5, SCAN_KP_5, false, 1},
        {"gray Down, its gray code asked", SCAN_GRAY_DOWN, SCAN_DOWN, true, 1},
        {"keypad 2, the gray code asked", SCAN_GRAY_DOWN, SCAN_DOWN, false, 0},
    };
    vpc::Session s(held_keys_program);
    s.run_frames(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vpc::host_key(c.press, true, c.gray, 0);
        s.run_frames(1);
        EXPECT_EQ(arrow_down(c.asked), c.expected);
        vpc::host_key(c.press, false, c.gray, 0);
        s.run_frames(1);
        EXPECT_EQ(arrow_down(c.asked), 0) << "after its release";
    }
    finish(s);
    EXPECT_EQ(arrow_down(SCAN_RIGHT), 0) << "the handler removed";
}

// The names of the gray cursor keys are the codes the session's own
// key_down presses them by, and the map holds them there.
TEST_F(HeldKeys, TheGrayNamesAreTheCodesTheGrayKeysAreHeldAt) {
    const struct {
        uint8_t name, twin;
    } cases[] = {
        {SCAN_GRAY_HOME, SCAN_HOME},     {SCAN_GRAY_UP, SCAN_UP},         {SCAN_GRAY_PAGE_UP, SCAN_PAGE_UP},
        {SCAN_GRAY_LEFT, SCAN_LEFT},     {SCAN_GRAY_RIGHT, SCAN_RIGHT},   {SCAN_GRAY_END, SCAN_END},
        {SCAN_GRAY_DOWN, SCAN_DOWN},     {SCAN_GRAY_PAGE_DOWN, SCAN_PAGE_DOWN},
        {SCAN_GRAY_INSERT, SCAN_INSERT}, {SCAN_GRAY_DELETE, SCAN_DELETE},
    };
    vpc::Session s(held_keys_program);
    s.run_frames(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.name));
        EXPECT_EQ(c.name, c.twin | 0x80);
        s.key_down(c.twin);   // a script's cursor keys are the gray ones
        s.run_frames(1);
        EXPECT_EQ(held_codes(), codes({c.name}));
        s.key_up(c.twin);
        s.run_frames(1);
        EXPECT_EQ(held_codes(), "");
    }
    finish(s);
}

// Keys pressed and let go in an overlapping order: after each step exactly
// the keys still held are down.
TEST_F(HeldKeys, SeveralKeysAtOnce) {
    const struct {
        uint8_t key;
        bool down;
        std::set<int> held;
    } steps[] = {
        {SCAN_RIGHT, true, {0xCD}},
        {SCAN_SPACE, true, {0x39, 0xCD}},
        {SCAN_UP, true, {0x39, 0xC8, 0xCD}},
        {SCAN_RCTRL, true, {0x39, 0x9D, 0xC8, 0xCD}},
        {SCAN_CTRL, true, {0x1D, 0x39, 0x9D, 0xC8, 0xCD}},
        {SCAN_RIGHT, false, {0x1D, 0x39, 0x9D, 0xC8}},
        {SCAN_RCTRL, false, {0x1D, 0x39, 0xC8}},   // left Ctrl still held
        {SCAN_KP_ENTER, true, {0x1D, 0x39, 0x9C, 0xC8}},
        {SCAN_ENTER, true, {0x1C, 0x1D, 0x39, 0x9C, 0xC8}},
        {SCAN_KP_ENTER, false, {0x1C, 0x1D, 0x39, 0xC8}},
        {SCAN_SPACE, false, {0x1C, 0x1D, 0xC8}},
        {SCAN_UP, false, {0x1C, 0x1D}},
        {SCAN_CTRL, false, {0x1C}},
        {SCAN_ENTER, false, {}},
    };
    vpc::Session s(held_keys_program);
    s.run_frames(2);
    int n = 0;
    for (const auto& st : steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        if (st.down) s.key_down(st.key);
        else s.key_up(st.key);
        s.run_frames(1);
        EXPECT_EQ(held_codes(), codes(st.held));
        EXPECT_EQ(keys_down(), static_cast<int>(st.held.size()));
    }
    finish(s);
}

// Several makes and breaks within one frame all arrive, in order.
TEST_F(HeldKeys, KeysWithinOneFrameAllArrive) {
    vpc::Session s(held_keys_program);
    s.run_frames(2);
    s.key_down(SCAN_A);
    s.key_down(SCAN_LEFT);
    s.key_down(SCAN_KP_SLASH);
    s.key_up(SCAN_A);
    s.key_down(SCAN_B);
    s.run_frames(2);
    EXPECT_EQ(held_codes(), codes({0x30, 0xB5, 0xCB}));
    s.key_up(SCAN_B);
    s.key_up(SCAN_LEFT);
    s.key_up(SCAN_KP_SLASH);
    s.run_frames(2);
    EXPECT_EQ(held_codes(), "");
    finish(s);
}

// A key held for a second repeats, and the repeats change nothing: it stays
// down alone, and is up at its release.
TEST_F(HeldKeys, RepeatsChangeNothing) {
    const uint8_t cases[] = {SCAN_A, SCAN_RIGHT, SCAN_KP_ENTER, SCAN_F1, SCAN_KP_5};
    for (uint8_t key : cases) {
        SCOPED_TRACE(static_cast<int>(key));
        stop = false;
        vpc::Session s(held_keys_program);
        s.run_frames(2);
        const std::string alone = [&] {
            s.key_down(key);
            s.run_frames(1);
            return held_codes();
        }();
        ASSERT_EQ(alone.size(), 3u);
        const uint64_t before = vpc::typematic_repeats();
        for (int i = 0; i < 70; ++i) {
            s.run_frames(1);
            ASSERT_EQ(held_codes(), alone) << "frame " << i;
        }
        EXPECT_GE(vpc::typematic_repeats() - before, 5u) << "the key repeated";
        s.key_up(key);
        s.run_frames(1);
        EXPECT_EQ(held_codes(), "");
        finish(s);
    }
}

// While the handler is in, the BIOS gets nothing: no key in its buffer, no
// shift flag.  Once it is out, the next key typed reaches dos::getch().
TEST_F(HeldKeys, RemovalGivesTheBiosItsKeysBack) {
    read_after_removal = true;
    vpc::Session s(held_keys_program);
    s.run_frames(2);
    s.key_down(SCAN_LSHIFT);
    s.key_down(SCAN_B);
    s.run_frames(2);
    EXPECT_EQ(held_codes(), codes({0x2A, 0x30}));
    EXPECT_EQ(shift_flags_while_in & SHIFT_LEFT, 0u) << "the BIOS saw Shift";
    s.key_up(SCAN_B);
    s.key_up(SCAN_LSHIFT);
    s.type("xyz");
    s.run_frames(2);
    EXPECT_EQ(vpc::keys_waiting(), 0) << "the BIOS's buffer got keys while the handler was in";
    stop = true;
    s.run_frames(2);
    EXPECT_TRUE(restored);
    EXPECT_TRUE(restored_after_second_removal);
    EXPECT_EQ(installed_after, 0);
    EXPECT_EQ(buffer_after_removal, 0) << "nothing typed while the handler was in reached the BIOS";
    EXPECT_EQ(key_read, -1) << "getch waits for a key";
    EXPECT_FALSE(s.finished());
    s.key_down(SCAN_K);
    s.key_up(SCAN_K);
    ASSERT_TRUE(s.run_to_end(10));
    EXPECT_EQ(key_read, 'k');
    EXPECT_EQ(held_codes(), "") << "no key reads down once the handler is out";
}

// A second install leaves the vector and the keys held alone; removing
// twice puts the BIOS's vector back once and does nothing more.
TEST_F(HeldKeys, InstallingTwiceAndRemovingTwiceAreHarmless) {
    install_twice = true;
    vpc::Session s(held_keys_program);
    s.run_frames(2);
    EXPECT_TRUE(ours_after_install);
    EXPECT_TRUE(second_install_kept);
    s.key_down(SCAN_Z);
    s.run_frames(1);
    EXPECT_EQ(held_codes(), codes({0x2C}));
    s.key_up(SCAN_Z);
    finish(s);
    EXPECT_TRUE(restored);
    EXPECT_TRUE(restored_after_second_removal);
}

// A press is noted until asked about, once: a tap within one frame that
// key_down never sees still counts, a key held and repeating counts once,
// each new press again, and the gray keys apart from their twins.
TEST_F(HeldKeys, APressIsNotedUntilAskedAboutOnce) {
    vpc::Session s(held_keys_program);
    s.run_frames(2);
    const uint8_t keys[] = {SCAN_ESC, SCAN_A, SCAN_RIGHT, SCAN_RIGHT | 0x80, SCAN_KP_ENTER, SCAN_ENTER};
    auto pressed = [&] {
        std::set<int> out;
        for (uint8_t k : keys)
            if (key_pressed(k)) out.insert(k);
        return codes(out);
    };
    EXPECT_EQ(pressed(), "") << "nothing pressed yet";

    s.key_down(SCAN_ESC);   // a tap within one frame
    s.key_up(SCAN_ESC);
    s.key_down(SCAN_KP_ENTER);
    s.key_up(SCAN_KP_ENTER);
    s.run_frames(1);
    EXPECT_EQ(held_codes(), "");
    EXPECT_EQ(pressed(), codes({0x01, 0x9C}));
    EXPECT_EQ(pressed(), "") << "each press counts once";

    s.key_down(SCAN_RIGHT);   // the gray Right, held for a second: it repeats
    const uint64_t before = vpc::typematic_repeats();
    s.run_frames(1);
    EXPECT_EQ(pressed(), codes({0xCD}));
    s.run_ns(1000000000);
    EXPECT_GE(vpc::typematic_repeats() - before, 5u);
    EXPECT_EQ(pressed(), "") << "the repeats are not presses";
    s.key_up(SCAN_RIGHT);
    s.run_frames(1);
    EXPECT_EQ(pressed(), "") << "nor is the release";

    for (int i = 0; i < 3; ++i) {   // three presses before a look: one note
        s.key_down(SCAN_A);
        s.run_frames(1);
        s.key_up(SCAN_A);
        s.run_frames(1);
    }
    s.key_down(SCAN_ENTER);
    s.run_frames(1);
    EXPECT_EQ(pressed(), codes({0x1C, 0x1E}));
    EXPECT_EQ(key_pressed(0), 0);
    s.key_up(SCAN_ENTER);
    s.key_down(SCAN_A);
    s.key_up(SCAN_A);
    s.run_frames(1);
    finish(s);
    EXPECT_EQ(key_pressed(SCAN_A), 0) << "no note once the handler is out";
}

// Not installed: every key reads up, whatever is pressed, and removing does
// nothing.
TEST_F(HeldKeys, NothingIsHeldWithoutTheHandler) {
    vpc::reset();
    remove_keyboard();
    EXPECT_EQ(keyboard_installed(), 0);
    vpc::key_down(SCAN_A);
    vpc::key_down(SCAN_RCTRL);
    EXPECT_EQ(key_down(SCAN_A), 0);
    EXPECT_EQ(key_down(SCAN_RCTRL), 0);
    EXPECT_EQ(keys_down(), 0);
    EXPECT_EQ(key_pressed(SCAN_A), 0);
    EXPECT_EQ(dos::getch(), 'a') << "the BIOS took the key";
    vpc::key_up(SCAN_A);
    vpc::key_up(SCAN_RCTRL);
}

} // namespace
