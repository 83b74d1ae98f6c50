// ROM-font text on the mode 13h screen: opaque and transparent cells, strings
// and cells that run over the right edge.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gamelib/graph1.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {

// Row r of the glyph of code c, read from the ROM font at F000h:FA6Eh.
uint8_t glyph_row(int c, int r) {
    const vpc::far_ptr<unsigned char> font = dos::MK_FP(0xF000, 0xFA6E);
    return font[c * 8 + r];
}

bool glyph_blank(int c) {
    for (int r = 0; r < 8; ++r)
        if (glyph_row(c, r)) return false;
    return true;
}

int set_bits(int c) {
    int n = 0;
    for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b) n += (glyph_row(c, r) >> b) & 1;
    return n;
}

std::vector<uint8_t> window_bytes() {
    const uint8_t* m = vpc::vga_memory();
    return std::vector<uint8_t>(m, m + 65536);
}

// What a cell of code c at (xc, yc) should leave on a screen that held
// `before`: offsets are linear, so a cell past the right edge goes on in the
// next row.
std::vector<uint8_t> expected_cell(std::vector<uint8_t> before, int xc, int yc, int c, uint8_t color,
                                   bool transparent) {
    for (int r = 0; r < 8; ++r)
        for (int col = 0; col < 8; ++col) {
            const int off = (yc + r) * 320 + xc + col;
            if (glyph_row(c, r) & (0x80 >> col))
                before[off] = color;
            else if (!transparent)
                before[off] = 0;
        }
    return before;
}

class Text : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        vpc::reset();
        setvmode(19);
        fill_screen(9);
    }
};

TEST_F(Text, FontHasGlyphsToTestWith) {
    // The cases below need a glyph with set and clear bits and a blank one.
    ASSERT_GT(set_bits('A'), 0);
    ASSERT_LT(set_bits('A'), 64);
    ASSERT_TRUE(glyph_blank(' '));
}

TEST_F(Text, BlitCharOpaqueAndTransparent) {
    struct Case {
        int trans_flag;
        bool transparent;
    };
    const Case cases[] = {{0, false}, {1, true}, {2, true}, {-1, true}};
    for (const Case& c : cases) {
        for (int code : {'A', 'g', '#', ' '}) {
            SCOPED_TRACE("trans_flag " + std::to_string(c.trans_flag) + " code " + std::to_string(code));
            fill_screen(9);
            const std::vector<uint8_t> before = window_bytes();
            blit_char(24, 16, static_cast<char>(code), 4, c.trans_flag);
            EXPECT_EQ(window_bytes(), expected_cell(before, 24, 16, code, 4, c.transparent));
        }
    }
}

TEST_F(Text, BlankGlyphBlanksOrKeepsItsCell) {
    const std::vector<uint8_t> before = window_bytes();
    blit_char(40, 40, ' ', 4, 1);
    EXPECT_EQ(window_bytes(), before);
    blit_char(40, 40, ' ', 4, 0);
    const std::vector<uint8_t> after = window_bytes();
    for (int r = 0; r < 8; ++r)
        for (int col = 0; col < 8; ++col) EXPECT_EQ(after[(40 + r) * 320 + 40 + col], 0);
    EXPECT_EQ(after[40 * 320 + 39], 9);
    EXPECT_EQ(after[40 * 320 + 48], 9);
    EXPECT_EQ(after[39 * 320 + 40], 9);
    EXPECT_EQ(after[48 * 320 + 40], 9);
}

TEST_F(Text, ColorIsTheFullByte) {
    const std::vector<uint8_t> before = window_bytes();
    blit_char(0, 0, 'A', static_cast<char>(200), 1);
    EXPECT_EQ(window_bytes(), expected_cell(before, 0, 0, 'A', 200, true));
}

TEST_F(Text, StringCoversItsCellsInARow) {
    const std::string s = "Hi 7!";
    std::vector<uint8_t> expected = window_bytes();
    for (size_t i = 0; i < s.size(); ++i)
        expected = expected_cell(expected, 100 + static_cast<int>(i) * 8, 50, s[i], 15, false);
    blit_string(100, 50, 15, s.c_str(), 0);
    const std::vector<uint8_t> after = window_bytes();
    EXPECT_EQ(after, expected);
    // Opaque cells cover exactly x .. x + 8n - 1 of rows y .. y + 7.
    for (int y = 49; y <= 58; ++y)
        for (int x = 99; x <= 100 + 8 * static_cast<int>(s.size()); ++x) {
            const bool in = y >= 50 && y <= 57 && x >= 100 && x < 100 + 8 * static_cast<int>(s.size());
            const uint8_t v = after[y * 320 + x];
            if (in) {
                EXPECT_TRUE(v == 15 || v == 0) << x << "," << y;
            } else {
                EXPECT_EQ(v, 9) << x << "," << y;
            }
        }
}

TEST_F(Text, EmptyStringDrawsNothing) {
    const std::vector<uint8_t> before = window_bytes();
    blit_string(10, 10, 15, "", 0);
    EXPECT_EQ(window_bytes(), before);
}

TEST_F(Text, CellOverTheRightEdgeContinuesOnTheNextRow) {
    const std::vector<uint8_t> before = window_bytes();
    blit_char(316, 0, 'A', 4, 0);
    const std::vector<uint8_t> after = window_bytes();
    EXPECT_EQ(after, expected_cell(before, 316, 0, 'A', 4, false));
    // Column 4 of glyph row 0 lands on pixel (0, 1).
    EXPECT_EQ(after[1 * 320 + 0], (glyph_row('A', 0) & 0x08) ? 4 : 0);
    EXPECT_EQ(after[0], 9);
}

} // namespace
