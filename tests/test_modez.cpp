// Mode Z: entering the planar 320 x 400 mode, filling it and single pixels in
// their planes, watched through the VGA's planes and registers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gamelib/graph1.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {

constexpr int PLANE_BYTES = 65536;

// Byte o of plane p.
uint8_t plane(int p, int o) { return vpc::vga_memory()[o * 4 + p]; }

std::vector<uint8_t> all_planes() {
    const uint8_t* m = vpc::vga_memory();
    return std::vector<uint8_t>(m, m + 4 * PLANE_BYTES);
}

// (plane, offset) pairs whose bytes differ between two snapshots.
std::vector<std::pair<int, int>> changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < 4 * PLANE_BYTES; ++i)
        if (a[i] != b[i]) out.push_back({i % 4, i / 4});
    return out;
}

class ModeZ : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        vpc::reset();
    }
};

TEST_F(ModeZ, SetModeZReprogramsTheVgaBitByBit) {
    // The registers as the BIOS leaves them in mode 13h.
    dos::REGS r{};
    r.x.ax = 0x0013;
    dos::int86(0x10, &r, &r);
    const uint8_t crtc9 = vpc::vga_crtc(0x09), crtc14 = vpc::vga_crtc(0x14), crtc17 = vpc::vga_crtc(0x17);
    const uint8_t gc5 = vpc::vga_graphics(0x05), gc6 = vpc::vga_graphics(0x06);
    const uint8_t seq4 = vpc::vga_sequencer(0x04);

    setvmode(3);
    set_mode_z();
    EXPECT_EQ(vpc::video_mode(), 0x13);
    EXPECT_EQ(vpc::vga_crtc(0x09), crtc9 & 0xF0);
    EXPECT_EQ(vpc::vga_crtc(0x14), crtc14 & 0xBF);
    EXPECT_EQ(vpc::vga_crtc(0x17), crtc17 | 0x40);
    EXPECT_EQ(vpc::vga_graphics(0x05), gc5 & 0xEF);
    EXPECT_EQ(vpc::vga_graphics(0x06), gc6 & 0xFD);
    EXPECT_EQ(vpc::vga_sequencer(0x04), (seq4 & 0xF7) | 0x04);
    EXPECT_FALSE(vpc::vga_chain4());
    EXPECT_EQ(vpc::vga_map_mask(), 0x0F);

    vpc::Frame f;
    vpc::scan_out(f, false);
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(f.height, 400);
}

TEST_F(ModeZ, SetModeZClearsTheScreenInEveryPlane) {
    set_mode_z();
    fill_screen_z(0x5A);
    write_pixel_z(3, 7, 9);   // leaves only plane 3 enabled
    set_mode_z();
    EXPECT_EQ(vpc::vga_map_mask(), 0x0F);
    int nonzero = 0;
    for (int p = 0; p < 4; ++p)
        for (int o = 0; o < 32000; ++o) nonzero += plane(p, o) != 0;
    EXPECT_EQ(nonzero, 0);
}

TEST_F(ModeZ, WritePixelZReachesOnePlaneByte) {
    struct Case {
        int x, y;
        int plane, offset;
    };
    const Case cases[] = {
        {0, 0, 0, 0},        {5, 0, 1, 1},          {6, 0, 2, 1},
        {4, 1, 0, 81},       {7, 200, 3, 16001},    {319, 399, 3, 31999},
        {318, 0, 2, 79},
    };
    set_mode_z();
    fill_screen_z(1);
    for (const Case& c : cases) {
        SCOPED_TRACE("write_pixel_z(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
        const std::vector<uint8_t> before = all_planes();
        write_pixel_z(c.x, c.y, 0x1C7);   // low byte of the colour
        const std::vector<std::pair<int, int>> expected{{c.plane, c.offset}};
        EXPECT_EQ(changed(before, all_planes()), expected);
        EXPECT_EQ(plane(c.plane, c.offset), 0xC7);
        EXPECT_EQ(vpc::vga_map_mask(), 1 << c.plane);
    }
}

TEST_F(ModeZ, PlainStoreAfterWritePixelZReachesOnlyTheLastPlane) {
    set_mode_z();
    write_pixel_z(10, 3, 4);   // plane 2
    std::vector<uint8_t> before = all_planes();
    video_buffer[1000] = 77;
    const std::vector<std::pair<int, int>> only_plane_2{{2, 1000}};
    EXPECT_EQ(changed(before, all_planes()), only_plane_2);

    fill_screen_z(0);   // all planes again
    before = all_planes();
    video_buffer[1000] = 78;
    const std::vector<std::pair<int, int>> every_plane{{0, 1000}, {1, 1000}, {2, 1000}, {3, 1000}};
    EXPECT_EQ(changed(before, all_planes()), every_plane);
}

TEST_F(ModeZ, FillScreenZFillsTheScreenWithTheLowByte) {
    set_mode_z();
    // Bytes behind the screen in every plane.
    for (int o = 32000; o < 32010; ++o) video_buffer[o] = 0xEE;
    write_pixel_z(0, 0, 3);
    fill_screen_z(0x1234);
    EXPECT_EQ(vpc::vga_map_mask(), 0x0F);
    int wrong = 0;
    for (int p = 0; p < 4; ++p)
        for (int o = 0; o < 32000; ++o) wrong += plane(p, o) != 0x34;
    EXPECT_EQ(wrong, 0);
    for (int p = 0; p < 4; ++p)
        for (int o = 32000; o < 32010; ++o) EXPECT_EQ(plane(p, o), 0xEE) << p << " " << o;
}

// The sequencer's map mask, written as one 16-bit write or as index and data.
void set_map_mask(uint8_t mask, bool word_write) {
    if (word_write) {
        dos::outpw(0x3C4, static_cast<uint16_t>(0x02 | (mask << 8)));
    } else {
        dos::outp(0x3C4, 0x02);
        dos::outp(0x3C5, mask);
    }
}

// Unchained, each mask reaches exactly its planes, whichever way it was set
// and in whatever order masks follow one another (a single plane after
// another single plane, after several, after none).
TEST_F(ModeZ, EveryMapMaskReachesItsPlanesAfterAnyOther) {
    set_mode_z();
    const uint8_t masks[] = {0x01, 0x02, 0x04, 0x08, 0x0F, 0x04, 0x00, 0x02, 0x05, 0x08, 0xF1, 0x0A, 0x01};
    const uint16_t offsets[] = {0, 1, 999, 32000, 0xFFFE, 0xFFFF};
    uint8_t colour = 1;
    for (bool word_write : {true, false}) {
        for (uint8_t mask : masks) {
            SCOPED_TRACE("mask " + std::to_string(mask) + (word_write ? " by outpw" : " by outp"));
            set_map_mask(mask, word_write);
            EXPECT_EQ(vpc::vga_map_mask(), mask);
            for (uint16_t o : offsets) {
                const std::vector<uint8_t> before = all_planes();
                video_buffer[o] = colour;
                std::vector<std::pair<int, int>> expected;
                for (int p = 0; p < 4; ++p)
                    if (mask & (1 << p)) expected.push_back({p, o});
                EXPECT_EQ(changed(before, all_planes()), expected) << "offset " << o;
                for (const auto& [p, at] : expected) EXPECT_EQ(plane(p, at), colour);
                colour = static_cast<uint8_t>(colour % 250 + 1);
            }
        }
    }
}

// A word stored at the last offset of a single plane wraps to its offset 0;
// block stores reach only the enabled plane too.
TEST_F(ModeZ, WordAndBlockStoresWithOnePlaneEnabled) {
    set_mode_z();
    write_pixel_z(2, 0, 5);   // plane 2 alone
    std::vector<uint8_t> before = all_planes();
    vpc::far_ptr<uint16_t> words = vpc::far_ptr_cast<uint16_t>(video_buffer);
    words[0x7FFF] = 0x1234;   // bytes FFFEh and FFFFh
    vpc::far_ptr<uint16_t> last = vpc::far_ptr_cast<uint16_t>(video_buffer + 0xFFFF);
    *last = 0xABCD;           // bytes FFFFh and 0000h
    EXPECT_EQ(changed(before, all_planes()), (std::vector<std::pair<int, int>>{{2, 0}, {2, 0xFFFE}, {2, 0xFFFF}}));
    EXPECT_EQ(plane(2, 0xFFFE), 0x34);
    EXPECT_EQ(plane(2, 0xFFFF), 0xCD);
    EXPECT_EQ(plane(2, 0), 0xAB);

    before = all_planes();
    vpc::far_memset(video_buffer + 100, 0x66, 3);
    vpc::far_fill16(video_buffer + 200, 0x0201, 2);
    EXPECT_EQ(changed(before, all_planes()), (std::vector<std::pair<int, int>>{
                                                 {2, 100}, {2, 101}, {2, 102}, {2, 200}, {2, 201}, {2, 202}, {2, 203}}));
    EXPECT_EQ(plane(2, 201), 0x02);
}

// Reads come from the plane the graphics controller's read map select names,
// whichever plane the map mask enables for writes.
TEST_F(ModeZ, ReadsFollowTheReadMapNotTheMapMask) {
    set_mode_z();
    for (int p = 0; p < 4; ++p) write_pixel_z(40 + p, 0, 0x10 + p);   // offset 10 of each plane
    write_pixel_z(1, 0, 0x21);   // plane 1 alone for writes now
    for (int read_plane = 0; read_plane < 4; ++read_plane) {
        dos::outp(0x3CE, 0x04);
        dos::outp(0x3CF, static_cast<uint8_t>(read_plane));
        EXPECT_EQ(static_cast<unsigned char>(video_buffer[10]), 0x10 + read_plane);
    }
    video_buffer[10] = 0x77;   // written to plane 1 ...
    EXPECT_EQ(static_cast<unsigned char>(video_buffer[10]), 0x13);   // ... read from plane 3
    EXPECT_EQ(plane(1, 10), 0x77);
}

// Turning chain-4 back on, by the sequencer or by a mode switch, gives the
// linear window again: no write goes on through a single plane's stride.
TEST_F(ModeZ, ChainFourBackOnGivesTheLinearWindow) {
    set_mode_z();
    write_pixel_z(1, 0, 3);   // plane 1 alone
    dos::outp(0x3C4, 0x04);
    const uint8_t memory_mode = dos::inp(0x3C5);
    dos::outp(0x3C5, static_cast<uint8_t>(memory_mode | 0x08));
    ASSERT_TRUE(vpc::vga_chain4());
    std::vector<uint8_t> before = all_planes();
    // Chained with map mask 2: byte a reaches mem[a] when a & 3 is 1.
    video_buffer[5] = 9;
    video_buffer[4] = 8;
    std::vector<uint8_t> expected = before;
    expected[5] = 9;
    EXPECT_EQ(all_planes(), expected);
    EXPECT_EQ(static_cast<unsigned char>(video_buffer[5]), 9);

    // Unchained again: the single plane's stride comes back.
    dos::outp(0x3C4, 0x04);
    dos::outp(0x3C5, memory_mode);
    before = all_planes();
    video_buffer[5] = 10;
    EXPECT_EQ(changed(before, all_planes()), (std::vector<std::pair<int, int>>{{1, 5}}));

    // The mode switch: every byte of the window linear and direct.
    setvmode(0x13);
    for (uint16_t a : {uint16_t{0}, uint16_t{1}, uint16_t{4321}, uint16_t{0xFFFF}}) {
        video_buffer[a] = 0x5C;
        EXPECT_EQ(vpc::vga_memory()[a], 0x5C) << a;
    }
}

TEST_F(ModeZ, PagePointers) {
    EXPECT_EQ(page_0_buffer, vpc::far_ptr<unsigned char>(dos::MK_FP(0xA000, 0x0000)));
    EXPECT_EQ(page_1_buffer, vpc::far_ptr<unsigned char>(dos::MK_FP(0xA000, 0x8000)));
}

} // namespace
