// input_joystick: a joystick found, calibrated and read.
//
// joystick_available(1) tells whether joystick 1 is plugged in.
// joystick_calibrate(1) asks on the console for the stick to be swirled and
// fire pressed, keeps the extremes it saw in joy_1_min_x ... joy_1_max_y
// and the resting place in joy_1_cx and joy_1_cy, and then waits for a key.
// From then on joystick_bios(JOYSTICK_1_X) and (JOYSTICK_1_Y) read the axes
// (1 to 1000 on the virtual PC) and buttons() the fire buttons held: a
// cross-hair follows the stick within the calibrated range and two lamps
// light with the buttons.  In a window a game controller is joystick 1, in a
// page a gamepad; headless scripts plug one in with "joystick 1 X Y".
//
// Keys: C calibrates again, Esc quits.
#include <cstdio>

#include <gamelib/graph1.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/keys.h>
#include <vpc/dos.h>

#include "../launch.h"

constexpr unsigned char DARK_GREY = 8, LIGHT_GREEN = 10, YELLOW = 14, WHITE = 15;
constexpr int X1 = 10, Y1 = 14, X2 = 309, Y2 = 159;   // where the cross-hair goes

// A reading mapped onto lo..hi by the calibrated range, held inside it.
static int scaled(unsigned v, unsigned min, unsigned max, int lo, int hi) {
    if (max <= min) return (lo + hi) / 2;
    const long p = lo + (static_cast<long>(v) - static_cast<long>(min)) * (hi - lo) / static_cast<long>(max - min);
    return p < lo ? lo : (p > hi ? hi : static_cast<int>(p));
}

static void cross(int x, int y, unsigned char c) {
    hline(x - 4, x + 4, y, c);
    vline(y - 4, y + 4, x, c);
}

static void lamp(int x, const char* name, bool lit) {
    draw_rectangle(x, 184, x + 9, 193, lit ? LIGHT_GREEN : DARK_GREY);
    blit_string(x + 14, 185, WHITE, name, 0);
}

// Waits for the stick; false when Esc is pressed first.
static bool wait_for_stick() {
    fill_screen(0);
    blit_string(8, 90, YELLOW, "No joystick 1: plug one in.", 0);
    blit_string(8, 186, WHITE, "Esc quits", 0);
    while (!joystick_available(1)) {
        wait_for_vsync();
        if (get_scan_code() == SCAN_ESC) return false;
    }
    return true;
}

static void calibrate() {
    fill_screen(0);
    dos::gotoxy(1, 1);
    joystick_calibrate(1);   // prints, reads until fire, waits for a key
    fill_screen(0);
    draw_rectangle(X1 - 1, Y1 - 1, X2 + 1, Y2 + 1, DARK_GREY);
    draw_rectangle(X1, Y1, X2, Y2, 0);
    char line[48];
    std::snprintf(line, sizeof line, "x %u-%u, y %u-%u, centre %u %u", joy_1_min_x, joy_1_max_x, joy_1_min_y,
                  joy_1_max_y, joy_1_cx, joy_1_cy);
    blit_string(4, 2, WHITE, line, 0);
}

static int input_joystick() {
    setvmode(0x13);
    if (!wait_for_stick()) return 0;
    calibrate();
    int cx = -1, cy = -1;
    for (;;) {
        wait_for_vsync();
        const unsigned char key = get_scan_code();
        if (key == SCAN_ESC) break;
        if (!joystick_available(1)) {
            if (!wait_for_stick()) break;
            calibrate();
            cx = -1;
        }
        if (key == SCAN_C) calibrate(), cx = -1;
        const unsigned x = joystick_bios(JOYSTICK_1_X), y = joystick_bios(JOYSTICK_1_Y);
        const int nx = scaled(x, joy_1_min_x, joy_1_max_x, X1 + 4, X2 - 4);
        const int ny = scaled(y, joy_1_min_y, joy_1_max_y, Y1 + 4, Y2 - 4);
        if (nx != cx || ny != cy) {
            if (cx >= 0) cross(cx, cy, 0);
            cross(cx = nx, cy = ny, YELLOW);
        }
        char line[32];
        std::snprintf(line, sizeof line, "x %4u  y %4u", x, y);
        blit_string(8, 168, WHITE, line, 0);
        const unsigned char held = buttons(JOYSTICK_1_BUTTON_1 | JOYSTICK_1_BUTTON_2);
        lamp(8, "fire 1", held & JOYSTICK_1_BUTTON_1);
        lamp(120, "fire 2", held & JOYSTICK_1_BUTTON_2);
    }
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "input_joystick", input_joystick); }
