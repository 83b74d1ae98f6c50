// Mode 13h video: mode switching and the VGA test, pixels and their 16-bit
// offset wrap, vertical and horizontal lines, rectangles and screen fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gamelib/graph1.h"
#include "gamelib/graph6.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {

using Pixel = std::pair<int, int>;   // (x, y)

// The 64 KiB CPU window as mode 13h shows it (chain-4: window byte a is
// video memory byte a).
std::vector<uint8_t> window_bytes() {
    const uint8_t* m = vpc::vga_memory();
    return std::vector<uint8_t>(m, m + 65536);
}

uint8_t screen_at(int x, int y) { return vpc::vga_memory()[y * 320 + x]; }

// Window offsets whose bytes differ between two snapshots.
std::vector<int> changed_offsets(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    std::vector<int> out;
    for (int i = 0; i < 65536; ++i)
        if (before[i] != after[i]) out.push_back(i);
    return out;
}

std::vector<int> offsets_of(const std::set<Pixel>& pixels) {
    std::vector<int> out;
    for (const Pixel& p : pixels) out.push_back(p.second * 320 + p.first);
    std::sort(out.begin(), out.end());
    return out;
}

class Video : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        vpc::reset();
        setvmode(19);
    }
};

TEST_F(Video, SetvmodeSwitchesModesWithAVga) {
    EXPECT_EQ(detectVGA(), 1);
    EXPECT_EQ(vpc::video_mode(), 0x13);
    setvmode(3);
    EXPECT_EQ(vpc::video_mode(), 3);
    setvmode(19);
    EXPECT_EQ(vpc::video_mode(), 0x13);
    EXPECT_EQ(vpc::console_log(), "");
}

TEST_F(Video, SetvmodeWithoutVgaPrintsTwoLinesAndKeepsTheMode) {
    vpc::set_vga_present(false);
    EXPECT_EQ(detectVGA(), 0);
    put_pixel(310, 190, 33);   // clear of the console text
    setvmode(3);   // also tested when the text mode is restored
    EXPECT_EQ(vpc::console_log(), "\nA VGA card needs to be present\nin order to run this program!");
    EXPECT_EQ(vpc::video_mode(), 0x13);
    EXPECT_EQ(screen_at(310, 190), 33);   // a mode switch would have cleared it
    setvmode(19);
    EXPECT_EQ(vpc::console_log(), "\nA VGA card needs to be present\nin order to run this program!"
                                  "\nA VGA card needs to be present\nin order to run this program!");
    EXPECT_EQ(vpc::video_mode(), 0x13);
}

TEST_F(Video, PutPixelOffsetsWrapInSixteenBits) {
    struct Case {
        int x, y;
        int offset;
    };
    const Case cases[] = {
        {0, 0, 0},
        {319, 199, 63999},
        {17, 3, 3 * 320 + 17},
        {-1, 50, 49 * 320 + 319},   // just off the left edge: end of the row above
        {320, 49, 50 * 320},        // just off the right edge: start of the row below
        {-1, 0, 65535},             // before the window's start: its last byte
        {0, 204, 65280},            // 204 * 320 = 65280, behind the screen
        {256, 204, 0},              // 65536 wraps to 0
        {0, 256, 16385},            // y * 256 is a byte exchange: 0100h becomes 0001h
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("put_pixel(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
        vpc::reset();
        setvmode(19);
        const std::vector<uint8_t> before = window_bytes();
        put_pixel(c.x, c.y, 77);
        EXPECT_EQ(changed_offsets(before, window_bytes()), std::vector<int>{c.offset});
        EXPECT_EQ(static_cast<unsigned char>(get_pixel(c.x, c.y)), 77);
    }
}

TEST_F(Video, GetPixelReturnsWhatAnyRoutineStored) {
    put_pixel(3, 4, 200);
    EXPECT_EQ(get_pixel(3, 4), static_cast<char>(200));
    hline(10, 20, 5, 9);
    EXPECT_EQ(get_pixel(15, 5), 9);
    vline(1, 8, 40, 12);
    EXPECT_EQ(get_pixel(40, 8), 12);
    draw_rectangle(100, 100, 110, 105, 44);
    EXPECT_EQ(get_pixel(110, 105), 44);
    EXPECT_EQ(get_pixel(111, 105), 0);
    video_buffer[7 * 320 + 8] = 5;
    EXPECT_EQ(get_pixel(8, 7), 5);
}

TEST_F(Video, VlineDrawsInclusiveInEitherOrder) {
    std::vector<uint8_t> before = window_bytes();
    vline(5, 5, 30, 6);
    EXPECT_EQ(changed_offsets(before, window_bytes()), std::vector<int>{5 * 320 + 30});

    vpc::reset();
    setvmode(19);
    before = window_bytes();
    vline(3, 10, 30, 6);
    const std::vector<uint8_t> down = window_bytes();
    std::set<Pixel> expected;
    for (int y = 3; y <= 10; ++y) expected.insert({30, y});
    EXPECT_EQ(changed_offsets(before, down), offsets_of(expected));

    vpc::reset();
    setvmode(19);
    vline(10, 3, 30, 6);
    EXPECT_EQ(window_bytes(), down);
}

TEST_F(Video, HlineChangesExactlyItsPixels) {
    struct Case {
        int x1, x2;
    };
    // Ends on even and odd columns, both ends in one word, the whole row.
    const Case cases[] = {{5, 5}, {5, 8}, {4, 7}, {4, 4}, {5, 6}, {4, 5}, {0, 0},
                          {319, 319}, {1, 318}, {0, 319}, {6, 9}, {7, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE("hline(" + std::to_string(c.x1) + ", " + std::to_string(c.x2) + ")");
        vpc::reset();
        setvmode(19);
        fill_screen(3);   // neighbours that must keep their value
        const std::vector<uint8_t> before = window_bytes();
        hline(c.x1, c.x2, 77, 200);
        std::set<Pixel> expected;
        for (int x = c.x1; x <= c.x2; ++x) expected.insert({x, 77});
        const std::vector<uint8_t> after = window_bytes();
        EXPECT_EQ(changed_offsets(before, after), offsets_of(expected));
        for (int x = c.x1; x <= c.x2; ++x) EXPECT_EQ(after[77 * 320 + x], 200) << x;
    }
}

TEST_F(Video, HlineOnTheFirstAndLastRows) {
    hline(0, 319, 0, 8);
    hline(0, 319, 199, 9);
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(screen_at(x, 0), 8) << x;
        EXPECT_EQ(screen_at(x, 199), 9) << x;
        EXPECT_EQ(screen_at(x, 1), 0) << x;
        EXPECT_EQ(screen_at(x, 198), 0) << x;
    }
    EXPECT_EQ(vpc::vga_memory()[64000], 0);
}

TEST_F(Video, DrawRectangleFillsCornersInclusive) {
    std::vector<uint8_t> before = window_bytes();
    draw_rectangle(10, 10, 10, 10, 5);
    EXPECT_EQ(changed_offsets(before, window_bytes()), std::vector<int>{10 * 320 + 10});

    before = window_bytes();
    draw_rectangle(3, 4, 7, 9, 0x1FF);   // low byte of the colour
    std::set<Pixel> expected;
    for (int y = 4; y <= 9; ++y)
        for (int x = 3; x <= 7; ++x) expected.insert({x, y});
    const std::vector<uint8_t> after = window_bytes();
    EXPECT_EQ(changed_offsets(before, after), offsets_of(expected));
    EXPECT_EQ(after[9 * 320 + 7], 0xFF);
}

TEST_F(Video, DrawRectangleEmptyCasesSetNothing) {
    struct Case {
        int x1, y1, x2, y2;
    };
    const Case cases[] = {
        {10, 10, 9, 20},    // x2 = x1 - 1: zero width
        {10, 10, 20, 9},    // y2 < y1
        {10, 10, 9, 9},     // both
        {0, 199, 319, 0},   // y2 far below y1
    };
    fill_screen(1);
    const std::vector<uint8_t> before = window_bytes();
    for (const Case& c : cases) {
        draw_rectangle(c.x1, c.y1, c.x2, c.y2, 6);
        EXPECT_EQ(window_bytes(), before) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST_F(Video, ScreenFillsSetTheScreenAndLeaveTheRestOfTheWindow) {
    struct Case {
        const char* name;
        void (*fill)(int);
    };
    const Case cases[] = {
        {"fill_screen", [](int c) { fill_screen(static_cast<char>(c)); }},
        {"fill_screen_asm", [](int c) { fill_screen_asm(static_cast<unsigned char>(c)); }},
    };
    for (const Case& c : cases) {
        for (int color : {7, 200}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(color));
            vpc::reset();
            setvmode(19);
            for (int i = 64000; i < 65536; ++i) video_buffer[i] = static_cast<unsigned char>(i);
            c.fill(color);
            const std::vector<uint8_t> after = window_bytes();
            int wrong = 0;
            for (int i = 0; i < 64000; ++i) wrong += after[i] != color;
            EXPECT_EQ(wrong, 0);
            for (int i = 64000; i < 65536; ++i) ASSERT_EQ(after[i], static_cast<uint8_t>(i)) << i;
        }
    }
}

TEST_F(Video, PointersAddressTheWindowAndTheFont) {
    EXPECT_EQ(video_buffer, vpc::far_ptr<unsigned char>(dos::MK_FP(0xA000, 0)));
    EXPECT_EQ(video_buffer_w, vpc::far_ptr<uint16_t>(dos::MK_FP(0xA000, 0)));
    EXPECT_EQ(rom_char_set, vpc::far_ptr<unsigned char>(dos::MK_FP(0xF000, 0xFA6E)));
    // Word (k) of the window holds pixel 2k in its low byte.
    video_buffer_w[5] = 0x0102;
    EXPECT_EQ(screen_at(10, 0), 2);
    EXPECT_EQ(screen_at(11, 0), 1);
}

} // namespace
