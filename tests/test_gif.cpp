// GIF recordings of headless runs, read back with giflib: every frame of the
// file against the screens the program showed, delays included; a write
// that fails halfway; a file that cannot be made.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gamelib/graph1.h"
#include "gamelib/graph4.h"
#include "gifutil.h"
#include "vpc/dos.h"
#include "vpc/gif.h"
#include "vpc/headless.h"
#include "vpc/machine.h"

namespace {

void wait_frames(int n) {
    for (int i = 0; i < n; ++i) wait_for_vsync();
}

uint8_t background(int x, int y) { return (y / 4) % 2 ? 5 : static_cast<uint8_t>(1 + x % 3); }

void box(int x0, int y0, bool on) {
    for (int y = y0; y < y0 + 8; ++y)
        for (int x = x0; x < x0 + 8; ++x) put_pixel(x, y, on ? 9 : background(x, y));
}

// Stripes whose colour fades one step a frame, then a box that moves six
// pixels every fourth frame, a pause, text mode with a line of text, and
// waiting for ever.
int fade_and_sprite() {
    setvmode(0x13);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) put_pixel(x, y, background(x, y));
    RGB_color exact{63, 0, 32};   // 255, 0, 130 in eight bits
    set_palette_register(1, &exact);
    wait_frames(3);
    for (int v = 0; v <= 63; v += 3) {
        wait_for_vsync();
        RGB_color c{static_cast<unsigned char>(v), static_cast<unsigned char>(v / 2),
                    static_cast<unsigned char>(63 - v)};
        set_palette_register(5, &c);
    }
    for (int i = 0; i < 12; ++i) {
        wait_frames(4);
        if (i) box(10 + 6 * (i - 1), 60, false);
        box(10 + 6 * i, 60, true);
    }
    wait_frames(20);
    setvmode(3);
    dos::printf("recorded");
    for (;;) wait_for_vsync();
}

// A picture in the GIF's size, rows and columns repeated or skipped.
std::vector<uint32_t> fitted(const vpc::Frame& f, int w, int h) {
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[static_cast<size_t>(y) * w + x] =
                f.rgba[static_cast<size_t>(y * f.height / h) * f.width + x * f.width / w] & 0xFFFFFFu;
    return out;
}

class GifRecording : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tv-gif-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        vpc::set_console_echo(false);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_;
};

TEST(GifClock, CentisecondsOfDisplayFrames) {
    // Rounded from the display's true rate, however far from reset.
    for (int64_t n : {0, 1, 2, 3, 7, 70, 701, 9999, 123457, 1000000, 252311111}) {
        EXPECT_EQ(vpc::frame_centiseconds(n), std::llround(static_cast<double>(n) * 100.0 / vpc::RETRACE_HZ)) << n;
    }
}

TEST_F(GifRecording, FramesAndDelaysMatchTheScreens) {
    const std::string path = dir_ + "/run.gif";
    vpc::Session s(fade_and_sprite);
    ASSERT_TRUE(s.run_until([] { return vpc::video_mode() == 0x13; }));
    s.run_frames(1);
    std::string error;
    const int64_t first = vpc::frame_count();
    ASSERT_TRUE(s.record_gif(path, false, &error)) << error;
    // The screen after the program's pass over each frame.
    std::map<int64_t, vpc::Frame> screens;
    while (vpc::frame_count() < first + 150) {
        s.run_frames(1);
        screens[vpc::frame_count() - 1] = s.screen(false);
    }
    const int64_t last = vpc::frame_count();
    ASSERT_TRUE(s.stop_recording(&error)) << error;

    const tvtest::GifMovie gif = tvtest::read_gif(path);
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_TRUE(gif.loops);
    ASSERT_EQ(gif.width, 320);
    ASSERT_EQ(gif.height, 200);
    ASSERT_GE(gif.frames.size(), 20u);
    // Exact eight-bit colours of the DAC's six-bit ones.
    EXPECT_EQ(gif.frames[0].rgb[0], 0x8200FFu);   // colour 1 at (0, 0): 255, 0, 130

    // Each GIF frame starts where the one before ends, on the clock of the
    // display frames; it shows the screen as it was just before the next
    // GIF frame starts.
    int64_t start = vpc::frame_centiseconds(first);
    std::vector<int64_t> starts;
    for (size_t k = 0; k < gif.frames.size(); ++k) {
        const tvtest::GifPicture& g = gif.frames[k];
        EXPECT_GE(g.delay_cs, 2) << "frame " << k;
        EXPECT_EQ(g.disposal, DISPOSE_DO_NOT) << "frame " << k;
        starts.push_back(start);
        const int64_t end = start + g.delay_cs;
        int64_t m = last - 1;
        while (m > first && vpc::frame_centiseconds(m) >= end) --m;
        ASSERT_TRUE(screens.count(m)) << "frame " << k;
        EXPECT_TRUE(g.rgb == fitted(screens[m], 320, 200))
            << "GIF frame " << k << " (" << start << " cs) differs from the screen of display frame " << m;
        start = end;
    }
    // No drift: the delays add up to the recording's length.
    EXPECT_EQ(start, vpc::frame_centiseconds(last));
    // A change that comes at least 2 cs after the one before has a frame of
    // its own, starting when it was shown.
    int64_t prev_change = -1000;
    int changes = 0;
    for (int64_t m = first; m < last; ++m) {
        if (!screens.count(m) || !screens.count(m - 1) || screens[m].rgba == screens[m - 1].rgba) continue;
        const int64_t at = vpc::frame_centiseconds(m);
        if (at - prev_change >= 2) {
            ++changes;
            EXPECT_NE(std::find(starts.begin(), starts.end(), at), starts.end())
                << "no GIF frame for the change at display frame " << m;
        }
        prev_change = at;
    }
    EXPECT_GE(changes, 12);   // the box's moves, at least
}

// Every one of the 256 registers on the screen, each a colour of its own,
// with the pointer over it; then the whole palette turned by one; then a
// screen of one colour.
int all_colours() {
    setvmode(0x13);
    auto distinct = [](int shift) {
        for (int i = 0; i < 256; ++i) {
            const int k = (i + shift) & 255;
            const uint8_t rgb[3] = {static_cast<uint8_t>(k & 63), static_cast<uint8_t>(16 + (k >> 2) % 40),
                                    static_cast<uint8_t>(1 + (k * 7) % 62)};
            vpc::dac_write(i, rgb);
        }
    };
    distinct(0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) put_pixel(x, y, static_cast<unsigned char>((x + y * 3) & 255));
    dos::REGS r{};
    r.x.ax = 0;
    dos::int86(0x33, &r, &r);
    r.x.ax = 1;
    dos::int86(0x33, &r, &r);
    wait_frames(10);
    distinct(1);
    wait_frames(20);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) put_pixel(x, y, 7);
    for (;;) wait_for_vsync();
}

TEST_F(GifRecording, PicturesOfMoreColoursThanATableHolds) {
    const std::string path = dir_ + "/colours.gif";
    vpc::Session s(all_colours);
    ASSERT_TRUE(s.run_until([] { return vpc::mouse_pointer_shown(); }));
    s.mouse_move(100, 50);
    s.run_frames(1);
    std::string error;
    ASSERT_TRUE(s.record_gif(path, true, &error)) << error;
    const vpc::Frame before = s.screen(true);
    s.run_frames(20);
    const vpc::Frame turned = s.screen(true);
    s.run_frames(20);
    const vpc::Frame plain = s.screen(true);
    ASSERT_TRUE(s.stop_recording(&error)) << error;
    ASSERT_NE(before.rgba, turned.rgba);

    const tvtest::GifMovie gif = tvtest::read_gif(path);
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_EQ(gif.frames.size(), 3u);
    // 256 colours and the pointer's black and white: the pointer takes the
    // nearest of the picture's colours, everything else is exact; the same
    // when all 256 change at once (no index is left for transparency).  Once
    // the picture has few colours the pointer is exact again.
    const std::vector<uint32_t> want[3] = {tvtest::rgb_of(before.rgba), tvtest::rgb_of(turned.rgba),
                                           tvtest::rgb_of(plain.rgba)};
    for (int k = 0; k < 2; ++k) {
        int off = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool under_pointer = x >= 100 && x < 111 && y >= 50 && y < 66;
                const size_t i = static_cast<size_t>(y) * 320 + x;
                if (gif.frames[k].rgb[i] != want[k][i] && !under_pointer) ++off;
            }
        EXPECT_EQ(off, 0) << "frame " << k;
    }
    EXPECT_TRUE(gif.frames[2].rgb == want[2]) << "the pointer's own colours did not come back";
}

// Pictures given to a recorder directly: 320 x 200, colour n of a
// picture's palette as 0xFFBBGGRR.
vpc::Frame frame_of(const std::function<uint32_t(int, int)>& colour) {
    vpc::Frame f;
    f.width = 320;
    f.height = 200;
    f.rgba.resize(320 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) f.rgba[static_cast<size_t>(y) * 320 + x] = 0xFF000000u | colour(x, y);
    return f;
}

uint32_t shade(int n) {
    return static_cast<uint32_t>((n * 37) & 0xFC) | static_cast<uint32_t>((n * 91) & 0xFC) << 8 |
           static_cast<uint32_t>((n * 13 + 64) & 0xFC) << 16;
}

// Pictures whose coding fills the LZW code table, many times over, and
// changes what repeats half-way: noise of many colours, noise above smooth
// stripes, long runs, every pixel a new colour; each frame decodes to its
// picture exactly.
TEST_F(GifRecording, PicturesThatFillTheCodeTableDecodeExactly) {
    uint32_t seed = 7;
    auto noise = [&seed](int colours) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(colours));
    };
    std::vector<vpc::Frame> pictures;
    pictures.push_back(frame_of([&](int, int) { return shade(noise(200)); }));
    pictures.push_back(frame_of([&](int x, int y) { return y < 100 ? shade(noise(40)) : shade(x / 7 % 9); }));
    pictures.push_back(frame_of([&](int x, int y) { return shade((x / 40 + y / 25) % 5); }));
    pictures.push_back(frame_of([&](int x, int y) { return shade(100 + (x * 3 + y) % 150); }));
    pictures.push_back(frame_of([&](int x, int y) { return y % 50 < 25 ? shade(noise(3)) : shade(x % 250); }));
    const std::string path = dir_ + "/table.gif";
    vpc::GifRecorder rec;
    std::string error;
    ASSERT_TRUE(rec.start(path, pictures[0], 0, &error)) << error;
    for (size_t i = 1; i < pictures.size(); ++i)
        ASSERT_TRUE(rec.add(pictures[i], static_cast<int64_t>(i) * 7, &error)) << error;
    ASSERT_TRUE(rec.finish(static_cast<int64_t>(pictures.size()) * 7, &error)) << error;

    const tvtest::GifMovie gif = tvtest::read_gif(path);
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_EQ(gif.frames.size(), pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i)
        EXPECT_TRUE(gif.frames[i].rgb == tvtest::rgb_of(pictures[i].rgba)) << "frame " << i;
}

// A small sprite moving over a picture of few colours, the palette the
// same throughout: every frame takes its colours from the file's global
// table, none carries a table of its own.
TEST_F(GifRecording, AnUnchangedPaletteNeedsNoColourTableAFrame) {
    auto picture = [](int at) {
        return frame_of([at](int x, int y) {
            if (x >= at && x < at + 12 && y >= 90 && y < 102) return (x + y) % 2 ? shade(9) : shade(10);
            return (y / 10) % 2 ? shade(1) : shade(2);
        });
    };
    const std::string path = dir_ + "/sprite.gif";
    vpc::GifRecorder rec;
    std::string error;
    ASSERT_TRUE(rec.start(path, picture(0), 0, &error)) << error;
    for (int i = 1; i < 40; ++i) ASSERT_TRUE(rec.add(picture(i * 5), i * 3, &error)) << error;
    ASSERT_TRUE(rec.finish(40 * 3, &error)) << error;

    int err = 0;
    GifFileType* g = DGifOpenFileName(path.c_str(), &err);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(DGifSlurp(g), GIF_OK);
    EXPECT_NE(g->SColorMap, nullptr);
    EXPECT_EQ(g->ImageCount, 40);
    int own_tables = 0;
    for (int i = 0; i < g->ImageCount; ++i) own_tables += g->SavedImages[i].ImageDesc.ColorMap != nullptr;
    EXPECT_EQ(own_tables, 0);
    DGifCloseFile(g, &err);
    const tvtest::GifMovie gif = tvtest::read_gif(path);
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_EQ(gif.frames.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(gif.frames[i].rgb == tvtest::rgb_of(picture(i * 5).rgba)) << "frame " << i;
}

TEST_F(GifRecording, AFullDiskEndsTheRecordingWithAValidFile) {
    const std::string path = dir_ + "/full.gif";
    const std::string report = dir_ + "/report.txt";
    constexpr rlim_t LIMIT = 6000;   // bytes the file may reach
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A file size limit makes writes past it fail, as a full disk does.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{LIMIT, LIMIT};
        setrlimit(RLIMIT_FSIZE, &lim);
        int code = 0;
        {
            vpc::Session s(fade_and_sprite);
            s.run_until([] { return vpc::video_mode() == 0x13; });
            s.run_frames(1);
            std::string start_error, stop_error;
            if (!s.record_gif(path, false, &start_error)) code = 10;
            s.run_frames(150);
            const bool going = !s.finished() && !s.recording();
            const bool stopped_ok = s.stop_recording(&stop_error);
            std::ofstream(report) << stop_error << "\n";
            if (!code && (!going || stopped_ok)) code = 11;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "10: did not start, 11: the failure went unnoticed or stopped the program";
    std::ifstream r(report);
    std::string message;
    std::getline(r, message);
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("frames written"), std::string::npos) << message;

    EXPECT_LE(std::filesystem::file_size(path), LIMIT);
    const tvtest::GifMovie gif = tvtest::read_gif(path);
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_GE(gif.frames.size(), 2u);
}

TEST_F(GifRecording, AFileThatCannotBeMadeStartsNothing) {
    vpc::Session s(fade_and_sprite);
    ASSERT_TRUE(s.run_until([] { return vpc::video_mode() == 0x13; }));
    for (const std::string& path : {dir_ + "/no/such/dir/x.gif", dir_}) {
        std::string error;
        EXPECT_FALSE(s.record_gif(path, false, &error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_FALSE(s.recording());
        EXPECT_TRUE(s.run_frames(10)) << "the program goes on";
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/no"));
}

} // namespace
