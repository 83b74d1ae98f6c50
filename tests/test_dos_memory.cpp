// Plain pointers into the real-mode block (vpc/dos-include/tvdosmem.h): the
// integers a DOS program makes pointers of, the VGA window written and read
// through plain pointers against the library's far pointers, the live tick
// counter, ROM, and the work's cost in virtual time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tvdosmem.h"
#include "vpc/dos.h"
#include "vpc/headless.h"
#include "vpc/machine.h"

namespace {

class DosMemory : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        vpc::set_work_cycles(0);
        vpc::reset();
    }
    void TearDown() override { vpc::set_work_cycles(0); }
};

// What the build command makes of a byte store and load through a pointer.
void store8(uint8_t* p, uint8_t v) {
    *p = v;
    tv_dos_wrote(p, 1);
}
uint8_t load8(const uint8_t* p) { return *static_cast<const volatile uint8_t*>(tv_dos_read(p, 1)); }

void set_mode(uint8_t mode) {
    dos::REGS r{};
    r.h.ah = 0;
    r.h.al = mode;
    dos::int86(0x10, &r, &r);
}

// Mode 13h with chain-4 off: mode X's planar memory.
void unchain() {
    set_mode(0x13);
    dos::outp(0x3C4, 4);
    dos::outp(0x3C5, 0x06);
}

void map_mask(uint8_t mask) {
    dos::outp(0x3C4, 2);
    dos::outp(0x3C5, mask);
}

void read_map(uint8_t plane) {
    dos::outp(0x3CE, 4);
    dos::outp(0x3CF, plane);
}

std::vector<uint8_t> planes() { return std::vector<uint8_t>(vpc::vga_memory(), vpc::vga_memory() + 4 * 65536); }

TEST_F(DosMemory, IntegersBecomeLinearAddressesOfTheBlock) {
    const struct {
        unsigned long value;
        long linear;   // -1: a null pointer
        unsigned long pair;   // tv_dos_far_address of the pointer
    } cases[] = {
        {0xA0000000ul, 0xA0000, 0xA0000000ul},     // (byte far *)0xA0000000L
        {0xA0000ul, 0xA0000, 0xA0000000ul},         // Open Watcom's flat (char *)0xA0000
        {0xA000013Ful, 0xA013F, 0xA000013Ful},
        {0x0040006Cul, 0x46C, 0x0040006Cul},       // the tick counter
        {0x46Cul, 0x46C, 0x0040006Cul},
        {0x24ul, 0x24, 0x24ul},                    // a vector: segment 0000h
        {0x10020ul, 0x10020, 0x10020000ul},
        {0xB8000000ul, 0xB8000, 0xB8000000ul},     // text memory
        {0xB800009Eul, 0xB809E, 0xB800009Eul},
        {0xB0000000ul, 0xB0000, 0xB0000000ul},
        {0xF000FA6Eul, 0xFFA6E, 0xF000FA6Eul},     // the ROM font
        {0x12345678ul, 0x179B8, 0x179B0008ul},
        {0xA0001000ul, 0xA1000, 0xA0001000ul},
        {0x9FFF000Ful, 0x9FFFF, 0x9FFF000Ful},
        {0xFFFF0010ul, 0x100000, 0xFFFF0010ul},     // above the first megabyte
        {0xFFFFFFFFul, 0x10FFEF, 0xFFFFFFFFul},     // the highest pair
        {0xFFFFFul, 0xFFFFF, 0xF000FFFFul},         // the highest flat address
        {0, -1, 0},
    };
    uint8_t* base = vpc::real_memory();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "value " << c.value);
        auto* p = static_cast<uint8_t*>(tv_dos_pointer(c.value));
        if (c.linear < 0) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p - base, c.linear);
        EXPECT_EQ(tv_dos_far_address(p), c.pair);
        EXPECT_EQ(tv_dos_pointer(tv_dos_far_address(p)), p);
    }
    // Outside the block there is no pair.
    int local = 0;
    EXPECT_EQ(tv_dos_far_address(&local), 0ul);
    EXPECT_EQ(tv_dos_far_address(nullptr), 0ul);
    EXPECT_EQ(tv_dos_far_address(base + vpc::REAL_MEMORY_BYTES), 0ul);
}

TEST_F(DosMemory, Mode13hThroughPlainPointersMatchesFarPointers) {
    // Every pixel of a pattern, some as words and double words.
    auto pattern = [](int i) { return static_cast<uint8_t>((i * 7 + i / 320) & 0xFF); };
    set_mode(0x13);
    auto* vga = static_cast<uint8_t*>(tv_dos_pointer(0xA0000000ul));
    for (int i = 0; i < 64000; i += 4) {
        if (i % 8 == 0) {
            uint32_t v = 0;
            for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(pattern(i + k)) << (8 * k);
            std::memcpy(vga + i, &v, 4);
            tv_dos_wrote(vga + i, 4);
        } else {
            for (int k = 0; k < 4; ++k) store8(vga + i + k, pattern(i + k));
        }
    }
    const std::vector<uint8_t> plain = planes();
    // Reading back through plain pointers gives the pixels.
    for (int i = 0; i < 64000; i += 997) EXPECT_EQ(load8(vga + i), pattern(i)) << i;

    vpc::reset();
    set_mode(0x13);
    auto far = vpc::far_ptr_cast<uint8_t>(dos::MK_FP(0xA000, 0));
    for (int i = 0; i < 64000; ++i) far[i] = pattern(i);
    EXPECT_EQ(planes(), plain);
}

TEST_F(DosMemory, ModeXThroughPlainPointersMatchesFarPointers) {
    // Single planes, two planes at once and all four (a block clear), with
    // the reads of each plane through the read map select.
    struct Store {
        uint8_t mask;
        uint16_t offset;
        uint8_t value;
    };
    const std::vector<Store> stores = {
        {0x0F, 100, 0x11}, {0x01, 100, 0x21}, {0x02, 101, 0x32}, {0x04, 102, 0x43}, {0x08, 103, 0x54},
        {0x05, 200, 0x65}, {0x0A, 201, 0x76}, {0x0F, 16000, 0x87}, {0x03, 65535, 0x98}, {0x00, 300, 0xA9},
    };
    unchain();
    auto* vga = static_cast<uint8_t*>(tv_dos_pointer(0xA0000ul));
    for (const Store& s : stores) {
        map_mask(s.mask);
        store8(vga + s.offset, s.value);
    }
    const std::vector<uint8_t> plain = planes();
    std::vector<uint8_t> plain_reads;
    for (uint8_t plane = 0; plane < 4; ++plane) {
        read_map(plane);
        for (const Store& s : stores) plain_reads.push_back(load8(vga + s.offset));
    }

    vpc::reset();
    unchain();
    auto far = vpc::far_ptr_cast<uint8_t>(dos::MK_FP(0xA000, 0));
    for (const Store& s : stores) {
        map_mask(s.mask);
        far[s.offset] = s.value;
    }
    EXPECT_EQ(planes(), plain);
    std::vector<uint8_t> far_reads;
    for (uint8_t plane = 0; plane < 4; ++plane) {
        read_map(plane);
        for (const Store& s : stores) far_reads.push_back(far[s.offset]);
    }
    EXPECT_EQ(far_reads, plain_reads);
    // The planes hold what was written: plane 2 of offset 102 is 43h.
    EXPECT_EQ(vpc::vga_memory()[102 * 4 + 2], 0x43);
    EXPECT_EQ(vpc::vga_memory()[65535 * 4 + 1], 0x98);
}

TEST_F(DosMemory, TickCounterAdvancesWhenReadThroughAPlainPointer) {
    auto* ticks = static_cast<uint32_t*>(tv_dos_pointer(0x0040006Cul));
    auto read_ticks = [ticks] { return *static_cast<const volatile uint32_t*>(tv_dos_read(ticks, 4)); };
    const uint32_t start = read_ticks();
    // A program waiting for three ticks: the reads poll, so the machine's
    // clock moves on to each tick.
    uint32_t now = start;
    long reads = 0;
    while (now - start < 3 && reads < 100000) {
        now = read_ticks();
        ++reads;
    }
    EXPECT_EQ(now - start, 3u);
    EXPECT_EQ(vpc::tick_count(), now);
    EXPECT_GE(vpc::now_ns(), vpc::tick_time(start + 3));
    EXPECT_GT(vpc::clock_reads(), 0u);
}

TEST_F(DosMemory, BiosDataRomAndTextMemory) {
    // The shift flags read through a pointer count as a read of them.
    const uint64_t before = vpc::shift_reads();
    vpc::key_down(0x2A);   // left Shift
    EXPECT_EQ(load8(static_cast<uint8_t*>(tv_dos_pointer(0x00400017ul))) & 0x02, 0x02);
    EXPECT_EQ(vpc::shift_reads(), before + 1);
    // ROM ignores writes: the font's first byte of 'A' stays.
    auto* font = static_cast<uint8_t*>(tv_dos_pointer(0xF000FA6Eul + 'A' * 8));
    const uint8_t rom = *font;
    EXPECT_NE(rom, 0);
    store8(font, static_cast<uint8_t>(~rom));
    EXPECT_EQ(load8(font), rom);
    // Text memory is the text screen: a character written through a plain
    // pointer is on the console's screen.
    auto* text = static_cast<uint8_t*>(tv_dos_pointer(0xB8000000ul));
    store8(text + 2 * (80 * 3 + 5), 'Q');
    store8(text + 2 * (80 * 3 + 5) + 1, 0x1F);
    vpc::Frame f;
    vpc::scan_out(f, false);
    ASSERT_EQ(f.width, 640);
    // The cell's background is blue (attribute 1Fh) where the glyph has no
    // dot: its top-left pixel row.
    EXPECT_EQ(f.rgba[static_cast<size_t>(3 * 8) * 640 + 5 * 8], 0xFFAA0000u);
}

TEST_F(DosMemory, WorkCostsItsCyclesAndVideoTransfers) {
    const struct {
        unsigned long cycles;
        int steps;
        int video_bytes;   // written one at a time
        int64_t expect_ns;  // charged, to the chunk of 65 iterations
    } cases[] = {
        {0, 10000, 1000, 0},
        {25000, 6500, 0, 6500 * 640},
        {25000, 0, 1000, 1000 * vpc::VIDEO_TRANSFER_NS},
        {50000, 6500, 100, 6500 * 320 + 100 * vpc::VIDEO_TRANSFER_NS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cycles);
        vpc::set_work_cycles(c.cycles);
        vpc::reset();
        set_mode(0x13);
        const int64_t t0 = vpc::now_ns();
        auto* vga = static_cast<uint8_t*>(tv_dos_pointer(0xA0000000ul));
        for (int i = 0; i < c.steps; ++i) tv_dos_step();
        for (int i = 0; i < c.video_bytes; ++i) store8(vga + i, 1);
        EXPECT_EQ(vpc::work_charged_ns(), c.expect_ns);
        // What is spent moves the clock, never more than was charged.
        EXPECT_LE(vpc::now_ns() - t0, c.expect_ns);
        EXPECT_GE(vpc::now_ns() - t0, c.expect_ns - 100000);
    }
    // A word and a 64-byte block cost their transfers.
    vpc::set_work_cycles(vpc::DEFAULT_CYCLES);
    vpc::reset();
    auto* vga = static_cast<uint8_t*>(tv_dos_pointer(0xA0000000ul));
    tv_dos_wrote(vga, 2);
    tv_dos_wrote(vga, 64);
    EXPECT_EQ(vpc::work_charged_ns(), 33 * vpc::VIDEO_TRANSFER_NS);
    // Memory outside video memory costs nothing.
    tv_dos_wrote(static_cast<uint8_t*>(tv_dos_pointer(0x10000ul)), 100);
    EXPECT_EQ(vpc::work_charged_ns(), 33 * vpc::VIDEO_TRANSFER_NS);
}

// A program that waits only for the retrace to begin, then draws a band of
// the screen through plain pointers (what a built program does): frames it
// drew in the session's time.
int frames_drawn = 0;
int retrace_program() {
    set_mode(0x13);
    auto* vga = static_cast<uint8_t*>(tv_dos_pointer(0xA0000000ul));
    for (;;) {
        while (!(dos::inp(0x3DA) & 8)) tv_dos_step();
        for (int i = 0; i < 320 * 20; ++i) {
            tv_dos_step();
            store8(vga + (frames_drawn % 10) * 6400 + i, static_cast<uint8_t>(frames_drawn + i / 320));
        }
        ++frames_drawn;
    }
}

TEST_F(DosMemory, ARetraceLoopRunsAtTheDisplaysRateAndReplays) {
    const struct {
        unsigned long cycles;
        bool paced;
    } cases[] = {{vpc::DEFAULT_CYCLES, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cycles);
        std::vector<vpc::Frame> shots;
        for (int run = 0; run < 2; ++run) {
            vpc::set_work_cycles(c.cycles);
            frames_drawn = 0;
            vpc::Session s(retrace_program);
            ASSERT_TRUE(s.run_frames(140));   // two seconds
            if (c.paced) {
                EXPECT_GE(frames_drawn, 139);
                EXPECT_LE(frames_drawn, 141);
            } else {
                // Without the cost, drawing takes no time and the retrace
                // bit is still set when the loop comes round.
                EXPECT_GT(frames_drawn, 141 * 3);
            }
            shots.emplace_back();
            vpc::scan_out(shots.back(), false);
        }
        EXPECT_EQ(shots[0].rgba, shots[1].rgba);
    }
}

} // namespace
