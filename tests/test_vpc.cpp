// The virtual PC itself: far pointers, the far heap, the clock and retrace,
// polling, the keyboard BIOS translation, the console and scripted sessions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <fstream>
#include <string>

#include "vpc/dos.h"
#include "vpc/headless.h"
#include "vpc/machine.h"

using vpc::far_ptr;

// Each test starts from a fresh machine in text mode; those that need mode 13h switch to it
// themselves through interrupt 10h.
class Vpc : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        vpc::reset();
    }
};

TEST_F(Vpc, FarPointerOffsetsWrapInsideTheirSegment) {
    far_ptr<unsigned char> p = dos::MK_FP(0xA000, 0xFFFF);
    dos::REGS r{};
    // AH = 0 asks the video BIOS to set a mode, and AL = 13h names it.
    r.x.ax = 0x13;
    dos::int86(0x10, &r, &r);
    p[0] = 7;
    p[1] = 9;   // offset 0000h of the same segment
    EXPECT_EQ(vpc::vga_memory()[0xFFFF], 7);
    EXPECT_EQ(vpc::vga_memory()[0], 9);
    // FFFFh + 3 * 65536 + 2 is 1 modulo 65536: whole turns of the segment drop out and the segment
    // itself does not move on.
    far_ptr<unsigned char> q = p + 65536L * 3 + 2;
    EXPECT_EQ(q.offset(), 1);
    far_ptr<uint16_t> w = dos::MK_FP(0xA000, 0xFFFF);
    *w = 0x1234;   // high byte wraps to offset 0
    EXPECT_EQ(vpc::vga_memory()[0xFFFF], 0x34);
    EXPECT_EQ(vpc::vga_memory()[0], 0x12);
}

TEST_F(Vpc, BlockOperationsWrapAtTheSegmentEnd) {
    far_ptr<unsigned char> blk = dos::farmalloc(100);
    ASSERT_TRUE(blk);
    vpc::far_memset(blk + 0xFFF0, 5, 32);   // 16 bytes at the end, 16 at the start
    EXPECT_EQ(blk[0xFFFF], 5);
    EXPECT_EQ(blk[15], 5);
    EXPECT_EQ(blk[16], 0);
    far_ptr<unsigned char> other = dos::farmalloc(10);
    // The source crosses the segment end halfway: 8 bytes from FFF8h and 8 from offset 0, all
    // inside the stretch filled with 5 above.
    vpc::far_memcpy(other, blk + 0xFFF8, 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(other[i], 5) << i;
    EXPECT_EQ(other[16], 0);
}

TEST_F(Vpc, FarHeapRefusesAndRecyclesBlocks) {
    EXPECT_FALSE(dos::farmalloc(0));
    // One byte more than a segment holds; 65536 on the next line is the largest size granted.
    EXPECT_FALSE(dos::farmalloc(65537));
    EXPECT_TRUE(dos::farmalloc(65536));
    vpc::set_far_heap_size(1000);
    EXPECT_FALSE(dos::farmalloc(2000));   // more than the heap has left
    // Brings back the normal heap size, without which the next request would fail, and drops the
    // 65536-byte block, so that the count below starts from none.
    vpc::reset();
    far_ptr<char> a = dos::farmalloc(64001);
    ASSERT_TRUE(a);
    EXPECT_EQ(vpc::far_blocks_in_use(), 1);
    dos::farfree(a);
    dos::farfree(a);          // a second release is ignored
    dos::farfree(a + 1);      // so is a pointer into a block
    dos::farfree(nullptr);
    // Still 0 and not below it: the releases that were ignored did not count.
    EXPECT_EQ(vpc::far_blocks_in_use(), 0);
}

TEST_F(Vpc, TickCounterFollowsTheClockAndWrapsItsLowWord) {
    far_ptr<uint16_t> clock = dos::MK_FP(0x0000, 0x046C);
    // Another segment and offset for the same address: 40h * 16 + 6Ch = 46Ch. Programs use either
    // form, so both must show the counter.
    far_ptr<uint16_t> same = dos::MK_FP(0x0040, 0x006C);
    vpc::set_tick_count(0xFFFF);
    EXPECT_EQ(static_cast<uint16_t>(*clock), 0xFFFF);
    vpc::set_virtual_now_ns(vpc::virtual_now_ns() + 56 * 1000000LL);   // one tick is ~54.9 ms
    EXPECT_EQ(static_cast<uint16_t>(*clock), 0x0000);
    EXPECT_EQ(static_cast<uint16_t>(*same), 0x0000);
    // The carry out of the low word is kept: the full count goes from FFFFh to 10000h while the
    // word at 46Ch reads 0.
    EXPECT_EQ(vpc::tick_count(), 0x10000u);
}

TEST_F(Vpc, SpinningOnThePortMovesVirtualTimeToTheNextEdge) {
    // "wait until set" from time 0 reaches the first frame start.
    while (!(dos::inp(0x3DA) & 8)) {
    }
    EXPECT_EQ(vpc::frame_count(), 1);
    const int64_t t1 = vpc::now_ns();
    // Waits for the pulse to end first. Without this loop the next one would see the same pulse
    // and stop at once, still in frame 1.
    while (dos::inp(0x3DA) & 8) {
    }
    while (!(dos::inp(0x3DA) & 8)) {
    }
    EXPECT_EQ(vpc::frame_count(), 2);
    EXPECT_NEAR(static_cast<double>(vpc::now_ns() - t1), 1e9 / vpc::RETRACE_HZ, 1e5);
}

TEST_F(Vpc, ARetraceThatEndedUnseenIsStillReportedOnce) {
    dos::inp(0x3DA);
    // Jump well past the next pulse without reading the port in between.
    vpc::set_virtual_now_ns(vpc::virtual_now_ns() + 20 * 1000000LL);
    // The pulse is over by now, so the bit comes from the latch. Without it a program that polls
    // too seldom would miss the retrace and wait for another. This read uses the latch up, and the
    // next shows the present state.
    EXPECT_EQ(dos::inp(0x3DA) & 8, 8);   // latched
    EXPECT_EQ(dos::inp(0x3DA) & 8, 0);   // pulse long over
}

TEST_F(Vpc, BiosTranslatesKeysByTheShiftState) {
    // In the expected word the high byte is the scan code and the low byte the character: 1E61h is
    // key 1Eh with 'a' (61h). Shift F1 gets a scan code of its own, 54h in place of 3Bh.
    struct Case {
        std::vector<uint8_t> held;
        uint8_t scan;
        uint16_t word;
    } cases[] = {
        {{}, 0x1E, 0x1E61},          // a
        {{0x2A}, 0x1E, 0x1E41},      // Shift a
        {{0x1D}, 0x1E, 0x1E01},      // Ctrl a
        {{0x38}, 0x1E, 0x1E00},      // Alt a
        {{}, 0x51, 0x5100},          // Page Down: no character
        {{0x2A}, 0x33, 0x333C},      // <
        {{}, 0x1C, 0x1C0D},          // Enter
        {{0x1D}, 0x46, 0x0000},      // Ctrl-Break
        {{0x2A}, 0x3B, 0x5400},      // Shift F1
    };
    for (const Case& c : cases) {
        // The held keys are never let go, so without a reset the Shift of one case would still be
        // down in the next.
        vpc::reset();
        for (uint8_t h : c.held) vpc::key_down(h);
        vpc::key_down(c.scan);
        dos::REGS r{};
        // Function 1 only looks: the zero flag (40h) is clear if a key waits, and the key stays in
        // the buffer. It comes first because function 0 waits for a key when there is none.
        r.h.ah = 0x01;
        dos::int86(0x16, &r, &r);
        ASSERT_EQ(r.x.flags & 0x40, 0) << std::hex << int(c.scan);
        r.h.ah = 0x00;
        dos::int86(0x16, &r, &r);
        EXPECT_EQ(r.x.ax, c.word) << std::hex << int(c.scan);
    }
}

TEST_F(Vpc, GetchDeliversExtendedKeysInTwoCalls) {
    vpc::key_down(0x4B);   // Left arrow
    vpc::type_char('x');
    EXPECT_TRUE(dos::kbhit());
    // An arrow has no character, so the first call gives 0 and the scan code is held back for the
    // second. It must come out before the 'x' that was typed later.
    EXPECT_EQ(dos::getch(), 0);
    EXPECT_TRUE(dos::kbhit());
    EXPECT_EQ(dos::getch(), 0x4B);
    EXPECT_EQ(dos::getch(), 'x');
    EXPECT_FALSE(dos::kbhit());
}

TEST_F(Vpc, KeyboardBufferHoldsFifteenKeys) {
    for (int i = 0; i < 20; ++i) vpc::type_char('a');
    // The buffer is a ring of 16 words with one kept free to tell full from empty, so the last
    // five of the 20 keys are dropped.
    EXPECT_EQ(vpc::keys_waiting(), 15);
}

TEST_F(Vpc, ConsoleDrawsOpaqueCellsInMode13h) {
    dos::REGS r{};
    r.x.ax = 0x13;
    dos::int86(0x10, &r, &r);
    // Colour 9 is neither the text's 15 nor its background's 0, so a pixel the console failed to
    // write is counted in neither sum below.
    vpc::far_memset(dos::MK_FP(0xA000, 0), 9, 64000);
    // Columns and rows count from 1, so the text starts at pixel x = 8, y = 16, and its two cells
    // reach to x = 23, y = 23.
    dos::gotoxy(2, 3);
    dos::printf("S:");
    const uint8_t* v = vpc::vga_memory();
    int lit = 0, black = 0;
    for (int y = 16; y < 24; ++y)
        for (int x = 8; x < 24; ++x) {
            lit += v[y * 320 + x] == 15;
            black += v[y * 320 + x] == 0;
        }
    EXPECT_GT(lit, 0);
    EXPECT_EQ(lit + black, 8 * 16);      // every pixel of both cells written
    EXPECT_EQ(v[16 * 320 + 24], 9);      // the next cell is untouched
    EXPECT_EQ(dos::wherex(), 4);
    // The cursor goes from column 4 to 3, the space moves it to 4 again, and the second backspace
    // leaves it at 3.
    dos::printf("%c %c", 8, 8);          // back, space, back
    EXPECT_EQ(dos::wherex(), 3);
    EXPECT_EQ(vpc::console_log(), "S:\b \b");
}

TEST_F(Vpc, ScanOutFollowsTheModeAndThePalette) {
    vpc::Frame f;
    vpc::scan_out(f, false);
    EXPECT_EQ(f.width, 640);   // text mode 3 after reset
    dos::REGS r{};
    r.x.ax = 0x13;
    dos::int86(0x10, &r, &r);
    far_ptr<unsigned char> v = dos::MK_FP(0xA000, 0);
    v[5] = 4;
    vpc::scan_out(f, false);
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    uint8_t rgb[3];
    vpc::dac_read(4, rgb);
    // Widens a 6-bit component to 8 bits by repeating its top bits at the bottom: 63 becomes 255
    // and 42 becomes 170. Red is the lowest byte of a pixel and alpha the highest; the mask below
    // compares just these two.
    const uint32_t want = static_cast<uint32_t>((rgb[0] << 2) | (rgb[0] >> 4)) | 0xFF000000u;
    EXPECT_EQ(f.rgba[5] & 0xFF0000FFu, want);
    // Index 9 of the CRT controller holds the scan lines per row, less one, in its low five bits.
    // They are 0 in 40h, so rows are no longer doubled.
    dos::outp(0x3D4, 0x09);
    dos::outp(0x3D5, 0x40);   // one scan line per row: 400 rows
    vpc::scan_out(f, false);
    EXPECT_EQ(f.height, 400);
}

TEST_F(Vpc, PointerIsDrawnOverThePictureNotIntoMemory) {
    dos::REGS r{};
    r.x.ax = 0x13;
    dos::int86(0x10, &r, &r);
    r.x.ax = 0;
    dos::int86(0x33, &r, &r);
    // Function 0 resets the mouse driver, which hides the pointer, so function 1 has to follow to
    // show it.
    r.x.ax = 1;
    dos::int86(0x33, &r, &r);
    vpc::mouse_move_pixel(100, 50);
    vpc::Frame with, without;
    vpc::scan_out(with, true);
    vpc::scan_out(without, false);
    // One pixel right of the pointer's position and two down. The same place without the pointer
    // is opaque black, the colour of the cleared screen.
    EXPECT_EQ(with.rgba[52 * 320 + 101], 0xFFFFFFFFu);   // white inside the arrow
    EXPECT_EQ(without.rgba[52 * 320 + 101], 0xFF000000u);
    EXPECT_EQ(vpc::vga_memory()[50 * 320 + 100], 0);
}

namespace {
// Prints before it waits, so the console shows that it got as far as getch, and its exit status
// tells whether the key was 'z'.
int echo_program() {
    dos::printf("ready\n");
    int k = dos::getch();
    dos::printf("got %c\n", k);
    return k == 'z' ? 0 : 4;
}

std::string write_temp(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before a script run opens it.
    std::ofstream(path) << text;
    return path;
}
} // namespace

TEST(Session, RunsAProgramInVirtualTimeAndHandsBackControl) {
    vpc::set_console_echo(false);
    vpc::Session s(echo_program);
    // The program sits in getch all this time; frames pass without a key.
    EXPECT_TRUE(s.run_frames(10));
    EXPECT_EQ(s.console(), "ready\n");
    EXPECT_GE(s.frames(), 10);
    s.type("z");
    EXPECT_TRUE(s.run_to_end(5));
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_EQ(s.console(), "ready\ngot z\n");
}

TEST(Session, EndingASessionStopsAWaitingProgram) {
    vpc::set_console_echo(false);
    {
        // The inner block ends the session while the program still waits for a key that never
        // comes. The destructor has to stop it and take its backend away.
        vpc::Session s(echo_program);
        s.run_frames(3);
    }
    EXPECT_EQ(vpc::backend(), nullptr);
}

TEST(Script, RunsCommandsAndReportsAWaitingProgram) {
    vpc::set_console_echo(false);
    std::string msg;
    // The results told apart here: 0 for a script that ran through, 3 for a program still waiting
    // at the script's end, 2 for a script that cannot be read or understood.
    EXPECT_EQ(vpc::run_script(echo_program, write_temp("ok.txt", "wait 3 frames\ntype z\n"), &msg), 0) << msg;
    EXPECT_EQ(vpc::run_script(echo_program, write_temp("wait.txt", "wait 3 frames # nothing typed\n"), &msg), 3);
    EXPECT_NE(msg.find("waiting for a key"), std::string::npos) << msg;
    EXPECT_EQ(vpc::run_script(echo_program, write_temp("bad.txt", "wait 3 frames\nfly away\n"), &msg), 2);
    // The unknown command is on the second line, and the message must say so.
    EXPECT_NE(msg.find(":2:"), std::string::npos);
    EXPECT_EQ(vpc::run_script(echo_program, "/nonexistent/script.txt", &msg), 2);
}

TEST_F(Vpc, DisplayChangeIsNoticedOnceForEachKindOfChange) {
    dos::REGS r{};
    r.x.ax = 0x13;
    dos::int86(0x10, &r, &r);
    // Each call compares with the state at the call before it, so a change is reported once and
    // then becomes the new basis.
    EXPECT_TRUE(vpc::display_changed());
    EXPECT_FALSE(vpc::display_changed());
    far_ptr<unsigned char> v = dos::MK_FP(0xA000, 0);
    v[63999] = 1;
    EXPECT_TRUE(vpc::display_changed());
    EXPECT_FALSE(vpc::display_changed());
    // Selects the palette register; the three writes that follow are its red, green and blue.
    dos::outp(0x3C8, 200);
    dos::outp(0x3C9, 1);
    dos::outp(0x3C9, 2);
    dos::outp(0x3C9, 3);
    EXPECT_TRUE(vpc::display_changed());
    vpc::mouse_move_pixel(10, 10);
    EXPECT_TRUE(vpc::display_changed());
    EXPECT_FALSE(vpc::display_changed());
}

// A single changed bit anywhere in what the picture depends on counts: at
// either end and in the middle of the blocks video memory is compared in,
// at the last byte of video and text memory, and in the palette.
TEST_F(Vpc, DisplayChangeOfOneBitIsNoticedWhereverItIs) {
    dos::REGS r{};
    r.x.ax = 0x13;
    dos::int86(0x10, &r, &r);
    struct Case {
        uint16_t segment, offset;
        uint8_t bit;
    };
    // The last two cases change text memory while mode 13h is on, and offset 65535 lies behind the
    // picture; these count as changes too.
    const Case cases[] = {
        {0xA000, 0, 0x01},     {0xA000, 7, 0x80},      {0xA000, 8, 0x01},    {0xA000, 131, 0x10},
        {0xA000, 255, 0x80},   {0xA000, 256, 0x01},    {0xA000, 63999, 0x40}, {0xA000, 65535, 0x02},
        {0xB800, 0, 0x01},     {0xB800, 3999, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.segment) + ":" + std::to_string(c.offset));
        // Takes in whatever changed before, so that the report below can come only from the
        // flipped bit.
        vpc::display_changed();
        far_ptr<unsigned char> p = dos::MK_FP(c.segment, c.offset);
        p[0] = static_cast<unsigned char>(p[0] ^ c.bit);
        EXPECT_TRUE(vpc::display_changed());
        EXPECT_FALSE(vpc::display_changed());
        // Flipping the bit back is a change as well, since the comparison is with the last call
        // and not with the first picture.
        p[0] = static_cast<unsigned char>(p[0] ^ c.bit);
        EXPECT_TRUE(vpc::display_changed());
    }
    vpc::display_changed();
    dos::outp(0x3C8, 255);
    dos::outp(0x3C9, 63);
    dos::outp(0x3C9, 63);
    dos::outp(0x3C9, 62);
    EXPECT_TRUE(vpc::display_changed());
}

TEST_F(Vpc, BlockCopiesOverlappingWithinASegmentMoveLikeMemmove) {
    // Distances on both sides of the 4 KiB aliasing that the copy works around.
    for (int dist : {-4100, -63, -16, -1, 1, 15, 16, 63, 4097}) {
        vpc::reset();
        far_ptr<unsigned char> blk = dos::farmalloc(65536);
        std::vector<uint8_t> ref(65536);
        // i * 7 alone repeats every 256 bytes and would hide a copy that is off by a multiple of
        // that. The second term breaks the cycle: byte 0 is 0, byte 256 is 1 and byte 4096 is 16.
        for (int i = 0; i < 65536; ++i) ref[i] = static_cast<uint8_t>(i * 7 + i / 251);
        for (int i = 0; i < 65536; ++i) blk[i] = ref[i];
        // The length exceeds every distance, so source and target always overlap. The target stays
        // within 15900 to 54096, clear of the segment end, so memmove on a plain array gives the
        // right answer.
        const int src = 20000, n = 30000;
        vpc::far_memcpy(blk + (src + dist), blk + src, n);
        std::memmove(ref.data() + src + dist, ref.data() + src, n);
        int wrong = 0;
        // Goes over the full segment, so bytes written outside the target count as wrong too.
        for (int i = 0; i < 65536; ++i) wrong += blk[i] != ref[i];
        EXPECT_EQ(wrong, 0) << "distance " << dist;
    }
}
