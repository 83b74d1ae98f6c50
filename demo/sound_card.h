// The demo's sound: a short chime played through the sound card at the
// settings BLASTER gives, programmed as programs of the card's time did:
// the DSP through its ports, the sample by a DMA transfer, its end signalled
// by the card's interrupt.  Once, by single-cycle DMA, or over and over, by
// auto-initialised DMA of the whole sample, until asked to stop.
#pragma once

#include <cmath>
#include <cstdint>

#include "vpc/dos.h"
#include "vpc/farptr.h"

namespace demo::sound {

constexpr uint8_t TIME_CONSTANT = 0xA6;           // 256 - 90: 11,111 samples a second
constexpr uint32_t CHIME_SAMPLES = 4000;          // 0.36 s
constexpr uint16_t DMA_PAGE_PORT[4] = {0x87, 0x83, 0x81, 0x82};

// The chime's sample k: two partials of a bell, fading, around 128.
inline uint8_t chime_sample(uint32_t k) {
    const double t = k / 11111.1;
    const double fade = std::exp(-t * 9.0) * (k < 40 ? k / 40.0 : 1.0);
    const double v = 0.62 * std::sin(2 * M_PI * 880.0 * t) + 0.38 * std::sin(2 * M_PI * 1318.5 * t);
    return static_cast<uint8_t>(std::lround(128.0 + 118.0 * fade * v));
}

struct Card {
    uint16_t base = 0;
    int irq = -1;
    int dma = -1;
    vpc::far_ptr<uint8_t> block;     // the far-heap block the sample lies in
    vpc::far_ptr<uint8_t> sample;    // inside one 64 KiB page
    dos::interrupt_handler old_handler = nullptr;
    uint8_t old_mask = 0;
    bool ready = false;
    bool looping = false;
    volatile int interrupts = 0;     // the card's interrupts handled
};

inline Card card;

inline void dsp_write(uint8_t v) {
    for (int i = 0; i < 1000 && (dos::inp(static_cast<uint16_t>(card.base + 0xC)) & 0x80); ++i) {
    }
    dos::outp(static_cast<uint16_t>(card.base + 0xC), v);
}

inline void handler() {
    dos::inp(static_cast<uint16_t>(card.base + 0xE));   // acknowledges the card
    card.interrupts = card.interrupts + 1;
    dos::outp(0x20, 0x20);
}

// Resets the DSP; true when it answers AAh.
inline bool dsp_reset() {
    dos::outp(static_cast<uint16_t>(card.base + 6), 1);
    dos::outp(static_cast<uint16_t>(card.base + 6), 0);
    for (int i = 0; i < 1000; ++i)
        if (dos::inp(static_cast<uint16_t>(card.base + 0xE)) & 0x80)
            return dos::inp(static_cast<uint16_t>(card.base + 0xA)) == 0xAA;
    return false;
}

// The DSP's version as major * 256 + minor.
inline int dsp_version() {
    dsp_write(0xE1);
    int v = 0;
    for (int n = 0; n < 2; ++n) {
        for (int i = 0; i < 1000 && !(dos::inp(static_cast<uint16_t>(card.base + 0xE)) & 0x80); ++i) {
        }
        v = v * 256 + dos::inp(static_cast<uint16_t>(card.base + 0xA));
    }
    return v;
}

// The card at `base`, its interrupt and DMA channel: the DSP reset, the
// handler installed and the interrupt unmasked, the chime made in a buffer
// that no DMA page boundary cuts.  False when no DSP answers, the interrupt
// is not one of IRQ 2 to 7, the channel not one of 0 to 3, or there is no
// memory.
inline bool open(int base, int irq, int dma) {
    card = Card{};
    card.base = static_cast<uint16_t>(base);
    card.irq = irq;
    card.dma = dma;
    if (irq < 2 || irq > 7 || dma < 0 || dma > 3 || !dsp_reset()) return false;
    card.block = dos::farmalloc(2ul * CHIME_SAMPLES);
    if (!card.block) return false;
    card.sample = card.block;
    const uint32_t at = static_cast<uint32_t>(dos::FP_SEG(card.sample)) * 16 + dos::FP_OFF(card.sample);
    if ((at & 0xFFFF) + CHIME_SAMPLES > 0x10000) card.sample += static_cast<long>(CHIME_SAMPLES);
    for (uint32_t k = 0; k < CHIME_SAMPLES; ++k) card.sample[k] = chime_sample(k);
    card.old_handler = dos::getvect(0x08 + irq);
    dos::setvect(0x08 + irq, handler);
    card.old_mask = dos::inp(0x21);
    dos::outp(0x21, static_cast<uint8_t>(card.old_mask & ~(1u << irq)));
    dsp_write(0xD1);   // speaker on
    dsp_write(0x40);
    dsp_write(TIME_CONSTANT);
    card.ready = true;
    return true;
}

// Programs the DMA channel for the whole sample, once or over and over.
inline void program_dma(bool auto_init) {
    const uint32_t at = static_cast<uint32_t>(dos::FP_SEG(card.sample)) * 16 + dos::FP_OFF(card.sample);
    const uint16_t count = CHIME_SAMPLES - 1;
    const int ch = card.dma;
    dos::outp(0x0A, static_cast<uint8_t>(0x04 | ch));
    dos::outp(0x0C, 0);
    dos::outp(0x0B, static_cast<uint8_t>((auto_init ? 0x58 : 0x48) | ch));
    dos::outp(static_cast<uint16_t>(ch * 2), static_cast<uint8_t>(at));
    dos::outp(static_cast<uint16_t>(ch * 2), static_cast<uint8_t>(at >> 8));
    dos::outp(DMA_PAGE_PORT[ch], static_cast<uint8_t>(at >> 16));
    dos::outp(static_cast<uint16_t>(ch * 2 + 1), static_cast<uint8_t>(count));
    dos::outp(static_cast<uint16_t>(ch * 2 + 1), static_cast<uint8_t>(count >> 8));
    dos::outp(0x0A, static_cast<uint8_t>(ch));
}

// The chime once (single-cycle DMA); its interrupt comes at its end.
inline void play() {
    if (!card.ready) return;
    card.looping = false;
    program_dma(false);
    dsp_write(0x14);
    dsp_write(static_cast<uint8_t>(CHIME_SAMPLES - 1));
    dsp_write(static_cast<uint8_t>((CHIME_SAMPLES - 1) >> 8));
}

// The chime over and over (auto-initialised DMA, a block the whole
// sample), or, when looping, the loop ends with the chime playing.
inline void toggle_loop() {
    if (!card.ready) return;
    if (card.looping) {
        dsp_write(0xDA);
        card.looping = false;
        return;
    }
    program_dma(true);
    dsp_write(0x48);
    dsp_write(static_cast<uint8_t>(CHIME_SAMPLES - 1));
    dsp_write(static_cast<uint8_t>((CHIME_SAMPLES - 1) >> 8));
    dsp_write(0x1C);
    card.looping = true;
}

// Silence, and the machine as it was: the DSP reset, the interrupt's mask
// and handler put back, the buffer freed.
inline void close() {
    if (!card.ready) return;
    dsp_write(0xD0);
    dsp_reset();
    dos::outp(0x0A, static_cast<uint8_t>(0x04 | card.dma));
    dos::outp(0x21, static_cast<uint8_t>((dos::inp(0x21) & ~(1u << card.irq)) | (card.old_mask & (1u << card.irq))));
    dos::setvect(0x08 + card.irq, card.old_handler);
    dos::farfree(card.block);
    card.ready = false;
}

} // namespace demo::sound
