// keys_held: a block that walks while an arrow is held, from the library's table of held keys.
//
// install_keyboard (gamelib/keyboard.h) puts the library's own handler on
// interrupt 09h, which keeps every key down or up by its scan code, so the
// block moves 2 pixels a frame (140 a second) for as long as an arrow is
// held and stops at its release, with no wait for the BIOS's typematic and
// no key left in its buffer.  Two arrows at once walk it on a slant.  The
// gray arrows are keys of their own (their code | 80h, SCAN_GRAY_RIGHT ...)
// beside the keypad's, so both are asked for; the right Ctrl, a gray key
// too, runs at twice the speed while the left one does not.  The codes of
// the keys held are shown.  Esc is asked for with key_pressed, which
// keeps a press until asked, so a tap between two frames still quits;
// remove_keyboard gives the BIOS its keys back at the end.
//
// Keys: the arrows walk, right Ctrl runs, Esc quits.
#include <cstdio>

#include <gamelib/graph1.h>
#include <gamelib/keyboard.h>
#include <gamelib/keys.h>
#include <vpc/dos.h>

#include "../launch.h"

constexpr unsigned char BLACK = 0, BLUE = 1, DARK_GREY = 8, LIGHT_GREEN = 10, YELLOW = 14, WHITE = 15;
constexpr int SIZE = 12;                    // the block's side in pixels
constexpr int TOP = 28, BOTTOM = 171;       // the field it walks in
constexpr int STEP = 2;                     // pixels a frame; twice that running

static void wait_retrace() {
    while (dos::inp(0x3DA) & 8) {}
    while (!(dos::inp(0x3DA) & 8)) {}
}

static bool either(unsigned char keypad, unsigned char gray) { return key_down(keypad) || key_down(gray); }

static void line(int y, unsigned char colour, const char* text) {
    char padded[41];
    std::snprintf(padded, sizeof padded, "%-39.39s", text);
    blit_string(8, y, colour, padded, 0);
}

static int keys_held() {
    setvmode(0x13);
    draw_rectangle(0, 0, 319, 11, BLUE);
    blit_string(8, 2, WHITE, "Held keys: walk while an arrow is held", 1);
    draw_rectangle(0, TOP - 1, 319, TOP - 1, DARK_GREY);
    draw_rectangle(0, BOTTOM + 1, 319, BOTTOM + 1, DARK_GREY);
    blit_string(8, 188, WHITE, "Arrows walk, right Ctrl runs, Esc quits", 0);

    install_keyboard();
    int x = 40, y = 94;
    char text[48];
    while (!key_pressed(SCAN_ESC)) {
        wait_retrace();
        const int step = key_down(SCAN_RCTRL) ? 2 * STEP : STEP;
        int nx = x, ny = y;
        if (either(SCAN_LEFT, SCAN_GRAY_LEFT)) nx -= step;
        if (either(SCAN_RIGHT, SCAN_GRAY_RIGHT)) nx += step;
        if (either(SCAN_UP, SCAN_GRAY_UP)) ny -= step;
        if (either(SCAN_DOWN, SCAN_GRAY_DOWN)) ny += step;
        nx = nx < 0 ? 0 : nx > 319 - SIZE + 1 ? 319 - SIZE + 1 : nx;
        ny = ny < TOP ? TOP : ny > BOTTOM - SIZE + 1 ? BOTTOM - SIZE + 1 : ny;
        draw_rectangle(x, y, x + SIZE - 1, y + SIZE - 1, BLACK);
        x = nx;
        y = ny;
        draw_rectangle(x, y, x + SIZE - 1, y + SIZE - 1, key_down(SCAN_RCTRL) ? YELLOW : LIGHT_GREEN);

        int n = std::snprintf(text, sizeof text, "Keys held:");
        for (int k = 1; k < 256 && n < 39; ++k)
            if (key_down(static_cast<unsigned char>(k))) n += std::snprintf(text + n, sizeof text - n, " %02X", k);
        line(14, YELLOW, text);
        std::snprintf(text, sizeof text, "Block at x %d, y %d", x, y);
        line(176, WHITE, text);
    }
    remove_keyboard();
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "keys_held", keys_held); }
