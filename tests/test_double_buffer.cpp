// The double buffer: creation and its sizes, the two fills, release, pixels
// and ROM-font text drawn into it.
#include <gtest/gtest.h>

#include "testutil.h"

#include <ostream>
#include <string>
#include <vector>

#include "gamelib/graph4.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {

// Copies 65536 bytes from p, more than the 64000 of a full-height buffer, so a comparison also
// shows writes that land behind the rows.
std::vector<uint8_t> segment_copy(vpc::far_ptr<unsigned char> p) {
    std::vector<uint8_t> v(65536);
    for (long i = 0; i < 65536; ++i) v[static_cast<size_t>(i)] = p[i];
    return v;
}

// Returns a copy, so a picture taken before a drawing call can be compared with one taken after
// it.
std::vector<uint8_t> screen() {
    const uint8_t* v = vpc::vga_memory();
    return std::vector<uint8_t>(v, v + 65536);
}

class DoubleBuffer : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        vpc::reset();
        setvmode(0x13);
        // As at program start.
        double_buffer = nullptr;
        // These are globals that create_DB changes, so without the reset the height of one test
        // would carry over into the next.
        buffer_height = 200;
        // Counted in 16-bit words: 200 rows * 320 bytes / 2 = 32000.
        buffer_size = 32000;
    }
    // Also runs after tests that hold no buffer, so delete_DB has to accept a null double_buffer.
    void TearDown() override { delete_DB(); }
};

// One height passed to create_DB, with the buffer_height and buffer_size it must leave; words is
// lines * 160.
struct SizeCase {
    int lines;
    unsigned height;
    unsigned words;
};

// googletest prints the parameter with this when it reports a case.
std::ostream& operator<<(std::ostream& os, const SizeCase& c) { return os << c.lines << " lines"; }

class DoubleBufferSize : public DoubleBuffer, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DoubleBufferSize, CreateReservesOneRowMoreAndClearsTheRows) {
    const SizeCase c = GetParam();
    // The rows and one extra: 200 lines take 201 * 320 = 64320 bytes.
    const unsigned long block = (static_cast<unsigned long>(c.lines) + 1) * 320;
    const unsigned long cost = tvtest::heap_cost(block);
    ASSERT_GT(cost, tvtest::heap_cost(block - 16));   // the heap tells 16-byte steps apart
    const unsigned long before = dos::farcoreleft();

    EXPECT_EQ(create_DB(c.lines), 1);
    ASSERT_TRUE(double_buffer);
    EXPECT_EQ(before - dos::farcoreleft(), cost);
    EXPECT_EQ(buffer_height, c.height);
    EXPECT_EQ(buffer_size, c.words);
    // The extra row is not checked here; with 0 lines the loop does not run.
    for (long i = 0; i < c.lines * 320L; ++i) ASSERT_EQ(double_buffer[i], 0) << i;
    EXPECT_EQ(vpc::console_log(), "");
}

// 203 is the largest height that fits: 204 * 320 = 65280 bytes, still below 65536.
INSTANTIATE_TEST_SUITE_P(Heights, DoubleBufferSize,
                         ::testing::Values(SizeCase{200, 200, 32000}, SizeCase{100, 100, 16000},
                                           SizeCase{0, 0, 0}, SizeCase{1, 1, 160},
                                           SizeCase{203, 203, 32480}));

// Heights whose block would not fit the 16-bit size, and negative heights,
// are refused as a full heap is.
TEST_F(DoubleBuffer, HeightsOutsideTheBlockAreRefused) {
    // 204 lines would need 205 * 320 = 65600 bytes, just over 16 bits. For -1 the sum gives 0
    // bytes, so a check of the size alone would let it through.
    for (int lines : {204, 205, 1000, 32767, -1, -100}) {
        ASSERT_EQ(create_DB(50), 1);
        // Read again on each pass, after the 50-line buffer is made, so equality below means the
        // refused call left the number of blocks as it was.
        const int in_use = vpc::far_blocks_in_use();
        // The log grows from pass to pass, so only the text added after this point is compared.
        const size_t log_size = vpc::console_log().size();
        EXPECT_EQ(create_DB(lines), 0) << lines;
        EXPECT_FALSE(double_buffer) << lines;
        EXPECT_EQ(vpc::far_blocks_in_use(), in_use) << lines;
        // Height and size stay those of the last successful call, 50 rows and 50 * 160 = 8000
        // words, although the pointer is null.
        EXPECT_EQ(buffer_height, 50u) << lines;
        EXPECT_EQ(buffer_size, 8000u) << lines;
        EXPECT_EQ(vpc::console_log().substr(log_size), "\n COuldn't allocate double buffer.") << lines;
    }
}

TEST_F(DoubleBuffer, ExhaustedHeapPrintsAndReturnsZero) {
    ASSERT_EQ(create_DB(10), 1);
    const unsigned long used = 589824 - dos::farcoreleft();
    // Leaves 60000 bytes free, while 200 lines need 64320.
    vpc::set_far_heap_size(used + 60000);
    EXPECT_EQ(create_DB(200), 0);
    EXPECT_FALSE(double_buffer);
    EXPECT_EQ(buffer_height, 10u);
    EXPECT_EQ(buffer_size, 1600u);
    EXPECT_EQ(vpc::console_log(), "\n COuldn't allocate double buffer.");
    // Drawing into the missing buffer does nothing at all.
    const auto scr = screen();
    fill_DB(3);
    fill_DB_asm(3);
    putpixel_DB(1, 1, 1);
    blit_string_DB(0, 0, 15, "A", 0);
    EXPECT_EQ(screen(), scr);
}

// Runs each test below once with either fill routine, so both must leave the same bytes.
class DoubleBufferFill : public DoubleBuffer, public ::testing::WithParamInterface<bool> {
protected:
    void fill(int color) { GetParam() ? fill_DB_asm(color) : fill_DB(color); }
};

TEST_P(DoubleBufferFill, SetsExactlyTheRowsAndLeavesTheExtraRow) {
    ASSERT_EQ(create_DB(100), 1);
    // Marks everything behind the 100 rows, the extra row included, so a fill that runs even one
    // byte too far is seen.
    vpc::far_memset(double_buffer + 32000, 0x55, 65536 - 32000);
    const auto scr = screen();
    fill(9);
    for (long i = 0; i < 65536; ++i) ASSERT_EQ(double_buffer[i], i < 32000 ? 9 : 0x55) << i;
    fill(0x1FF);   // the low byte
    for (long i = 0; i < 65536; ++i) ASSERT_EQ(double_buffer[i], i < 32000 ? 255 : 0x55) << i;
    EXPECT_EQ(screen(), scr);
}

TEST_P(DoubleBufferFill, FullHeightBufferIsFilledWholly) {
    ASSERT_EQ(create_DB(200), 1);
    vpc::far_memset(double_buffer + 64000, 0x66, 65536 - 64000);
    fill(0x1FF);
    for (long i = 0; i < 65536; ++i) ASSERT_EQ(double_buffer[i], i < 64000 ? 255 : 0x66) << i;
    // The two bytes differ, so a word fill that stored the value unchanged would leave 0x2A in
    // every second byte.
    fill(0x2A80);
    for (long i = 0; i < 64000; ++i) ASSERT_EQ(double_buffer[i], 0x80) << i;
}

TEST_P(DoubleBufferFill, ZeroLineBufferIsNotChanged) {
    // The extra row still gives a block of 320 bytes, so the pointer is not null and it is the
    // zero count that must stop the fill.
    ASSERT_EQ(create_DB(0), 1);
    vpc::far_memset(double_buffer, 0x31, 65536);
    fill(7);
    for (long i = 0; i < 65536; ++i) ASSERT_EQ(double_buffer[i], 0x31) << i;
}

INSTANTIATE_TEST_SUITE_P(ByteAndWord, DoubleBufferFill, ::testing::Bool(),
                         [](const auto& tp) { return tp.param ? "fill_DB_asm" : "fill_DB"; });

TEST_F(DoubleBuffer, DeleteReleasesTheBlockAndForgetsIt) {
    const int blocks = vpc::far_blocks_in_use();
    ASSERT_EQ(create_DB(200), 1);
    EXPECT_EQ(vpc::far_blocks_in_use(), blocks + 1);
    delete_DB();
    EXPECT_EQ(vpc::far_blocks_in_use(), blocks);
    EXPECT_FALSE(double_buffer);
    delete_DB();   // nothing left to release
    EXPECT_EQ(vpc::far_blocks_in_use(), blocks);

    // A block handed out again after the release is not drawn into.
    vpc::far_ptr<unsigned char> other = dos::farmalloc(64000);
    ASSERT_TRUE(other);
    // Offset 0 is where a stale pointer would write if the heap gave the new block the old
    // address.
    putpixel_DB(0, 0, 9);
    fill_DB(9);
    EXPECT_EQ(other[0], 0);
    dos::farfree(other);
}

TEST_F(DoubleBuffer, PutpixelWritesOneByteOfTheBuffer) {
    ASSERT_EQ(create_DB(200), 1);
    const auto scr = screen();
    // 2 * 320 + 5 = 645, the one byte that may change in the whole segment.
    putpixel_DB(5, 2, 7);
    const auto buf = segment_copy(double_buffer);
    for (long i = 0; i < 65536; ++i) ASSERT_EQ(buf[i], i == 645 ? 7 : 0) << i;
    EXPECT_EQ(screen(), scr);
    putpixel_DB(319, 199, 8);
    EXPECT_EQ(double_buffer[63999], 8);
    // 1 * 320 - 1 = 319, the last pixel of row 0.
    putpixel_DB(-1, 1, 4);   // offsets wrap as on the screen
    EXPECT_EQ(double_buffer[319], 4);
}

// blit_char_DB draws the very cell that blit_char draws on the screen.
TEST_F(DoubleBuffer, CharacterCellsMatchTheScreenRoutine) {
    ASSERT_EQ(create_DB(200), 1);
    for (int trans : {0, 1}) {
        for (char c : {'A', 'g', '@', ' ', '\x7f', '\x01'}) {
            // Both targets start from the same value, so pixels that a transparent cell leaves
            // alone compare equal and nothing remains of the character before.
            vpc::far_memset(double_buffer, 0x44, 64000);
            vpc::far_memset(video_buffer, 0x44, 64000);
            // The low byte of 0x10C is 12, the colour given to blit_char below.
            blit_char_DB(100, 60, c, 0x10C, trans);
            blit_char(100, 60, c, 12, trans);
            const auto buf = segment_copy(double_buffer);
            const auto scr = screen();
            for (long i = 0; i < 64000; ++i)
                ASSERT_EQ(buf[i], scr[i]) << "char " << int(c) << " trans " << trans << " byte " << i;
        }
    }
}

TEST_F(DoubleBuffer, StringsRunCellAfterCell) {
    ASSERT_EQ(create_DB(200), 1);
    vpc::far_memset(double_buffer, 0x44, 64000);
    vpc::far_memset(video_buffer, 0x44, 64000);
    blit_string_DB(8, 16, 3, "", 0);
    for (long i = 0; i < 64000; ++i) ASSERT_EQ(double_buffer[i], 0x44) << i;

    blit_string_DB(8, 16, 3, "Hi there", 0);
    blit_string(8, 16, 3, "Hi there", 0);
    const auto buf = segment_copy(double_buffer);
    const auto scr = screen();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const long i = y * 320L + x;
            ASSERT_EQ(buf[i], scr[i]) << x << "," << y;
            // Eight characters of 8 pixels cover columns 8 to 71 and rows 16 to 23.
            const bool covered = x >= 8 && x < 8 + 64 && y >= 16 && y < 24;
            // Matching the screen would not show a stray pixel that both routines draw, so the
            // surroundings are also held to the fill value.
            if (!covered) {
                ASSERT_EQ(buf[i], 0x44) << x << "," << y;
            }
        }
}

} // namespace
