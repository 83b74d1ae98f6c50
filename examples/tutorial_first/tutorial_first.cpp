// first: a snake of colours steered with the arrow keys.
//
// The program of docs/tutorial.md, examples/tutorial_first in the gallery.
//
// Keys: the arrow keys steer, Esc quits.
#include <cstdio>
#include <cstring>
#include <string>

#include <gamelib/graph1.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/keys.h>
#ifdef __EMSCRIPTEN__
#include <vpc/browser.h>
#else
#include <vpc/headless.h>
#include <vpc/window.h>
#endif

// The program: opens mode 13h, draws until Esc, goes back to text mode.
int first() {
    setvmode(0x13);
    blit_string(8, 4, 15, "Arrows steer, Esc quits", 0);
    int x = 156, y = 100, dx = 2, dy = 0;
    unsigned char colour = 32;   // the default palette's hues are 32-103
    for (;;) {
        wait_for_vsync();        // once a frame, 70 a second
        const unsigned char key = get_scan_code();
        if (key == SCAN_ESC) break;
        if (key == SCAN_LEFT) dx = -2, dy = 0;
        if (key == SCAN_RIGHT) dx = 2, dy = 0;
        if (key == SCAN_UP) dx = 0, dy = -2;
        if (key == SCAN_DOWN) dx = 0, dy = 2;
        x = (x + dx + 320) % 320;               // round the edges
        y = 16 + (y - 16 + dy + 184) % 184;     // below the help line
        draw_rectangle(x, y, x + 1, y + 1, colour);
        colour = colour == 103 ? 32 : colour + 1;
    }
    setvmode(3);
    return 0;
}

#ifndef EXAMPLE_NO_MAIN
// The launcher: in a page, in a window, or headless under a script.
int main(int argc, char** argv) {
#ifdef __EMSCRIPTEN__
    (void)argc, (void)argv;
    return vpc::run_in_browser(first);
#else
    if (argc == 3 && !std::strcmp(argv[1], "--script")) {
        std::string message;
        const int status = vpc::run_script(first, argv[2], &message);
        if (!message.empty()) std::fprintf(stderr, "first: %s\n", message.c_str());
        return status;
    }
    vpc::WindowOptions options;
    options.title = "first";
    std::string error;
    const int status = vpc::run_in_window(first, options, &error);
    if (status < 0) std::fprintf(stderr, "first: %s\n", error.c_str());
    return status < 0 ? 1 : status;
#endif
}
#endif
