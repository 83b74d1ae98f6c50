// The two test pictures of the PCX_load benchmarks: a photo-like one (noise
// on smooth shading, hardly any runs, many bytes that need a run code of
// their own) and a flat one (large areas of one colour, long runs).
#pragma once

#include <cstdint>
#include <vector>

#include "pcxwrite.h"

namespace pcx_pictures {

struct Picture {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(tvtools::PIC_PIXELS);
    std::vector<uint8_t> palette = std::vector<uint8_t>(tvtools::PCX_PALETTE_SIZE);
};

// A 256-step palette: a warm ramp, as a scanned photograph's would be.
inline void ramp_palette(Picture& p) {
    for (int i = 0; i < 256; ++i) {
        p.palette[i * 3 + 0] = static_cast<uint8_t>(i);
        p.palette[i * 3 + 1] = static_cast<uint8_t>(i * 3 / 4);
        p.palette[i * 3 + 2] = static_cast<uint8_t>(i / 2);
    }
}

inline Picture photo_picture() {
    Picture p;
    ramp_palette(p);
    uint32_t seed = 12345;
    for (int y = 0; y < tvtools::PIC_HEIGHT; ++y)
        for (int x = 0; x < tvtools::PIC_WIDTH; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int shade = (x * 160 / 320) + (y * 90 / 200);
            const int noise = static_cast<int>((seed >> 16) % 9) - 4;
            int v = shade + noise;
            v = v < 0 ? 0 : (v > 255 ? 255 : v);
            p.pixels[static_cast<size_t>(y) * tvtools::PIC_WIDTH + x] = static_cast<uint8_t>(v);
        }
    return p;
}

inline Picture flat_picture() {
    Picture p;
    ramp_palette(p);
    for (int y = 0; y < tvtools::PIC_HEIGHT; ++y)
        for (int x = 0; x < tvtools::PIC_WIDTH; ++x) {
            uint8_t v = 15;
            if (y < 36) v = 200;                                   // a bar along the top
            else if (x >= 40 && x < 140 && y >= 60 && y < 160) v = 40;   // two panels
            else if (x >= 180 && x < 300 && y >= 80 && y < 180) v = 230;
            p.pixels[static_cast<size_t>(y) * tvtools::PIC_WIDTH + x] = v;
        }
    return p;
}

} // namespace pcx_pictures
