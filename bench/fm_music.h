// The FM music the FM benchmarks play: nine channels of two-operator
// patches (four patches, each a carrier and its modulator), a new note on
// two channels in three every step (the third rests), each note written as
// key-off, A0h, B0h.  The same writes go to the machine's chip at 388h/389h
// (bench_fm.cpp, sound_latency.cpp) and straight to Nuked OPL3 (the
// reference of bench_fm.cpp).
//
//   fm_setup(write)      the patches and the waveform enable
//   fm_step(k, write)    step k's notes
//   fm_silence(write)    every key off
//
// `write(reg, value)` writes one register.
#pragma once

#include <cstdint>

namespace fm_music {

// The operator registers' offsets of channels 0-8 (the modulator; the
// carrier is 3 above).
inline constexpr uint8_t MODULATOR[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

struct Patch {
    uint8_t mod_char, car_char;     // 20h: tremolo, vibrato, sustain, KSR, multiple
    uint8_t mod_level, car_level;   // 40h: key scale level, total level
    uint8_t mod_ad, car_ad;         // 60h: attack, decay
    uint8_t mod_sr, car_sr;         // 80h: sustain level, release
    uint8_t mod_wave, car_wave;     // E0h: waveform
    uint8_t feedback;               // C0h: feedback, connection
};

inline constexpr Patch PATCHES[4] = {
    {0x01, 0x01, 0x10, 0x00, 0xF2, 0xF3, 0x54, 0x45, 0x00, 0x00, 0x06},   // a soft organ
    {0x21, 0x21, 0x1A, 0x03, 0xD4, 0xF2, 0x36, 0x56, 0x01, 0x00, 0x0A},   // a string
    {0x02, 0x01, 0x24, 0x05, 0xF8, 0xF6, 0x75, 0x85, 0x02, 0x01, 0x04},   // a bell
    {0x31, 0x21, 0x16, 0x02, 0xA5, 0xB4, 0x24, 0x36, 0x00, 0x00, 0x0C},   // a reed
};

// F-numbers of a C major scale in block 4 (C D E F G A B C).
inline constexpr uint16_t FNUM[8] = {0x158, 0x182, 0x1B0, 0x1CA, 0x202, 0x241, 0x287, 0x2AE};

template <class W> void fm_setup(W write) {
    write(0x01, 0x20);   // the waveform select enable
    write(0xBD, 0x00);   // melodic mode
    for (int c = 0; c < 9; ++c) {
        const Patch& p = PATCHES[c % 4];
        const uint8_t m = MODULATOR[c], k = static_cast<uint8_t>(m + 3);
        write(static_cast<uint8_t>(0x20 + m), p.mod_char);
        write(static_cast<uint8_t>(0x20 + k), p.car_char);
        write(static_cast<uint8_t>(0x40 + m), p.mod_level);
        write(static_cast<uint8_t>(0x40 + k), static_cast<uint8_t>(p.car_level + 6));   // nine voices: a little softer
        write(static_cast<uint8_t>(0x60 + m), p.mod_ad);
        write(static_cast<uint8_t>(0x60 + k), p.car_ad);
        write(static_cast<uint8_t>(0x80 + m), p.mod_sr);
        write(static_cast<uint8_t>(0x80 + k), p.car_sr);
        write(static_cast<uint8_t>(0xE0 + m), p.mod_wave);
        write(static_cast<uint8_t>(0xE0 + k), p.car_wave);
        write(static_cast<uint8_t>(0xC0 + c), p.feedback);
    }
}

template <class W> void fm_step(int k, W write) {
    for (int c = 0; c < 9; ++c) {
        const int degree = (k * 3 + c * 5 + (k / 8) * 2) % 8;
        const uint16_t f = FNUM[degree];
        const uint8_t block = static_cast<uint8_t>(2 + c % 3);
        const uint8_t high = static_cast<uint8_t>((block << 2) | (f >> 8));
        write(static_cast<uint8_t>(0xB0 + c), high);   // key-off
        if ((c + k) % 3 == 0) continue;                  // this channel rests
        write(static_cast<uint8_t>(0xA0 + c), static_cast<uint8_t>(f & 0xFF));
        write(static_cast<uint8_t>(0xB0 + c), static_cast<uint8_t>(0x20 | high));
    }
}

template <class W> void fm_silence(W write) {
    for (int c = 0; c < 9; ++c) write(static_cast<uint8_t>(0xB0 + c), 0x00);
}

} // namespace fm_music
