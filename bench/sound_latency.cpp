// tv_sound_latency: a program in a real window that starts a short sound by
// a DSP command now and then (single-cycle DMA, 90 ms of a square wave),
// each at a different moment of the display's frame, the window writing the
// delay from each command to its first sample leaving SDL's queue
// (WindowOptions::sound_latency_log).  scripts/bench-sound.sh runs it.
//
//   tv_sound_latency LOG [TRIALS]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gamelib/graph2.h"
#include "vpc/dos.h"
#include "vpc/window.h"
#include "soundutil.h"

namespace {

constexpr uint16_t BASE = tvtest::SB_BASE;
constexpr unsigned LENGTH = 1000;
int trials = 20;
volatile bool done = false;

void handler() {
    dos::inp(BASE + 0xE);
    done = true;
    dos::outp(0x20, 0x20);
}

int program() {
    vpc::far_ptr<uint8_t> buf = tvtest::dma_buffer(LENGTH);
    for (unsigned i = 0; i < LENGTH; ++i) buf[i] = static_cast<uint8_t>((i / 20) % 2 ? 228 : 28);
    tvtest::dsp_reset();
    dos::setvect(0x0D, handler);
    dos::outp(0x21, static_cast<unsigned char>(dos::inp(0x21) & ~0x20));
    tvtest::dsp_write(0xD1);
    tvtest::dsp_write(0x40);
    tvtest::dsp_write(0xA6);
    for (int t = 0; t < trials; ++t) {
        // A quarter of a second or so, and a part of a frame that differs
        // from trial to trial.
        for (int f = 0; f < 18 + t % 5; ++f) vretrace();
        for (int spin = 0; spin < (t * 37) % 100; ++spin) dos::inp(0x3DA);
        done = false;
        tvtest::dma_output(1, buf, LENGTH, false);
        tvtest::dsp_write(0x14);
        tvtest::dsp_write((LENGTH - 1) & 0xFF);
        tvtest::dsp_write((LENGTH - 1) >> 8);
        while (!done) vretrace();
    }
    for (int f = 0; f < 20; ++f) vretrace();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tv_sound_latency LOG [TRIALS]\n");
        return 2;
    }
    if (argc > 2) trials = std::atoi(argv[2]);
    unsetenv("BLASTER");   // the card at A220 I5 D1
    vpc::WindowOptions options;
    options.scale = 1;
    options.title = "Tintorvanel sound latency";
    options.sound_latency_log = argv[1];
    std::string error;
    const int status = vpc::run_in_window(program, options, &error);
    if (status < 0) std::fprintf(stderr, "tv_sound_latency: %s\n", error.c_str());
    return status < 0 ? 1 : status;
}
