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

namespace {

constexpr uint16_t BASE = 0x220;
constexpr unsigned LENGTH = 1000;
int trials = 20;
volatile bool done = false;

void dsp(unsigned char v) {
    while (dos::inp(BASE + 0xC) & 0x80) {
    }
    dos::outp(BASE + 0xC, v);
}

void handler() {
    dos::inp(BASE + 0xE);
    done = true;
    dos::outp(0x20, 0x20);
}

int program() {
    vpc::far_ptr<unsigned char> buf = dos::farmalloc(2 * LENGTH);
    const unsigned long at0 = static_cast<unsigned long>(dos::FP_SEG(buf)) * 16 + dos::FP_OFF(buf);
    if ((at0 & 0xFFFF) + LENGTH > 0x10000) buf += LENGTH;
    for (unsigned i = 0; i < LENGTH; ++i) buf[i] = static_cast<unsigned char>((i / 20) % 2 ? 228 : 28);
    const unsigned long at = static_cast<unsigned long>(dos::FP_SEG(buf)) * 16 + dos::FP_OFF(buf);
    dos::outp(BASE + 6, 1);
    dos::outp(BASE + 6, 0);
    while (!(dos::inp(BASE + 0xE) & 0x80)) {
    }
    dos::inp(BASE + 0xA);
    dos::setvect(0x0D, handler);
    dos::outp(0x21, static_cast<unsigned char>(dos::inp(0x21) & ~0x20));
    dsp(0xD1);
    dsp(0x40);
    dsp(0xA6);
    for (int t = 0; t < trials; ++t) {
        // A quarter of a second or so, and a part of a frame that differs
        // from trial to trial.
        for (int f = 0; f < 18 + t % 5; ++f) vretrace();
        for (int spin = 0; spin < (t * 37) % 100; ++spin) dos::inp(0x3DA);
        done = false;
        dos::outp(0x0A, 0x05);
        dos::outp(0x0C, 0);
        dos::outp(0x0B, 0x49);
        dos::outp(0x02, at & 0xFF);
        dos::outp(0x02, (at >> 8) & 0xFF);
        dos::outp(0x83, (at >> 16) & 0xFF);
        dos::outp(0x03, (LENGTH - 1) & 0xFF);
        dos::outp(0x03, (LENGTH - 1) >> 8);
        dos::outp(0x0A, 0x01);
        dsp(0x14);
        dsp((LENGTH - 1) & 0xFF);
        dsp((LENGTH - 1) >> 8);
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
