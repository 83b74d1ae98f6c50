// Sprites drawn into the double buffer: save and restore, plain drawing, the
// clipped drawing at each edge of its rectangle, and the scaled drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "gamelib/graph4.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {

// Checks the double-buffer sprite routines by drawing one patterned 16 x 16 frame and comparing
// the whole 64 KiB buffer with a picture computed in the test. The fixture fills the buffer with
// BG, builds the frame and snapshots the screen; its teardown compares that snapshot again, so a
// test here also fails if video memory changed. Expected pictures start from the same background
// and skip zero pixels, one helper covering unscaled drawing with optional cut columns and rows,
// another covering scaled squares. Sprite dimensions and the buffer pointer are globals shared
// with the library, so a test that alters the dimensions must put them back.
constexpr uint8_t BG = 0x5A;

// Frame pixel (c, r) of the test sprite; 0 on one diagonal (transparent).
uint8_t frame_pixel(int c, int r) {
    // The largest value is 1 + 15 + 15 * 15 = 241, so the cast loses nothing and only the chosen
    // pixels are 0.
    return (c + 2 * r) % 7 == 5 ? 0 : static_cast<uint8_t>(1 + c + r * 15);
}

using Buffer = std::vector<uint8_t>;

class DbSprite : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        vpc::reset();
        setvmode(0x13);
        double_buffer = nullptr;
        sprite_width = 16;
        sprite_height = 16;
        ASSERT_EQ(create_DB(200), 1);
        vpc::far_memset(double_buffer, BG, 65536);
        sprite_init(&s_, 0, 0, 0, 0, 0, 0);
        s_.frames[0] = dos::farmalloc(16 * 16 + 1);
        ASSERT_TRUE(s_.frames[0]);
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) s_.frames[0][r * 16 + c] = frame_pixel(c, r);
        // Taken last, so the mode set and the allocations are not counted as changes made by a
        // test.
        screen_ = screen();
    }
    void TearDown() override {
        // None of these routines touches the screen.
        EXPECT_EQ(screen(), screen_);
        sprite_delete(&s_);
        delete_DB();
    }

    static Buffer screen() {
        const uint8_t* v = vpc::vga_memory();
        return Buffer(v, v + 65536);
    }
    static Buffer buffer() {
        Buffer b(65536);
        // Copying 65536 bytes, not just the 64000 of 320 x 200, lets comparisons also catch a
        // stray write below row 199.
        for (long i = 0; i < 65536; ++i) b[static_cast<size_t>(i)] = double_buffer[i];
        return b;
    }
    static Buffer background() { return Buffer(65536, BG); }

    // The buffer as draw_sprite_DB leaves it at (x, y), limited to frame
    // columns c0..c1 and rows r0..r1.
    static Buffer drawn(int x, int y, int c0 = 0, int c1 = 15, int r0 = 0, int r1 = 15) {
        Buffer b = background();
        // The ranges are inclusive and in frame coordinates, so cutting the left of a sprite
        // raises c0 and leaves x alone. At x = -5 with c0 = 5, the first column lands on buffer
        // column 0.
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (frame_pixel(c, r)) b[static_cast<uint16_t>((y + r) * 320 + x + c)] = frame_pixel(c, r);
        return b;
    }

    sprite_type s_;
    Buffer screen_;
};

TEST_F(DbSprite, DrawSkipsColourZero) {
    s_.x = 100;
    s_.y = 50;
    draw_sprite_DB(&s_);
    EXPECT_EQ(buffer(), drawn(100, 50));
    EXPECT_EQ(s_.x, 100);
    EXPECT_EQ(s_.y, 50);
}

TEST_F(DbSprite, BehindDrawEraseLeavesTheBufferAsItWas) {
    // Neighbouring bytes differ by 5 and neighbouring rows by about 64, so a block saved or
    // restored at the wrong place shows. The shifted term separates rows four apart: 1280 * 5 is a
    // multiple of 256 and would repeat without it.
    for (long i = 0; i < 65536; ++i) double_buffer[i] = static_cast<uint8_t>(i * 5 + (i >> 9));
    const Buffer before = buffer();
    // The first two positions are the extreme corners: 304 + 16 = 320 and 184 + 16 = 200. A
    // successful erase is what keeps `before` valid for the next position.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{304, 184}, std::pair{150, 77}}) {
        s_.x = x;
        s_.y = y;
        // Saving has to come before drawing, since the erase puts back what was saved here.
        behind_sprite_DB(&s_);
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                ASSERT_EQ(s_.background[r * 16 + c], before[(y + r) * 320 + x + c]);
        draw_sprite_DB(&s_);
        // Guards against a draw that does nothing, which would let the erase check pass unearned.
        EXPECT_NE(buffer(), before);
        erase_sprite_DB(&s_);
        EXPECT_EQ(buffer(), before) << x << "," << y;
    }
}

struct ClipCase {
    const char* name;
    int x, y;
    // The minimum is inclusive and the maximum exclusive: with max_x = 100 a sprite at x = 99
    // shows its column 0 and one at x = 100 shows nothing, while with min_x = 10 a sprite at x =
    // -5 still shows column 15.
    int min_x, min_y, max_x, max_y;
    bool any;            // something is drawn
    // Inclusive at both ends, and ignored when `any` is false.
    int c0, c1, r0, r1;  // the frame columns and rows that are
};

// GoogleTest prints parameters through this operator, so a failure shows the case name instead of
// raw bytes.
std::ostream& operator<<(std::ostream& os, const ClipCase& c) { return os << c.name; }

class DbSpriteClip : public DbSprite, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(DbSpriteClip, DrawsOnlyThePartInsideTheRectangle) {
    const ClipCase c = GetParam();
    s_.x = c.x;
    s_.y = c.y;
    draw_sprite_clipped_DB(&s_, c.min_x, c.min_y, c.max_x, c.max_y);
    if (c.any)
        EXPECT_EQ(buffer(), drawn(c.x, c.y, c.c0, c.c1, c.r0, c.r1));
    else
        EXPECT_EQ(buffer(), background());
}

INSTANTIATE_TEST_SUITE_P(
    Edges, DbSpriteClip,
    ::testing::Values(
        ClipCase{"inside", 100, 50, 0, 0, 320, 200, true, 0, 15, 0, 15},
        ClipCase{"right_edge", 310, 50, 0, 0, 320, 200, true, 0, 9, 0, 15},
        ClipCase{"left_edge", -5, 50, 0, 0, 320, 200, true, 5, 15, 0, 15},
        ClipCase{"top_edge", 50, -3, 0, 0, 320, 200, true, 0, 15, 3, 15},
        ClipCase{"bottom_edge", 50, 190, 0, 0, 320, 200, true, 0, 15, 0, 9},
        ClipCase{"top_left_corner", -15, -15, 0, 0, 320, 200, true, 15, 15, 15, 15},
        ClipCase{"bottom_right_corner", 319, 199, 0, 0, 320, 200, true, 0, 0, 0, 0},
        ClipCase{"at_max_x", 100, 50, 10, 10, 100, 100, false, 0, 0, 0, 0},
        ClipCase{"one_left_of_max_x", 99, 50, 10, 10, 100, 100, true, 0, 0, 0, 15},
        ClipCase{"last_column_left_of_min_x", -6, 50, 10, 10, 100, 100, false, 0, 0, 0, 0},
        ClipCase{"last_column_on_min_x", -5, 50, 10, 10, 100, 100, true, 15, 15, 0, 15},
        ClipCase{"at_max_y", 50, 100, 10, 10, 100, 100, false, 0, 0, 0, 0},
        ClipCase{"last_row_above_min_y", 50, -6, 10, 10, 100, 100, false, 0, 0, 0, 0},
        ClipCase{"last_row_on_min_y", 50, -5, 10, 10, 100, 100, true, 0, 15, 15, 15},
        ClipCase{"far_outside", 5000, -5000, 0, 0, 320, 200, false, 0, 0, 0, 0},
        // A rectangle smaller than the sprite that it overhangs on all
        // sides: cut on both sides of each axis.
        ClipCase{"overhang_both_sides", 16, 16, 20, 22, 28, 25, true, 4, 11, 6, 8},
        ClipCase{"empty_rectangle", 100, 50, 105, 55, 105, 55, false, 0, 0, 0, 0}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(DbSprite, ClippedDrawingInsideEqualsPlainDrawing) {
    for (auto [x, y] : {std::pair{0, 0}, std::pair{304, 184}, std::pair{100, 50}}) {
        vpc::far_memset(double_buffer, BG, 65536);
        s_.x = x;
        s_.y = y;
        draw_sprite_DB(&s_);
        const Buffer plain = buffer();
        // Refilled so that pixels left by the plain drawing cannot hide ones the clipped drawing
        // misses.
        vpc::far_memset(double_buffer, BG, 65536);
        draw_sprite_clipped_DB(&s_, 0, 0, 320, 200);
        EXPECT_EQ(buffer(), plain) << x << "," << y;
    }
}

TEST_F(DbSprite, ScaleToOwnSizeEqualsPlainDrawing) {
    s_.x = 40;
    s_.y = 30;
    scale_sprite_DB(&s_, 16.0f);
    EXPECT_EQ(buffer(), drawn(40, 30));
}

// Buffer pixel (x + j, y + i) of an n x n square from frame pixel (fc(j), fr(i)).
template <class FC, class FR>
Buffer scaled(int x, int y, int n, FC fc, FR fr) {
    Buffer b(65536, BG);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Zero is tested on the source pixel, so a transparent one leaves a hole as large as
            // its enlarged block.
            const uint8_t p = frame_pixel(fc(j), fr(i));
            if (p) b[static_cast<size_t>((y + i) * 320 + x + j)] = p;
        }
    return b;
}

TEST_F(DbSprite, ScaleToTwiceTheSizeDrawsTwoByTwoBlocks) {
    s_.x = 200;
    s_.y = 100;
    scale_sprite_DB(&s_, 32.0f);
    // Destination indexes 0 and 1 read source 0, and 30 and 31 read source 15.
    auto half = [](int k) { return k / 2; };
    EXPECT_EQ(buffer(), scaled(200, 100, 32, half, half));
}

TEST_F(DbSprite, ScaleToHalfTheSizeSamplesEverySecondPixel) {
    s_.x = 3;
    s_.y = 4;
    scale_sprite_DB(&s_, 8.0f);
    // Indexes run 0, 2, up to 14, so source row and column 15 are not sampled.
    auto twice = [](int k) { return k * 2; };
    EXPECT_EQ(buffer(), scaled(3, 4, 8, twice, twice));
}

// 16.9 gives a 16 x 16 square whose indexes advance by 16 / 16.9 and are
// truncated: source column 0 is used twice and column 15 never.
TEST_F(DbSprite, ScaleToAFractionalSideTruncatesTheIndexes) {
    s_.x = 60;
    s_.y = 70;
    scale_sprite_DB(&s_, 16.9f);
    std::vector<int> index(16);
    float acc = 0.0f;
    const float step = 16.0f / 16.9f;
    for (int k = 0; k < 16; ++k) {
        index[static_cast<size_t>(k)] = static_cast<int>(acc);
        // Summed step by step in float, because k * step can round differently. The step is about
        // 0.947, so index 1 truncates to 0 and index 15, at about 14.2, to 14.
        acc += step;
    }
    EXPECT_EQ(index[1], 0);
    EXPECT_EQ(index[15], 14);
    auto at = [&](int k) { return index[static_cast<size_t>(k)]; };
    EXPECT_EQ(buffer(), scaled(60, 70, 16, at, at));
}

TEST_F(DbSprite, ScaleBelowOnePixelDrawsNothing) {
    s_.x = 60;
    s_.y = 70;
    // NaN is listed because ordered comparisons with it are false, so a plain `scale < 1` test
    // would let it through.
    for (float scale : {0.5f, 0.0f, 0.99f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        scale_sprite_DB(&s_, scale);
        EXPECT_EQ(buffer(), background()) << scale;
    }
}

TEST_F(DbSprite, NonSquareSpriteIsStillDrawnSquare) {
    sprite_width = 8;
    sprite_height = 4;
    sprite_type s;
    sprite_init(&s, 10, 10, 0, 0, 0, 0);
    s.frames[0] = dos::farmalloc(8 * 4 + 1);
    for (int i = 0; i < 32; ++i) s.frames[0][i] = static_cast<uint8_t>(i + 1);
    scale_sprite_DB(&s, 8.0f);
    // Columns step by 1, rows by 0.5.
    const Buffer b = buffer();
    // Row i reads source row i / 2: at i = 5, j = 3 the value is 2 * 8 + 3 + 1 = 20.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) ASSERT_EQ(b[(10 + i) * 320 + 10 + j], (i / 2) * 8 + j + 1) << j << "," << i;
    // Row 18 is the first below the 8 x 8 square and must still be background.
    EXPECT_EQ(b[18 * 320 + 10], BG);
    sprite_delete(&s);
    // Restored before teardown, which deletes the 16 x 16 sprite made in SetUp.
    sprite_width = 16;
    sprite_height = 16;
}

TEST_F(DbSprite, TransparentFrameNeverChangesTheBuffer) {
    for (int i = 0; i < 256; ++i) s_.frames[0][i] = 0;
    s_.x = 100;
    s_.y = 100;
    draw_sprite_DB(&s_);
    draw_sprite_clipped_DB(&s_, 0, 0, 320, 200);
    scale_sprite_DB(&s_, 16.0f);
    scale_sprite_DB(&s_, 40.0f);
    EXPECT_EQ(buffer(), background());
}

// Without a frame or a background block nothing is drawn or copied.
TEST_F(DbSprite, MissingBlocksAreNeverUsed) {
    sprite_type s;
    // With no far heap left, sprite_init cannot get a background block; the double buffer and s_
    // were allocated earlier and stay usable for the final comparison.
    vpc::set_far_heap_size(0);
    sprite_init(&s, 20, 20, 0, 0, 0, 0);
    ASSERT_FALSE(s.background);
    behind_sprite_DB(&s);
    erase_sprite_DB(&s);
    draw_sprite_DB(&s);
    draw_sprite_clipped_DB(&s, 0, 0, 320, 200);
    scale_sprite_DB(&s, 16.0f);
    s.curr_frame = 40;
    draw_sprite_DB(&s);
    draw_sprite_clipped_DB(&s, 0, 0, 320, 200);
    scale_sprite_DB(&s, 16.0f);
    EXPECT_EQ(buffer(), background());
}

} // namespace
