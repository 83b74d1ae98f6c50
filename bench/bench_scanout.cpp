// Scan-out: video memory through the DAC to RGBA, against SDL2's own blit of
// an 8-bit indexed surface with the same palette to an ARGB8888 surface.
//
// Figures (each a pair "_ours" / "_ref" in the same run):
//   scanout_13h    one 320 x 200 mode 13h frame
//   scanout_modez  one 320 x 400 mode Z frame
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gamelib/graph1.h"
#include "gamelib/graph3.h"
#include "vpc/machine.h"

namespace {

// Something on every row: diagonal bands of all 256 colours and a few lines,
// so that neither side meets one colour over and over.
void draw_13h_picture() {
    vpc::reset();
    setvmode(0x13);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) put_pixel(x, y, static_cast<unsigned char>((x + y * 3) ^ (x >> 3)));
    for (int i = 0; i < 40; ++i) bline(i * 8, 0, 319 - i * 8, 199, static_cast<unsigned char>(i * 6));
}

void draw_modez_picture() {
    vpc::reset();
    set_mode_z();
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 320; ++x) write_pixel_z(x, y, (x * 7 + y) ^ (y >> 2));
}

// The same picture as an SDL surface pair: the visible bytes of video
// memory (which is what the monitor scans linearly in both modes) in an
// INDEX8 surface whose palette is the DAC's, and an ARGB8888 target.
struct SdlPair {
    SDL_Surface* src = nullptr;
    SDL_Surface* dst = nullptr;

    SdlPair(int w, int h) {
        src = SDL_CreateRGBSurfaceWithFormat(0, w, h, 8, SDL_PIXELFORMAT_INDEX8);
        dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!src || !dst) return;
        SDL_Color colors[256];
        for (int i = 0; i < 256; ++i) {
            uint8_t c[3];
            vpc::dac_read(i, c);
            auto e = [](uint8_t v) { return static_cast<Uint8>((v << 2) | (v >> 4)); };
            colors[i] = SDL_Color{e(c[0]), e(c[1]), e(c[2]), 255};
        }
        SDL_SetPaletteColors(src->format->palette, colors, 0, 256);
        const uint8_t* mem = vpc::vga_memory();
        for (int y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(src->pixels) + y * src->pitch, mem + y * w, static_cast<size_t>(w));
    }
    ~SdlPair() {
        SDL_FreeSurface(src);
        SDL_FreeSurface(dst);
    }
    bool ok() const { return src && dst; }
};

// Both sides must give the same colours, or the race is not a fair one.
bool same_picture(const vpc::Frame& f, const SdlPair& p) {
    SDL_BlitSurface(p.src, nullptr, p.dst, nullptr);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const uint32_t ours = f.rgba[static_cast<size_t>(y) * f.width + x];
            const uint32_t argb = *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(p.dst->pixels) +
                                                                     y * p.dst->pitch + x * 4);
            const uint32_t as_rgba = (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
            if (ours != as_rgba) return false;
        }
    return true;
}

void scan_out_bench(benchmark::State& state, void (*draw)(), int expected_height) {
    draw();
    vpc::Frame frame;
    vpc::scan_out(frame, false);
    if (frame.width != 320 || frame.height != expected_height) {
        state.SkipWithError("scan_out gave the wrong frame size");
        return;
    }
    for (auto _ : state) {
        vpc::scan_out(frame, false);
        benchmark::DoNotOptimize(frame.rgba.data());
        benchmark::ClobberMemory();
    }
    state.counters["px"] = static_cast<double>(320 * expected_height);
}

void blit_bench(benchmark::State& state, void (*draw)(), int height) {
    draw();
    SdlPair pair(320, height);
    if (!pair.ok()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    vpc::Frame frame;
    vpc::scan_out(frame, false);
    if (!same_picture(frame, pair)) {
        state.SkipWithError("SDL's blit and scan_out disagree on the picture");
        return;
    }
    for (auto _ : state) {
        SDL_BlitSurface(pair.src, nullptr, pair.dst, nullptr);
        benchmark::DoNotOptimize(pair.dst->pixels);
        benchmark::ClobberMemory();
    }
    state.counters["px"] = static_cast<double>(320 * height);
}

void BM_scanout_13h_ours(benchmark::State& state) { scan_out_bench(state, draw_13h_picture, 200); }
void BM_scanout_13h_ref(benchmark::State& state) { blit_bench(state, draw_13h_picture, 200); }
void BM_scanout_modez_ours(benchmark::State& state) { scan_out_bench(state, draw_modez_picture, 400); }
void BM_scanout_modez_ref(benchmark::State& state) { blit_bench(state, draw_modez_picture, 400); }

} // namespace

BENCHMARK(BM_scanout_13h_ours);
BENCHMARK(BM_scanout_13h_ref);
BENCHMARK(BM_scanout_modez_ours);
BENCHMARK(BM_scanout_modez_ref);
