// sprites_cells: sprite frames cut from a grid of cells, then played.
//
// PCX_grab_bitmap cuts a frame out of a picture laid out as a grid of cells
// of sprite_width x sprite_height pixels, each framed by one-pixel lines
// that are never copied: for 16 x 16 sprites cell (gx, gy) starts at
// (17 gx + 1, 17 gy + 1).  Such a sheet is usually a PCX file drawn in a
// paint program; here the program draws eight frames of a turning wheel into
// a grid at the top of the screen, copies the screen into a picture block
// and cuts the cells from it into one sprite.  The wheel then rolls along
// the bottom, one frame every second display frame: erase_sprite puts back
// the ground it covered, behind_sprite keeps what it will cover, and
// draw_sprite draws frame curr_frame with colour 0 transparent.
//
// Keys: Esc quits.
#include <cmath>

#include <gamelib/graph2.h>
#include <gamelib/graph3.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/keys.h>
#include <vpc/farptr.h>

#include "../launch.h"

constexpr unsigned char BROWN = 6, LIGHT_GREY = 7, DARK_GREY = 8, GREEN = 2, YELLOW = 14, WHITE = 15;
constexpr int FRAMES = 8;
constexpr int GROUND = 150;

// Frame f of the wheel in cell (f, 0): a rim and three spokes, turned by
// f / FRAMES of the 120 degrees after which three spokes look the same.
static void draw_cell(int f) {
    const int cx = 17 * f + 1 + 7, cy = 1 + 7;
    for (int a = 0; a < 360; a += 6)
        put_pixel(cx + static_cast<int>(std::lround(7 * std::cos(a * 0.0174533))),
                  cy + static_cast<int>(std::lround(7 * std::sin(a * 0.0174533))), LIGHT_GREY);
    for (int s = 0; s < 3; ++s) {
        const double a = (s * 120.0 + f * 120.0 / FRAMES) * 0.0174533;
        bline(cx, cy, cx + static_cast<int>(std::lround(6 * std::cos(a))),
              cy + static_cast<int>(std::lround(6 * std::sin(a))), YELLOW);
    }
}

static int sprites_cells() {
    setvmode(0x13);
    // The sheet: grid lines, then a frame in each cell.
    hline(0, 17 * FRAMES, 0, DARK_GREY);
    hline(0, 17 * FRAMES, 17, DARK_GREY);
    for (int gx = 0; gx <= FRAMES; ++gx) vline(0, 17, 17 * gx, DARK_GREY);
    for (int f = 0; f < FRAMES; ++f) draw_cell(f);
    blit_string(8, 24, WHITE, "cells cut by PCX_grab_bitmap", 0);

    // Cut the cells from a copy of the screen.
    pcx_picture sheet;
    PCX_init(&sheet);
    vpc::far_memcpy(sheet.buffer, video_buffer, 64000);
    sprite_width = sprite_height = 16;
    sprite_type wheel;
    sprite_init(&wheel, 0, GROUND - 16, 0, 0, 0, 0);
    for (int f = 0; f < FRAMES; ++f) PCX_grab_bitmap(&sheet, &wheel, f, f, 0);
    PCX_delete(&sheet);

    // The ground it rolls on.
    draw_rectangle(0, GROUND, 319, 199, GREEN);
    for (int x = 0; x < 320; x += 8) draw_rectangle(x, GROUND, x + 3, GROUND + 1, BROWN);
    behind_sprite(&wheel);
    draw_sprite(&wheel);

    for (int n = 1;; ++n) {
        wait_for_vsync();
        if (get_scan_code() == SCAN_ESC) break;
        if (n % 2) continue;
        // Two pixels a frame of the wheel: 120 degrees of its rim (15 pixels)
        // in its eight frames.
        erase_sprite(&wheel);
        wheel.x = (wheel.x + 2) % (320 - 16);
        wheel.curr_frame = (wheel.curr_frame + 1) % FRAMES;
        behind_sprite(&wheel);
        draw_sprite(&wheel);
    }
    sprite_delete(&wheel);
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "sprites_cells", sprites_cells); }
