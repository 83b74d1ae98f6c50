// The FM music chip: found by the detection sequence programs of the era
// use (its timers measured on the chip's own clock, where each port access
// takes a microsecond), at 388h and at the sound card's base + 8, silent
// until a note is played, and its channel "fm" sample for sample what its
// emulator makes for the same writes at the same moments.
#include <gtest/gtest.h>

extern "C" {
#include <adplug/nukedopl.h>
}

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "soundutil.h"
#include "vpc/headless.h"

namespace {

constexpr int64_t SAMPLE_NS = 20114;   // the chip's period (49,716 Hz) on the machine's clock
constexpr int64_t ACCESS_NS = 1000;    // what one access to the chip's ports takes on its clock

std::string temp_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("tv_fm_" + std::to_string(getpid()) + "_" + name)).string();
}

void wait_ticks(int n) {
    for (const uint16_t t = tvtest::bios_ticks(); static_cast<uint16_t>(tvtest::bios_ticks() - t) < n;) {
    }
}

// A register write as a program does it: the index, then the data.
void fm_write(uint16_t base, uint8_t reg, uint8_t value) {
    dos::outp(base, reg);
    dos::outp(static_cast<uint16_t>(base + 1), value);
}

uint8_t fm_status(uint16_t base) { return dos::inp(base); }

// The classic detection: true when the timers behave as a YM3812's.
struct Detection {
    uint8_t before = 0xFF, after = 0xFF, cleared = 0xFF;
    bool found() const { return (before & 0xE0) == 0 && (after & 0xE0) == 0xC0; }
};

Detection detect(uint16_t base) {
    Detection d;
    fm_write(base, 0x04, 0x60);
    fm_write(base, 0x04, 0x80);
    d.before = fm_status(base);
    fm_write(base, 0x02, 0xFF);
    fm_write(base, 0x04, 0x21);
    for (int i = 0; i < 100; ++i) fm_status(base);
    d.after = fm_status(base);
    fm_write(base, 0x04, 0x60);
    fm_write(base, 0x04, 0x80);
    d.cleared = fm_status(base);
    return d;
}

// Runs `program` in a session to its end, with the chip's channel recorded.
void run_recording(const std::function<int()>& program, const std::string& path) {
    vpc::set_console_echo(false);
    vpc::Session s(program);
    std::string error;
    ASSERT_TRUE(s.record_wav(path, &error, "fm")) << error;
    ASSERT_TRUE(s.run_to_end(70 * 10));
    EXPECT_EQ(s.exit_status(), 0);
    ASSERT_TRUE(s.stop_sound_recording(&error)) << error;
}

std::vector<int16_t> samples16(const tvtest::Wav& w) {
    std::vector<int16_t> v(w.data.size() / 2);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<int16_t>(w.data[2 * i] | (w.data[2 * i + 1] << 8));
    return v;
}

// --- detection and the timers ----------------------------------------------------------------
TEST(FmChip, DetectionSequenceFindsTheChipAndNoNoteMeansNoSound) {
    tvtest::BlasterEnv env(nullptr);
    Detection d;
    bool sounded = false;
    const std::string path = temp_path("quiet.wav");
    ASSERT_NO_FATAL_FAILURE(run_recording(
        [&] {
            d = detect(0x388);
            // Registers written, timers run, no key on: still silent.
            fm_write(0x388, 0x20, 0x01);
            fm_write(0x388, 0x40, 0x10);
            fm_write(0x388, 0xA0, 0x98);
            fm_write(0x388, 0xB0, 0x11);   // block 4, key off
            wait_ticks(3);
            sounded = vpc::sound_playing();
            return 0;
        },
        path));
    EXPECT_EQ(d.before & 0xE0, 0) << std::hex << int(d.before);
    EXPECT_EQ(d.after & 0xE0, 0xC0) << std::hex << int(d.after);
    EXPECT_EQ(d.cleared & 0xE0, 0) << std::hex << int(d.cleared);
    EXPECT_TRUE(d.found());
    EXPECT_FALSE(sounded);
    const tvtest::Wav w = tvtest::read_wav(path);
    ASSERT_TRUE(w.ok);
    int loud = 0;
    for (uint8_t b : w.data) loud += w.bits == 8 ? b != 0x80 : b != 0;
    EXPECT_EQ(loud, 0);
    std::remove(path.c_str());
}

TEST(FmChip, TimersOverflowAfterTheirTimeOnTheChipsClock) {
    tvtest::BlasterEnv env(nullptr);
    vpc::set_console_echo(false);
    // Status after `reads` further reads since the write of 04h = `control`
    // with the counts given (each access a microsecond on the chip's clock).
    struct Case {
        uint8_t t1, t2, control;
        int reads;
        uint8_t expect;
    };
    const Case cases[] = {
        {0xFF, 0x00, 0x21, 10, 0x00},    // timer 1 at FFh: 80 us, not yet
        {0xFF, 0x00, 0x21, 80, 0xC0},    // ... and then
        {0xFE, 0x00, 0x21, 100, 0x00},   // at FEh: 160 us
        {0xFE, 0x00, 0x21, 170, 0xC0},
        {0x00, 0xFF, 0x42, 200, 0x00},   // timer 2 at FFh: 320 us
        {0x00, 0xFF, 0x42, 330, 0xA0},
        {0xFF, 0x00, 0x41, 300, 0x00},   // timer 1 masked: no flag
        {0xFF, 0xFF, 0x03, 400, 0xE0},   // both
        {0xFF, 0x00, 0x20, 300, 0x00},   // not started
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "T1 " << int(c.t1) << " T2 " << int(c.t2) << " 04h=" << std::hex
                                        << int(c.control) << std::dec << " after " << c.reads << " reads");
        uint8_t status = 0xFF, again = 0xFF;
        vpc::Session s([&] {
            fm_write(0x388, 0x04, 0x60);
            fm_write(0x388, 0x04, 0x80);
            fm_write(0x388, 0x02, c.t1);
            fm_write(0x388, 0x03, c.t2);
            fm_write(0x388, 0x04, c.control);
            for (int i = 1; i < c.reads; ++i) fm_status(0x388);
            status = fm_status(0x388);
            fm_write(0x388, 0x04, 0x80);   // the flags reset
            again = fm_status(0x388);
            return 0;
        });
        ASSERT_TRUE(s.run_to_end(70));
        EXPECT_EQ(status & 0xE0, c.expect) << std::hex << int(status);
        EXPECT_EQ(again & 0xE0, 0) << std::hex << int(again);
    }
}

TEST(FmChip, TheCardsBasePlusEightReachesTheSameChip) {
    struct Case {
        const char* blaster;
        uint16_t card_port;   // 0: none
    };
    const Case cases[] = {{nullptr, 0x228}, {"A240 I7 D3", 0x248}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blaster ? c.blaster : "(unset)");
        tvtest::BlasterEnv env(c.blaster);
        vpc::set_console_echo(false);
        Detection at_card, at_388;
        uint8_t crossed = 0xFF, stray = 0;
        vpc::Session s([&] {
            at_388 = detect(0x388);
            if (c.card_port) {
                at_card = detect(c.card_port);
                // Timer 1 started through the card's ports, read at 388h.
                fm_write(c.card_port, 0x04, 0x60);
                fm_write(c.card_port, 0x04, 0x80);
                fm_write(c.card_port, 0x02, 0xFF);
                fm_write(c.card_port, 0x04, 0x21);
                for (int i = 0; i < 100; ++i) fm_status(0x388);
                crossed = fm_status(0x388);
                fm_write(0x388, 0x04, 0x80);
            }
            // The other place a card may be puts no chip there.
            stray = dos::inp(c.card_port == 0x228 ? 0x248 : 0x228);
            return 0;
        });
        ASSERT_TRUE(s.run_to_end(70));
        EXPECT_TRUE(at_388.found());
        if (c.card_port) {
            EXPECT_TRUE(at_card.found());
            EXPECT_EQ(crossed & 0xE0, 0xC0) << std::hex << int(crossed);
        }
        EXPECT_EQ(stray, 0xFF);
    }
}

// --- its sound --------------------------------------------------------------------------------
// One operator pair on channel 0, a note keyed on and, later, off.
struct Write {
    uint8_t reg, value;
};
const Write PATCH[] = {
    {0x01, 0x20}, {0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10}, {0x43, 0x00}, {0x60, 0xF4}, {0x63, 0xF4},
    {0x80, 0x5A}, {0x83, 0x5A}, {0xE0, 0x00}, {0xE3, 0x00}, {0xC0, 0x06}, {0xA0, 0x98},
};
constexpr Write KEY_ON = {0xB0, 0x31};    // block 4, F-number 198h: 440 Hz or so
constexpr Write KEY_OFF = {0xB0, 0x11};

TEST(FmChip, ANoteIsWhatTheEmulatorMakesSampleForSample) {
    tvtest::BlasterEnv env(nullptr);
    int64_t t_on = -1, t_off = -1;
    bool before_key = true, while_held = false, after = true;
    const std::string path = temp_path("note.wav");
    ASSERT_NO_FATAL_FAILURE(run_recording(
        [&] {
            wait_ticks(1);
            t_on = vpc::now_ns();
            for (const Write& w : PATCH) fm_write(0x388, w.reg, w.value);
            before_key = vpc::sound_playing();
            fm_write(0x388, KEY_ON.reg, KEY_ON.value);
            wait_ticks(4);
            while_held = vpc::sound_playing();
            t_off = vpc::now_ns();
            fm_write(0x388, KEY_OFF.reg, KEY_OFF.value);
            wait_ticks(20);   // the release, then 100 ms at rest: the channel ends
            after = vpc::sound_playing();
            return 0;
        },
        path));
    EXPECT_FALSE(before_key);
    EXPECT_TRUE(while_held);
    EXPECT_FALSE(after);
    ASSERT_GT(t_on, 0);
    ASSERT_GT(t_off, t_on);

    const tvtest::Wav w = tvtest::read_wav(path);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.rate, static_cast<uint32_t>((1000000000LL + SAMPLE_NS / 2) / SAMPLE_NS));
    const std::vector<int16_t> got = samples16(w);

    // The emulator driven directly: each write applied before the sample
    // that plays at its moment on the machine's clock (the sound keeps to
    // the machine's clock, so a burst of writes at one moment takes effect
    // at once, however far the chip's own clock has counted its accesses),
    // the recording's sample i playing from i x SAMPLE_NS.
    struct Timed {
        int64_t sample;
        Write w;
    };
    std::vector<Timed> writes;
    for (const Write& pw : PATCH) writes.push_back({t_on / SAMPLE_NS, pw});
    const int64_t first = t_on / SAMPLE_NS;
    writes.push_back({first, KEY_ON});
    writes.push_back({t_off / SAMPLE_NS, KEY_OFF});
    ASSERT_GT(got.size(), static_cast<size_t>(writes.back().sample) + 49716 / 2);

    // The chip's samples end with its run, after the release: past the
    // last sample that is not zero the recording is silence, and the
    // emulator gives only what a silent chip gives (0, or -1 on a negative
    // half-wave).
    size_t end = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != 0) end = i + 1;
    ASSERT_GT(end, static_cast<size_t>(writes.back().sample));
    EXPECT_LT(end + 49716 / 10, got.size()) << "the channel did not end before the program";

    opl3_chip chip{};
    OPL3_Reset(&chip, 49716);
    size_t next_write = 0;
    int wrong = 0, loud = 0, stirs = 0;
    int64_t first_wrong = -1;
    for (int64_t i = 0; i < static_cast<int64_t>(got.size()); ++i) {
        int16_t expect = 0;
        if (i >= first) {
            while (next_write < writes.size() && writes[next_write].sample <= i) {
                OPL3_WriteReg(&chip, writes[next_write].w.reg, writes[next_write].w.value);
                ++next_write;
            }
            int16_t lr[2];
            OPL3_Generate(&chip, lr);
            expect = lr[0];
        }
        if (static_cast<size_t>(i) >= end) {
            stirs += expect != 0 && expect != -1;
            continue;
        }
        if (got[static_cast<size_t>(i)] != expect) {
            if (first_wrong < 0) first_wrong = i;
            ++wrong;
        }
        loud += expect != 0 && expect != -1;
    }
    EXPECT_EQ(wrong, 0) << "first at sample " << first_wrong << " (the note from " << first << ")";
    EXPECT_EQ(stirs, 0) << "the channel ended while the chip still sounded";
    // The note sounded for the four ticks it was held, not a click.
    EXPECT_GT(loud, 49716 / 8);
    std::remove(path.c_str());
}

} // namespace
