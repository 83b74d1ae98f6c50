// text_rom_font: text in the ROM's 8 x 8 font.
//
// blit_string writes a line of text, a character every 8 pixels, with
// blit_char.  Its last argument chooses how: 0 draws whole cells (the clear
// bits in colour 0), anything else only the set bits, leaving the picture
// under the rest.  There is no clipping and no line break.  The font itself
// lies at rom_char_set, 8 bytes a character, bit 7 the leftmost pixel; read
// it to draw text at any size, as big_text does here.
//
// Keys: any key quits.
#include <cstdio>

#include <gamelib/graph1.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>

#include "../launch.h"

constexpr unsigned char BLUE = 1, LIGHT_GREY = 7, DARK_GREY = 8, LIGHT_GREEN = 10, YELLOW = 14, WHITE = 15;

// The ROM font's glyphs enlarged: each set bit a scale x scale block.
static void big_text(int x, int y, int scale, unsigned char color, const char* text) {
    for (int i = 0; text[i]; ++i)
        for (int row = 0; row < 8; ++row) {
            const unsigned char bits = rom_char_set[(text[i] & 0x7F) * 8 + row];
            for (int col = 0; col < 8; ++col)
                if (bits & (0x80 >> col)) {
                    const int px = x + (i * 8 + col) * scale, py = y + row * scale;
                    draw_rectangle(px, py, px + scale - 1, py + scale - 1, color);
                }
        }
}

static int text_rom_font() {
    setvmode(0x13);
    // Stripes to write over, so that opaque and transparent cells differ.
    fill_screen(DARK_GREY);
    for (int y = 0; y < 200; y += 4) draw_rectangle(0, y, 319, y + 1, BLUE);

    blit_string(8, 8, WHITE, "blit_string, opaque cells", 0);
    blit_string(8, 20, YELLOW, "blit_string, transparent", 1);

    // Every character of the font, 16 a row, with blit_char.
    for (int c = 0; c < 128; ++c) blit_char(96 + (c % 16) * 8, 40 + (c / 16) * 10, static_cast<char>(c), LIGHT_GREEN, 0);
    for (int r = 0; r < 8; ++r) {
        char label[8];
        std::snprintf(label, sizeof label, "%3d", r * 16);
        blit_string(64, 40 + r * 10, LIGHT_GREY, label, 0);
    }

    big_text(16, 130, 3, YELLOW, "ROM FONT");
    blit_string(8, 186, WHITE, "any key quits", 0);

    while (!get_scan_code()) wait_for_vsync();
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "text_rom_font", text_rom_font); }
