// modez_pages: mode Z's two pages, one drawn while the other is shown.
//
// set_mode_z gives 320 x 400 pixels of 256 colours in four planes: pixel
// (x, y) is byte y * 80 + x / 4 of plane x % 4, and the sequencer's map mask
// (port 3C4h, register 2) chooses the planes a write reaches, as
// write_pixel_z does for page 0.  A page takes 32,000 bytes of each plane,
// so video memory holds two: page_0_buffer at A000h:0000h and page_1_buffer
// at A000h:8000h.  The CRT controller's start address (port 3D4h, registers
// 0Ch and 0Dh) says which one the display shows; set at the retrace, it
// flips the pages at once.  Here the pages flip every half second; before
// a page comes back into sight the program writes on it how often it has
// been shown, so that it is never seen half drawn.
//
// Keys: Space flips at once, Esc quits.
#include <cstdio>

#include <gamelib/graph1.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/keys.h>
#include <vpc/dos.h>

#include "../launch.h"

constexpr unsigned char BLUE = 1, YELLOW = 14, WHITE = 15;

static vpc::far_ptr<unsigned char> page(int p) { return p ? page_1_buffer : page_0_buffer; }

// Only these planes take the writes that follow (bit n: plane n).
static void planes(int mask) { dos::outpw(0x3C4, static_cast<uint16_t>(0x02 | mask << 8)); }

static void put_z(int p, int x, int y, unsigned char c) {
    planes(1 << (x & 3));
    page(p)[y * 80 + x / 4] = c;
}

// ROM-font text, each pixel of a glyph a scale x scale block.
static void text_z(int p, int x, int y, int scale, unsigned char c, const char* s) {
    for (int i = 0; s[i]; ++i)
        for (int row = 0; row < 8 * scale; ++row) {
            const unsigned char bits = rom_char_set[(s[i] & 0x7F) * 8 + row / scale];
            for (int col = 0; col < 8 * scale; ++col) put_z(p, x + i * 8 * scale + col, y + row, (bits & (0x80 >> col / scale)) ? c : 0);
        }
}

// Fills a page a plane at a time: colour(x, y) for every pixel.
template <class F> static void fill_page(int p, F colour) {
    for (int plane = 0; plane < 4; ++plane) {
        planes(1 << plane);
        for (int y = 0; y < 400; ++y)
            for (int x = plane; x < 320; x += 4) page(p)[y * 80 + x / 4] = colour(x, y);
    }
}

static void show(int p) {
    const unsigned start = p ? 0x8000 : 0;   // in bytes of a plane
    wait_for_vsync();
    dos::outpw(0x3D4, static_cast<uint16_t>(0x0C | (start >> 8) << 8));
    dos::outpw(0x3D4, static_cast<uint16_t>(0x0D | (start & 0xFF) << 8));
}

static void label(int p, int shown) {
    char line[32];
    std::snprintf(line, sizeof line, " times shown: %d ", shown);
    text_z(p, 96, 300, 1, WHITE, line);
}

static int modez_pages() {
    set_mode_z();
    fill_page(0, [](int x, int y) {
        const int dx = x - 160, dy = (y - 200) * 3 / 5;   // rows are 3/5 as tall as columns are wide
        return static_cast<unsigned char>(32 + (dx * dx + dy * dy) / 300 % 72);
    });
    fill_page(1, [](int x, int y) { return static_cast<unsigned char>((x + y / 2) / 16 % 2 ? BLUE : 16 + (y / 25)); });
    text_z(0, 64, 120, 4, YELLOW, "PAGE 0");
    text_z(1, 64, 120, 4, YELLOW, "PAGE 1");
    text_z(0, 56, 180, 1, WHITE, " page_0_buffer, A000:0000 ");
    text_z(1, 56, 180, 1, WHITE, " page_1_buffer, A000:8000 ");
    int shown[2] = {1, 0}, p = 0;
    label(0, 1);
    label(1, 0);
    show(0);
    for (int frame = 1;; ++frame) {
        wait_for_vsync();
        const unsigned char key = get_scan_code();
        if (key == SCAN_ESC) break;
        if (key != SCAN_SPACE && frame % 35) continue;
        p = 1 - p;
        label(p, ++shown[p]);   // written while out of sight, then shown
        show(p);
        frame = 0;
    }
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "modez_pages", modez_pages); }
