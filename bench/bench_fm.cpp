// Headless FM music: a minute of virtual time in which a program plays the
// FM chip as the players of its time did, from the timer interrupt (channel 0
// at 100 Hz, the notes of fm_music.h changed every 25th tick, 250 ms, by
// writing 388h/389h in the 08h handler, which ends the interrupt itself)
// while its main loop waits for the retrace, recorded as a WAV file (the mix,
// Session::record_wav).  The reference is the chip's emulator by itself: Nuked
// OPL3 (OPL3_Reset, OPL3_WriteReg, OPL3_Generate at 49,716 Hz) making the same
// minute from the same register writes at the same samples, in a plain loop
// into memory.
//
//   fm_record_ours  the program's minute, recorded
//   fm_record_ref   Nuked OPL3's minute from the same writes
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

// The emulator's C functions (its header declares them without extern "C").
extern "C" {
#include <adplug/nukedopl.h>
}

#include "fm_music.h"
#include "gamelib/graph2.h"
#include "vpc/dos.h"
#include "record_minute.h"
#include "vpc/headless.h"

namespace {

constexpr int MINUTE_S = 60;
constexpr int CHIP_RATE = 49716;
constexpr int64_t SAMPLE_NS = 20114;             // the machine's chip: 1 / 49,716 Hz to the nanosecond
constexpr unsigned DIVISOR = 11932;              // channel 0 at 100 Hz
constexpr int TICKS_A_STEP = 25;                 // 250 ms
constexpr int STEPS = MINUTE_S * 4;

int g_ticks = 0;
int g_steps = 0;

void chip_write(uint8_t reg, uint8_t value) {
    dos::outp(0x388, reg);
    dos::outp(0x389, value);
}

void timer_handler() {
    if (++g_ticks % TICKS_A_STEP == 0) fm_music::fm_step(g_steps++, chip_write);
    dos::outp(0x20, 0x20);
}

int fm_program() {
    g_ticks = 0;
    g_steps = 0;
    fm_music::fm_setup(chip_write);
    fm_music::fm_step(g_steps++, chip_write);
    const dos::interrupt_handler old = dos::getvect(0x08);
    dos::setvect(0x08, timer_handler);
    dos::outp(0x43, 0x36);
    dos::outp(0x40, DIVISOR & 0xFF);
    dos::outp(0x40, DIVISOR >> 8);
    for (;;) {
        vretrace();
        if (dos::kbhit()) break;
    }
    dos::outp(0x43, 0x36);
    dos::outp(0x40, 0);
    dos::outp(0x40, 0);
    dos::setvect(0x08, old);
    fm_music::fm_silence(chip_write);
    return 0;
}

void BM_fm_record_ours(benchmark::State& state) {
    vpc::set_console_echo(false);
    const std::filesystem::path dir =
        std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    const std::string path = (dir / ("tv_bench_fm_" + std::to_string(getpid()) + ".wav")).string();
    for (auto _ : state) {
        vpc::Session s(fm_program);
        s.run_frames(2);
        const int steps0 = g_steps;
        const double took = tvbench::record_minute(state, s, path, true, MINUTE_S);
        if (took < 0) return;
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(path, ec);
        // A minute of 16-bit mono at 48,000 Hz is 5,760,000 bytes.
        if (s.finished() || g_steps - steps0 < STEPS - 1 || ec || bytes < 5700000) {
            state.SkipWithError("the program did not play the whole minute");
            return;
        }
        state.SetIterationTime(took);
    }
    std::remove(path.c_str());
    state.counters["virtual_s"] = MINUTE_S;
}

// The sample from which a write at `ns` on the chip's clock takes effect:
// the one after those that have ended by then.
int64_t sample_of(int64_t ns) { return ns / SAMPLE_NS + 1; }

void BM_fm_record_ref(benchmark::State& state) {
    const int64_t samples = static_cast<int64_t>(MINUTE_S) * CHIP_RATE;
    // Step k comes at channel 0's tick 25 k: ceil(25 k * 11,932 * 10^9 / 1,193,182) ns.
    std::vector<int64_t> at(STEPS + 1);
    for (int k = 0; k <= STEPS; ++k) {
        const int64_t clocks = static_cast<int64_t>(k) * TICKS_A_STEP * DIVISOR;
        at[static_cast<size_t>(k)] = sample_of((clocks * 1000000000LL + 1193181) / 1193182);
    }
    std::vector<int16_t> out(static_cast<size_t>(samples));
    auto chip = std::make_unique<opl3_chip>();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        OPL3_Reset(chip.get(), CHIP_RATE);
        auto write = [&](uint8_t reg, uint8_t value) { OPL3_WriteReg(chip.get(), reg, value); };
        fm_music::fm_setup(write);
        int step = 0;
        for (int64_t i = 0; i < samples; ++i) {
            while (step <= STEPS && at[static_cast<size_t>(step)] <= i) fm_music::fm_step(step++, write);
            Bit16s lr[2];
            OPL3_Generate(chip.get(), lr);
            out[static_cast<size_t>(i)] = lr[0];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["virtual_s"] = MINUTE_S;
}

} // namespace

BENCHMARK(BM_fm_record_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_fm_record_ref)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
