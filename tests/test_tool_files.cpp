// The converters' files: the output replaces an older file only when it is
// complete and the user may write that file (read-only files, links, a full
// disk, a directory); PNG input is judged by its header before anything is
// decoded, so a small file claiming a huge picture costs nothing; and long
// input files are read only as far as they matter.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "convert_lib.h"
#include "fsutil.h"
#include "pcxwrite.h"
#include "pngio.h"
#include "tvpics_draw.h"
#include "vpc/machine.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace tvtools;

// --- PNG files built byte by byte ---------------------------------------------------

void put32(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

void chunk(Bytes& png, const char* type, const Bytes& data)
{
    put32(png, static_cast<uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(png, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// An 8-bit RGB PNG of `w` x `h` whose pixel (x, y) is `rgb(x, y)` (0xRRGGBB).
// Only the first `data_rows` rows (of each pass, when interlaced) are in its
// image data, and it has no end chunk when that is fewer than all: a file
// cut short, or one that claims more than it holds.
Bytes build_png(uint32_t w, uint32_t h, bool interlaced, const std::function<uint32_t(int, int)>& rgb,
                uint32_t data_rows)
{
    Bytes png = {137, 80, 78, 71, 13, 10, 26, 10};
    Bytes ihdr;
    put32(ihdr, w);
    put32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
    chunk(png, "IHDR", ihdr);
    // Scan lines with filter 0, pass by pass for an interlaced picture.
    static const int start_x[7] = {0, 4, 0, 2, 0, 1, 0}, start_y[7] = {0, 0, 4, 0, 2, 0, 1};
    static const int step_x[7] = {8, 8, 4, 4, 2, 2, 1}, step_y[7] = {8, 8, 8, 4, 4, 2, 2};
    Bytes raw;
    const int passes = interlaced ? 7 : 1;
    for (int p = 0; p < passes; ++p) {
        const int x0 = interlaced ? start_x[p] : 0, dx = interlaced ? step_x[p] : 1;
        const int y0 = interlaced ? start_y[p] : 0, dy = interlaced ? step_y[p] : 1;
        if (x0 >= static_cast<int>(w) || y0 >= static_cast<int>(h)) continue;
        uint32_t rows = 0;
        for (int y = y0; y < static_cast<int>(h) && rows < data_rows; y += dy, ++rows) {
            raw.push_back(0);
            for (int x = x0; x < static_cast<int>(w); x += dx) {
                const uint32_t c = rgb(x, y);
                raw.insert(raw.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                       static_cast<uint8_t>(c)});
            }
        }
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes z(size);
    EXPECT_EQ(compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
    z.resize(size);
    chunk(png, "IDAT", z);
    if (data_rows >= h) chunk(png, "IEND", {});
    return png;
}

// A non-interlaced PNG of any colour type and depth: `samples` holds every
// pixel's channel values row by row (each `depth` bits, packed from the high
// bits), `extra` chunks (PLTE, tRNS) go between the header and the data.
Bytes typed_png(uint32_t w, uint32_t h, int color_type, int depth, const std::vector<uint32_t>& samples,
                const std::vector<std::pair<const char*, Bytes>>& extra)
{
    Bytes png = {137, 80, 78, 71, 13, 10, 26, 10};
    Bytes ihdr;
    put32(ihdr, w);
    put32(ihdr, h);
    ihdr.insert(ihdr.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(color_type), 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    for (const auto& [type, data] : extra) chunk(png, type, data);
    const size_t per_row = samples.size() / h;
    Bytes raw;
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        uint32_t acc = 0;
        int bits = 0;
        for (size_t i = 0; i < per_row; ++i) {
            const uint32_t v = samples[y * per_row + i];
            if (depth == 16) {
                raw.insert(raw.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
                continue;
            }
            acc = (acc << depth) | v;
            bits += depth;
            if (bits == 8) {
                raw.push_back(static_cast<uint8_t>(acc));
                acc = 0;
                bits = 0;
            }
        }
        if (bits > 0) raw.push_back(static_cast<uint8_t>(acc << (8 - bits)));
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes z(size);
    EXPECT_EQ(compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
    z.resize(size);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

// --- the fixture ---------------------------------------------------------------------

class ToolFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        vpc::reset();
        vpc::set_console_echo(false);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(::testing::TempDir()) /
               (std::string("tv_toolfiles_") + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Other users may work here too (the read-only cases run as one).
        ::chmod(dir_.c_str(), 0777);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    void write(const std::string& p, const Bytes& data) const
    {
        std::ofstream f(p, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        ASSERT_TRUE(f.good()) << p;
    }
    static Bytes read(const std::string& p)
    {
        std::ifstream f(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

    int run(const std::string& tool, const std::vector<std::string>& args)
    {
        std::vector<const char*> argv = {tool.c_str()};
        for (const auto& a : args) argv.push_back(a.c_str());
        out_.clear();
        err_.clear();
        return converter_main(tool, static_cast<int>(argv.size()), argv.data(), &out_, &err_);
    }

    // One input for each converter, in the scratch directory.
    struct Job {
        const char* tool;
        std::string in;
    };
    std::vector<Job> jobs()
    {
        Bytes canvas(NSI_SIZE);
        for (int k = 0; k < NSI_SIZE; ++k) canvas[k] = static_cast<uint8_t>(k * 3 + k / 164);
        write(path("in.NSI"), canvas);
        Bytes px(PIC_PIXELS), pal(768);
        make_picture(PIC_MENU, px.data(), pal.data());
        std::string error;
        EXPECT_TRUE(pcx_write(path("in.pcx"), px.data(), pal.data(), &error)) << error;
        EXPECT_TRUE(png_save_indexed(path("in.png"), PIC_WIDTH, PIC_HEIGHT, px.data(), pal.data(), &error));
        return {{"nsi2png", path("in.NSI")},
                {"png2nsi", path("in.png")},
                {"pcx2png", path("in.pcx")},
                {"png2pcx", path("in.png")}};
    }

    fs::path dir_;
    std::string out_, err_;
};

// An older output file of 3,297 bytes.
Bytes old_output()
{
    Bytes b(3297);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 31 + 7);
    return b;
}

// --- the output ----------------------------------------------------------------------

// Outputs that must not go through: every file stays byte for byte as it was,
// no temporary file is left, and the converter fails with a reason.
TEST_F(ToolFiles, OutputNeverReplacesWhatTheUserCouldNotWrite)
{
    const Bytes old = old_output();
    struct Case {
        const char* what;
        std::function<void(const std::string& d)> prepare;   // the output is d + "/OLD"
        const char* reason;
    };
    std::vector<Case> cases = {
        {"a read-only file",
         [&](const std::string& d) {
             write(d + "/OLD", old);
             ::chmod((d + "/OLD").c_str(), 0444);
         },
         "Permission denied"},
        {"another user's file in a shared directory",
         [&](const std::string& d) {
             write(d + "/OLD", old);
             ::chmod((d + "/OLD").c_str(), 0644);
         },
         "Permission denied"},
        {"a link to a read-only file",
         [&](const std::string& d) {
             write(d + "/real", old);
             ::chmod((d + "/real").c_str(), 0444);
             ::symlink("real", (d + "/OLD").c_str());
         },
         "Permission denied"},
        {"a directory", [&](const std::string& d) { ::mkdir((d + "/OLD").c_str(), 0777); },
         "Is a directory"},
    };
    // Run by a user who is not root, the second file is that user's own.
    if (::geteuid() != 0) cases.erase(cases.begin() + 1);
    for (const Job& job : jobs()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(job.tool) + " onto " + c.what);
            const std::string d = path(std::string(job.tool) + "_" + std::to_string(&c - cases.data()));
            ASSERT_EQ(::mkdir(d.c_str(), 0777), 0);
            ::chmod(d.c_str(), 0777);
            c.prepare(d);
            const tvtest::DirSnapshot before = tvtest::snapshot(d);
            std::string why;
            const std::string tool = job.tool, in = job.in, out = d + "/OLD", reason = c.reason;
            const int result = tvtest::run_unprivileged(
                [&] {
                    const int status = run(tool, {in, out});
                    return status * 2 + (err_.find(reason) != std::string::npos ? 1 : 0);
                },
                &why);
            if (result < 0) GTEST_SKIP() << "cannot run as a user without privileges: " << why;
            EXPECT_EQ(result, 1 * 2 + 1) << "status 1, with the reason \"" << c.reason << "\"";
            const tvtest::DirSnapshot after = tvtest::snapshot(d);
            EXPECT_TRUE(after == before) << "before: " << tvtest::names_of(before)
                                         << "\nafter:  " << tvtest::names_of(after);
        }
    }
}

// On a full disk every converter fails and the older output stays whole.
TEST_F(ToolFiles, OutputOnAFullDiskKeepsTheOlderFile)
{
    const std::vector<Job> all = jobs();
    const std::string d = path("small");
    ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
    std::string why;
    if (!tvtest::mount_small_fs(d, 32 * 1024, &why)) GTEST_SKIP() << "no small filesystem: " << why;
    write(d + "/OLD", old_output());
    tvtest::fill_filesystem(d + "/filler");
    const tvtest::DirSnapshot before = tvtest::snapshot(d);
    for (const Job& job : all) {
        SCOPED_TRACE(job.tool);
        EXPECT_EQ(run(job.tool, {job.in, d + "/OLD"}), 1);
        EXPECT_NE(err_.find("No space left on device"), std::string::npos) << err_;
        EXPECT_TRUE(tvtest::snapshot(d) == before) << tvtest::names_of(tvtest::snapshot(d));
    }
    ::umount2(d.c_str(), MNT_DETACH);
}

// An output name that is a link is written through: the file it points to is
// replaced, keeps its permissions, and the link stays a link.
TEST_F(ToolFiles, OutputWritesThroughALink)
{
    for (const Job& job : jobs()) {
        SCOPED_TRACE(job.tool);
        const std::string d = path(std::string("link_") + job.tool);
        ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((d + "/art").c_str(), 0755), 0);
        write(d + "/art/real", old_output());
        ASSERT_EQ(::chmod((d + "/art/real").c_str(), 0640), 0);
        ASSERT_EQ(::symlink("art/real", (d + "/out").c_str()), 0);
        ASSERT_EQ(run(job.tool, {job.in, d + "/out"}), 0) << err_;
        // The same conversion into a plain file, to compare.
        ASSERT_EQ(run(job.tool, {job.in, d + "/plain"}), 0) << err_;
        ASSERT_TRUE(fs::is_symlink(d + "/out"));
        EXPECT_EQ(fs::read_symlink(d + "/out").string(), "art/real");
        EXPECT_EQ(read(d + "/art/real"), read(d + "/plain"));
        struct stat st {};
        ASSERT_EQ(::stat((d + "/art/real").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(tvtest::snapshot(d + "/art").size(), 1u) << tvtest::names_of(tvtest::snapshot(d + "/art"));
        EXPECT_EQ(tvtest::snapshot(d).size(), 3u) << tvtest::names_of(tvtest::snapshot(d));
    }
}

// An output that is a pipe no program reads: each converter says so at
// once (rather than waiting for a reader for ever) and the pipe stays.
TEST_F(ToolFiles, OutputToAPipeNothingReadsIsRefusedAtOnce)
{
    std::signal(SIGPIPE, SIG_DFL);
    const std::string pipe = path("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    for (const Job& job : jobs()) {
        SCOPED_TRACE(job.tool);
        int status = 0;
        bool waited = false;
        {
            tvtest::PipeWatchdog watchdog(dir_.string());
            status = run(job.tool, {job.in, pipe});
            waited = watchdog.fired();
        }
        EXPECT_FALSE(waited) << "waited for a reader";
        EXPECT_EQ(status, 1);
        EXPECT_NE(err_.find("cannot write " + pipe + ": nothing reads from this pipe"), std::string::npos) << err_;
        struct stat st {};
        ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}

// --- PNG input -----------------------------------------------------------------------

// Runs `body` in a child process whose address space may grow by at most
// `extra` bytes, and returns its result, or -1 when the child died (a failed
// allocation aborts).  Sanitizer builds reserve terabytes of address space up
// front, so there the cap cannot be set: the caller skips.
int run_with_memory_cap(const std::function<int()>& body, long extra)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        long pages = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const rlim_t cap = static_cast<rlim_t>(pages * ::sysconf(_SC_PAGESIZE) + extra);
        const rlimit lim{cap, cap};
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(99);
        ::_exit(body() & 0x7F);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

uint32_t gradient(int x, int y) { return static_cast<uint32_t>(((x * 5) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | 0x40); }

// A PNG of a few dozen bytes claiming 16384 x 16384 pixels: refused at once,
// from its header, by both converters that read PNG.
TEST_F(ToolFiles, SmallFileClaimingAHugePictureIsRefusedFromItsHeader)
{
    const Bytes tiny = build_png(16384, 16384, false, gradient, 0);
    ASSERT_LT(tiny.size(), 100u);
    write(path("huge.png"), tiny);

    EXPECT_EQ(run("png2pcx", {path("huge.png"), path("out.pcx")}), 1);
    EXPECT_NE(err_.find("16384 x 16384"), std::string::npos) << "refused for its size: " << err_;
    EXPECT_FALSE(fs::exists(path("out.pcx")));

    EXPECT_EQ(run("png2nsi", {path("huge.png"), path("out.NSI")}), 1);
    EXPECT_FALSE(err_.empty());
    EXPECT_FALSE(fs::exists(path("out.NSI")));

    if (SANITIZED) GTEST_SKIP() << "memory cap not possible under the address sanitizer";
    // The whole picture would take a gigabyte; the readers get 32 MB.
    for (const char* tool : {"png2pcx", "png2nsi"}) {
        SCOPED_TRACE(tool);
        const std::string t = tool;
        const int status = run_with_memory_cap([&] { return run(t, {path("huge.png"), path("out")}); },
                                               32L << 20);
        EXPECT_EQ(status, 1) << "a refusal, not a failed allocation";
    }
}

// png2nsi reads only the rows it keeps: a picture claiming 16384 x 16384
// whose data holds just its first 200 rows converts, cropped, within the cap.
TEST_F(ToolFiles, TallPictureIsCroppedFromTheRowsItKeeps)
{
    const Bytes png = build_png(16384, 16384, false, gradient, 200);
    write(path("tall.png"), png);
    const Bytes small = build_png(320, 164, false, gradient, 164);
    write(path("small.png"), small);
    ASSERT_EQ(run("png2nsi", {path("small.png"), path("small.NSI")}), 0) << err_;
    ASSERT_EQ(run("png2nsi", {path("tall.png"), path("tall.NSI")}), 0) << err_;
    EXPECT_NE(err_.find("cropped"), std::string::npos) << err_;
    EXPECT_EQ(read(path("tall.NSI")), read(path("small.NSI")));
    EXPECT_EQ(read(path("tall.NSI")).size(), static_cast<size_t>(NSI_SIZE));

    if (SANITIZED) GTEST_SKIP() << "memory cap not possible under the address sanitizer";
    fs::remove(path("tall.NSI"));
    EXPECT_EQ(run_with_memory_cap([&] { return run("png2nsi", {path("tall.png"), path("tall.NSI")}); },
                                  32L << 20),
              0);
    EXPECT_EQ(read(path("tall.NSI")), read(path("small.NSI")));
}

// Interlaced pictures: a small one is read and cropped like any other; one
// too large to crop cheaply (its rows are spread over the whole file) is
// refused from its header, with the reason.
TEST_F(ToolFiles, InterlacedPicturesAreCroppedOrRefused)
{
    const std::function<uint32_t(int, int)> pix = [](int x, int y) {
        return static_cast<uint32_t>((x * 7 + y * 11) & 0xFFFFFF) * 977u & 0xFFFFFF;
    };
    write(path("plain.png"), build_png(333, 170, false, pix, 170));
    write(path("inter.png"), build_png(333, 170, true, pix, 170));
    ASSERT_EQ(run("png2nsi", {path("plain.png"), path("plain.NSI")}), 0) << err_;
    ASSERT_EQ(run("png2nsi", {path("inter.png"), path("inter.NSI")}), 0) << err_;
    EXPECT_EQ(read(path("inter.NSI")), read(path("plain.NSI")));

    png_picture a, b;
    std::string error;
    ASSERT_TRUE(png_load(path("plain.png"), &a, &error)) << error;
    ASSERT_TRUE(png_load(path("inter.png"), &b, &error)) << error;
    EXPECT_EQ(a.rgba, b.rgba);
    ASSERT_EQ(a.width, 333);
    ASSERT_EQ(a.height, 170);
    EXPECT_EQ(a.rgba[(169 * 333 + 332) * 4 + 0], static_cast<uint8_t>(pix(332, 169) >> 16));
    EXPECT_EQ(a.rgba[(169 * 333 + 332) * 4 + 3], 255);

    write(path("big.png"), build_png(16384, 16384, true, pix, 0));
    EXPECT_EQ(run("png2nsi", {path("big.png"), path("big.NSI")}), 1);
    EXPECT_NE(err_.find("interlaced"), std::string::npos) << err_;
    EXPECT_FALSE(fs::exists(path("big.NSI")));
}

// Every kind of PNG comes out as 8-bit RGBA: grey widened to grey on all
// three channels, 16-bit samples scaled (v * 255 / 65535, rounded), a
// transparent colour (tRNS) as alpha 0, small indices unpacked; a paletted
// file also keeps its own indices and palette.
TEST_F(ToolFiles, EveryKindOfPngReadsAsRgba)
{
    struct Case {
        const char* what;
        Bytes png;
        Bytes rgba;   // 3 x 2 pixels
        Bytes indices;   // paletted files only
    };
    const Bytes plte = {10, 20, 30, 200, 100, 0, 1, 2, 3, 255, 255, 255};
    const std::vector<Case> cases = {
        {"grey, 1 bit", typed_png(3, 2, 0, 1, {0, 1, 0, 1, 1, 0}, {}),
         {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255},
         {}},
        {"grey, 8 bits, 64 transparent", typed_png(3, 2, 0, 8, {64, 65, 0, 255, 64, 1}, {{"tRNS", {0, 64}}}),
         {64, 64, 64, 0, 65, 65, 65, 255, 0, 0, 0, 255, 255, 255, 255, 255, 64, 64, 64, 0, 1, 1, 1, 255},
         {}},
        {"grey and alpha, 16 bits",
         typed_png(3, 2, 4, 16, {0x8080, 0xFFFF, 0, 0, 0xFFFF, 0x8000, 0x0101, 0x7F7F, 0x7FFF, 0xFFFF, 0xFFFF, 0},
                   {}),
         {128, 128, 128, 255, 0, 0, 0, 0, 255, 255, 255, 128, 1, 1, 1, 127, 127, 127, 127, 255, 255, 255, 255, 0},
         {}},
        {"RGB, 16 bits",
         typed_png(3, 2, 2, 16,
                   {0xFFFF, 0, 0x7F7F, 0, 0xFFFF, 0, 0, 0, 0xFFFF, 0x0101, 0x0202, 0x0303, 0x8080, 0x8080,
                    0x8080, 0xFFFF, 0xFFFF, 0xFFFF},
                   {}),
         {255, 0, 127, 255, 0, 255, 0, 255, 0, 0, 255, 255, 1, 2, 3, 255, 128, 128, 128, 255, 255, 255, 255, 255},
         {}},
        {"RGB, 8 bits, one colour transparent",
         typed_png(3, 2, 2, 8, {1, 2, 3, 4, 5, 6, 1, 2, 3, 7, 8, 9, 1, 2, 4, 0, 0, 0}, {{"tRNS", {0, 1, 0, 2, 0, 3}}}),
         {1, 2, 3, 0, 4, 5, 6, 255, 1, 2, 3, 0, 7, 8, 9, 255, 1, 2, 4, 255, 0, 0, 0, 255},
         {}},
        {"palette, 2 bits, entry 1 half transparent",
         typed_png(3, 2, 3, 2, {0, 1, 2, 3, 1, 0}, {{"PLTE", plte}, {"tRNS", {255, 128}}}),
         {10, 20, 30, 255, 200, 100, 0, 128, 1, 2, 3, 255, 255, 255, 255, 255, 200, 100, 0, 128, 10, 20, 30, 255},
         {0, 1, 2, 3, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        png_picture pic;
        std::string error;
        ASSERT_TRUE(png_decode(c.png.data(), c.png.size(), &pic, &error)) << error;
        EXPECT_EQ(pic.width, 3);
        EXPECT_EQ(pic.height, 2);
        EXPECT_EQ(pic.rgba, c.rgba);
        EXPECT_EQ(pic.paletted, !c.indices.empty());
        EXPECT_EQ(pic.indices, c.indices);
        if (pic.paletted) {
            EXPECT_EQ(pic.palette_size, 4);
            ASSERT_EQ(pic.palette.size(), 16u);
            EXPECT_EQ(pic.palette[4 * 1 + 3], 128);
            EXPECT_EQ(pic.palette[4 * 3 + 0], 255);
        }
        // The same bytes from a file.
        write(path("kind.png"), c.png);
        png_picture from_file;
        ASSERT_TRUE(png_load(path("kind.png"), &from_file, &error)) << error;
        EXPECT_EQ(from_file.rgba, pic.rgba);
    }

    // Not PNG data, and PNG data cut short within its rows: refused, with a reason.
    const Bytes good = cases[3].png;
    for (const Bytes& bad : {Bytes{}, Bytes(good.begin(), good.begin() + 7), Bytes{'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0},
                             Bytes(good.begin(), good.begin() + 40)}) {
        png_picture pic;
        std::string error;
        EXPECT_FALSE(png_decode(bad.data(), bad.size(), &pic, &error)) << bad.size();
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(pic.rgba.empty());
    }
}

// Canvas and PCX files are read only as far as they matter: a canvas file
// of 64 MiB converts from its first 52,480 bytes (the note gives its size),
// and a "picture" larger than any 320 x 200 PCX file can be is refused
// unread, whichever converter is given it.
TEST_F(ToolFiles, LongInputFilesAreReadOnlyAsFarAsTheyMatter)
{
    Bytes canvas(NSI_SIZE);
    for (int k = 0; k < NSI_SIZE; ++k) canvas[k] = static_cast<uint8_t>(k * 3 + k / 164);
    write(path("long.NSI"), canvas);
    ASSERT_EQ(::truncate(path("long.NSI").c_str(), 64L << 20), 0);   // the rest: a hole of zeros
    write(path("short.NSI"), canvas);
    ASSERT_EQ(run("nsi2png", {path("short.NSI"), path("short.png")}), 0) << err_;
    ASSERT_EQ(run("nsi2png", {path("long.NSI"), path("long.png")}), 0) << err_;
    EXPECT_NE(err_.find("67108864 bytes"), std::string::npos) << err_;
    EXPECT_EQ(read(path("long.png")), read(path("short.png")));

    write(path("huge.pcx"), {10, 5, 1, 8});
    ASSERT_EQ(::truncate(path("huge.pcx").c_str(), static_cast<off_t>(PCX_MAX_FILE) + 1), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"pcx2png", path("huge.pcx"), path("out")},
          std::vector<std::string>{"nsi2png", path("short.NSI"), path("out"), "--palette", path("huge.pcx")}}) {
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(run(args[0], std::vector<std::string>(args.begin() + 1, args.end())), 1);
        EXPECT_NE(err_.find("too large"), std::string::npos) << err_;
        EXPECT_FALSE(fs::exists(path("out")));
    }

    if (SANITIZED) GTEST_SKIP() << "memory cap not possible under the address sanitizer";
    fs::remove(path("long.png"));
    EXPECT_EQ(run_with_memory_cap([&] { return run("nsi2png", {path("long.NSI"), path("long.png")}); },
                                  32L << 20),
              0);
    EXPECT_EQ(read(path("long.png")), read(path("short.png")));
}

} // namespace
