// timing_sleep_vsync: pacing a loop by the display's frames or by timer ticks.
//
// Two runners cover the same 72 steps.  The top one takes a step after each
// wait_for_vsync, which returns at the start of the next vertical retrace:
// 70 a second.  The bottom one takes a step after each sleep(1), which
// returns when the BIOS tick counter (0000h:046Ch) has moved on by one: 18.2
// a second, so it needs almost four times as long.  Each reports how many
// ticks its run took, read from the tick counter itself.  Frames suit
// animation (and drawing while the beam is out of sight); ticks suit waits
// measured in time.  Both are busy loops that cost the host nothing.
//
// Keys: Space runs again, Esc quits.
#include <cstdio>

#include <gamelib/graph1.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/keys.h>
#include <vpc/dos.h>

#include "../launch.h"

constexpr unsigned char BLUE = 1, DARK_GREY = 8, LIGHT_GREEN = 10, YELLOW = 14, WHITE = 15;
constexpr int STEPS = 72, STEP = 4, LEFT = 16;

// The low word of the BIOS tick counter.
static unsigned ticks_now() {
    const vpc::far_ptr<uint16_t> counter = dos::MK_FP(0x0040, 0x006C);
    return counter[0];
}

// One runner's lane: the track, its runner at the start, its label.
static void lane(int y, const char* label) {
    blit_string(LEFT, y - 12, WHITE, label, 0);
    draw_rectangle(LEFT, y, LEFT + STEPS * STEP + 7, y + 7, DARK_GREY);
    draw_rectangle(LEFT, y, LEFT + 7, y + 7, YELLOW);
}

static void step(int y, int n) {
    draw_rectangle(LEFT + (n - 1) * STEP, y, LEFT + (n - 1) * STEP + 7, y + 7, DARK_GREY);
    draw_rectangle(LEFT + n * STEP, y, LEFT + n * STEP + 7, y + 7, LIGHT_GREEN);
}

static void report(int y, const char* what, unsigned ticks) {
    char line[48];
    std::snprintf(line, sizeof line, "%s: %u ticks", what, ticks);
    blit_string(LEFT, y + 12, YELLOW, line, 0);
}

static int timing_sleep_vsync() {
    setvmode(0x13);
    unsigned char key = SCAN_SPACE;
    while (key != SCAN_ESC) {
        fill_screen(0);
        draw_rectangle(0, 0, 319, 11, BLUE);
        blit_string(8, 2, WHITE, "a step a frame, a step a tick", 1);
        lane(40, "wait_for_vsync()");
        lane(110, "sleep(1)");

        unsigned start = ticks_now();
        for (int n = 1; n <= STEPS; ++n) {
            wait_for_vsync();
            step(40, n);
        }
        report(40, "72 frames", (ticks_now() - start) & 0xFFFF);

        start = ticks_now();
        for (int n = 1; n <= STEPS; ++n) {
            sleep(1);
            step(110, n);
        }
        report(110, "72 ticks", (ticks_now() - start) & 0xFFFF);
        blit_string(8, 186, WHITE, "Space runs again, Esc quits", 0);
        do {
            wait_for_vsync();
            key = get_scan_code();
        } while (key != SCAN_SPACE && key != SCAN_ESC);
    }
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "timing_sleep_vsync", timing_sleep_vsync); }
