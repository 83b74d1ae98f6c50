// poly_rotate: polygons turned and scaled with the sine and cosine tables.
//
// create_tables fills sin_look and cos_look for the whole degrees 0-360,
// once.  A polygon holds up to 16 float vertices about its origin (lxo,
// lyo); scale_polygon multiplies them, rotate_polygon turns them by whole
// degrees (clockwise, as y points down), draw_polygon draws the outline with
// bline, truncating each vertex toward zero.  Each change starts again from
// the untouched shape, scaled and turned by the whole amount: turning the
// same vertices again and again would gather rounding.  The old outline is
// drawn over in colour 0 before the new one is drawn.
//
// Keys: Left and Right turn by 15 degrees, Up and Down scale, Space spins,
// Esc quits.
#include <cmath>
#include <cstdio>

#include <gamelib/graph3.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/keys.h>

#include "../launch.h"

constexpr unsigned char LIGHT_CYAN = 11, YELLOW = 14, WHITE = 15;

// A star of five points round (x, y): ten vertices, every other one in.
static polygon star_at(int x, int y) {
    polygon p{};
    p.b_color = YELLOW;
    p.closed = 1;
    p.lxo = x;
    p.lyo = y;
    p.num_vertices = 10;
    for (int i = 0; i < 10; ++i) {
        const double a = i * 2 * 3.14159265358979 / 10;
        const double r = i % 2 ? 24 : 60;
        p.vertices[i].x = static_cast<float>(r * std::cos(a));
        p.vertices[i].y = static_cast<float>(r * std::sin(a));
    }
    return p;
}

static int poly_rotate() {
    setvmode(0x13);
    create_tables();
    blit_string(4, 2, WHITE, "Left/Right turn, Up/Down scale", 0);
    blit_string(4, 186, WHITE, "Space spins, Esc quits", 0);
    const polygon star = star_at(90, 100);
    const polygon square = {LIGHT_CYAN, 0, 1, 0, 235, 100, 4, {{35, 35}, {-35, 35}, {-35, -35}, {35, -35}}};
    polygon shown[2] = {star, square};
    int angle = 0, percent = 100;
    bool spin = false, changed = true;
    for (;;) {
        const unsigned char key = get_scan_code();
        if (key == SCAN_ESC) break;
        if (key == SCAN_RIGHT) angle = (angle + 15) % 360, changed = true;
        if (key == SCAN_LEFT) angle = (angle + 345) % 360, changed = true;
        if (key == SCAN_UP && percent < 150) percent += 25, changed = true;
        if (key == SCAN_DOWN && percent > 25) percent -= 25, changed = true;
        if (key == SCAN_SPACE) spin = !spin;
        if (spin) angle = (angle + 2) % 360, changed = true;
        wait_for_vsync();
        if (!changed) continue;
        changed = false;
        for (int i = 0; i < 2; ++i) {
            shown[i].b_color = 0;   // the old outline away
            draw_polygon(&shown[i]);
            shown[i] = i ? square : star;
            scale_polygon(&shown[i], percent / 100.0f);
            rotate_polygon(&shown[i], angle);
            draw_polygon(&shown[i]);
        }
        char line[40];
        std::snprintf(line, sizeof line, "angle %3d  scale %d.%02d", angle, percent / 100, percent % 100);
        blit_string(4, 170, WHITE, line, 0);
    }
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "poly_rotate", poly_rotate); }
