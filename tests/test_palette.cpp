// Palette registers: single registers through the DAC ports, ranges in an
// RGB_palette, and make_color's wait for the next tick.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>

#include "gamelib/graph1.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {

// Drives the palette calls against the virtual VGA and checks them from the other side: what they
// write is read back with vpc::dac_read, and what they should read is planted with vpc::dac_write.
// Range tests first give the registers a known pattern and, where a palette is to be read, fill
// the structure with a byte no register of the pattern holds. Whatever a call leaves alone
// therefore stays recognisable next to what it moved. Every test starts from a reset machine in
// mode 19 (13h), so no register state carries over.
class Palette : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        vpc::reset();
        setvmode(19);
    }

    static void dac(int index, uint8_t r, uint8_t g, uint8_t b) {
        const uint8_t rgb[3] = {r, g, b};
        vpc::dac_write(index, rgb);
    }
    static bool dac_is(int index, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t rgb[3];
        vpc::dac_read(index, rgb);
        return rgb[0] == r && rgb[1] == g && rgb[2] == b;
    }
    // Every register gets a value of its own.
    static void distinct_dac() {
        // Red holds the low six bits of the number and green the high six, so the pair identifies
        // the register. Register 10 gets (10, 2, 6) and register 202 gets (10, 50, 6): only green
        // tells them apart.
        for (int i = 0; i < 256; ++i) dac(i, i & 63, (i >> 2) & 63, (i * 7) & 63);
    }
    // 0x77 is 119, above the 63 a component can reach, so it can't be mistaken for a value read
    // from the DAC. The bounds are overwritten too, which proves that read_palette stores them
    // itself.
    static void poison(RGB_palette* p) {
        std::memset(p, 0x77, sizeof *p);
    }
};

TEST_F(Palette, RegisterRoundTripForEveryComponentValue) {
    for (int v = 0; v <= 63; ++v) {
        // 37 is odd, so the 64 values land in 64 different registers, scattered over the range: v
        // = 7 gives 259 & 255 = 3.
        const int index = (v * 37) & 255;
        RGB_color in{static_cast<unsigned char>(v), static_cast<unsigned char>(63 - v),
                     static_cast<unsigned char>(v / 2)};
        set_palette_register(index, &in);
        EXPECT_TRUE(dac_is(index, in.red, in.green, in.blue)) << v;
        RGB_color out{99, 99, 99};
        get_palette_register(index, &out);
        EXPECT_EQ(out.red, in.red);
        EXPECT_EQ(out.green, in.green);
        EXPECT_EQ(out.blue, in.blue);
    }
}

TEST_F(Palette, RegistersAreAddressedAfresh) {
    distinct_dac();
    // Leave the DAC's index machinery somewhere else first.
    dos::outp(0x3C6, 0x00);
    // One of three component bytes is sent, leaving the DAC in the middle of register 17. Unless
    // the call sets the index again, its red would arrive as green there.
    dos::outp(0x3C8, 17);
    dos::outp(0x3C9, 1);
    RGB_color c{10, 20, 30};
    set_palette_register(200, &c);
    EXPECT_TRUE(dac_is(200, 10, 20, 30));
    // A mask of 0 would make every pixel look up register 0, so the call has to restore FFh.
    EXPECT_EQ(vpc::dac_pixel_mask(), 0xFF);

    dos::outp(0x3C6, 0x00);
    // The same for reading: one byte of register 5 is consumed, so the next read without a new
    // index would return its green.
    dos::outp(0x3C7, 5);
    (void)dos::inp(0x3C9);
    RGB_color out{};
    get_palette_register(201, &out);
    EXPECT_TRUE(dac_is(201, out.red, out.green, out.blue));
    EXPECT_EQ(vpc::dac_pixel_mask(), 0xFF);
    // And the following register is not disturbed by either.
    EXPECT_TRUE(dac_is(202, 202 & 63, (202 >> 2) & 63, (202 * 7) & 63));
}

TEST_F(Palette, IndexUsesItsLowByte) {
    RGB_color c{1, 2, 3};
    set_palette_register(256 + 5, &c);
    EXPECT_TRUE(dac_is(5, 1, 2, 3));
}

// A range of registers as read_palette and write_palette take it: the
// registers from `start` to `end`, both included; a range reaching past the
// 256 registers touches the existing ones and nothing outside the palette,
// and one that ends before it starts touches none.
struct Range {
    int start, end;
    int first, last;   // the registers it touches (first > last: none)
};

std::ostream& operator<<(std::ostream& os, const Range& r) { return os << "registers " << r.start << " to " << r.end; }

const Range RANGES[] = {
    {10, 20, 10, 20}, {0, 255, 0, 255}, {255, 255, 255, 255},  {20, 10, 1, 0}, {250, 300, 250, 255},
    {-3, 1, 0, 1},    {-5, 2, 0, 2},    {254, 1000, 254, 255}, {3, 5, 3, 5},
};

class PaletteRange : public Palette, public ::testing::WithParamInterface<Range> {};

TEST_P(PaletteRange, ReadFillsOnlyItsRegistersAndStoresTheBounds) {
    const Range r = GetParam();
    distinct_dac();
    RGB_palette p;
    poison(&p);
    read_palette(r.start, r.end, &p);
    EXPECT_EQ(p.start_reg, r.start);
    EXPECT_EQ(p.end_reg, r.end);
    for (int i = 0; i < 256; ++i) {
        uint8_t rgb[3];
        vpc::dac_read(i, rgb);
        const bool in = i >= r.first && i <= r.last;
        ASSERT_EQ(p.colors[i].red, in ? rgb[0] : 0x77) << i;
        ASSERT_EQ(p.colors[i].green, in ? rgb[1] : 0x77) << i;
        ASSERT_EQ(p.colors[i].blue, in ? rgb[2] : 0x77) << i;
    }
}

TEST_P(PaletteRange, WriteSetsOnlyItsRegistersWhateverThePaletteSays) {
    const Range r = GetParam();
    distinct_dac();
    RGB_palette p;
    for (int i = 0; i < 256; ++i) p.colors[i] = RGB_color{63, 0, static_cast<unsigned char>(i & 63)};
    p.start_reg = 0;   // not consulted: the arguments give the range
    p.end_reg = 255;
    write_palette(r.start, r.end, &p);
    for (int i = 0; i < 256; ++i) {
        if (i >= r.first && i <= r.last) ASSERT_TRUE(dac_is(i, 63, 0, i & 63)) << i;
        else ASSERT_TRUE(dac_is(i, i & 63, (i >> 2) & 63, (i * 7) & 63)) << i;
    }
    // Entries are indexed by register number: a palette read back matches.
    RGB_palette back;
    poison(&back);
    read_palette(r.start, r.end, &back);
    for (int i = r.first; i <= r.last; ++i) EXPECT_EQ(std::memcmp(&back.colors[i], &p.colors[i], 3), 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Ranges, PaletteRange, ::testing::ValuesIn(RANGES));

TEST_F(Palette, MakeColorSetsTheRegisterAndWaitsForTheNextTick) {
    // A grey start makes the change to black visible.
    dac(0, 42, 42, 42);
    const uint32_t t0 = vpc::tick_count();
    make_color(0, 0, 0, 0);
    EXPECT_TRUE(dac_is(0, 0, 0, 0));
    // Exactly one tick: the call returns as soon as the counter moves, however little of the
    // current tick was left.
    EXPECT_EQ(vpc::tick_count(), t0 + 1);

    const uint32_t t1 = vpc::tick_count();
    // The register number comes last, after red, green and blue.
    make_color(63, 31, 1, 77);
    EXPECT_TRUE(dac_is(77, 63, 31, 1));
    EXPECT_EQ(vpc::tick_count(), t1 + 1);
}

} // namespace
