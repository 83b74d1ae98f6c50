// Helpers for the sound card's tests: a program's side of the card (DSP
// commands, a DMA channel programmed for output) and a reader of the WAV
// files the recordings write.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vpc/dos.h"
#include "vpc/farptr.h"
#include "vpc/machine.h"

namespace tvtest {

constexpr uint16_t SB_BASE = 0x220;

// BLASTER as a test wants it, restored afterwards.
class BlasterEnv {
public:
    explicit BlasterEnv(const char* value) {
        const char* old = std::getenv("BLASTER");
        had_ = old != nullptr;
        if (had_) saved_ = old;
        if (value) setenv("BLASTER", value, 1);
        else unsetenv("BLASTER");
    }
    ~BlasterEnv() {
        if (had_) setenv("BLASTER", saved_.c_str(), 1);
        else unsetenv("BLASTER");
    }

private:
    bool had_ = false;
    std::string saved_;
};

inline void dsp_write(uint8_t v, uint16_t base = SB_BASE) {
    while (dos::inp(static_cast<uint16_t>(base + 0xC)) & 0x80) {
    }
    dos::outp(static_cast<uint16_t>(base + 0xC), v);
}

// The reset handshake; true when the DSP answered AAh.
inline bool dsp_reset(uint16_t base = SB_BASE) {
    dos::outp(static_cast<uint16_t>(base + 6), 1);
    dos::outp(static_cast<uint16_t>(base + 6), 0);
    for (int i = 0; i < 100; ++i)
        if (dos::inp(static_cast<uint16_t>(base + 0xE)) & 0x80) return dos::inp(static_cast<uint16_t>(base + 0xA)) == 0xAA;
    return false;
}

// The 20-bit address of a far pointer.
inline uint32_t physical(vpc::far_ptr<uint8_t> p) {
    return static_cast<uint32_t>(dos::FP_SEG(p)) * 16 + dos::FP_OFF(p);
}

// A buffer of `bytes` for DMA: inside one 64 KiB page (half of a block
// twice the size is).
inline vpc::far_ptr<uint8_t> dma_buffer(uint32_t bytes) {
    vpc::far_ptr<uint8_t> b = dos::farmalloc(2ul * bytes);
    if (!b) return b;
    const uint32_t a = physical(b);
    if ((a & 0xFFFF) + bytes > 0x10000) b += static_cast<long>(bytes);
    return b;
}

// Programs 8-bit channel `ch` to read `bytes` from `buf` for a device,
// auto-initialised or not, and unmasks it.
inline void dma_output(int ch, vpc::far_ptr<uint8_t> buf, uint32_t bytes, bool auto_init) {
    static constexpr uint16_t PAGE[4] = {0x87, 0x83, 0x81, 0x82};
    const uint32_t a = physical(buf);
    const uint16_t count = static_cast<uint16_t>(bytes - 1);
    dos::outp(0x0A, static_cast<uint8_t>(0x04 | ch));   // mask
    dos::outp(0x0C, 0);                                 // flip-flop
    dos::outp(0x0B, static_cast<uint8_t>((auto_init ? 0x58 : 0x48) | ch));
    dos::outp(static_cast<uint16_t>(ch * 2), static_cast<uint8_t>(a));
    dos::outp(static_cast<uint16_t>(ch * 2), static_cast<uint8_t>(a >> 8));
    dos::outp(PAGE[ch], static_cast<uint8_t>(a >> 16));
    dos::outp(static_cast<uint16_t>(ch * 2 + 1), static_cast<uint8_t>(count));
    dos::outp(static_cast<uint16_t>(ch * 2 + 1), static_cast<uint8_t>(count >> 8));
    dos::outp(0x0A, static_cast<uint8_t>(ch));          // unmask
}

// The channel's current count, as a program reads it.
inline uint16_t dma_count(int ch) {
    dos::outp(0x0C, 0);
    const uint8_t lo = dos::inp(static_cast<uint16_t>(ch * 2 + 1));
    const uint8_t hi = dos::inp(static_cast<uint16_t>(ch * 2 + 1));
    return static_cast<uint16_t>(lo | (hi << 8));
}

// The BIOS tick counter as a program reads it (a poll that reads the clock).
inline uint16_t bios_ticks() {
    vpc::far_ptr<uint16_t> t = dos::MK_FP(0x0040, 0x006C);
    return *t;
}

struct Wav {
    bool ok = false;
    uint32_t rate = 0;
    int channels = 0, bits = 0;
    std::vector<uint8_t> data;
};

// A PCM WAV file's format and samples; ok false when it is not one.
inline Wav read_wav(const std::string& path) {
    Wav w;
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | (b[at + 1] << 8)); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 16) != "WAVEfmt " || u32(4) != b.size() - 8)
        return w;
    if (u16(20) != 1 || std::string(b.begin() + 36, b.begin() + 40) != "data") return w;
    w.channels = static_cast<int>(u16(22));
    w.rate = u32(24);
    w.bits = static_cast<int>(u16(34));
    const uint32_t n = u32(40);
    if (44 + static_cast<size_t>(n) > b.size()) return w;
    w.data.assign(b.begin() + 44, b.begin() + 44 + n);
    w.ok = true;
    return w;
}

} // namespace tvtest
