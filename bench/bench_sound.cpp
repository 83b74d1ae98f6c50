// Headless sound recording: a minute of virtual time in which a program plays
// sound as programs of the card's time did (auto-initialised DMA at 11,111 Hz,
// the halves of its buffer refilled by its interrupt handler while it waits
// for the retrace), recorded as a WAV file (Session::record_wav, the script's
// record FILE.wav); the reference is the same minute not recorded.
//
//   sound_record_ours  the minute, recorded
//   sound_record_ref   the same minute, not recorded
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "gamelib/graph2.h"
#include "vpc/dos.h"
#include "record_minute.h"
#include "vpc/headless.h"
#include "soundutil.h"

namespace {

constexpr int MINUTE_S = 60;
constexpr unsigned HALF = 2048;
constexpr uint16_t BASE = tvtest::SB_BASE;

vpc::far_ptr<uint8_t> g_buffer;
unsigned g_next = 0;
int g_blocks = 0;

void fill(unsigned half) {
    for (unsigned i = 0; i < HALF; ++i, ++g_next)
        g_buffer[half * HALF + i] = static_cast<unsigned char>(128 + ((g_next / 25) % 2 ? 60 : -60));
}

void handler() {
    dos::inp(BASE + 0xE);
    fill(static_cast<unsigned>(g_blocks++ % 2));
    dos::outp(0x20, 0x20);
}

int playing_program() {
    g_next = 0;
    g_blocks = 0;
    g_buffer = tvtest::dma_buffer(2 * HALF);
    fill(0);
    fill(1);
    tvtest::dsp_reset();
    dos::setvect(0x0D, handler);
    dos::outp(0x21, static_cast<unsigned char>(dos::inp(0x21) & ~0x20));
    tvtest::dsp_write(0xD1);
    tvtest::dsp_write(0x40);
    tvtest::dsp_write(0xA6);
    tvtest::dma_output(1, g_buffer, 2 * HALF, true);
    tvtest::dsp_write(0x48);
    tvtest::dsp_write((HALF - 1) & 0xFF);
    tvtest::dsp_write((HALF - 1) >> 8);
    tvtest::dsp_write(0x1C);
    for (;;) {
        vretrace();
        if (dos::kbhit()) break;
    }
    return 0;
}

void run_minute(benchmark::State& state, bool record) {
    vpc::set_console_echo(false);
    unsetenv("BLASTER");
    const std::filesystem::path dir =
        std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    const std::string path = (dir / ("tv_bench_sound_" + std::to_string(getpid()) + ".wav")).string();
    for (auto _ : state) {
        vpc::Session s(playing_program);
        s.run_frames(2);
        const double took = tvbench::record_minute(state, s, path, record, MINUTE_S);
        if (took < 0) return;
        if (s.finished() || g_blocks < MINUTE_S * 11111 / static_cast<int>(HALF) - 1) {
            state.SkipWithError("the program did not play the whole minute");
            return;
        }
        state.SetIterationTime(took);
    }
    std::remove(path.c_str());
    state.counters["virtual_s"] = MINUTE_S;
}

void BM_sound_record_ours(benchmark::State& state) { run_minute(state, true); }
void BM_sound_record_ref(benchmark::State& state) { run_minute(state, false); }

} // namespace

BENCHMARK(BM_sound_record_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_sound_record_ref)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
