// What the monitor shows: video memory through the DAC, the text screen
// through the ROM font, and the mouse driver's arrow on top.
#include <cstring>

#include "internal.h"

namespace vpc {

namespace {

uint32_t rgba_of(const uint8_t c[3]) {
    auto e = [](uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
    return e(c[0]) | (e(c[1]) << 8) | (e(c[2]) << 16) | 0xFF000000u;
}

const char* const arrow[16] = {
    "B..........", "BB.........", "BWB........", "BWWB.......", "BWWWB......", "BWWWWB.....",
    "BWWWWWB....", "BWWWWWWB...", "BWWWWWWWB..", "BWWWWWBBBB.", "BWWBWWB....", "BWB.BWWB...",
    "BB..BWWB...", "B....BWWB..", ".....BWWB..", "......BB...",
};

void draw_pointer(Frame& f, int px, int py) {
    for (int r = 0; r < 16; ++r) {
        const int y = py + r;
        if (y < 0 || y >= f.height) continue;
        for (int c = 0; arrow[r][c]; ++c) {
            const int x = px + c;
            if (x < 0 || x >= f.width || arrow[r][c] == '.') continue;
            f.rgba[static_cast<size_t>(y) * f.width + x] = arrow[r][c] == 'B' ? 0xFF000000u : 0xFFFFFFFFu;
        }
    }
}

} // namespace

void scan_out(Frame& f, bool pointer) {
    Machine& mc = m();
    const Vga& v = mc.vga;
    uint32_t pal[256];
    for (int i = 0; i < 256; ++i) pal[i] = rgba_of(v.dac[i & v.pixel_mask]);
    if (v.graphics()) {
        const int msl = v.crtc[9] & 0x1F;
        int rows = 400 / (msl + 1);
        if (rows > 400) rows = 400;
        f.width = 320;
        f.height = rows;
        f.rgba.resize(static_cast<size_t>(320) * rows);
        const uint32_t start = (static_cast<uint32_t>(v.crtc[0x0C]) << 8 | v.crtc[0x0D]) * 4u;
        const uint8_t* mem = v.mem.get();
        uint32_t* out = f.rgba.data();
        if (start == 0) {
            // Eight indices a step from one 64-bit load: the compiler's own
            // vectorising of the plain loop is slower than this.
            const size_t n = static_cast<size_t>(320) * rows;
            for (size_t i = 0; i < n; i += 8) {
                uint64_t w;
                std::memcpy(&w, mem + i, 8);
                out[i + 0] = pal[w & 0xFF];
                out[i + 1] = pal[(w >> 8) & 0xFF];
                out[i + 2] = pal[(w >> 16) & 0xFF];
                out[i + 3] = pal[(w >> 24) & 0xFF];
                out[i + 4] = pal[(w >> 32) & 0xFF];
                out[i + 5] = pal[(w >> 40) & 0xFF];
                out[i + 6] = pal[(w >> 48) & 0xFF];
                out[i + 7] = pal[w >> 56];
            }
        } else {
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < 320; ++x)
                    out[y * 320 + x] = pal[mem[(start + y * 320u + x) & (Vga::MEM - 1)]];
        }
        if (pointer && mc.mouse.show_counter >= 0) draw_pointer(f, mc.mouse.x / 2, mc.mouse.y * rows / 200);
    } else {
        f.width = 640;
        f.height = 200;
        f.rgba.resize(static_cast<size_t>(640) * 200);
        const uint8_t* t = mc.text.mem;
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col) {
                const uint8_t ch = t[(row * 80 + col) * 2];
                const uint8_t at = t[(row * 80 + col) * 2 + 1];
                const uint32_t fg = pal[at & 15], bg = pal[(at >> 4) & 7];
                const uint8_t* g = rom_font_8x8 + (ch & 0x7F) * 8;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        f.rgba[static_cast<size_t>(row * 8 + y) * 640 + col * 8 + x] =
                            (g[y] & (0x80 >> x)) ? fg : bg;
            }
        if (pointer && mc.mouse.show_counter >= 0) draw_pointer(f, mc.mouse.x, mc.mouse.y);
    }
}

namespace {

// Whether n bytes at a and b are equal, 256 bytes at a time by 64-bit words
// with no branch inside a block, a loop the compiler vectorises.  The
// WebAssembly build's C library compares byte by byte, which for video
// memory at every retrace was most of a waiting program's own time.
bool same_bytes(const uint8_t* a, const uint8_t* b, size_t n) {
    constexpr size_t BLOCK = 256;
    size_t i = 0;
    for (; i + BLOCK <= n; i += BLOCK) {
        uint64_t diff = 0;
        for (size_t k = 0; k < BLOCK; k += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + i + k, 8);
            std::memcpy(&y, b + i + k, 8);
            diff |= x ^ y;
        }
        if (diff) return false;
    }
    return std::memcmp(a + i, b + i, n - i) == 0;
}

} // namespace

bool display_changed() {
    Machine& mc = m();
    const Vga& v = mc.vga;
    // Everything the picture depends on, compared piece by piece with the
    // snapshot of the last change; copied only when something differs.
    const int ms[4] = {mc.mouse.x, mc.mouse.y, mc.mouse.show_counter >= 0 ? 1 : 0, v.pixel_mask};
    const struct {
        const void* p;
        size_t n;
    } parts[] = {{v.mem.get(), 128000}, {mc.text.mem, 4000}, {v.dac, 768},
                 {v.crtc, 32},          {v.gc, 16},               {v.seq, 8},
                 {ms, sizeof ms}};
    size_t total = 0;
    for (const auto& part : parts) total += part.n;
    bool same = mc.shown.size() == total;
    size_t at = 0;
    for (const auto& part : parts) {
        if (!same) break;
        same = same_bytes(mc.shown.data() + at, static_cast<const uint8_t*>(part.p), part.n);
        at += part.n;
    }
    if (same) return false;
    mc.shown.resize(total);
    at = 0;
    for (const auto& part : parts) {
        std::memcpy(mc.shown.data() + at, part.p, part.n);
        at += part.n;
    }
    return true;
}

} // namespace vpc
