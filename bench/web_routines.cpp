// The same routines timed the same way in the native build and in the
// WebAssembly one (run under node), so that ./run-benchmarks can set the two
// side by side: scan-out of a mode 13h frame, PCX_load of a photo-like
// picture, bline between scattered points and fill_screen.
//
//   tv_web_routines [FOLDER]     prints KEY=VALUE lines, nanoseconds a call
//
// FOLDER (default: the current one) is where the picture file is written.
// Each figure is the fastest of several batches of calls, each batch long
// enough for the clock.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gamelib/graph1.h"
#include "gamelib/graph2.h"
#include "gamelib/graph3.h"
#include "vpc/machine.h"

namespace {

using Clock = std::chrono::steady_clock;

double ns_per_call(const std::function<void()>& call) {
    // Calls per batch: enough for 20 ms.
    long n = 1;
    for (;;) {
        const auto t0 = Clock::now();
        for (long i = 0; i < n; ++i) call();
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        if (ns >= 2e7 || n >= (1L << 24)) break;
        n *= 2;
    }
    double best = 1e300;
    for (int batch = 0; batch < 7; ++batch) {
        const auto t0 = Clock::now();
        for (long i = 0; i < n; ++i) call();
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / static_cast<double>(n);
        if (ns < best) best = ns;
    }
    return best;
}

// A photo-like 320 x 200 picture (noise on smooth shading: hardly any runs)
// in PCX's run-length code, with a ramp palette.
std::vector<uint8_t> photo_pcx() {
    std::vector<uint8_t> f(128, 0);
    f[0] = 10;
    f[1] = 5;
    f[2] = 1;
    f[3] = 8;
    f[8] = 319 & 0xFF;
    f[9] = 319 >> 8;
    f[10] = 199;
    f[65] = 1;
    f[66] = 320 & 0xFF;
    f[67] = 320 >> 8;
    uint32_t seed = 12345;
    for (int y = 0; y < 200; ++y) {
        std::vector<uint8_t> row(320);
        for (int x = 0; x < 320; ++x) {
            seed = seed * 1103515245u + 12345u;
            int v = x / 2 + y * 9 / 20 + static_cast<int>((seed >> 16) % 9) - 4;
            row[x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
        for (int x = 0; x < 320;) {
            int run = 1;
            while (x + run < 320 && run < 63 && row[x + run] == row[x]) ++run;
            if (run > 1 || row[x] >= 0xC0) f.push_back(static_cast<uint8_t>(0xC0 | run));
            f.push_back(row[x]);
            x += run;
        }
    }
    f.push_back(12);
    for (int i = 0; i < 256; ++i) {
        f.push_back(static_cast<uint8_t>(i));
        f.push_back(static_cast<uint8_t>(i * 3 / 4));
        f.push_back(static_cast<uint8_t>(i / 2));
    }
    return f;
}

} // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    vpc::set_console_echo(false);
    vpc::reset();
    setvmode(0x13);

    // Scan-out of a frame with every index in it.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) put_pixel(x, y, static_cast<unsigned char>(x + y * 3));
    vpc::Frame frame;
    const double scan = ns_per_call([&] { vpc::scan_out(frame, false); });

    // PCX_load from a file.
    const std::string path = folder + "/tv-web-routines.pcx";
    const std::vector<uint8_t> pcx = photo_pcx();
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp || std::fwrite(pcx.data(), 1, pcx.size(), fp) != pcx.size() || std::fclose(fp) != 0) {
        std::fprintf(stderr, "tv_web_routines: cannot write %s\n", path.c_str());
        return 1;
    }
    pcx_picture pic;
    PCX_init(&pic);
    const double load = ns_per_call([&] { PCX_load(path.c_str(), &pic, 0); });
    PCX_delete(&pic);
    std::remove(path.c_str());

    // bline: 64 lines between scattered end points, in pixels drawn.
    std::vector<int> ends;
    uint32_t seed = 99;
    for (int i = 0; i < 128; ++i) {
        seed = seed * 1103515245u + 12345u;
        ends.push_back(static_cast<int>((seed >> 16) % 320));
        seed = seed * 1103515245u + 12345u;
        ends.push_back(static_cast<int>((seed >> 16) % 200));
    }
    long px = 0;
    for (size_t i = 0; i < ends.size(); i += 4) {
        const int dx = ends[i + 2] - ends[i], dy = ends[i + 3] - ends[i + 1];
        px += 1 + std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    }
    unsigned char c = 0;
    const double lines = ns_per_call([&] {
        ++c;
        for (size_t i = 0; i < ends.size(); i += 4) bline(ends[i], ends[i + 1], ends[i + 2], ends[i + 3], c);
    });

    const double fill = ns_per_call([&] { fill_screen(static_cast<char>(++c)); });

    std::printf("scanout_ns=%.1f\npcx_load_ns=%.1f\nbline_ns_per_px=%.4f\nfill_screen_ns=%.1f\n", scan, load,
                lines / static_cast<double>(px), fill);
    return 0;
}
