// gfx_pixels: pixels, lines and rectangles on the mode 13h screen.
//
// The screen is 320 x 200 bytes at A000h, one colour index (0-255) a pixel.
// put_pixel and get_pixel set and read one; hline and vline draw lines that
// include both ends; draw_rectangle fills a rectangle, corners included;
// bline draws a line of any slope.  None of them clips: everything here
// stays on the screen.  The colours are the default palette's: 0-15 the
// sixteen classic colours, 16-31 a grey ramp, then wheels of hues.
//
// Keys: any key quits.
#include <cstdio>

#include <gamelib/graph1.h>
#include <gamelib/graph3.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>

#include "../launch.h"

constexpr unsigned char BLUE = 1, LIGHT_CYAN = 11, YELLOW = 14, WHITE = 15;

static int gfx_pixels() {
    setvmode(0x13);
    blit_string(8, 4, WHITE, "pixels, lines and rectangles", 0);

    // Filled rectangles, one inside the other.
    draw_rectangle(10, 20, 99, 79, BLUE);
    draw_rectangle(20, 30, 89, 69, LIGHT_CYAN);

    // A frame of four lines, then a fan of lines of every slope inside it.
    hline(110, 209, 20, YELLOW);
    hline(110, 209, 79, YELLOW);
    vline(20, 79, 110, YELLOW);
    vline(20, 79, 209, YELLOW);
    for (int i = 0; i <= 12; ++i) {
        bline(160, 50, 112 + i * 8, 22, static_cast<unsigned char>(32 + i * 2));
        bline(160, 50, 112 + i * 8, 77, static_cast<unsigned char>(56 + i * 2));
    }

    // Single pixels: a grid of dots in the hues of the palette.
    for (int y = 20; y < 80; y += 3)
        for (int x = 220; x < 310; x += 3) put_pixel(x, y, static_cast<unsigned char>(32 + (x + y) % 72));

    // The whole palette, one column of each colour index.
    for (int c = 0; c < 256; ++c) vline(100, 139, 32 + c, static_cast<unsigned char>(c));
    blit_string(32, 90, WHITE, "0", 0);
    blit_string(264, 90, WHITE, "255", 0);

    // get_pixel reads back what is there (as a char: convert before use).
    const unsigned char read = static_cast<unsigned char>(get_pixel(32 + 200, 120));
    char line[40];
    std::snprintf(line, sizeof line, "get_pixel(232, 120) = %u", read);
    blit_string(8, 150, WHITE, line, 0);
    blit_string(8, 186, WHITE, "any key quits", 0);

    while (!get_scan_code()) wait_for_vsync();
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "gfx_pixels", gfx_pixels); }
