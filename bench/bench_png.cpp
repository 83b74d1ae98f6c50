// The converters' PNG reading against files that claim far more than they
// hold.  Two figures, each in time and in peak memory:
//   - 69 bytes claiming 16384 x 16384 pixels, read as png2pcx reads (a
//     320 x 200 picture or nothing), against the same read of a real 320 x 200
//     picture: the claim is refused from the header, so it costs less;
//   - a file claiming 16384 x 16384 whose data holds its first 200 rows, read
//     as png2nsi reads (the top-left 320 x 164), against libpng's simplified
//     API decoding just those 164 rows whole (a complete 16384 x 164 file):
//     the crop decodes the kept rows and nothing more, in a fraction of the
//     memory.
// Peak memory is the growth of resident memory in a child process that does
// one read with an allocator that gives nothing back.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pcxwrite.h"
#include "pngio.h"
#include "tvpics_draw.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

void chunk(Bytes& png, const char* type, const Bytes& data) {
    put32(png, static_cast<uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(png, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// An 8-bit RGB PNG claiming w x h whose data holds its first `rows` rows
// (all of them: a complete file with its end chunk).
Bytes rgb_png(uint32_t w, uint32_t h, uint32_t rows) {
    Bytes png = {137, 80, 78, 71, 13, 10, 26, 10};
    Bytes ihdr;
    put32(ihdr, w);
    put32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    Bytes raw;
    for (uint32_t y = 0; y < rows; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < w; ++x)
            raw.insert(raw.end(), {static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 3),
                                   static_cast<uint8_t>((x ^ y) & 0xF0)});
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes z(size);
    compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
    z.resize(size);
    chunk(png, "IDAT", z);
    if (rows >= h) chunk(png, "IEND", {});
    return png;
}

std::string temp_file(const char* name, const Bytes& bytes) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/tv_bench_" + name + "_" +
                             std::to_string(static_cast<long>(::getpid())) + ".png";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

struct Files {
    std::string claim, real, tall, strip;
    Files() {
        // The 69 bytes: a header claiming 16384 x 16384 and an empty stream.
        Bytes tiny = {137, 80, 78, 71, 13, 10, 26, 10};
        Bytes ihdr;
        put32(ihdr, 16384);
        put32(ihdr, 16384);
        ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
        chunk(tiny, "IHDR", ihdr);
        chunk(tiny, "IDAT", {0x78, 0xda, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0});
        chunk(tiny, "IEND", {});
        claim = temp_file("claim", tiny);
        Bytes px(tvtools::PIC_PIXELS), pal(768);
        tvtools::make_picture(tvtools::PIC_MENU, px.data(), pal.data());
        real = temp_file("real", {});
        std::string error;
        tvtools::png_save_indexed(real, tvtools::PIC_WIDTH, tvtools::PIC_HEIGHT, px.data(), pal.data(), &error);
        tall = temp_file("tall", rgb_png(16384, 16384, 200));
        strip = temp_file("strip", rgb_png(16384, 164, 164));
    }
    ~Files() {
        for (const std::string* f : {&claim, &real, &tall, &strip}) std::remove(f->c_str());
    }
};

const Files& files() {
    static const Files f;
    return f;
}

long status_kib(const char* field) {
    long v = -1;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t n = std::strlen(field);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, n) == 0) v = std::atol(line + n);
        std::fclose(f);
    }
    return v;
}

// Growth of resident memory while `read` runs once, in a child process.
double peak_kib(const std::function<void()>& read) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Free memory goes back to the system first; from then on the
        // allocator keeps all it takes (no separate mappings, no trimming), so
        // what the read held at its peak is still resident after it.
        malloc_trim(0);
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        const long before = status_kib("VmRSS:");
        read();
        const long grown = status_kib("VmRSS:") - before;
        (void)!::write(fds[1], &grown, sizeof grown);
        ::_exit(0);
    }
    ::close(fds[1]);
    long grown = -1;
    if (pid < 0 || ::read(fds[0], &grown, sizeof grown) != sizeof grown) grown = -1;
    ::close(fds[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return static_cast<double>(grown);
}

tvtools::png_read_options as_png2pcx() {
    tvtools::png_read_options o;
    o.keep_width = tvtools::PIC_WIDTH;
    o.keep_height = tvtools::PIC_HEIGHT;
    o.exact = true;
    return o;
}
tvtools::png_read_options as_png2nsi() {
    tvtools::png_read_options o;
    o.keep_width = 320;
    o.keep_height = 164;
    return o;
}

// One read as a converter does it; false when its outcome is not `accepted`.
bool tool_read(const std::string& path, const tvtools::png_read_options& o, bool accepted) {
    tvtools::png_picture pic;
    std::string error;
    return tvtools::png_load(path, &pic, &error, o) == accepted;
}

// One read of a whole file through libpng's simplified API.
bool simplified_read(const std::string& path) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(img));
    const bool ok = png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr) != 0;
    png_image_free(&img);
    return ok;
}

void measure(benchmark::State& state, const std::function<bool()>& read, const char* counter) {
    if (!read()) {
        state.SkipWithError("the read did not give the expected outcome");
        return;
    }
    state.counters[counter] = peak_kib([&] { read(); });
    for (auto _ : state) benchmark::DoNotOptimize(read());
}

void BM_png_claim_ours(benchmark::State& state) {
    measure(state, [] { return tool_read(files().claim, as_png2pcx(), false); }, "peak_kib");
}
void BM_png_claim_ref(benchmark::State& state) {
    measure(state, [] { return tool_read(files().real, as_png2pcx(), true); }, "ref_peak_kib");
}
void BM_png_tall_ours(benchmark::State& state) {
    measure(state, [] { return tool_read(files().tall, as_png2nsi(), true); }, "peak_kib");
}
void BM_png_tall_ref(benchmark::State& state) {
    measure(state, [] { return simplified_read(files().strip); }, "ref_peak_kib");
}

} // namespace

BENCHMARK(BM_png_claim_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_png_claim_ref)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_png_tall_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_png_tall_ref)->Unit(benchmark::kMillisecond);
