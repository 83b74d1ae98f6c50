// A held key repeats as a PC keyboard repeats it: the last key pressed,
// 500 ms after its make and then 10.9 times a second, each repeat at exactly
// its time of the machine's clock, whatever the program reads meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "vpc/dos.h"
#include "vpc/headless.h"
#include "vpc/machine.h"

namespace {

constexpr uint8_t SCAN_A = 0x1E;
constexpr uint8_t SCAN_B = 0x30;
constexpr uint8_t SCAN_LSHIFT = 0x2A;
constexpr uint8_t SCAN_CTRL = 0x1D;
constexpr uint8_t SCAN_UP = 0x48;

// Logs every key with the machine time it was read at, until 'z'.  With
// `watch_clock` it also reads the retrace while it waits (so that it sleeps
// from edge to edge); without, it reads only the keyboard.
template <bool watch_clock>
int key_logger() {
    for (;;) {
        while (!dos::kbhit())
            if (watch_clock) dos::inp(0x3DA);
        const int k = dos::getch();
        dos::printf("%lld %d\n", static_cast<long long>(vpc::now_ns()), k);
        if (k == 'z') return 0;
    }
}

// The same with the tick hooked, so that the timer interrupts while it waits:
// the repeats then come through the interrupt service, in time order with
// the ticks, at the same moments.
int ticks_seen = 0;
void count_tick() { ++ticks_seen; }
int key_logger_ticking() {
    ticks_seen = 0;
    dos::setvect(0x1C, count_tick);
    const int status = key_logger<false>();
    dos::setvect(0x1C, nullptr);
    return ticks_seen > 0 ? status : 1;
}

struct Logged {
    int64_t at;
    int key;
};

std::vector<Logged> log_of(const std::string& console) {
    std::vector<Logged> out;
    size_t at = 0;
    while (at < console.size()) {
        const size_t eol = console.find('\n', at);
        long long t = 0;
        int k = 0;
        if (std::sscanf(console.c_str() + at, "%lld %d", &t, &k) == 2) out.push_back({t, k});
        at = eol == std::string::npos ? console.size() : eol + 1;
    }
    return out;
}

// Holds `scan` for `held_ns` from a few frames in, then types 'z'.
std::vector<Logged> hold(int (*program)(), uint8_t scan, int64_t held_ns, int64_t* pressed_at) {
    vpc::Session s(program);
    s.run_frames(3);
    *pressed_at = vpc::now_ns();
    s.key_down(scan);
    s.run_ns(held_ns);
    s.key_up(scan);
    s.run_frames(2);
    s.type("z");
    EXPECT_TRUE(s.run_to_end(10));
    return log_of(s.console());
}

TEST(Typematic, AHeldKeyRepeatsAfterHalfASecondTenPointNineTimesASecond) {
    vpc::set_console_echo(false);
    for (int (*program)() : {key_logger<false>, key_logger<true>, key_logger_ticking}) {
        int64_t t0 = 0;
        const std::vector<Logged> log = hold(program, SCAN_A, 1000000000, &t0);
        // The make, then repeats at 500 ms, 591.7 ms, ... up to 1 s: 7 a's.
        std::vector<int64_t> expected = {t0};
        for (int64_t t = t0 + vpc::TYPEMATIC_DELAY_NS; t <= t0 + 1000000000; t += vpc::TYPEMATIC_PERIOD_NS)
            expected.push_back(t);
        ASSERT_EQ(expected.size(), 7u);
        ASSERT_EQ(log.size(), expected.size() + 1);
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(log[i].key, 'a') << i;
            EXPECT_EQ(log[i].at, expected[i]) << i;
        }
        EXPECT_EQ(log.back().key, 'z');
        EXPECT_EQ(vpc::typematic_repeats(), 6u) << "the 'z' typed at the end repeats nothing";
    }
}

TEST(Typematic, AKeyLetGoInTimeDoesNotRepeat) {
    vpc::set_console_echo(false);
    int64_t t0 = 0;
    const std::vector<Logged> log = hold(key_logger<false>, SCAN_A, vpc::TYPEMATIC_DELAY_NS - 1, &t0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].key, 'a');
    EXPECT_EQ(log[1].key, 'z');
}

TEST(Typematic, OnlyTheLastKeyPressedRepeatsAndShiftTypeKeysNever) {
    vpc::set_console_echo(false);
    vpc::Session s(key_logger<false>);
    s.run_frames(3);
    const int64_t t0 = vpc::now_ns();
    s.key_down(SCAN_A);
    s.run_ns(600000000);   // a, a at 500 ms, a at 591.7 ms
    s.key_down(SCAN_B);    // b takes over; a, still held, stops
    const int64_t t1 = vpc::now_ns();
    s.run_ns(550000000);   // b, b at 500 ms
    s.key_up(SCAN_B);      // nothing repeats now, though a is held
    s.run_ns(2000000000);
    s.key_down(SCAN_LSHIFT);   // Shift does not repeat ...
    s.run_ns(2000000000);
    s.key_down(SCAN_UP);       // ... but a key pressed with it does
    s.run_ns(600000000);
    s.key_up(SCAN_UP);
    s.key_up(SCAN_LSHIFT);
    s.key_up(SCAN_A);
    s.key_down(SCAN_CTRL);     // nor does Ctrl
    s.run_ns(2000000000);
    s.key_up(SCAN_CTRL);
    s.type("z");
    ASSERT_TRUE(s.run_to_end(10));
    const std::vector<Logged> log = log_of(s.console());
    std::string keys;
    for (const Logged& l : log) keys += l.key ? static_cast<char>(l.key) : '0';
    // The arrow comes as 0 and its scan code (72, 'H') from getch; with Shift
    // held the keypad arrow is the digit 8.
    EXPECT_EQ(keys, "aaabb888z");
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(log[2].at, t0 + vpc::TYPEMATIC_DELAY_NS + vpc::TYPEMATIC_PERIOD_NS);
    EXPECT_EQ(log[4].at, t1 + vpc::TYPEMATIC_DELAY_NS);
}

// Repeats nobody reads fill the buffer, and those beyond it are lost, as
// on a PC.
TEST(Typematic, RepeatsNobodyReadsFillTheBufferAndNoMore) {
    vpc::set_console_echo(false);
    vpc::Session s([]() -> int {
        for (;;) dos::inp(0x3DA);
    });
    s.run_frames(1);
    s.key_down(SCAN_A);
    s.run_ns(5 * vpc::NS_PER_SECOND);
    EXPECT_EQ(vpc::keys_waiting(), 15);
    // Every repeat was made: 500 ms, then one each period up to 5 s.
    EXPECT_EQ(vpc::typematic_repeats(),
              static_cast<uint64_t>((5 * vpc::NS_PER_SECOND - vpc::TYPEMATIC_DELAY_NS) / vpc::TYPEMATIC_PERIOD_NS + 1));
}

} // namespace
