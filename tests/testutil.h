// Helpers for headless runs of the paint program: small PCX pictures with
// known pixels, a fixture that puts them in a temporary directory and works
// there, and readers for what the editor shows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "editor/editor.h"
#include "vpc/dos.h"
#include "vpc/headless.h"
#include "vpc/machine.h"

namespace tvtest {

// Heap that a block of `bytes` takes, as the far heap counts it.
inline unsigned long heap_cost(unsigned long bytes) {
    const unsigned long before = dos::farcoreleft();
    vpc::far_ptr<void> p = dos::farmalloc(bytes);
    const unsigned long cost = before - dos::farcoreleft();
    dos::farfree(p);
    return cost;
}

// --- the test pictures -------------------------------------------------------------------
// Menu bar rows 0..35: a pattern of colours 16..215 (never 0 and never the
// canvas colour); canvas rows 36..199: colour CANVAS_COLOR.
constexpr uint8_t CANVAS_COLOR = 7;
inline uint8_t menu_pixel(int x, int y) {
    if (y >= CANVAS_TOP) return CANVAS_COLOR;
    return static_cast<uint8_t>(16 + (x * 3 + y * 5) % 200);
}
// The title: diagonal bands of colours 220..229.
inline uint8_t title_pixel(int x, int y) { return static_cast<uint8_t>(220 + ((x + y) / 16) % 10); }
// The eyes picture: frame f (0..2) in cell (f, 0) is a disc of colour 100 + f
// with a pupil of colour 110 + f, offset by f to the right; colour 0 outside.
inline uint8_t eye_frame_pixel(int frame, int dx, int dy) {
    const int cx = 7, cy = 7;
    const int px = cx - 2 + frame * 2;
    const int r2 = (dx - cx) * (dx - cx) + (dy - cy) * (dy - cy);
    if (r2 > 49) return 0;
    const int p2 = (dx - px) * (dx - px) + (dy - cy) * (dy - cy);
    return static_cast<uint8_t>(p2 <= 4 ? 110 + frame : 100 + frame);
}
inline uint8_t eyes_picture_pixel(int x, int y) {
    if (y < 1 || y > 16) return 0;
    for (int f = 0; f < 3; ++f) {
        const int left = 17 * f + 1;
        if (x >= left && x < left + 16) return eye_frame_pixel(f, x - left, y - 1);
    }
    return 0;
}
// 8-bit palette entries as they stand in the file; the registers get them >> 2.
inline uint8_t menu_palette_byte(int index, int component) {
    return static_cast<uint8_t>((index * (component + 1) * 37 + component * 11) & 0xFF);
}
inline uint8_t eyes_palette_byte(int index, int component) {
    return static_cast<uint8_t>((255 - index + component * 64) & 0xFF);
}

// A 320 x 200 8-bit PCX file: header, run-length coded rows, the 0Ch marker and
// the 768-byte palette.
inline bool write_pcx(const std::string& path, const std::function<uint8_t(int, int)>& pixel,
                      const std::function<uint8_t(int, int)>& palette) {
    std::vector<uint8_t> out(128, 0);
    out[0] = 10;    // manufacturer
    out[1] = 5;     // version
    out[2] = 1;     // run-length coding
    out[3] = 8;     // bits per pixel
    auto word = [&](int at, int v) {
        out[at] = static_cast<uint8_t>(v & 0xFF);
        out[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    word(8, 319);
    word(10, 199);
    word(12, 320);
    word(14, 200);
    out[65] = 1;    // colour planes
    word(66, 320);  // bytes per line
    word(68, 1);    // palette type
    for (int y = 0; y < 200; ++y) {
        int x = 0;
        while (x < 320) {
            const uint8_t v = pixel(x, y);
            int run = 1;
            while (x + run < 320 && run < 63 && pixel(x + run, y) == v) ++run;
            if (run > 1 || v >= 192) {
                out.push_back(static_cast<uint8_t>(192 + run));
            }
            out.push_back(v);
            x += run;
        }
    }
    out.push_back(12);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) out.push_back(palette(i, c));
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

inline bool write_test_pictures(const std::string& dir) {
    return write_pcx(dir + "/TNTitle.pcx", title_pixel, menu_palette_byte) &&
           write_pcx(dir + "/menu.pcx", menu_pixel, menu_palette_byte) &&
           write_pcx(dir + "/eyes.pcx", eyes_picture_pixel, eyes_palette_byte);
}

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Works in a fresh temporary directory holding the three pictures, and
// returns to the previous directory afterwards.
class EditorDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tv-editor-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        old_dir_ = std::filesystem::current_path();
        ASSERT_TRUE(write_test_pictures(dir_));
        std::filesystem::current_path(dir_);
        vpc::set_console_echo(false);
    }
    void TearDown() override {
        std::filesystem::current_path(old_dir_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Names in the directory other than the three pictures.
    std::vector<std::string> other_files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            const std::string n = e.path().filename().string();
            if (n != "TNTitle.pcx" && n != "menu.pcx" && n != "eyes.pcx") names.push_back(n);
        }
        return names;
    }

    std::string dir_;
    std::filesystem::path old_dir_;
};

// --- driving the editor ------------------------------------------------------------------
// Runs the program to its frame loop.  `first_key` is typed at the title
// screen (it becomes the loop's first command; "1".."3" or "2" are harmless).
inline void start_editor(vpc::Session& s, const std::string& first_key = "2") {
    s.run_frames(5);
    s.type(first_key);
    s.run_until([] { return vpc::mouse_pointer_shown(); }, 70 * 10);
    s.run_frames(20);
}

// One click of `button` (0 left, 1 right) at (x, y), held for a few frames.
inline void click(vpc::Session& s, int x, int y, int button = 0) {
    s.mouse_move(x, y);
    s.run_frames(2);
    s.mouse_down(button);
    s.run_frames(3);
    s.mouse_up(button);
    s.run_frames(3);
}

// Types one character and gives the loop time to act on it (a scroll step
// waits a tick, about four frames).
inline void command_key(vpc::Session& s, const std::string& key) {
    s.type(key);
    s.run_frames(8);
}

// The screen pixels, all 64,000.
inline std::vector<uint8_t> screen_bytes(const vpc::Session& s) {
    std::vector<uint8_t> v(64000);
    for (int i = 0; i < 64000; ++i) v[i] = s.pixel(i % 320, i / 320);
    return v;
}

// What the strip window shows at scroll position sx: column 95 + c, row y.
inline uint8_t strip_window_pixel(int sx, int c, int y) {
    const int col = sx + c;
    if (col >= 384) return 0;
    return static_cast<uint8_t>(y <= 4 ? col / 3 : 128 + col / 3);
}
inline bool window_shows(const vpc::Session& s, int sx) {
    for (int y = 0; y < 9; ++y)
        for (int c = 0; c < VIEW_PORT_WIDTH; ++c)
            if (s.pixel(VIEW_PORT_X + c, y) != strip_window_pixel(sx, c, y)) return false;
    return true;
}

// Whether `text` stands at (x, y) in the ROM font in `color`; with `opaque`
// the background pixels of each cell must be 0 as well.
inline bool text_at(const vpc::Session& s, int x, int y, const std::string& text, uint8_t color,
                    bool opaque) {
    for (size_t i = 0; i < text.size(); ++i) {
        for (int row = 0; row < 8; ++row) {
            const uint8_t bits = rom_char_set[static_cast<long>(static_cast<unsigned char>(text[i])) * 8 + row];
            for (int col = 0; col < 8; ++col) {
                const uint8_t p = s.pixel(x + static_cast<int>(i) * 8 + col, y + row);
                if (bits & (0x80 >> col)) {
                    if (p != color) return false;
                } else if (opaque && p != 0) {
                    return false;
                }
            }
        }
    }
    return true;
}

// The colour wells: every inside pixel in the colour.
inline bool well_is(const vpc::Session& s, int well, uint8_t color) {
    const int left = well == 1 ? 64 : 77;
    for (int x = left; x < left + 7; ++x)
        for (int y = 3; y <= 11; ++y)
            if (s.pixel(x, y) != color) return false;
    return true;
}

// The eye at screen x `left` (100 or 170) shows frame f over the background
// `under` (pixels of colour 0 in the frame are transparent).
inline bool eye_shows(const vpc::Session& s, int left, int frame,
                      const std::function<uint8_t(int, int)>& under) {
    for (int dy = 0; dy < 16; ++dy)
        for (int dx = 0; dx < 16; ++dx) {
            const uint8_t f = eye_frame_pixel(frame, dx, dy);
            const uint8_t want = f ? f : under(left + dx, 120 + dy);
            if (s.pixel(left + dx, 120 + dy) != want) return false;
        }
    return true;
}

} // namespace tvtest
