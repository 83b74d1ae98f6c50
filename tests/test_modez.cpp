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

TEST_F(ModeZ, PagePointers) {
    EXPECT_EQ(page_0_buffer, vpc::far_ptr<unsigned char>(dos::MK_FP(0xA000, 0x0000)));
    EXPECT_EQ(page_1_buffer, vpc::far_ptr<unsigned char>(dos::MK_FP(0xA000, 0x8000)));
}

} // namespace
