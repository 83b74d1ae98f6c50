// tv_sound_latency: a program in a real window that starts a short sound now
// and then, each at a different moment of the display's frame, the window
// writing the delay from each start to its first sample leaving SDL's queue
// (WindowOptions::sound_latency_log).  The sound is one of
//
//   card     a DSP command: single-cycle DMA, 90 ms of a square wave
//   speaker  dos::sound(880), dos::nosound() about 90 ms later
//   fm       a key-on of the FM chip's channel 0 (a sine at full level,
//            at once), its key-off about 90 ms later
//   effect   play_sound (gamelib/sound.h, opened before the trials at
//            22,222 Hz) of 90 ms of a square wave; the card's output runs
//            all along, so the window logs the sound's first loud sample
//            after silence ("onset" lines: that sample's time and the
//            moment it leaves the queue, in ms of the machine's clock) and
//            the program its play_sound moments (LOG.starts), which
//            scripts/bench-sound.sh pairs
//
// With --play it measures nothing: it runs SECONDS with the timer at 100 Hz
// hooked, waiting for the retrace, and plays the FM music of fm_music.h
// (notes changed every 250 ms from the timer's handler) or stays silent,
// for the CPU the FM sound adds; --play music plays the library's tune
// (music_start, music_loop(1)) and two sound effects looping on two voices
// of gamelib/sound.h at once.  scripts/bench-sound.sh runs it.
//
//   tv_sound_latency LOG [TRIALS [card|speaker|fm|effect]]
//   tv_sound_latency --play fm|music|silent SECONDS
//
// In the browser (the page sound-latency.html) the sound is the address's
// SOURCE (card, speaker, fm or effect; card without one) and the trials begin
// at the first key, which lets the page make its AudioContext; the page tells
// each run's delay, and each buffer it schedules, through
// Module.onSoundScheduled, and for effect the program keeps its play_sound
// moments (performance.now()) in window.effectStarts (bench/web_bench.mjs).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vector>

#include "fm_music.h"
#include "gamelib/graph2.h"
#include "gamelib/music.h"
#include "gamelib/sound.h"
#include "vpc/dos.h"
#include "vpc/machine.h"
#include "soundutil.h"
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "vpc/browser.h"
#else
#include "vpc/window.h"
#endif

namespace {

constexpr uint16_t BASE = tvtest::SB_BASE;
constexpr unsigned LENGTH = 1000;
constexpr int SOUND_FRAMES = 6;   // about 90 ms
int trials = 20;
std::string source = "card";
volatile bool done = false;

void card_handler() {
    dos::inp(BASE + 0xE);
    done = true;
    dos::outp(0x20, 0x20);
}

void chip_write(uint8_t reg, uint8_t value) {
    dos::outp(0x388, reg);
    dos::outp(0x389, value);
}

// Channel 0 of the FM chip: a sine carrier at full level, no modulation,
// attack and release at once.
void fm_voice() {
    chip_write(0x01, 0x20);
    chip_write(0x20, 0x01);
    chip_write(0x23, 0x01);
    chip_write(0x40, 0x3F);   // the modulator silent
    chip_write(0x43, 0x00);
    chip_write(0x60, 0xF0);
    chip_write(0x63, 0xF0);
    chip_write(0x80, 0x0F);
    chip_write(0x83, 0x0F);
    chip_write(0xE0, 0x00);
    chip_write(0xE3, 0x00);
    chip_write(0xC0, 0x01);   // additive: the carrier alone sounds
    chip_write(0xA0, 0x41);   // 440 Hz or so in block 4
}

// A square wave of `hz` for `ms` at the mixer's rate, at full swing `amp`.
Sound make_square(std::vector<unsigned char>& samples, unsigned hz, unsigned ms, int amp) {
    const unsigned rate = sound_rate();
    samples.resize(rate * ms / 1000);
    for (size_t k = 0; k < samples.size(); ++k)
        samples[k] = static_cast<unsigned char>((k * 2 * hz / rate) % 2 ? 128 - amp : 128 + amp);
    Sound s;
    s.data = samples.data();
    s.length = samples.size();
    s.rate = rate;
    return s;
}

std::vector<unsigned char> effect_samples;
Sound effect;
std::FILE* starts_log = nullptr;

int latency_program() {
#ifdef __EMSCRIPTEN__
    dos::printf("Sound latency (%s): press a key\n", source.c_str());
    dos::getch();
#endif
    vpc::far_ptr<uint8_t> buf;
    if (source == "card") {
        buf = tvtest::dma_buffer(LENGTH);
        for (unsigned i = 0; i < LENGTH; ++i) buf[i] = static_cast<uint8_t>((i / 20) % 2 ? 228 : 28);
        tvtest::dsp_reset();
        dos::setvect(0x0D, card_handler);
        dos::outp(0x21, static_cast<unsigned char>(dos::inp(0x21) & ~0x20));
        tvtest::dsp_write(0xD1);
        tvtest::dsp_write(0x40);
        tvtest::dsp_write(0xA6);
    } else if (source == "fm") {
        fm_voice();
    } else if (source == "effect") {
        if (sound_open(22222) != SOUND_OK) return 1;
        effect = make_square(effect_samples, 880, 90, 100);
        for (int f = 0; f < 10; ++f) vretrace();
    }
    for (int t = 0; t < trials; ++t) {
        // A quarter of a second or so, and a part of a frame that differs
        // from trial to trial; the FM chip's run goes on 100 ms past its
        // release, so its trials wait that much longer, each beginning from
        // silence as the others do.
        const int rest = 18 + t % 5 + (source == "fm" ? 8 : 0);
        for (int f = 0; f < rest; ++f) vretrace();
        for (int spin = 0; spin < (t * 37) % 100; ++spin) dos::inp(0x3DA);
        if (source == "card") {
            done = false;
            tvtest::dma_output(1, buf, LENGTH, false);
            tvtest::dsp_write(0x14);
            tvtest::dsp_write((LENGTH - 1) & 0xFF);
            tvtest::dsp_write((LENGTH - 1) >> 8);
            while (!done) vretrace();
        } else if (source == "effect") {
#ifdef __EMSCRIPTEN__
            // The page pairs these moments with the onsets it schedules.
            EM_ASM({ (window.effectStarts = window.effectStarts || []).push(performance.now()); });
#endif
            if (starts_log) std::fprintf(starts_log, "%.3f\n", static_cast<double>(vpc::now_ns()) / 1e6);
            play_sound(&effect, SOUND_FULL_VOLUME, 0);
            for (int f = 0; f < SOUND_FRAMES + 2; ++f) vretrace();
        } else if (source == "speaker") {
            dos::sound(880);
            for (int f = 0; f < SOUND_FRAMES; ++f) vretrace();
            dos::nosound();
        } else {
            chip_write(0xB0, 0x31);   // key-on, block 4
            for (int f = 0; f < SOUND_FRAMES; ++f) vretrace();
            chip_write(0xB0, 0x11);   // key-off
        }
    }
    // The last run ends (the FM chip's 100 ms after its release).
    for (int f = 0; f < 20; ++f) vretrace();
    if (source == "effect") sound_close();
    return 0;
}

#ifndef __EMSCRIPTEN__
// --play (in the window): the timer at 100 Hz, hooked; the music or silence.
bool play_fm = false;
bool play_music = false;
std::vector<unsigned char> loop_a, loop_b;
int play_seconds = 5;
int g_ticks = 0;
int g_steps = 0;

void play_handler() {
    if (++g_ticks % 25 == 0 && play_fm) fm_music::fm_step(g_steps++, chip_write);
    dos::outp(0x20, 0x20);
}

// The tune looping from the library's timer routine, and two effects
// looping on two voices of the mixer, waiting for the retrace.
int music_program() {
    if (sound_open(22222) != SOUND_OK) return 1;
    const Sound a = make_square(loop_a, 500, 600, 40);
    const Sound b = make_square(loop_b, 750, 350, 40);
    if (play_sound(&a, 160, 1) < 0 || play_sound(&b, 160, 1) < 0) return 1;
    music_loop(1);
    if (!music_start(TV_TUNE)) return 1;
    const long frames = static_cast<long>(play_seconds) * 70;
    for (long f = 0; f < frames; ++f) vretrace();
    music_stop();
    stop_all_voices();
    sound_close();
    return 0;
}

int play_program() {
    if (play_music) return music_program();
    if (play_fm) {
        fm_music::fm_setup(chip_write);
        fm_music::fm_step(g_steps++, chip_write);
    }
    const dos::interrupt_handler old = dos::getvect(0x08);
    dos::setvect(0x08, play_handler);
    dos::outp(0x43, 0x36);
    dos::outp(0x40, 11932 & 0xFF);   // 100 Hz
    dos::outp(0x40, 11932 >> 8);
    while (g_ticks < play_seconds * 100) vretrace();
    dos::outp(0x43, 0x36);
    dos::outp(0x40, 0);
    dos::outp(0x40, 0);
    dos::setvect(0x08, old);
    if (play_fm) fm_music::fm_silence(chip_write);
    return 0;
}
#endif

} // namespace

#ifdef __EMSCRIPTEN__
int main() {
    if (const char* s = std::getenv("SOURCE");
        s && (!std::strcmp(s, "speaker") || !std::strcmp(s, "fm") || !std::strcmp(s, "effect")))
        source = s;
    setenv("BLASTER", "A220 I5 D1", 1);   // the card where the machine has it
    if (const char* n = std::getenv("TRIALS"); n && std::atoi(n) > 0) trials = std::atoi(n);
    return vpc::run_in_browser(latency_program);
}
#else
int main(int argc, char** argv) {
    const bool play = argc > 1 && !std::strcmp(argv[1], "--play");
    if (argc < 2 || (play && (argc < 4 || (std::strcmp(argv[2], "fm") && std::strcmp(argv[2], "music") && std::strcmp(argv[2], "silent"))))) {
        std::fprintf(stderr, "usage: tv_sound_latency LOG [TRIALS [card|speaker|fm|effect]]\n"
                             "       tv_sound_latency --play fm|music|silent SECONDS\n");
        return 2;
    }
    vpc::WindowOptions options;
    options.scale = 1;
    options.title = "Tintorvanel sound latency";
    if (play) {
        play_fm = !std::strcmp(argv[2], "fm");
        play_music = !std::strcmp(argv[2], "music");
        play_seconds = std::atoi(argv[3]);
    } else {
        if (argc > 2) trials = std::atoi(argv[2]);
        if (argc > 3) source = argv[3];
        if (source != "card" && source != "speaker" && source != "fm" && source != "effect") {
            std::fprintf(stderr, "tv_sound_latency: the sound is card, speaker, fm or effect\n");
            return 2;
        }
        options.sound_latency_log = argv[1];
        if (source == "effect") {
            starts_log = std::fopen((std::string(argv[1]) + ".starts").c_str(), "w");
            if (!starts_log) {
                std::fprintf(stderr, "tv_sound_latency: cannot write %s.starts\n", argv[1]);
                return 1;
            }
        }
    }
    setenv("BLASTER", "A220 I5 D1", 1);   // the card where the machine has it
    std::string error;
    const int status = vpc::run_in_window(play ? play_program : latency_program, options, &error);
    if (starts_log) std::fclose(starts_log);
    if (status < 0) std::fprintf(stderr, "tv_sound_latency: %s\n", error.c_str());
    return status < 0 ? 1 : status;
}
#endif
