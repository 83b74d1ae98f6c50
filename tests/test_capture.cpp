// Captures at the monitor's shape: every mode's frame becomes a 640 x 480
// picture, capture pixel (X, Y) showing frame pixel (X * fw / 640,
// Y * fh / 480); raw captures stay the frame itself.  Checked on the
// scaling itself and on what scripts write (PNG and GIF), read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gamelib/graph1.h"
#include "gifutil.h"
#include "pngio.h"
#include "vpc/capture.h"
#include "vpc/dos.h"
#include "vpc/gif.h"
#include "vpc/headless.h"
#include "vpc/machine.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path dir = fs::path(::testing::TempDir()) / ("tv_capture_" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(dir); }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string operator/(const std::string& name) const { return (dir / name).string(); }
};

// A frame whose every pixel differs from its neighbours.
vpc::Frame numbered(int w, int h) {
    vpc::Frame f;
    f.width = w;
    f.height = h;
    f.rgba.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) f.rgba[static_cast<size_t>(y) * w + x] = 0xFF000000u | static_cast<uint32_t>(y << 12 | x);
    return f;
}

TEST(CaptureShape, EveryModeBecomesTheMonitorsPictureByNearestPixels) {
    const struct {
        int w, h;
    } modes[] = {{320, 200}, {320, 400}, {640, 200}, {1, 1}, {7, 3}};
    for (const auto& m : modes) {
        SCOPED_TRACE(std::to_string(m.w) + " x " + std::to_string(m.h));
        const vpc::Frame frame = numbered(m.w, m.h);
        vpc::Frame scratch;
        const vpc::Frame& c = vpc::shape_frame(frame, vpc::CaptureShape::Monitor, &scratch);
        ASSERT_EQ(c.width, 640);
        ASSERT_EQ(c.height, 480);
        ASSERT_EQ(c.rgba.size(), 640u * 480u);
        int wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const int fx = x * m.w / 640, fy = y * m.h / 480;
                wrong += c.rgba[static_cast<size_t>(y) * 640 + x] != frame.rgba[static_cast<size_t>(fy) * m.w + fx];
            }
        EXPECT_EQ(wrong, 0);
        // Raw is the frame itself.
        EXPECT_EQ(&vpc::shape_frame(frame, vpc::CaptureShape::Raw, &scratch), &frame);
    }
}

TEST(CaptureShape, Mode13hColumnsAreDoubledAndRowsShownTwiceOrThrice) {
    const vpc::Frame frame = numbered(320, 200);
    vpc::Frame c;
    vpc::scale_frame(frame, 640, 480, &c);
    // Capture rows 0, 1, 2 show frame row 0, rows 3 and 4 row 1, and so on:
    // every frame row 2 or 3 times, 480 in all.
    std::vector<int> times(200, 0);
    for (int y = 0; y < 480; ++y) {
        const uint32_t first = c.rgba[static_cast<size_t>(y) * 640];
        const int fy = static_cast<int>((first >> 12) & 0xFFF);
        ++times[fy];
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(c.rgba[static_cast<size_t>(y) * 640 + x], frame.rgba[static_cast<size_t>(fy) * 320 + x / 2])
                << x << ", " << y;
    }
    EXPECT_EQ(times[0], 3);
    EXPECT_EQ(times[1], 2);
    for (int t : times) EXPECT_TRUE(t == 2 || t == 3);
    // An empty frame gives an empty capture, never a read outside it.
    vpc::Frame empty, out;
    vpc::scale_frame(empty, 640, 480, &out);
    EXPECT_EQ(out.width, 0);
    EXPECT_TRUE(out.rgba.empty());
}

// A recording's scaler redoes only the rows that changed, and gives the
// same pictures as scaling each frame whole, through changes of mode too.
TEST(CaptureShape, TheRecordingsScalerGivesWhatScalingWholeGives) {
    vpc::MonitorScaler scaler;
    vpc::Frame f = numbered(320, 200);
    uint32_t seed = 5;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        if (step == 20) f = numbered(640, 200);
        if (step == 40) f = numbered(320, 400);
        for (int n = static_cast<int>(next(4)); n > 0; --n)
            f.rgba[next(static_cast<uint32_t>(f.rgba.size()))] = 0xFF000000u | next(0xFFFFFF);
        vpc::Frame whole;
        vpc::scale_frame(f, 640, 480, &whole);
        const vpc::Frame& got = scaler.scale(f);
        ASSERT_EQ(got.width, 640);
        ASSERT_EQ(got.height, 480);
        ASSERT_TRUE(got.rgba == whole.rgba);
    }
}

// Scaling a part of a frame again puts there what scaling the whole frame
// puts, touches nothing else, and says which part of the capture it made.
TEST(CaptureShape, ScalingAPartGivesWhatScalingWholeGivesThere) {
    const struct {
        int fw, fh, x, y, w, h;
    } cases[] = {
        {320, 200, 0, 0, 320, 200},    // all of it
        {320, 200, 17, 33, 1, 1},      // one pixel: two columns, two or three rows
        {320, 200, 300, 190, 50, 50},  // over the edge: clipped
        {640, 200, 5, 0, 100, 7},      // text mode: columns kept, rows stretched
        {320, 400, 0, 399, 320, 1},    // mode Z's last row
        {320, 200, -10, -10, 20, 20},  // from outside
        {320, 200, 400, 10, 5, 5},     // wholly outside: nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fw << "x" << c.fh << " part " << c.x << "," << c.y << " " << c.w << "x"
                                        << c.h);
        const vpc::Frame f = numbered(c.fw, c.fh);
        vpc::Frame whole;
        vpc::scale_frame(f, 640, 480, &whole);
        std::vector<uint32_t> out(640 * 480, 0x12345678u);
        const vpc::CapturePart part = vpc::scale_part(f, c.x, c.y, c.w, c.h, 640, 480, out.data());
        for (int cy = 0; cy < 480; ++cy)
            for (int cx = 0; cx < 640; ++cx) {
                const int sx = cx * c.fw / 640, sy = cy * c.fh / 480;
                const bool in_part = sx >= c.x && sx < c.x + c.w && sy >= c.y && sy < c.y + c.h;
                const bool in_result = cx >= part.x && cx < part.x + part.w && cy >= part.y && cy < part.y + part.h;
                ASSERT_EQ(in_part, in_result) << "capture pixel " << cx << "," << cy;
                const size_t i = static_cast<size_t>(cy) * 640 + cx;
                ASSERT_EQ(out[i], in_part ? whole.rgba[i] : 0x12345678u) << "capture pixel " << cx << "," << cy;
            }
    }
}

// A recording at 4:3 compares the frames as they are given and scales only
// what changed: every frame it writes is still the whole frame scaled, for
// small changes, none, changes too quick for a frame of their own, lines
// moving over a plain ground (what the coder keeps in runs), a part of more
// colours than a table holds, and changes of mode.
TEST(CaptureShape, ARecordingAt43ShowsEveryFrameScaledWhateverChanges) {
    TempDir tmp;
    const std::string gif = tmp / "changes.gif";
    uint32_t seed = 11;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const uint32_t ground = 0xFF000000u, line_colours[] = {0xFF00FFFFu, 0xFFFFFF00u, 0xFF00FF00u};
    auto plain = [&](int w, int h) {
        vpc::Frame f;
        f.width = w;
        f.height = h;
        f.rgba.assign(static_cast<size_t>(w) * h, ground);
        for (int x = 0; x < w; ++x) f.rgba[static_cast<size_t>(h / 2) * w + x] = 0xFFFFFFFFu;   // a line that stays
        return f;
    };
    auto draw_line = [](vpc::Frame& f, int x0, int y0, int x1, int y1, uint32_t c) {
        const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
        for (int i = 0; i < n; ++i) {
            const int x = x0 + (x1 - x0) * i / n, y = y0 + (y1 - y0) * i / n;
            if (x >= 0 && y >= 0 && x < f.width && y < f.height) f.rgba[static_cast<size_t>(y) * f.width + x] = c;
        }
    };
    vpc::Frame f = plain(320, 200);
    vpc::GifRecorder rec;
    std::string error;
    int64_t frame = 0;
    ASSERT_TRUE(rec.start(gif, f, frame, &error, vpc::CaptureShape::Monitor)) << error;
    std::vector<std::vector<uint32_t>> expected;   // each frame written, scaled
    auto scaled = [](const vpc::Frame& g) {
        vpc::Frame s;
        vpc::scale_frame(g, 640, 480, &s);
        for (uint32_t& p : s.rgba) p &= 0xFFFFFF;
        return s.rgba;
    };
    expected.push_back(scaled(f));
    for (int step = 0; step < 60; ++step) {
        if (step == 40) f = plain(640, 200);
        if (step == 50) f = plain(320, 400);
        const int kind = step % 6;
        if (kind == 0 || kind == 3) {
            // Lines moving: the old ones rubbed out, new ones drawn.
            vpc::Frame g = plain(f.width, f.height);
            for (int l = 0; l < 3; ++l)
                draw_line(g, static_cast<int>(next(static_cast<uint32_t>(f.width))),
                          static_cast<int>(next(static_cast<uint32_t>(f.height))),
                          static_cast<int>(next(static_cast<uint32_t>(f.width))),
                          static_cast<int>(next(static_cast<uint32_t>(f.height))), line_colours[l]);
            f = g;
        } else if (kind == 1) {
            f.rgba[next(static_cast<uint32_t>(f.rgba.size()))] = 0xFF000000u | next(0xFFFFFF);   // one pixel
        } else if (kind == 4 && step == 16) {
            // A corner of 400 colours.
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x) f.rgba[static_cast<size_t>(y) * f.width + x] = 0xFF000000u | (y * 20 + x) * 97;
        }
        frame += 3;   // over 4 centiseconds: a frame of its own
        ASSERT_TRUE(rec.add(f, frame, &error)) << error;
        if (kind == 5) {
            // Changes too soon for a frame of their own: the picture written
            // next has them all.
            f.rgba[next(static_cast<uint32_t>(f.rgba.size()))] = 0xFF0000FFu;
            ASSERT_TRUE(rec.add(f, frame, &error)) << error;
            for (int x = 0; x < 30; ++x) f.rgba[static_cast<size_t>(f.height - 1) * f.width + x] = 0xFF00FF00u;
            ASSERT_TRUE(rec.add(f, frame, &error)) << error;
        }
        // (kind 2: no change.)
        // (The 400 colours are shown by their nearest at first: the frame
        // after them shows them right.)
        if (kind != 2 && !(kind == 4 && step == 16)) expected.push_back(scaled(f));
    }
    ASSERT_TRUE(rec.finish(frame + 3, &error)) << error;
    const tvtest::GifMovie movie = tvtest::read_gif(gif);
    ASSERT_TRUE(movie.ok) << movie.error;
    ASSERT_EQ(movie.width, 640);
    ASSERT_EQ(movie.height, 480);
    // Frames that show nothing new (a 400-colour part first shown by its
    // nearest colours is put right by a later frame) are left out.
    std::vector<std::vector<uint32_t>> shown;
    for (const tvtest::GifPicture& p : movie.frames)
        if (shown.empty() || p.rgb != shown.back()) shown.push_back(p.rgb);
    size_t at = 0;
    for (size_t e = 0; e < expected.size(); ++e) {
        while (at < shown.size() && shown[at] != expected[e]) ++at;
        ASSERT_LT(at, shown.size()) << "frame " << e << " of " << expected.size() << " is not shown in its turn";
    }
    EXPECT_EQ(movie.frames.back().rgb, expected.back());
}

// Draws a pattern in mode 13h, then text mode, then mode Z, a key between.
int three_modes() {
    setvmode(0x13);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) put_pixel(x, y, static_cast<unsigned char>((x * 7 + y * 3) & 0xFF));
    dos::getch();
    setvmode(3);
    dos::printf("Captured text");
    dos::getch();
    set_mode_z();
    for (int y = 0; y < 400; y += 3)
        for (int x = 0; x < 320; x += 2) write_pixel_z(x, y, (x + y) & 0xFF);
    dos::getch();
    return 0;
}

// The PNG read back as frame pixels (0xAABBGGRR).
vpc::Frame load_png(const std::string& path) {
    tvtools::png_picture pic;
    std::string error;
    vpc::Frame f;
    if (!tvtools::png_load(path, &pic, &error)) {
        ADD_FAILURE() << error;
        return f;
    }
    f.width = pic.width;
    f.height = pic.height;
    for (size_t i = 0; i + 3 < pic.rgba.size(); i += 4)
        f.rgba.push_back(pic.rgba[i] | pic.rgba[i + 1] << 8 | pic.rgba[i + 2] << 16 | static_cast<uint32_t>(pic.rgba[i + 3]) << 24);
    return f;
}

TEST(CaptureShape, ScriptShotsAreRawUnlessAskedFor43) {
    vpc::set_console_echo(false);
    TempDir tmp;
    vpc::Session s(three_modes);
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        s.run_frames(3);
        const vpc::Frame screen = s.screen(true);
        vpc::Frame expected;
        vpc::scale_frame(screen, 640, 480, &expected);
        const std::string raw = tmp / ("raw" + std::to_string(mode) + ".png");
        const std::string monitor = tmp / ("monitor" + std::to_string(mode) + ".png");
        ASSERT_TRUE(s.save_png(raw, true));
        ASSERT_TRUE(s.save_png(monitor, true, vpc::CaptureShape::Monitor));
        const vpc::Frame r = load_png(raw), m = load_png(monitor);
        EXPECT_EQ(r.width, screen.width);
        EXPECT_EQ(r.height, screen.height);
        EXPECT_TRUE(r.rgba == screen.rgba);
        EXPECT_EQ(m.width, 640);
        EXPECT_EQ(m.height, 480);
        EXPECT_TRUE(m.rgba == expected.rgba);
        s.type("k");
    }
}

TEST(CaptureShape, APictureOfMoreThan256ColoursIsWrittenWhole) {
    TempDir tmp;
    const vpc::Frame frame = numbered(40, 30);   // 1,200 colours
    std::string error;
    ASSERT_TRUE(vpc::save_png(frame, tmp / "many.png", vpc::CaptureShape::Raw, &error)) << error;
    EXPECT_TRUE(load_png(tmp / "many.png").rgba == frame.rgba);
    // A picture of few colours is written with a palette, and reads back the same.
    vpc::Frame few = frame;
    for (uint32_t& p : few.rgba) p = 0xFF000000u | (p & 0x3) * 0x404040u;
    ASSERT_TRUE(vpc::save_png(few, tmp / "few.png", vpc::CaptureShape::Raw, &error)) << error;
    EXPECT_TRUE(load_png(tmp / "few.png").rgba == few.rgba);
    EXPECT_LT(fs::file_size(tmp / "few.png"), fs::file_size(tmp / "many.png"));
}

TEST(CaptureShape, ARecordingAt43ShowsEveryModeAt640x480) {
    vpc::set_console_echo(false);
    TempDir tmp;
    const std::string gif = tmp / "modes.gif";
    std::vector<std::vector<uint32_t>> expected;
    {
        vpc::Session s(three_modes);
        s.run_frames(3);
        std::string error;
        ASSERT_TRUE(s.record_gif(gif, false, &error, vpc::CaptureShape::Monitor)) << error;
        for (int mode = 0; mode < 3; ++mode) {
            s.run_frames(5);
            vpc::Frame scaled;
            vpc::scale_frame(s.screen(false), 640, 480, &scaled);
            for (uint32_t& p : scaled.rgba) p &= 0xFFFFFF;
            expected.push_back(scaled.rgba);
            s.type("k");
        }
        ASSERT_TRUE(s.stop_recording(&error)) << error;
    }
    const tvtest::GifMovie movie = tvtest::read_gif(gif);
    ASSERT_TRUE(movie.ok) << movie.error;
    EXPECT_EQ(movie.width, 640);
    EXPECT_EQ(movie.height, 480);
    for (size_t m = 0; m < expected.size(); ++m) {
        bool shown = false;
        for (const tvtest::GifPicture& f : movie.frames) shown |= f.rgb == expected[m];
        EXPECT_TRUE(shown) << "mode " << m << " is not among the " << movie.frames.size() << " frames";
    }
}

TEST(CaptureShape, ScriptCommandsTake43AfterTheFile) {
    vpc::set_console_echo(false);
    TempDir tmp;
    const std::string script = tmp / "shapes.txt";
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "wait 2 frames\nshot %s\nshotp %s 4:3\nrecord %s 4:3\nwait 2 frames\nstop\n"
                        "recordp %s\nwait 2 frames\nstop\ntype kkk\n",
                     (tmp / "a.png").c_str(), (tmp / "b.png").c_str(), (tmp / "c.gif").c_str(),
                     (tmp / "d.gif").c_str());
        std::fclose(f);
    }
    std::string message;
    EXPECT_EQ(vpc::run_script(three_modes, script, &message), 0) << message;
    EXPECT_EQ(load_png(tmp / "a.png").width, 320);
    EXPECT_EQ(load_png(tmp / "b.png").height, 480);
    EXPECT_EQ(tvtest::read_gif(tmp / "c.gif").width, 640);
    EXPECT_EQ(tvtest::read_gif(tmp / "d.gif").height, 200);
    vpc::Script parsed;
    EXPECT_FALSE(vpc::parse_script("shot a.png 16:9\n", "s", &parsed, &message));
    EXPECT_NE(message.find("s:1: takes one file name and optionally 4:3, not '16:9'"), std::string::npos) << message;
}

} // namespace
