// Bitmaps: the sizes bitmap_allocate accepts and refuses, get and put between
// the screen and the double buffer, transparent puts and empty rectangles.
#include <gtest/gtest.h>

#include "testutil.h"

#include <ostream>
#include <vector>

#include "gamelib/graph4.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {

using Buffer = std::vector<uint8_t>;

// Values run from 1 to 251, so a zero on the screen can only have been written by a test.
// Neighbours differ along a row and down a column: offset 0 gives 1, offset 1 gives 12 and offset
// 320, one row down, gives 8.
uint8_t pattern(long i) { return static_cast<uint8_t>(1 + (i * 11 + (i >> 8)) % 251); }   // never 0

// Copies the full 64 KiB window, not just the 64,000 visible bytes, so that a stray write into the
// 1,536 bytes below the picture shows up in a comparison too.
Buffer screen() {
    const uint8_t* v = vpc::vga_memory();
    return Buffer(v, v + 65536);
}

// Reads 64 KiB from p whatever the size of the block there, so writes past the block's end are
// seen as well.
Buffer segment(vpc::far_ptr<unsigned char> p) {
    Buffer b(65536);
    for (long i = 0; i < 65536; ++i) b[static_cast<size_t>(i)] = p[i];
    return b;
}

class Bitmap : public ::testing::Test {
protected:
    // The mode is set before the pattern is written, because a BIOS mode set clears the screen.
    // double_buffer is a global and starts each test as null, since TearDown calls delete_DB even
    // after tests that never called create_DB.
    void SetUp() override {
        vpc::set_console_echo(false);
        vpc::reset();
        setvmode(0x13);
        for (long i = 0; i < 65536; ++i) video_buffer[i] = pattern(i);
        double_buffer = nullptr;
    }
    void TearDown() override { delete_DB(); }
};

// result is what bitmap_allocate returns, 1 or 0; the test also uses it as the number of far
// blocks the call should add.
struct AllocCase {
    int width, height;
    int result;
};

// GoogleTest prints a failing parameter through this operator, as "181x181" instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const AllocCase& c) {
    return os << c.width << "x" << c.height;
}

class BitmapAllocate : public Bitmap, public ::testing::WithParamInterface<AllocCase> {};

// The size is width x height + 1 as a signed 16-bit number.
TEST_P(BitmapAllocate, AcceptsUpTo32766PixelsOnly) {
    const AllocCase c = GetParam();
    bitmap bm;
    // Values unlike the requested sizes: the checks below show that bitmap_allocate leaves width
    // and height alone, so a caller has to set them itself.
    bm.width = 3;
    bm.height = 4;
    bm.buffer = video_buffer;   // anything, to see it replaced
    const size_t log = vpc::console_log().size();
    const int blocks = vpc::far_blocks_in_use();
    EXPECT_EQ(bitmap_allocate(&bm, c.width, c.height), c.result);
    EXPECT_EQ(static_cast<bool>(bm.buffer), c.result == 1);
    EXPECT_EQ(vpc::far_blocks_in_use(), blocks + c.result);
    EXPECT_EQ(bm.width, 3);
    EXPECT_EQ(bm.height, 4);
    EXPECT_EQ(vpc::console_log().size(), log);   // nothing printed
    // Runs for refused sizes too, where the buffer is null; the block count must return to its
    // start either way.
    bitmap_delete(&bm);
    EXPECT_EQ(vpc::far_blocks_in_use(), blocks);
}

// The limit is 32,767 bytes: 32766 x 1 needs exactly that, 32767 x 1 one more. 181 x 181 is 32,761
// pixels and fits. An empty bitmap still gets its one extra byte, while -1 x 1 gives a size of 0
// and -5 x 3 one of -14, both refused.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BitmapAllocate,
    ::testing::Values(AllocCase{10, 10, 1}, AllocCase{0, 10, 1}, AllocCase{10, 0, 1},
                      AllocCase{181, 181, 1}, AllocCase{32766, 1, 1}, AllocCase{1, 32766, 1},
                      AllocCase{32767, 1, 0}, AllocCase{200, 200, 0}, AllocCase{65535, 1, 0},
                      AllocCase{256, 256, 0},    // 65,536 pixels: the 16-bit size would be 1
                      AllocCase{300, 300, 0},    // 90,000: it would wrap to 24,465
                      AllocCase{-5, 3, 0}, AllocCase{-1, 1, 0}));

TEST_F(Bitmap, AllocateReservesOneByteMoreThanThePixels) {
    // 16 x 1 needs 17 bytes, which the heap counts apart from 16.
    ASSERT_GT(tvtest::heap_cost(17), tvtest::heap_cost(16));
    // Only free memory is compared, so each bitmap is deleted before the next measurement. The 16
    // x 1 case is the one the assertion above proves able to show a missing extra byte.
    for (auto [w, h] : {std::pair{16, 1}, std::pair{10, 10}, std::pair{100, 50}}) {
        const unsigned long expect = tvtest::heap_cost(static_cast<unsigned long>(w * h + 1));
        const unsigned long before = dos::farcoreleft();
        bitmap bm{};
        ASSERT_EQ(bitmap_allocate(&bm, w, h), 1);
        EXPECT_EQ(before - dos::farcoreleft(), expect) << w << "x" << h;
        bitmap_delete(&bm);
    }
}

TEST_F(Bitmap, ExhaustedHeapGivesZeroAndNull) {
    vpc::set_far_heap_size(0);
    bitmap bm{};
    // Not null beforehand, so the check below proves that a failed allocation overwrites the
    // pointer.
    bm.buffer = video_buffer;
    EXPECT_EQ(bitmap_allocate(&bm, 2, 2), 0);
    EXPECT_FALSE(bm.buffer);
    // And a bitmap without a block is neither filled nor put.
    const Buffer before = screen();
    // A valid, non-empty rectangle on the screen, which leaves the null buffer as the only reason
    // for get and put to do nothing.
    bm.x = 10;
    bm.y = 10;
    bm.width = 2;
    bm.height = 2;
    bitmap_get(&bm, video_buffer);
    bitmap_put(&bm, video_buffer, 0);
    bitmap_put(&bm, video_buffer, 1);
    bitmap_delete(&bm);
    EXPECT_EQ(screen(), before);
}

struct Rect {
    int x, y, w, h;
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << r.w << "x" << r.h << " at " << r.x << "," << r.y;
}

class BitmapRoundTrip : public Bitmap, public ::testing::WithParamInterface<Rect> {};

TEST_P(BitmapRoundTrip, GetThenOpaquePutLeavesTheScreenAndCopiesToTheDoubleBuffer) {
    const Rect r = GetParam();
    bitmap bm{};
    ASSERT_EQ(bitmap_allocate(&bm, r.w, r.h), 1);
    bm.x = r.x;
    bm.y = r.y;
    bm.width = r.w;
    bm.height = r.h;
    const Buffer before = screen();
    bitmap_get(&bm, video_buffer);
    // The block holds rows of r.w bytes with no padding. For the 10 x 10 case at 310,190 the last
    // byte, index 99, comes from offset 199 * 320 + 319 = 63999.
    for (int row = 0; row < r.h; ++row)
        for (int c = 0; c < r.w; ++c)
            ASSERT_EQ(bm.buffer[row * r.w + c], before[(r.y + row) * 320 + r.x + c]) << c << "," << row;
    bitmap_put(&bm, video_buffer, 0);
    EXPECT_EQ(screen(), before);

    ASSERT_EQ(create_DB(200), 1);
    bitmap_put(&bm, double_buffer, 0);
    const Buffer db = segment(double_buffer);
    // The new double buffer is expected to be zero outside the rectangle. As the pattern has no
    // zeros, a pixel that was not copied cannot pass for a copied one. Offsets from 64000 up give
    // rows 200 to 204, outside all the rectangles.
    for (long i = 0; i < 65536; ++i) {
        const int x = static_cast<int>(i % 320), y = static_cast<int>(i / 320);
        const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
        ASSERT_EQ(db[i], inside ? before[i] : 0) << x << "," << y;
    }
}

// The cases touch the corners and edges of the screen. 320 x 100 is 32,000 pixels, within the
// allocation limit; a full screen of 64,000 would not be.
INSTANTIATE_TEST_SUITE_P(Rects, BitmapRoundTrip,
                         ::testing::Values(Rect{0, 0, 10, 10}, Rect{310, 190, 10, 10}, Rect{100, 50, 37, 21},
                                           Rect{0, 0, 320, 100}, Rect{319, 199, 1, 1}, Rect{0, 199, 320, 1}));

TEST_F(Bitmap, PutMovesTheRectangleToAnotherPlace) {
    bitmap bm{};
    ASSERT_EQ(bitmap_allocate(&bm, 20, 5), 1);
    bm.x = 5;
    bm.y = 6;
    bm.width = 20;
    bm.height = 5;
    const Buffer before = screen();
    bitmap_get(&bm, video_buffer);
    // The same x and y serve as source for get and as target for put, so moving a picture means
    // changing them between the two calls.
    bm.x = 200;
    bm.y = 150;
    bitmap_put(&bm, video_buffer, 0);
    const Buffer after = screen();
    for (long i = 0; i < 65536; ++i) {
        const int x = static_cast<int>(i % 320), y = static_cast<int>(i / 320);
        // The shift is 195 across and 144 down: the target's first pixel 200,150 must hold what
        // was at 5,6. The source rectangle falls in the other branch and must be unchanged.
        if (x >= 200 && x < 220 && y >= 150 && y < 155)
            ASSERT_EQ(after[i], before[(y - 144) * 320 + x - 195]) << x << "," << y;
        else
            ASSERT_EQ(after[i], before[i]) << x << "," << y;
    }
}

TEST_F(Bitmap, TransparentPutSkipsColourZero) {
    bitmap bm{};
    ASSERT_EQ(bitmap_allocate(&bm, 8, 8), 1);
    bm.x = 50;
    bm.y = 60;
    bm.width = 8;
    bm.height = 8;
    for (int i = 0; i < 64; ++i) bm.buffer[i] = 0;
    const Buffer before = screen();

    bitmap_put(&bm, video_buffer, 1);
    EXPECT_EQ(screen(), before);

    // Zeros at each third pixel, otherwise 200 to 249. As 8 is no multiple of 3, the gaps move
    // from row to row: columns 0, 3, 6 in the first, 1, 4, 7 in the second.
    for (int i = 0; i < 64; ++i) bm.buffer[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : 200 + i % 50);
    // A 7 instead of 1: any non-zero flag is expected to mean transparent.
    bitmap_put(&bm, video_buffer, 7);
    Buffer after = screen();
    for (long i = 0; i < 65536; ++i) {
        const int x = static_cast<int>(i % 320), y = static_cast<int>(i / 320);
        // k means something only within the rectangle, so the check tests inside first.
        const int k = (y - 60) * 8 + (x - 50);
        const bool inside = x >= 50 && x < 58 && y >= 60 && y < 68;
        ASSERT_EQ(after[i], inside && k % 3 != 0 ? 200 + k % 50 : before[i]) << x << "," << y;
    }

    for (int i = 0; i < 64; ++i) bm.buffer[i] = 0;
    bitmap_put(&bm, video_buffer, 0);   // opaque: the rectangle goes black
    after = screen();
    for (long i = 0; i < 65536; ++i) {
        const int x = static_cast<int>(i % 320), y = static_cast<int>(i / 320);
        const bool inside = x >= 50 && x < 58 && y >= 60 && y < 68;
        ASSERT_EQ(after[i], inside ? 0 : before[i]) << x << "," << y;
    }
}

TEST_F(Bitmap, EmptyRectanglesChangeNothing) {
    bitmap bm{};
    ASSERT_EQ(bitmap_allocate(&bm, 10, 10), 1);
    // Fills 101 bytes, the 100 pixels and the extra one.
    for (int i = 0; i <= 100; ++i) bm.buffer[i] = 0x77;
    const Buffer before = screen();
    const Buffer block = segment(bm.buffer);
    bm.x = 30;
    bm.y = 30;
    // The block stays 10 x 10 while the fields change, so only width and height can stop the copy.
    // The negative sizes would show a loop or a count that takes them as large unsigned numbers.
    for (auto [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{0, 0}, std::pair{-3, 10}, std::pair{10, -3}}) {
        bm.width = w;
        bm.height = h;
        bitmap_get(&bm, video_buffer);
        bitmap_put(&bm, video_buffer, 0);
        bitmap_put(&bm, video_buffer, 1);
        EXPECT_EQ(screen(), before) << w << "x" << h;
        EXPECT_EQ(segment(bm.buffer), block) << w << "x" << h;
    }
}

TEST_F(Bitmap, OnePixelAtTheLastPositionTouchesOnlyTheLastPixel) {
    ASSERT_EQ(create_DB(200), 1);
    for (long i = 0; i < 65536; ++i) double_buffer[i] = 0x33;
    // 199 * 320 + 319 = 63999, with a value unlike its surroundings.
    double_buffer[63999] = 0x99;
    bitmap bm{};
    ASSERT_EQ(bitmap_allocate(&bm, 1, 1), 1);
    bm.buffer[1] = 0xEE;   // the spare byte
    bm.x = 319;
    bm.y = 199;
    bm.width = 1;
    bm.height = 1;
    bitmap_get(&bm, double_buffer);
    EXPECT_EQ(bm.buffer[0], 0x99);
    EXPECT_EQ(bm.buffer[1], 0xEE);

    // A new value, so that the puts cannot pass by leaving an old pixel in place. Being non-zero,
    // it must also be written by the transparent put below.
    bm.buffer[0] = 0x42;
    const Buffer before = screen();
    bitmap_put(&bm, video_buffer, 0);
    const Buffer after = screen();
    for (long i = 0; i < 65536; ++i) ASSERT_EQ(after[i], i == 63999 ? 0x42 : before[i]) << i;
    bitmap_put(&bm, double_buffer, 1);
    const Buffer db = segment(double_buffer);
    for (long i = 0; i < 65536; ++i) ASSERT_EQ(db[i], i == 63999 ? 0x42 : 0x33) << i;
}

TEST_F(Bitmap, NullSourceOrDestinationIsNotUsed) {
    bitmap bm{};
    ASSERT_EQ(bitmap_allocate(&bm, 4, 4), 1);
    // A non-empty size, so that an early exit for empty rectangles cannot hide the null case.
    bm.width = bm.height = 4;
    for (int i = 0; i < 16; ++i) bm.buffer[i] = 9;
    bitmap_get(&bm, nullptr);
    bitmap_put(&bm, nullptr, 0);
    bitmap_put(&bm, nullptr, 1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bm.buffer[i], 9);
}

} // namespace
