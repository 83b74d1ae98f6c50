// poly_clip: lines and polygons cut to a clipping window.
//
// The window is four globals, borders included: poly_clip_min_x,
// poly_clip_min_y, poly_clip_max_x and poly_clip_max_y.  clip_line moves the
// ends of a segment onto the window's border, or says there is nothing
// inside; draw_polygon_clip draws each edge of a polygon that way (no pixel
// ever lands outside the window), and draw_boundary draws the border.  The
// same star, larger than the screen, is drawn twice: cut to the whole screen
// in grey, and cut to the window in yellow, with a fan of lines cut by
// clip_line and drawn with bline.  Nothing else would keep it on the screen:
// draw_polygon and bline do not clip, and a line off the edge wraps onto the
// next rows.
//
// Keys: the arrow keys move the window, Esc quits.
#include <cmath>

#include <gamelib/graph3.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/keys.h>

#include "../launch.h"

constexpr unsigned char DARK_GREY = 8, LIGHT_GREEN = 10, YELLOW = 14, WHITE = 15;
constexpr int W = 140, H = 90;

static void set_window(int x1, int y1, int x2, int y2) {
    poly_clip_min_x = x1;
    poly_clip_min_y = y1;
    poly_clip_max_x = x2;
    poly_clip_max_y = y2;
}

static void draw(const polygon& star_shape, int wx, int wy) {
    draw_rectangle(0, 12, 319, 183, 0);
    polygon star = star_shape;
    star.b_color = DARK_GREY;
    set_window(0, 12, 319, 183);
    draw_polygon_clip(&star);

    set_window(wx, wy, wx + W - 1, wy + H - 1);
    star.b_color = YELLOW;
    draw_polygon_clip(&star);
    for (int i = 0; i < 16; ++i) {   // a fan from below the screen's left edge
        int x1 = -40, y1 = 240, x2 = 360, y2 = -100 + i * 24;
        if (clip_line(&x1, &y1, &x2, &y2)) bline(x1, y1, x2, y2, LIGHT_GREEN);
    }
    draw_boundary(WHITE);
}

static int poly_clip() {
    setvmode(0x13);
    blit_string(4, 2, WHITE, "draw_polygon_clip, clip_line", 0);
    blit_string(4, 188, WHITE, "arrows move the window, Esc quits", 0);
    polygon star{};
    star.closed = 1;
    star.lxo = 160;
    star.lyo = 100;
    star.num_vertices = 10;
    for (int i = 0; i < 10; ++i) {
        const double a = i * 2 * 3.14159265358979 / 10 - 3.14159265358979 / 2;
        const double r = i % 2 ? 45 : 130;
        star.vertices[i].x = static_cast<float>(r * std::cos(a));
        star.vertices[i].y = static_cast<float>(r * std::sin(a));
    }
    int wx = 90, wy = 50;
    draw(star, wx, wy);
    for (;;) {
        wait_for_vsync();
        const unsigned char key = get_scan_code();
        if (key == SCAN_ESC) break;
        int x = wx, y = wy;
        if (key == SCAN_LEFT) x -= 8;
        if (key == SCAN_RIGHT) x += 8;
        if (key == SCAN_UP) y -= 8;
        if (key == SCAN_DOWN) y += 8;
        if ((x != wx || y != wy) && x >= 0 && y >= 12 && x + W <= 320 && y + H <= 184) {
            wx = x, wy = y;
            draw(star, wx, wy);
        }
    }
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "poly_clip", poly_clip); }
