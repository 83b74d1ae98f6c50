// Headless music: a minute of virtual time in which a program plays the
// library's tune (tune.imf) with music_start and music_loop(1), AdPlug's IMF
// player stepped by the timer routine of gamelib/timer.h and writing the FM
// chip's ports, while its main loop waits for the retrace, recorded as a WAV
// file (the mix, Session::record_wav).  The reference is libadplug's own
// player rendering the same file for the same minute: the IMF player
// (CAdPlug::factory) stepping a Copl that feeds Nuked OPL3 directly at
// 49,716 Hz, each step at the sample of the timer's interrupt, in a plain
// loop into memory (as tests/test_music.cpp makes its reference).
//
//   music_record_ours  the program's minute, recorded
//   music_record_ref   the player and the emulator alone, the same minute
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" {
#include <adplug/nukedopl.h>
}
#include <adplug/adplug.h>
#include <adplug/opl.h>
#include <adplug/player.h>

#include "gamelib/graph2.h"
#include "gamelib/music.h"
#include "vpc/dos.h"
#include "record_minute.h"
#include "vpc/headless.h"

namespace {

constexpr int MINUTE_S = 60;
constexpr int CHIP_RATE = 49716;
constexpr int64_t SAMPLE_NS = 20114;   // the machine's chip: 1 / 49,716 Hz to the nanosecond
const std::string TUNE = TV_TUNE;

int g_started = 0;

int music_program() {
    music_loop(1);
    g_started = music_start(TUNE.c_str());
    for (;;) {
        vretrace();
        if (dos::kbhit()) break;
    }
    music_stop();
    return 0;
}

void BM_music_record_ours(benchmark::State& state) {
    vpc::set_console_echo(false);
    const std::filesystem::path dir =
        std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    const std::string path = (dir / ("tv_bench_music_" + std::to_string(getpid()) + ".wav")).string();
    for (auto _ : state) {
        g_started = 0;
        vpc::Session s(music_program);
        s.run_frames(2);
        const double took = tvbench::record_minute(state, s, path, true, MINUTE_S);
        if (took < 0) return;
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(path, ec);
        // A minute of 16-bit mono at 48,000 Hz is 5,760,000 bytes.
        if (s.finished() || g_started != 1 || ec || bytes < 5700000) {
            state.SkipWithError("the program did not play the whole minute");
            return;
        }
        state.SetIterationTime(took);
    }
    std::remove(path.c_str());
    state.counters["virtual_s"] = MINUTE_S;
}

// The chip written at once, as the player asks (its first chip only: the
// machine's chip is a YM3812).
class ChipOpl : public Copl {
public:
    opl3_chip chip{};
    ChipOpl() { OPL3_Reset(&chip, CHIP_RATE); }
    void write(int reg, int val) override {
        if (currChip == 0) OPL3_WriteReg(&chip, static_cast<uint16_t>(reg), static_cast<uint8_t>(val));
    }
    void init() override {
        for (int reg = 0x01; reg <= 0xF5; ++reg) write(reg, 0);
    }
};

long clocks_for(float refresh) { return static_cast<long>(std::floor(1193182.0 / refresh + 0.5)); }

void BM_music_record_ref(benchmark::State& state) {
    const int64_t samples = static_cast<int64_t>(MINUTE_S) * CHIP_RATE;
    std::vector<int16_t> out(static_cast<size_t>(samples));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto opl = std::make_unique<ChipOpl>();
        std::unique_ptr<CPlayer> player(CAdPlug::factory(TUNE, opl.get()));
        if (!player) {
            state.SkipWithError("AdPlug does not read the tune");
            return;
        }
        // A step every round(1,193,182 / refresh) clocks of the 8254, made of
        // periods of at most 65,536, each step before the sample at its time;
        // the tune going on at its end, as with music_loop(1).
        player->update();
        long remaining = clocks_for(player->getrefresh());
        long divisor = std::min(remaining, 65536L);
        int64_t ref = 0, c = 0, i = 0;
        while (i < samples) {
            c += divisor;
            const int64_t edge = ref + (c * 1000000000LL + 1193182 - 1) / 1193182;
            const int64_t upto = std::min(edge / SAMPLE_NS, samples);
            for (; i < upto; ++i) {
                Bit16s lr[2];
                OPL3_Generate(&opl->chip, lr);
                out[static_cast<size_t>(i)] = lr[0];
            }
            remaining -= divisor;
            if (remaining <= 0) {
                player->update();   // at its end the player goes on from its start
                remaining += clocks_for(player->getrefresh());
            }
            const long next = std::min(remaining, 65536L);
            if (next != divisor) {
                ref = edge;
                c = 0;
                divisor = next;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["virtual_s"] = MINUTE_S;
}

} // namespace

BENCHMARK(BM_music_record_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_music_record_ref)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
