// Sprites on the screen: set-up, cutting frames from a picture, drawing with
// colour 0 transparent, saving and restoring the background, collisions, and
// what happens when the far heap has no block to give.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "gamelib/graph2.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {

// One step right adds 3 and one step down adds 11, modulo 256, so a copy that is off by a single
// column or row gives different bytes. Pixel (18, 1) holds 54 + 11 + 1 = 66.
uint8_t picture_pattern(int x, int y) { return static_cast<uint8_t>(x * 3 + y * 11 + 1); }
// The value rises by 1 or 2 from one byte to the next and by 520, or 8 modulo 256, from one row to
// the next, so a save or restore shifted by one place shows up.
uint8_t screen_pattern(long i) { return static_cast<uint8_t>((i * 13) >> 3); }

// Takes 65536 bytes although 320 x 200 pixels fill only 64000, so comparing two copies also
// catches writes below the last visible row.
std::vector<uint8_t> screen_copy() {
    const uint8_t* v = vpc::vga_memory();
    return std::vector<uint8_t>(v, v + 65536);
}

class Sprite : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        vpc::reset();
        setvmode(0x13);
        sprite_width = 16;
        sprite_height = 16;
        for (long i = 0; i < 65536; ++i) video_buffer[i] = screen_pattern(i);
    }
    // The sprite size is global and the tests change it; putting 16 x 16 back keeps one test's
    // size from reaching later code in the same process.
    void TearDown() override {
        sprite_width = 16;
        sprite_height = 16;
    }

    // A picture block whose every byte tells its position.
    void make_picture() {
        // pic_ starts out zeroed, so PCX_init has to run before the loop writes through its
        // buffer.
        PCX_init(&pic_);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) pic_.buffer[y * 320 + x] = static_cast<char>(picture_pattern(x, y));
    }

    // A frame in slot `slot` with the given pixel function.
    template <class F>
    void set_frame(sprite_type& s, int slot, F pixel) {
        // The block follows the global size in force now, so set that size first. It has one byte
        // more than the pixels, 257 for 16 x 16, and the loop leaves that last byte unset.
        // num_frames is not raised: drawing works from curr_frame and the slot alone.
        s.frames[slot] = dos::farmalloc(static_cast<unsigned long>(sprite_width * sprite_height + 1));
        ASSERT_TRUE(s.frames[slot]);
        for (int r = 0; r < sprite_height; ++r)
            for (int c = 0; c < sprite_width; ++c) s.frames[slot][r * sprite_width + c] = pixel(c, r);
    }

    pcx_picture pic_{};
};

TEST_F(Sprite, InitSetsUpAnEmptySprite) {
    sprite_type s;
    // Distinct values go in before the call, so the checks at the end can tell a field left alone
    // from one that was cleared or mixed up with another.
    s.counter_1 = 11;
    s.threshold_3 = 12;
    s.x_clip = 13;
    s.visible = 14;
    int marker = 0;
    s.extra_data = &marker;
    for (auto& f : s.frames) f = video_buffer;   // anything not null
    // sprite_init copies the global size into the record, so the size must be set before the call.
    sprite_width = 12;
    sprite_height = 9;
    const int blocks = vpc::far_blocks_in_use();

    sprite_init(&s, 40, 50, 1, 2, 3, 4);
    EXPECT_EQ(s.x, 40);
    EXPECT_EQ(s.y, 50);
    EXPECT_EQ(s.x_old, 40);
    EXPECT_EQ(s.y_old, 50);
    EXPECT_EQ(s.width, 12);
    EXPECT_EQ(s.height, 9);
    EXPECT_EQ(s.anim_clock, 1);
    EXPECT_EQ(s.anim_speed, 2);
    EXPECT_EQ(s.motion_clock, 3);
    EXPECT_EQ(s.motion_speed, 4);
    EXPECT_EQ(s.curr_frame, 0);
    EXPECT_EQ(s.state, SPRITE_DEAD);
    EXPECT_EQ(s.num_frames, 0);
    for (int i = 0; i < MAX_SPRITE_FRAMES; ++i) EXPECT_FALSE(s.frames[i]) << i;
    EXPECT_TRUE(s.background);
    EXPECT_EQ(vpc::far_blocks_in_use(), blocks + 1);
    // The caller's fields are left alone.
    EXPECT_EQ(s.counter_1, 11);
    EXPECT_EQ(s.threshold_3, 12);
    EXPECT_EQ(s.x_clip, 13);
    EXPECT_EQ(s.visible, 14);
    EXPECT_EQ(s.extra_data, &marker);
}

struct GrabCase {
    int w, h, gx, gy;
};

// GoogleTest uses this operator to print the parameter when a case fails.
std::ostream& operator<<(std::ostream& os, const GrabCase& c) {
    return os << c.w << "x" << c.h << " cell " << c.gx << "," << c.gy;
}

class SpriteGrab : public Sprite, public ::testing::WithParamInterface<GrabCase> {};

// Cell (gx, gy) starts one pixel inside the grid lines: column (w + 1) gx + 1,
// row (h + 1) gy + 1.
TEST_P(SpriteGrab, CopiesTheCellInsideItsGridLines) {
    const GrabCase c = GetParam();
    make_picture();
    sprite_width = c.w;
    sprite_height = c.h;
    sprite_type s;
    sprite_init(&s, 0, 0, 0, 0, 0, 0);
    // Slot 3 is filled while slots 0 to 2 stay empty, and num_frames becomes 1: it counts grabs
    // and does not give the highest slot in use.
    PCX_grab_bitmap(&pic_, &s, 3, c.gx, c.gy);
    ASSERT_TRUE(s.frames[3]);
    EXPECT_EQ(s.num_frames, 1);
    // Neighbouring cells share one grid line, so the pitch is the cell size plus 1, and the final
    // 1 steps over the first line. An 8 x 5 cell at 3,2 starts at column 9 * 3 + 1 = 28 and row 6
    // * 2 + 1 = 13.
    const int x0 = (c.w + 1) * c.gx + 1;
    const int y0 = (c.h + 1) * c.gy + 1;
    for (int r = 0; r < c.h; ++r)
        for (int col = 0; col < c.w; ++col)
            ASSERT_EQ(s.frames[3][r * c.w + col], picture_pattern(x0 + col, y0 + r)) << col << "," << r;
}

// Cell 17,10 covers columns 290-305 and rows 171-186. It is the last whole 16 x 16 cell, since the
// next column would end at 322 and the next row at 203.
INSTANTIATE_TEST_SUITE_P(Cells, SpriteGrab,
                         ::testing::Values(GrabCase{16, 16, 1, 0},    // columns 18-33, rows 1-16
                                           GrabCase{16, 16, 0, 0}, GrabCase{16, 16, 17, 10},
                                           GrabCase{8, 5, 3, 2}, GrabCase{1, 1, 100, 50}));

TEST_F(Sprite, GrabCellOneZeroIsColumns18To33OfRows1To16) {
    make_picture();
    sprite_type s;
    sprite_init(&s, 0, 0, 0, 0, 0, 0);
    PCX_grab_bitmap(&pic_, &s, 0, 1, 0);
    EXPECT_EQ(s.frames[0][0], picture_pattern(18, 1));
    EXPECT_EQ(s.frames[0][15], picture_pattern(33, 1));
    EXPECT_EQ(s.frames[0][255], picture_pattern(33, 16));
}

TEST_F(Sprite, GrabbingSlotZeroTwiceCountsTwoFrames) {
    make_picture();
    sprite_type s;
    sprite_init(&s, 0, 0, 0, 0, 0, 0);
    // Counted after sprite_init, so the background block is already included and only the two
    // grabs add to it.
    const int blocks = vpc::far_blocks_in_use();
    PCX_grab_bitmap(&pic_, &s, 0, 0, 0);
    // The second grab overwrites the slot, so the old pointer is kept here to look at the first
    // block afterwards.
    const auto first = s.frames[0];
    PCX_grab_bitmap(&pic_, &s, 0, 2, 1);
    EXPECT_EQ(s.num_frames, 2);
    EXPECT_NE(s.frames[0], first);
    EXPECT_EQ(s.frames[0][0], picture_pattern(35, 18));
    // The first block is not released.
    EXPECT_EQ(vpc::far_blocks_in_use(), blocks + 2);
    EXPECT_EQ(first[0], picture_pattern(1, 1));
}

TEST_F(Sprite, SlotsOutsideTheRecordAreNotGrabbedIntoOrDrawn) {
    make_picture();
    sprite_type s;
    sprite_init(&s, 10, 10, 0, 0, 0, 0);
    const int blocks = vpc::far_blocks_in_use();
    PCX_grab_bitmap(&pic_, &s, MAX_SPRITE_FRAMES, 0, 0);
    PCX_grab_bitmap(&pic_, &s, -1, 0, 0);
    EXPECT_EQ(vpc::far_blocks_in_use(), blocks);
    EXPECT_EQ(s.num_frames, 0);
    const auto before = screen_copy();
    // One below the first slot, the first one past the end, and one far beyond it.
    for (int f : {-1, MAX_SPRITE_FRAMES, 1000}) {
        s.curr_frame = f;
        draw_sprite(&s);
    }
    EXPECT_EQ(screen_copy(), before);
}

TEST_F(Sprite, DrawSkipsColourZeroAndDrawsEverythingElse) {
    // Every third diagonal is transparent and column 5 is otherwise 255, the highest colour. The
    // remaining values run up to 1 + 15 + 225 = 241, so none of them wraps round to 0 by accident.
    auto pixel = [](int c, int r) {
        return static_cast<uint8_t>((c + r) % 3 == 0 ? 0 : (c == 5 ? 255 : 1 + c + r * 15));
    };
    sprite_type s;
    sprite_init(&s, 100, 60, 0, 0, 0, 0);
    set_frame(s, 0, pixel);
    const auto before = screen_copy();
    draw_sprite(&s);
    const uint8_t* v = vpc::vga_memory();
    int drawn = 0;
    for (long i = 0; i < 65536; ++i) {
        const int x = static_cast<int>(i % 320), y = static_cast<int>(i / 320);
        const int c = x - 100, r = y - 60;
        const bool inside = c >= 0 && c < 16 && r >= 0 && r < 16;
        if (inside && pixel(c, r) != 0) {
            ASSERT_EQ(v[i], pixel(c, r)) << x << "," << y;
            ++drawn;
        } else {
            ASSERT_EQ(v[i], before[i]) << x << "," << y;
        }
    }
    // Of the 256 pixels 86 are transparent, which leaves 170. The bound makes sure the comparison
    // above really met solid pixels.
    EXPECT_GT(drawn, 150);
    EXPECT_EQ(v[60 * 320 + 105], 255);
}

TEST_F(Sprite, AllZeroFrameLeavesTheScreen) {
    sprite_type s;
    sprite_init(&s, 0, 0, 0, 0, 0, 0);
    set_frame(s, 5, [](int, int) { return uint8_t{0}; });
    s.curr_frame = 5;
    const auto before = screen_copy();
    // With a height of 16, y = 184 puts the sprite's last row on screen row 199.
    for (int y : {0, 90, 184}) {
        s.y = y;
        s.x = y;
        draw_sprite(&s);
    }
    EXPECT_EQ(screen_copy(), before);
}

class SpriteRoundTrip : public Sprite, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(SpriteRoundTrip, BehindDrawEraseLeavesTheScreenAsItWas) {
    const auto [x, y] = GetParam();
    sprite_type s;
    sprite_init(&s, x, y, 0, 0, 0, 0);
    set_frame(s, 0, [](int c, int r) { return static_cast<uint8_t>(c == r ? 0 : 200 + c); });
    const auto before = screen_copy();
    // The background must be saved before drawing; in the other order the saved block would hold
    // the sprite itself and erasing would put it back on the screen.
    behind_sprite(&s);
    draw_sprite(&s);
    // Without this check a draw that did nothing would pass the final comparison too.
    EXPECT_NE(screen_copy(), before);
    erase_sprite(&s);
    EXPECT_EQ(screen_copy(), before);
}

// The four screen corners, where 304 = 320 - 16 and 184 = 200 - 16, and one position in the
// middle.
INSTANTIATE_TEST_SUITE_P(Positions, SpriteRoundTrip,
                         ::testing::Values(std::pair{0, 0}, std::pair{304, 184}, std::pair{304, 0},
                                           std::pair{0, 184}, std::pair{151, 97}));

TEST_F(Sprite, BehindSavesTheRectangleRowByRow) {
    sprite_width = 5;
    sprite_height = 3;
    sprite_type s;
    sprite_init(&s, 7, 2, 0, 0, 0, 0);
    // The saved rows are packed at the sprite's width, not the screen's: column 2 of row 1 lands
    // at index 7 and comes from screen offset 3 * 320 + 9 = 969.
    behind_sprite(&s);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(s.background[r * 5 + c], screen_pattern((2 + r) * 320 + 7 + c)) << c << "," << r;
    // Erase puts the rectangle back where the sprite is now.
    s.x = 200;
    s.y = 100;
    // Erasing goes by x and y, not by x_old and y_old, which still hold 7 and 2. A moving sprite
    // therefore has to be erased before its position changes.
    erase_sprite(&s);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(vpc::vga_memory()[(100 + r) * 320 + 200 + c], screen_pattern((2 + r) * 320 + 7 + c));
}

struct CollideCase {
    int size;
    int x1, y1, x2, y2;
    int expect;
};

std::ostream& operator<<(std::ostream& os, const CollideCase& c) {
    return os << c.size << "px " << c.x1 << "," << c.y1 << " vs " << c.x2 << "," << c.y2;
}

class SpriteCollide : public Sprite, public ::testing::WithParamInterface<CollideCase> {};

TEST_P(SpriteCollide, ComparesThePositionsAlone) {
    const CollideCase c = GetParam();
    // The records below keep a width and height of zero, so the collision size can only come from
    // these globals.
    sprite_width = sprite_height = c.size;
    sprite_type a{}, b{};
    a.x = c.x1;
    a.y = c.y1;
    b.x = c.x2;
    b.y = c.y2;
    b.state = SPRITE_ALIVE;
    EXPECT_EQ(sprite_collide(&a, &b), c.expect);
    EXPECT_EQ(sprite_collide(&b, &a), c.expect);
}

// At 16 pixels a distance of 13 on both axes is a hit and 14 on either axis is a miss. At 7 pixels
// 6 hits and 7 misses, so the margin is not a fixed 2 pixels.
INSTANTIATE_TEST_SUITE_P(
    Limits, SpriteCollide,
    ::testing::Values(CollideCase{16, 100, 100, 113, 87, 1}, CollideCase{16, 100, 100, 114, 100, 0},
                      CollideCase{16, 100, 100, 100, 114, 0}, CollideCase{16, 100, 100, 100, 100, 1},
                      CollideCase{16, 100, 100, 87, 113, 1}, CollideCase{16, 100, 100, 86, 100, 0},
                      CollideCase{16, 0, 0, 13, 13, 1}, CollideCase{16, 0, 0, 14, 13, 0},
                      CollideCase{7, 50, 50, 56, 44, 1}, CollideCase{7, 50, 50, 57, 50, 0},
                      CollideCase{7, 50, 50, 50, 43, 0}));

TEST_F(Sprite, DeleteReleasesBackgroundAndFrames) {
    make_picture();
    const int blocks = vpc::far_blocks_in_use();
    sprite_type s;
    sprite_init(&s, 0, 0, 0, 0, 0, 0);
    PCX_grab_bitmap(&pic_, &s, 0, 0, 0);
    // Slots 0, 23 and 7 leave gaps, so a release that walked only the first num_frames slots would
    // miss two blocks. The count of 4 is these three plus the background.
    PCX_grab_bitmap(&pic_, &s, 23, 1, 0);
    PCX_grab_bitmap(&pic_, &s, 7, 2, 0);
    EXPECT_EQ(vpc::far_blocks_in_use(), blocks + 4);
    sprite_delete(&s);
    EXPECT_EQ(vpc::far_blocks_in_use(), blocks);
}

// Without a block there is nothing to draw through or copy into.
TEST_F(Sprite, MissingBlocksAreNeverUsed) {
    make_picture();
    // The picture is made first, while the heap can still give blocks.
    vpc::set_far_heap_size(0);
    sprite_type s;
    sprite_init(&s, 30, 30, 0, 0, 0, 0);
    EXPECT_FALSE(s.background);
    PCX_grab_bitmap(&pic_, &s, 0, 0, 0);
    EXPECT_FALSE(s.frames[0]);
    // The count goes up even when no block was had, so num_frames does not prove that a slot holds
    // a frame; test the slot itself.
    EXPECT_EQ(s.num_frames, 1);
    const auto before = screen_copy();
    behind_sprite(&s);
    draw_sprite(&s);
    erase_sprite(&s);
    EXPECT_EQ(screen_copy(), before);
    sprite_delete(&s);
}

// The block size is a signed 16-bit number: sprites of 32,767 pixels or more
// get no blocks, also where the size would wrap round to a small one.
TEST_F(Sprite, OversizedSpritesGetNoBlocks) {
    make_picture();
    // The size asked for is width * height + 1 and may reach 32767. 181 x 181 needs 32762 and
    // 32766 x 1 exactly 32767, while 32767 x 1 needs 32768. In 16 bits 256 x 256 would wrap to 1
    // and 300 x 300 to 24465, both of which look valid, so the check must come before the size is
    // narrowed.
    struct { int w, h; bool ok; } cases[] = {{181, 181, true}, {32766, 1, true}, {32767, 1, false},
                                             {200, 200, false}, {256, 256, false}, {300, 300, false},
                                             {-4, 4, false}};
    for (const auto& c : cases) {
        sprite_width = c.w;
        sprite_height = c.h;
        sprite_type s;
        sprite_init(&s, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(static_cast<bool>(s.background), c.ok) << c.w << "x" << c.h;
        PCX_grab_bitmap(&pic_, &s, 1, 0, 0);
        EXPECT_EQ(static_cast<bool>(s.frames[1]), c.ok) << c.w << "x" << c.h;
        // Releasing on each pass keeps blocks from piling up, so a later refusal comes from the
        // size and not from a full heap.
        sprite_delete(&s);
    }
}

} // namespace
