// palette_fade: a picture faded to black and back through its palette.
//
// The picture's colours are kept with read_palette (registers 0-255,
// components 0-63).  Then, once a frame, every register is set to a fraction
// of its kept colour with write_palette: 32 steps down to black, a pause, 32
// steps back up.  The pixels never change, only the colours they name; the
// library's own screen_transition(SCREEN_DARKNESS) fades in a similar way,
// one tick a step, and does not come back.
//
// Keys: Space fades again, Esc quits.
#include <gamelib/graph2.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/keys.h>

#include "../launch.h"

constexpr int STEPS = 32;

// Every register at `level` / STEPS of its kept colour, at the next retrace.
static void show_level(const RGB_palette& kept, int level) {
    RGB_palette now;
    for (int i = 0; i < 256; ++i) {
        now.colors[i].red = static_cast<unsigned char>(kept.colors[i].red * level / STEPS);
        now.colors[i].green = static_cast<unsigned char>(kept.colors[i].green * level / STEPS);
        now.colors[i].blue = static_cast<unsigned char>(kept.colors[i].blue * level / STEPS);
    }
    wait_for_vsync();
    write_palette(0, 255, &now);
}

static int palette_fade() {
    setvmode(0x13);
    pcx_picture pic;
    PCX_init(&pic);
    PCX_load(example_picture("TNTitle.pcx").c_str(), &pic, 1);   // its palette into the registers
    PCX_show_buffer(&pic);
    PCX_delete(&pic);
    RGB_palette kept;
    read_palette(0, 255, &kept);

    for (;;) {
        for (int level = STEPS - 1; level >= 0; --level) show_level(kept, level);
        for (int f = 0; f < 35; ++f) wait_for_vsync();   // half a second of black
        for (int level = 1; level <= STEPS; ++level) show_level(kept, level);
        unsigned char key = 0;
        while (key != SCAN_SPACE && key != SCAN_ESC) {
            wait_for_vsync();
            key = get_scan_code();
        }
        if (key == SCAN_ESC) break;
    }
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "palette_fade", palette_fade); }
