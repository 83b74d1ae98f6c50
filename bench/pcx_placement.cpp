// PCX_load of the photo-like picture, in a program of its own that is built
// twice with gamelib/src/pcx.cpp placed differently in memory (its functions
// aligned to 64 bytes in one build, to 32 in the other; see CMakeLists.txt):
// a decoder whose speed depends on where its loop lands shows it here as two
// different times.  Prints the best time of a call in microseconds and where
// PCX_load begins within its 64-byte line:
//
//   pcx_place_us=40.1
//   pcx_place_offset=32
//
//   tv_pcx_align64 [ROUNDS]      (default 200 rounds of 20 calls)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "gamelib/graph2.h"
#include "pcx_pictures.h"
#include "pcxwrite.h"
#include "vpc/machine.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/tv_pcx_place_" +
                             std::to_string(static_cast<long>(::getpid())) + ".pcx";
    const pcx_pictures::Picture p = pcx_pictures::photo_picture();
    std::string error;
    if (!tvtools::pcx_write(path, p.pixels.data(), p.palette.data(), &error)) {
        std::fprintf(stderr, "tv_pcx_place: %s\n", error.c_str());
        return 1;
    }
    vpc::reset();
    vpc::set_console_echo(false);
    pcx_picture pic{};
    PCX_init(&pic);
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) PCX_load(path.c_str(), &pic, 0);
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::micro>(t1 - t0).count() / 20);
    }
    bool same = true;
    for (int i = 0; i < tvtools::PIC_PIXELS; ++i) same = same && static_cast<uint8_t>(pic.buffer[i]) == p.pixels[i];
    PCX_delete(&pic);
    std::remove(path.c_str());
    if (!same) {
        std::fprintf(stderr, "tv_pcx_place: the picture did not decode to its pixels\n");
        return 1;
    }
    std::printf("pcx_place_us=%.2f\n", best);
    std::printf("pcx_place_offset=%d\n", static_cast<int>(reinterpret_cast<uintptr_t>(&PCX_load) % 64));
    return 0;
}
