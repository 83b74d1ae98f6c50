// PCX_load against SDL2_image's PCX reader on the same file: a photo-like
// picture (noise on smooth shading, hardly any runs, many bytes that need a
// run code of their own) and a flat one (large areas of one colour, long runs).
// The decoded pixels and palettes of both readers are compared once, outside
// the timing.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "gamelib/graph2.h"
#include "pcx_pictures.h"
#include "pcxwrite.h"
#include "vpc/machine.h"

namespace {

using pcx_pictures::flat_picture;
using pcx_pictures::photo_picture;
using pcx_pictures::Picture;

// The file of a picture, written once per process into the temporary folder.
std::string picture_file(const char* name, Picture (*make)()) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/tv_bench_" + name + "_" +
                             std::to_string(static_cast<long>(::getpid())) + ".pcx";
    const Picture p = make();
    std::string error;
    if (!tvtools::pcx_write(path, p.pixels.data(), p.palette.data(), &error)) return "";
    return path;
}

// Written on first use; removed when the process ends (see Cleanup below).
std::string photo_path, flat_path;
bool photo_made = false, flat_made = false;

const std::string& photo_file() {
    if (!photo_made) photo_path = picture_file("photo", photo_picture), photo_made = true;
    return photo_path;
}
const std::string& flat_file() {
    if (!flat_made) flat_path = picture_file("flat", flat_picture), flat_made = true;
    return flat_path;
}

SDL_Surface* sdl_load(const std::string& path) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) return nullptr;
    SDL_Surface* s = IMG_LoadPCX_RW(rw);
    SDL_RWclose(rw);
    return s;
}

// Both readers give the same 64,000 indices and the same palette (ours keeps
// the VGA's 6-bit components, SDL the file's 8-bit ones).
bool readers_agree(const std::string& path, std::string* why) {
    vpc::reset();
    pcx_picture pic{};
    PCX_init(&pic);
    PCX_load(path.c_str(), &pic, 0);
    SDL_Surface* s = sdl_load(path);
    bool ok = true;
    if (!s || s->w != 320 || s->h != 200 || s->format->BitsPerPixel != 8 || !s->format->palette) {
        *why = std::string("SDL2_image did not read the picture: ") + IMG_GetError();
        ok = false;
    }
    for (int y = 0; ok && y < 200; ++y)
        for (int x = 0; ok && x < 320; ++x) {
            const uint8_t theirs = static_cast<const uint8_t*>(s->pixels)[y * s->pitch + x];
            const uint8_t ours = static_cast<uint8_t>(pic.buffer[y * 320 + x]);
            if (theirs != ours) {
                *why = "the readers disagree on pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                ok = false;
            }
        }
    for (int i = 0; ok && i < 256; ++i) {
        const SDL_Color c = s->format->palette->colors[i];
        if (c.r >> 2 != pic.palette[i].red || c.g >> 2 != pic.palette[i].green || c.b >> 2 != pic.palette[i].blue) {
            *why = "the readers disagree on palette entry " + std::to_string(i);
            ok = false;
        }
    }
    if (s) SDL_FreeSurface(s);
    PCX_delete(&pic);
    return ok;
}

void ours(benchmark::State& state, const std::string& path) {
    std::string why;
    if (path.empty()) {
        state.SkipWithError("cannot write the picture file");
        return;
    }
    if (!readers_agree(path, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    vpc::reset();
    vpc::set_console_echo(false);
    pcx_picture pic{};
    PCX_init(&pic);
    for (auto _ : state) {
        PCX_load(path.c_str(), &pic, 0);
        benchmark::ClobberMemory();
    }
    PCX_delete(&pic);
}

void theirs(benchmark::State& state, const std::string& path) {
    std::string why;
    if (path.empty()) {
        state.SkipWithError("cannot write the picture file");
        return;
    }
    if (!readers_agree(path, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        SDL_Surface* s = sdl_load(path);
        benchmark::DoNotOptimize(s);
        SDL_FreeSurface(s);
    }
}

void BM_pcx_photo_ours(benchmark::State& state) { ours(state, photo_file()); }
void BM_pcx_photo_ref(benchmark::State& state) { theirs(state, photo_file()); }
void BM_pcx_flat_ours(benchmark::State& state) { ours(state, flat_file()); }
void BM_pcx_flat_ref(benchmark::State& state) { theirs(state, flat_file()); }

// The files go when the process ends.
struct Cleanup {
    ~Cleanup() {
        for (const std::string* f : {&photo_path, &flat_path})
            if (!f->empty()) std::remove(f->c_str());
    }
} cleanup;

} // namespace

BENCHMARK(BM_pcx_photo_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pcx_photo_ref)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pcx_flat_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pcx_flat_ref)->Unit(benchmark::kMicrosecond);
