// The timer routine and the music: the routine called at the rate asked
// for while the BIOS's tick keeps the time of day, and AdPlug's players
// stepped by it at the rates they ask for, so that the chip's channel holds,
// sample for sample, what the same player makes driving the emulator
// directly.
#include <gtest/gtest.h>

extern "C" {
#include <adplug/nukedopl.h>
}
#include <adplug/adplug.h>
#include <adplug/opl.h>
#include <adplug/player.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gamelib/music.h"
#include "gamelib/timer.h"
#include "soundutil.h"
#include "vpc/headless.h"

namespace {

constexpr int64_t SAMPLE_NS = 20114;   // the chip's period (49,716 Hz) on the machine's clock

const std::string TUNE = std::string(TV_BINARY_DIR) + "/sounds/tune.imf";

std::string temp_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("tv_music_" + std::to_string(getpid()) + "_" + name)).string();
}

void run(const std::function<int()>& program, const std::string& wav = "") {
    vpc::set_console_echo(false);
    vpc::Session s(program);
    std::string error;
    if (!wav.empty()) {
        ASSERT_TRUE(s.record_wav(wav, &error, "fm")) << error;
    }
    ASSERT_TRUE(s.run_to_end(70 * 60));
    EXPECT_EQ(s.exit_status(), 0);
    if (!wav.empty()) {
        ASSERT_TRUE(s.stop_sound_recording(&error)) << error;
    }
}

volatile unsigned long counted;
void count_call() { counted = counted + 1; }

// --- the timer routine ------------------------------------------------------------------------
TEST(TimerRoutine, CalledAtItsRateAndTheBiosTickKeepsTime) {
    struct Case {
        long hz;
        unsigned ms;
        unsigned long calls;   // hz x ms / 1000 from the divisor's true rate
    };
    const Case cases[] = {{70, 2000, 140}, {1000, 1000, 1000}, {19, 5000, 95}, {560, 5000, 2800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz for " << c.ms << " ms");
        unsigned long calls = 0, reported = 0, after_remove = 1;
        long divisor = 0, divisor_after = 1;
        int installed = 0;
        uint16_t ticks = 0;
        dos::interrupt_handler before = nullptr, during = nullptr, after = nullptr;
        run([&] {
            before = dos::getvect(0x08);
            counted = 0;
            installed = install_timer(c.hz, count_call);
            during = dos::getvect(0x08);
            divisor = timer_divisor();
            const uint16_t t0 = tvtest::bios_ticks();
            dos::delay(c.ms);
            calls = counted;
            reported = timer_calls();
            ticks = static_cast<uint16_t>(tvtest::bios_ticks() - t0);
            remove_timer();
            after = dos::getvect(0x08);
            divisor_after = timer_divisor();
            const unsigned long then = counted;
            dos::delay(500);
            after_remove = counted - then + timer_calls();
            return 0;
        });
        EXPECT_EQ(installed, 1);
        EXPECT_EQ(divisor, (TIMER_CLOCK_HZ + c.hz / 2) / c.hz);
        EXPECT_NE(during, before);
        EXPECT_EQ(after, before);
        EXPECT_EQ(divisor_after, 0);
        EXPECT_NEAR(static_cast<double>(calls), static_cast<double>(c.calls), 1.0);
        EXPECT_EQ(reported, calls);
        EXPECT_EQ(after_remove, 0u) << "the routine ran after its removal";
        // The BIOS's 18.2 Hz (65,536 clocks a tick) kept through the chaining.
        const double expect_ticks = c.ms / 1000.0 * TIMER_CLOCK_HZ / 65536.0;
        EXPECT_NEAR(ticks, expect_ticks, 1.0);
    }
}

TEST(TimerRoutine, RefusesWhatTheChipCannotCountAndPutsTheBiosRateBack) {
    int low = -1, high = -1, null_routine = -1, zero = -1, big = -1;
    uint16_t ticks_after = 0;
    unsigned count_after = 0;
    run([&] {
        low = install_timer(18, count_call);
        high = install_timer(TIMER_CLOCK_HZ + 1, count_call);
        null_routine = install_timer(70, nullptr);
        zero = install_timer_divisor(0, count_call);
        big = install_timer_divisor(65537, count_call);
        install_timer(200, count_call);
        dos::delay(300);
        remove_timer();
        // Channel 0 counts 65,536 again: 1 ms later its count read back is
        // above what a divisor of 200 Hz (5,966) could give, and the BIOS
        // ticks at its own rate.
        dos::delay(1);
        dos::outp(0x43, 0x00);
        const unsigned lo = dos::inp(0x40);
        const unsigned hi = dos::inp(0x40);
        count_after = lo | hi << 8;
        const uint16_t t0 = tvtest::bios_ticks();
        dos::delay(1000);
        ticks_after = static_cast<uint16_t>(tvtest::bios_ticks() - t0);
        return 0;
    });
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(null_routine, 0);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(big, 0);
    // Mode 3 counts down by two from 65,536: 1,193 clocks take 2,386.
    EXPECT_GT(count_after, 60000u);
    EXPECT_NEAR(ticks_after, 18.2, 1.0);
}

// --- the music --------------------------------------------------------------------------------
TEST(Music, StartsStopsLoopsAndKeepsTheTimeOfDay) {
    ASSERT_TRUE(std::filesystem::exists(TUNE)) << TUNE;
    int started = 0, missing = 1, not_music = 1, playing = 0, stopped = 1, looping = 0, at_end = 1, looped = 0;
    long divisor_playing = 0, divisor_stopped = 1;
    uint16_t ticks = 0;
    dos::interrupt_handler before = nullptr, after = nullptr;
    const std::string junk = temp_path("junk.imf");
    {
        std::ofstream f(junk, std::ios::binary);
        f << "not music at all";
    }
    run([&] {
        before = dos::getvect(0x08);
        missing = music_start("/nonexistent/tune.imf");
        not_music = music_start(junk.c_str());
        started = music_start(TUNE.c_str());
        const uint16_t t0 = tvtest::bios_ticks();
        dos::delay(5000);
        ticks = static_cast<uint16_t>(tvtest::bios_ticks() - t0);
        playing = music_playing();
        divisor_playing = timer_divisor();
        music_stop();
        stopped = music_playing();
        divisor_stopped = timer_divisor();
        after = dos::getvect(0x08);
        // Played once, the tune (8 s) ends by itself; looped it goes on.
        music_start(TUNE.c_str());
        dos::delay(9000);
        at_end = music_playing();
        music_loop(1);
        looping = music_looping();
        music_start(TUNE.c_str());
        dos::delay(17000);
        looped = music_playing();
        music_stop();
        music_loop(0);
        return 0;
    });
    std::remove(junk.c_str());
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(not_music, 0);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(playing, 1);
    EXPECT_GT(divisor_playing, 0);
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(divisor_stopped, 0);
    EXPECT_EQ(after, before);
    EXPECT_EQ(at_end, 0);
    EXPECT_EQ(looping, 1);
    EXPECT_EQ(looped, 1);
    // 5 s of the BIOS's 18.2 Hz: 91 ticks, the music's timer chaining at
    // the right fraction whatever rates the player asked for.
    EXPECT_NEAR(ticks, 91, 1);
}

// The same player driving the emulator directly: each register written to
// Nuked OPL3 before the sample that plays at the moment of its step.
class ChipOpl : public Copl {
public:
    opl3_chip chip{};
    ChipOpl() { OPL3_Reset(&chip, 49716); }
    void write(int reg, int val) override {
        if (currChip == 0) OPL3_WriteReg(&chip, static_cast<uint16_t>(reg), static_cast<uint8_t>(val));
    }
    void init() override {
        for (int reg = 0x01; reg <= 0xF5; ++reg) write(reg, 0);
    }
};

long clocks_for(float refresh) { return static_cast<long>(std::floor(1193182.0 / refresh + 0.5)); }

// The chip's samples from the music's start for `seconds`, as the player
// makes them stepped at the times the 8254 interrupts: a step every
// round(1,193,182 / refresh) clocks, made of periods of at most 65,536;
// channel 0's clock c after a count written at `ref` comes at
// ref + ceil(c x 10^9 / 1,193,182) ns, and a new count is written at the
// interrupt whose period changes.
std::vector<int16_t> reference(const std::string& path, int64_t t0, double seconds) {
    ChipOpl opl;
    CPlayer* player = CAdPlug::factory(path, &opl);
    if (!player) return {};
    const int64_t first = t0 / SAMPLE_NS;
    const int64_t last = first + static_cast<int64_t>(seconds * 49716);
    std::vector<int16_t> out;
    auto generate_to = [&](int64_t sample) {
        while (first + static_cast<int64_t>(out.size()) < std::min(sample, last)) {
            int16_t lr[2];
            OPL3_Generate(&opl.chip, lr);
            out.push_back(lr[0]);
        }
    };
    player->update();
    long remaining = clocks_for(player->getrefresh());
    long divisor = std::min(remaining, 65536L);
    int64_t ref = t0, c = 0;
    while (first + static_cast<int64_t>(out.size()) < last) {
        c += divisor;
        const int64_t edge = ref + (c * 1000000000LL + 1193182 - 1) / 1193182;
        generate_to(edge / SAMPLE_NS);
        remaining -= divisor;
        if (remaining <= 0) {
            player->update();   // the tune is longer than the stretch compared
            remaining += clocks_for(player->getrefresh());
        }
        const long next = std::min(remaining, 65536L);
        if (next != divisor) {
            ref = edge;
            c = 0;
            divisor = next;
        }
    }
    delete player;
    return out;
}

TEST(Music, TheChipPlaysWhatThePlayerMakesSampleForSample) {
    ASSERT_TRUE(std::filesystem::exists(TUNE)) << TUNE;
    int64_t t0 = -1;
    int started = 0;
    const std::string path = temp_path("tune.wav");
    ASSERT_NO_FATAL_FAILURE(run(
        [&] {
            dos::delay(100);
            t0 = vpc::now_ns();
            started = music_start(TUNE.c_str());
            dos::delay(4500);
            music_stop();
            return 0;
        },
        path));
    ASSERT_EQ(started, 1);
    ASSERT_GT(t0, 0);
    const tvtest::Wav w = tvtest::read_wav(path);
    ASSERT_TRUE(w.ok);
    ASSERT_EQ(w.bits, 16);
    std::vector<int16_t> got(w.data.size() / 2);
    for (size_t i = 0; i < got.size(); ++i)
        got[i] = static_cast<int16_t>(w.data[2 * i] | (w.data[2 * i + 1] << 8));

    const double seconds = 4.0;
    const std::vector<int16_t> expect = reference(TUNE, t0, seconds);
    ASSERT_EQ(expect.size(), static_cast<size_t>(seconds * 49716));
    const size_t first = static_cast<size_t>(t0 / SAMPLE_NS);
    ASSERT_GE(got.size(), first + expect.size());
    int before = 0;
    for (size_t i = 0; i < first; ++i) before += got[i] != 0;
    EXPECT_EQ(before, 0) << "sound before the music started";
    int wrong = 0, loud = 0;
    int64_t first_wrong = -1;
    for (size_t i = 0; i < expect.size(); ++i) {
        if (got[first + i] != expect[i]) {
            if (first_wrong < 0) first_wrong = static_cast<int64_t>(i);
            ++wrong;
        }
        loud += std::abs(expect[i]) > 1000;
    }
    EXPECT_EQ(wrong, 0) << "first at sample " << first_wrong << " of the music";
    // The tune sounds through the stretch: not a click, not silence.
    EXPECT_GT(loud, static_cast<int>(expect.size() / 4));
    std::remove(path.c_str());
}

} // namespace
