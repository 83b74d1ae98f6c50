// testing_session: a program and the test that drives it headless.
//
// The program is a ball bouncing in a box, two pixels across and one down a
// frame; Space pauses it, Esc ends it.  Written as a function returning its
// exit status, it runs in a window (main below), and the test beside it,
// testing_session_test.cpp, runs the same function in a vpc::Session: in
// virtual time, keys pressed from the test, frames run one by one, pixels
// of video memory read back and a GIF recorded.  The test builds this file
// with EXAMPLE_NO_MAIN defined, so that only the program comes along.
//
// Keys: Space pauses and goes on, Esc quits.
#include <cstdio>

#include <gamelib/graph1.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/keys.h>

#include "../launch.h"

constexpr unsigned char DARK_GREY = 8, YELLOW = 14, WHITE = 15;
// The box the ball stays in, and the ball's side.
constexpr int LEFT = 10, TOP = 20, RIGHT = 309, BOTTOM = 179, BALL = 8;

int testing_session() {
    setvmode(0x13);
    draw_rectangle(LEFT - 2, TOP - 2, RIGHT + 2, BOTTOM + 2, DARK_GREY);
    draw_rectangle(LEFT, TOP, RIGHT, BOTTOM, 0);
    blit_string(8, 186, WHITE, "Space pauses, Esc quits", 0);
    int x = 20, y = 30, dx = 2, dy = 1, bounces = 0;
    bool running = true;
    for (;;) {
        draw_rectangle(x, y, x + BALL - 1, y + BALL - 1, YELLOW);
        char line[24];
        std::snprintf(line, sizeof line, "bounces %3d", bounces);
        blit_string(8, 4, WHITE, line, 0);
        wait_for_vsync();
        const unsigned char key = get_scan_code();
        if (key == SCAN_ESC) break;
        if (key == SCAN_SPACE) running = !running;
        if (!running) continue;
        draw_rectangle(x, y, x + BALL - 1, y + BALL - 1, 0);
        if (x + dx < LEFT || x + dx + BALL - 1 > RIGHT) dx = -dx, ++bounces;
        if (y + dy < TOP || y + dy + BALL - 1 > BOTTOM) dy = -dy, ++bounces;
        x += dx;
        y += dy;
    }
    setvmode(3);
    return 0;
}

#ifndef EXAMPLE_NO_MAIN
int main(int argc, char** argv) { return launch(argc, argv, "testing_session", testing_session); }
#endif
