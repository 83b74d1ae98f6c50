// The 8254 interval timer at 40h-43h and the PC speaker at 61h, as programs
// use them: channel 0's interrupt at the rate and the exact virtual times a
// program asks for, counts latched and read back as they fall, the BIOS tick
// counter keeping the time of day under a sped-up timer, port 61h's bits,
// and the speaker's square wave in its own channel's recording.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "soundutil.h"
#include "vpc/dos.h"
#include "vpc/headless.h"
#include "vpc/machine.h"

namespace {

constexpr int64_t PIT_HZ = 1193182;
constexpr int64_t NS = vpc::NS_PER_SECOND;

// The first time the timer has counted `clocks` clocks since `ref`.
int64_t clock_time(int64_t ref, int64_t clocks) { return ref + (clocks * NS + PIT_HZ - 1) / PIT_HZ; }

std::string temp_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("tv_pit_" + std::to_string(getpid()) + "_" + name)).string();
}

void set_count(int channel, uint8_t control, uint32_t count) {
    dos::outp(0x43, control);
    const uint8_t access = (control >> 4) & 3;
    const uint16_t port = static_cast<uint16_t>(0x40 + channel);
    if (access & 1) dos::outp(port, static_cast<uint8_t>(count));
    if (access & 2) dos::outp(port, static_cast<uint8_t>(count >> 8));
}

// Latches channel `channel`'s count and reads it, low byte then high.
uint16_t latched_count(int channel) {
    dos::outp(0x43, static_cast<uint8_t>(channel << 6));
    const uint16_t port = static_cast<uint16_t>(0x40 + channel);
    const uint8_t lo = dos::inp(port);
    return static_cast<uint16_t>(lo | dos::inp(port) << 8);
}

// Waits until virtual time `t` (dos::delay ends exactly where it should).
void wait_until(int64_t t) {
    const int64_t left = t - vpc::now_ns();
    if (left > 0) dos::delay(static_cast<unsigned>(left / 1000000));
}

// --- channel 0's interrupt ---------------------------------------------------------

struct Irq0Log {
    std::vector<int64_t> times;
} g_irq0;

void log_irq0() {
    g_irq0.times.push_back(vpc::now_ns());
    dos::outp(0x20, 0x20);
}

TEST(IntervalTimer, Channel0InterruptsAtTheExactTimesOfItsCount) {
    vpc::set_console_echo(false);
    struct Case {
        const char* what;
        uint8_t control;
        uint32_t written;    // the bytes the access mode takes
        int64_t period;      // clocks between interrupts; 0: one interrupt only
        int64_t first;       // clocks to the first
    };
    const Case cases[] = {
        {"mode 2, 1,193 (1 kHz)", 0x34, 1193, 1193, 1193},
        {"mode 3, 11,932 (100 Hz)", 0x36, 11932, 11932, 11932},
        {"mode 3, 0 is 65,536", 0x36, 0, 65536, 65536},
        {"mode 2, 100 (11.9 kHz)", 0x34, 100, 100, 100},
        {"mode 6 acts as mode 2", 0x3C, 2000, 2000, 2000},
        {"low byte only", 0x14, 200, 200, 200},
        {"high byte only", 0x24, 0x1000, 0x1000, 0x1000},
        {"mode 0 interrupts once, at its terminal count", 0x30, 5000, 0, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_irq0 = Irq0Log{};
        int64_t t0 = -1, t_end = -1;
        vpc::Session s([&] {
            dos::delay(3);   // off the tick grid
            dos::setvect(0x08, log_irq0);
            dos::outp(0x43, c.control);
            if (c.control & 0x10) dos::outp(0x40, static_cast<uint8_t>(c.written));
            if (c.control & 0x20) dos::outp(0x40, static_cast<uint8_t>(c.written >> 8));
            t0 = vpc::now_ns();
            const int64_t span = (c.period ? 20 * c.period : 4 * c.first) * NS / PIT_HZ;
            dos::delay(static_cast<unsigned>((span + 999999) / 1000000));
            t_end = vpc::now_ns();
            dos::setvect(0x08, nullptr);
            return 0;
        });
        ASSERT_TRUE(s.run_to_end(70 * 10));
        ASSERT_EQ(s.exit_status(), 0);
        ASSERT_GE(t0, 3000000);
        if (c.period == 0) {
            ASSERT_EQ(g_irq0.times.size(), 1u);
            EXPECT_EQ(g_irq0.times[0], clock_time(t0, c.first));
            continue;
        }
        // Every interrupt due by the end of the wait, and no other.
        size_t due = 0;
        while (clock_time(t0, c.first + static_cast<int64_t>(due) * c.period) <= t_end) ++due;
        ASSERT_GE(due, 20u);
        ASSERT_EQ(g_irq0.times.size(), due);
        for (size_t k = 0; k < g_irq0.times.size(); ++k)
            EXPECT_EQ(g_irq0.times[k], clock_time(t0, c.first + static_cast<int64_t>(k) * c.period)) << k;
    }
}

// --- counts read back ----------------------------------------------------------------

// A program that moves the controller's vectors (here to 70h, as some did to
// leave the processor's own below 20h alone) and puts its timer handler there
// gets the untouched timer's ticks as one at 08h does: the interrupt follows
// the controller, not the vector's number.
TEST(IntervalTimer, TheTicksComeToTheHandlerWhereverTheControllerPutsIrq0) {
    g_irq0 = Irq0Log{};
    int64_t started = 0;
    vpc::Session s([&] {
        dos::disable();
        dos::outp(0x20, 0x11);   // ICW1: edge, cascade, ICW4 follows
        dos::outp(0x21, 0x70);   // ICW2: IRQ 0 at vector 70h
        dos::outp(0x21, 0x04);   // ICW3
        dos::outp(0x21, 0x01);   // ICW4: 8086 mode
        dos::outp(0x21, 0xFE);   // only IRQ 0
        dos::setvect(0x70, log_irq0);
        started = vpc::now_ns();
        dos::enable();
        wait_until(started + 600000000);
        dos::setvect(0x70, nullptr);
        return 0;
    });
    ASSERT_TRUE(s.run_to_end(70));
    EXPECT_EQ(s.exit_status(), 0);
    // The ticks of those 600 ms, each at its time.
    std::vector<int64_t> expect;
    for (uint32_t n = vpc::ticks_at(started) + 1; vpc::tick_time(n) < started + 600000000; ++n)
        expect.push_back(vpc::tick_time(n));
    ASSERT_EQ(expect.size(), 10u);
    EXPECT_EQ(g_irq0.times, expect);
}

TEST(IntervalTimer, LatchedCountsReadBackAsTheyFallAtKnownTimes) {
    vpc::set_console_echo(false);
    struct Read {
        int64_t at_ms;   // after the count was written
        uint16_t count;
        bool output;     // 61h bit 5 then
    };
    struct Case {
        const char* what;
        uint8_t control;
        uint32_t count;
        std::vector<Read> reads;
    };
    // Counts from clock k = floor(t x 1,193,182 / 10^9): mode 2 N - k mod N;
    // mode 3 two a clock from N in each half; mode 0 N - k, wrapping past 0.
    const Case cases[] = {
        {"mode 2, 50,000", 0xB4, 50000, {{0, 50000, true}, {10, 38069, true}, {50, 40341, true}}},
        {"mode 3, 1,000", 0xB6, 1000, {{1, 614, true}, {2, 228, true}, {3, 842, false}}},
        {"mode 0, 3,000", 0xB0, 3000, {{1, 1807, false}, {3, 64957, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int64_t> when;
        std::vector<uint16_t> got;
        std::vector<bool> out;
        int64_t t0 = -1;
        vpc::Session s([&] {
            dos::outp(0x61, 0x01);   // the gate on, the speaker off
            dos::delay(7);
            set_count(2, c.control, c.count);
            t0 = vpc::now_ns();
            for (const Read& r : c.reads) {
                wait_until(t0 + r.at_ms * 1000000);
                when.push_back(vpc::now_ns());
                got.push_back(latched_count(2));
                out.push_back((dos::inp(0x61) & 0x20) != 0);
            }
            // A latch holds its count while time passes, and a second latch
            // before it is read changes nothing.
            dos::outp(0x43, 0x80);
            const int64_t latched_at = vpc::now_ns();
            dos::delay(1);
            dos::outp(0x43, 0x80);
            const uint8_t lo = dos::inp(0x42);
            const uint16_t held = static_cast<uint16_t>(lo | dos::inp(0x42) << 8);
            when.push_back(latched_at);
            got.push_back(held);
            return vpc::sound_playing() ? 5 : 0;
        });
        ASSERT_TRUE(s.run_to_end(70 * 5));
        ASSERT_EQ(s.exit_status(), 0);   // a gated channel with the speaker off sounds nothing
        ASSERT_EQ(got.size(), c.reads.size() + 1);
        for (size_t i = 0; i < c.reads.size(); ++i) {
            SCOPED_TRACE(c.reads[i].at_ms);
            EXPECT_EQ(when[i], t0 + c.reads[i].at_ms * 1000000);
            EXPECT_EQ(got[i], c.reads[i].count);
            EXPECT_EQ(out[i], c.reads[i].output);
        }
        // The held latch is the count of its own moment: the last read's
        // moment plus the reads in between took no time.
        EXPECT_EQ(when.back(), when[c.reads.size() - 1]);
        EXPECT_EQ(got.back(), got[c.reads.size() - 1]);
    }
}

TEST(IntervalTimer, AnUntouchedChannel0CountsTheClocksTicksAndLatchingItTouchesNothing) {
    vpc::set_console_echo(false);
    struct Read {
        int64_t at_ms;   // from reset
        uint16_t count;
    };
    // Mode 3 of 65,536 from the clock's epoch: down by two each clock.
    const Read reads[] = {{10, 41674}, {35, 47550}};
    std::vector<uint16_t> got;
    std::vector<uint32_t> ticks, clock_ticks;
    uint8_t status = 0;
    vpc::Session s([&] {
        for (const Read& r : reads) {
            wait_until(r.at_ms * 1000000);
            got.push_back(latched_count(0));
        }
        // Down as time passes, within a half period.
        const uint16_t a = latched_count(0);
        dos::delay(1);
        const uint16_t b = latched_count(0);
        if (!(b < a)) return 2;
        // The read-back command's status: output, null count, control word.
        dos::outp(0x43, 0xE2);   // channel 0's status only
        status = dos::inp(0x40);
        for (int i = 0; i < 3; ++i) {
            dos::delay(200);
            latched_count(0);
            ticks.push_back(vpc::tick_count());
            clock_ticks.push_back(vpc::ticks_at(vpc::now_ns()));
        }
        return 0;
    });
    ASSERT_TRUE(s.run_to_end(70 * 5));
    ASSERT_EQ(s.exit_status(), 0);
    ASSERT_EQ(vpc::tick_time(0), 0);
    ASSERT_EQ(got.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(got[i], reads[i].count) << reads[i].at_ms;
    EXPECT_EQ(status & 0x3F, 0x36);
    // The tick counter still follows the clock.
    EXPECT_EQ(ticks, clock_ticks);
    EXPECT_GT(ticks.back(), ticks.front());
}

// --- the BIOS tick counter under a faster timer -------------------------------------------

struct FastTimer {
    vpc::far_ptr<uint16_t> counter;   // 0040h:006Ch, the low word first
    uint32_t read() const { return counter[0] | static_cast<uint32_t>(counter[1]) << 16; }
    dos::interrupt_handler old_08 = nullptr;
    int every = 0;   // chain to the BIOS every this many calls; 0 never
    long calls = 0;
} g_fast;

void fast_08() {
    ++g_fast.calls;
    if (g_fast.every > 0 && g_fast.calls % g_fast.every == 0) g_fast.old_08();
    else dos::outp(0x20, 0x20);
}

TEST(IntervalTimer, TheBiosTickCountsItsCallsOnceAProgramWritesChannel0) {
    vpc::set_console_echo(false);
    struct Case {
        const char* what;
        bool hook;
        int every;
        int64_t bios_clocks;   // clocks between the BIOS handler's calls; 0: none
    };
    const Case cases[] = {
        {"4x faster, chaining every 4th call: the time of day", true, 4, 65536},
        {"4x faster, never chaining: the counter stops", true, 0, 0},
        {"4x faster, the BIOS's own handler: four ticks a tick", false, 0, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_fast = FastTimer{};
        g_fast.every = c.every;
        int64_t t0 = -1, t1 = -1;
        uint32_t before = 0, at_takeover = 0, after = 0;
        vpc::Session s([&] {
            g_fast.counter = dos::MK_FP(0x0040, 0x006C);
            // Some ticks of the clock's own first, and a fraction of one.
            wait_until(20 * vpc::tick_time(1) + 9000000);
            before = g_fast.read();
            g_fast.old_08 = dos::getvect(0x08);
            if (c.hook) dos::setvect(0x08, fast_08);
            set_count(0, 0x36, 16384);
            t0 = vpc::now_ns();
            at_takeover = g_fast.read();
            wait_until(t0 + 5 * NS + 500000000);
            t1 = vpc::now_ns();
            after = g_fast.read();
            set_count(0, 0x36, 0);
            dos::setvect(0x08, nullptr);
            return 0;
        });
        ASSERT_TRUE(s.run_to_end(70 * 10));
        ASSERT_EQ(s.exit_status(), 0);
        // The counter goes on from what the clock had counted.
        EXPECT_EQ(before, 20u);
        EXPECT_EQ(at_takeover, vpc::ticks_at(t0));
        // Interrupt k (every 16,384 clocks) comes at clock_time(t0, 16384 k);
        // chaining every 4th, the BIOS is called 65,536 clocks apart, the
        // power-on rate's ticks.
        const int64_t bios_calls = c.bios_clocks ? (t1 - t0) * PIT_HZ / (c.bios_clocks * NS) : 0;
        EXPECT_EQ(after - at_takeover, static_cast<uint32_t>(bios_calls));
        if (c.bios_clocks == 65536) {
            EXPECT_EQ(after, vpc::ticks_at(t1) + (at_takeover - vpc::ticks_at(t0)));
        }
        if (c.hook) {
            EXPECT_EQ(g_fast.calls, (t1 - t0) * PIT_HZ / (16384 * NS));
        }
    }
}

// --- port 61h and the speaker -----------------------------------------------------------

TEST(PortB, APollingProgramSeesEveryEdgeOfChannel2AndTheRefreshBit) {
    vpc::set_console_echo(false);
    struct Case {
        const char* what;
        uint8_t bit;
        int edges;
    };
    const Case cases[] = {{"bit 5, channel 2's square wave of 1,193", 0x20, 100},
                          {"bit 4, the refresh toggle (channel 1, 18 clocks)", 0x10, 66}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int64_t t0 = -1, t1 = -1;
        vpc::Session s([&] {
            dos::delay(2);
            dos::outp(0x61, 0x01);   // gate on, speaker off
            set_count(2, 0xB6, 1193);
            t0 = vpc::now_ns();
            uint8_t last = dos::inp(0x61) & c.bit;
            for (int changes = 0; changes < c.edges;) {
                const uint8_t now = dos::inp(0x61) & c.bit;
                if (now != last) ++changes;
                last = now;
            }
            t1 = vpc::now_ns();
            return vpc::sound_playing() ? 5 : 0;
        });
        ASSERT_TRUE(s.run_to_end(70 * 5));
        ASSERT_EQ(s.exit_status(), 0);
        if (c.bit == 0x20) {
            // 100 changes: 50 periods of 1,193 clocks from the count's write.
            EXPECT_EQ(t1, clock_time(t0, 50 * 1193));
        } else {
            // Channel 1 counts from reset: the 66th reload after t0.
            const int64_t k0 = t0 * PIT_HZ / NS / 18;
            EXPECT_EQ(t1, clock_time(0, (k0 + 66) * 18));
        }
    }
}

// A channel's recording: its 16-bit samples.
std::vector<int16_t> samples_of(const tvtest::Wav& w) {
    std::vector<int16_t> v(w.data.size() / 2);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int16_t>(w.data[2 * i] | (w.data[2 * i + 1] << 8));
    return v;
}

constexpr int64_t SAMPLE_NS = 20000;

TEST(Speaker, SoundsChannel2sSquareWaveWhileGatedAndNothingOnceOff) {
    vpc::set_console_echo(false);
    struct Case {
        unsigned hz;
        uint16_t divisor;   // the nearest to 1,193,182 / hz
        uint16_t loaded;    // what it reads at once: an odd one loads one less
    };
    const Case cases[] = {{440, 2712, 2712}, {1000, 1193, 1192}, {3000, 398, 398}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        const std::string path = temp_path("speaker.wav");
        int64_t t_on = -1, t_gate_off = -1, t_off = -1;
        uint16_t count = 0;
        uint8_t bits_on = 0, bits_off = 0;
        vpc::Session s([&] {
            dos::delay(10);
            t_on = vpc::now_ns();
            dos::sound(c.hz);
            count = latched_count(2);
            bits_on = dos::inp(0x61) & 0x03;
            dos::delay(100);
            t_gate_off = vpc::now_ns();
            dos::outp(0x61, 0x02);   // the gate off, the data on: a steady level
            dos::delay(50);
            t_off = vpc::now_ns();
            dos::nosound();
            bits_off = dos::inp(0x61) & 0x03;
            dos::delay(300);
            return vpc::sound_playing() ? 5 : 0;
        });
        std::string error;
        ASSERT_TRUE(s.record_wav(path, &error, "speaker")) << error;
        ASSERT_TRUE(s.run_to_end(70 * 5));
        ASSERT_TRUE(s.stop_sound_recording(&error)) << error;
        ASSERT_EQ(s.exit_status(), 0);
        EXPECT_EQ(count, c.loaded);
        EXPECT_EQ(bits_on, 0x03);
        EXPECT_EQ(bits_off, 0x00);
        const tvtest::Wav w = tvtest::read_wav(path);
        std::remove(path.c_str());
        ASSERT_TRUE(w.ok);
        ASSERT_EQ(w.rate, 50000u);
        ASSERT_EQ(w.bits, 16);
        const std::vector<int16_t> v = samples_of(w);
        const size_t on = static_cast<size_t>(t_on / SAMPLE_NS), gate_off = static_cast<size_t>(t_gate_off / SAMPLE_NS),
                     off = static_cast<size_t>(t_off / SAMPLE_NS);
        ASSERT_GT(v.size(), off + 10000);
        // Silence before.
        for (size_t i = 0; i < on; ++i) ASSERT_EQ(v[i], 0) << i;
        // The wave: its rising crossings of the middle one period apart on
        // average (50,000 x divisor / 1,193,182 samples), half of it high.
        std::vector<size_t> rises;
        long long sum = 0;
        for (size_t i = on + 1; i < gate_off; ++i) {
            if (v[i - 1] < 8000 && v[i] >= 8000) rises.push_back(i);
            sum += v[i];
        }
        ASSERT_GE(rises.size(), 40u);
        const double period = static_cast<double>(rises.back() - rises.front()) / static_cast<double>(rises.size() - 1);
        EXPECT_NEAR(period, 50000.0 * c.divisor / PIT_HZ, 1.000001 / static_cast<double>(rises.size() - 1));
        EXPECT_NEAR(static_cast<double>(sum) / static_cast<double>(gate_off - on - 1), 8000.0, 400.0);
        // Each sample is the wave's mean over it: where an edge falls inside
        // one its level lies between (a point sample never would).
        size_t between = 0;
        for (size_t i = on; i < gate_off; ++i) {
            ASSERT_GE(v[i], 0) << i;
            ASSERT_LE(v[i], 16000) << i;
            if (v[i] > 0 && v[i] < 16000) ++between;
        }
        EXPECT_GE(between, rises.size());
        // Gated off with the data on: one steady level, no wave.
        for (size_t i = gate_off + 1; i < off; ++i) ASSERT_EQ(v[i], 16000) << i;
        // Off: nothing at all.
        for (size_t i = off + 1; i < v.size(); ++i) ASSERT_EQ(v[i], 0) << i;
    }
}

TEST(Speaker, FollowsBit1WhenAProgramTogglesItWithTheGateOff) {
    vpc::set_console_echo(false);
    const std::string path = temp_path("onebit.wav");
    int64_t t0 = -1;
    vpc::Session s([&] {
        dos::delay(5);
        t0 = vpc::now_ns();
        uint8_t b = 0x02;
        for (int i = 0; i < 40; ++i) {
            dos::outp(0x61, b);   // 1 ms each half: 500 Hz
            b ^= 0x02;
            dos::delay(1);
        }
        dos::delay(400);
        return vpc::sound_playing() ? 5 : 0;
    });
    std::string error;
    ASSERT_TRUE(s.record_wav(path, &error, "speaker")) << error;
    ASSERT_TRUE(s.run_to_end(70 * 5));
    ASSERT_TRUE(s.stop_sound_recording(&error)) << error;
    EXPECT_EQ(s.exit_status(), 0);
    const tvtest::Wav w = tvtest::read_wav(path);
    std::remove(path.c_str());
    ASSERT_TRUE(w.ok);
    ASSERT_EQ(w.rate, 50000u);
    const std::vector<int16_t> v = samples_of(w);
    const size_t start = static_cast<size_t>(t0 / SAMPLE_NS);
    ASSERT_GT(v.size(), start + 40 * 50 + 1000);
    for (size_t i = 0; i < v.size(); ++i) {
        const bool high = i >= start && i < start + 40 * 50 && (i - start) / 50 % 2 == 0;
        ASSERT_EQ(v[i], high ? 16000 : 0) << i;
    }
}

} // namespace
