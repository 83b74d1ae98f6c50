// palette_plasma: a plasma that moves by palette cycling alone.
//
// The picture is drawn once: each pixel's colour index (1-255) is a sum of
// sines of its place.  Colour registers 1-255 hold a loop of smoothly
// changing colours (components 0-63).  Once a frame the loop is turned by
// one register and written to the DAC with write_palette, which takes the
// entries by register number (colors[n] goes to register n): the colours
// flow across the screen while not one byte of video memory changes, and
// after 255 frames the screen is as it began.
//
// Keys: Space pauses and goes on, Esc quits.
#include <cmath>

#include <gamelib/graph1.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/keys.h>

#include "../launch.h"

static unsigned char component(double phase) {
    return static_cast<unsigned char>(std::lround(31.5 + 31.5 * std::sin(phase)));
}

static int palette_plasma() {
    setvmode(0x13);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const double v = std::sin(x / 23.0) + std::sin(y / 17.0) + std::sin((x + y) / 31.0) +
                             std::sin(std::sqrt((x - 160.0) * (x - 160.0) + (y - 100.0) * (y - 100.0)) / 13.0);
            // v lies in -4..4: spread it over the indices 1-255.
            put_pixel(x, y, static_cast<unsigned char>(1 + static_cast<int>((v + 4.0) / 8.0 * 254.0 * 2) % 255));
        }

    // The loop of colours: red, green and blue each a sine, a third apart.
    RGB_palette pal;
    const double turn = 2.0 * 3.14159265358979 / 255.0;
    for (int i = 1; i <= 255; ++i) {
        pal.colors[i].red = component(i * turn);
        pal.colors[i].green = component(i * turn + 2.094);
        pal.colors[i].blue = component(i * turn + 4.189);
    }
    write_palette(1, 255, &pal);

    bool running = true;
    for (;;) {
        const unsigned char key = get_scan_code();
        if (key == SCAN_ESC) break;
        if (key == SCAN_SPACE) running = !running;
        if (running) {
            // Turn the loop by one register: entry 1 goes to the end.
            const RGB_color first = pal.colors[1];
            for (int i = 1; i < 255; ++i) pal.colors[i] = pal.colors[i + 1];
            pal.colors[255] = first;
        }
        wait_for_vsync();
        write_palette(1, 255, &pal);
    }
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "palette_plasma", palette_plasma); }
