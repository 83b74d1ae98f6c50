// timer_fast: a routine of our own at 70 Hz from the interval timer, the BIOS's tick kept.
//
// install_timer (gamelib/timer.h) sets the 8254's channel 0 to 1,193,182 /
// 70 = 17,045 clocks and calls our routine at each of its interrupts: it
// counts, and moves a bar one pixel.  The routine's handler calls the BIOS's
// own once for every 65,536 clocks gone by, so the BIOS's tick counter still
// counts 18.2 times a second.  The main loop only shows what the routine did,
// once a frame; Esc removes the routine (the timer back at 18.2 Hz) and quits.
//
// Keys: Esc quits.
#include <cstdio>

#include <gamelib/graph1.h>
#include <gamelib/timer.h>
#include <vpc/dos.h>

#include "../launch.h"

constexpr unsigned char BLUE = 1, DARK_GREY = 8, LIGHT_GREEN = 10, WHITE = 15;
constexpr int BAR_WIDTH = 40, TRACK_LEFT = 8, TRACK_RIGHT = 311;

static volatile unsigned long calls;   // the routine's calls
static volatile int bar_x;             // the bar's left edge, advanced a pixel a call

static void routine() {
    calls = calls + 1;
    bar_x = bar_x + 1 > TRACK_RIGHT - BAR_WIDTH + 1 ? TRACK_LEFT : bar_x + 1;
}

static unsigned bios_ticks() { return vpc::far_ptr<uint16_t>(dos::MK_FP(0x0040, 0x006C))[0]; }

static void line(int y, const char* text) {
    char padded[41];
    std::snprintf(padded, sizeof padded, "%-38.38s", text);
    blit_string(8, y, WHITE, padded, 0);
}

static int timer_fast() {
    setvmode(0x13);
    draw_rectangle(0, 0, 319, 11, BLUE);
    blit_string(8, 2, WHITE, "A routine at 70 Hz from the timer", 1);
    blit_string(8, 186, WHITE, "Esc quits", 0);
    bar_x = TRACK_LEFT;
    const unsigned start = bios_ticks();
    install_timer(70, routine);
    char text[48];
    int shown = -1;
    for (;;) {
        while (dos::inp(0x3DA) & 8) {}   // the next vertical retrace
        while (!(dos::inp(0x3DA) & 8)) {}
        if (dos::kbhit() && dos::getch() == 27) break;
        std::snprintf(text, sizeof text, "Routine calls at 70 Hz: %lu", calls);
        line(30, text);
        std::snprintf(text, sizeof text, "BIOS ticks at 18.2 Hz: %u", (bios_ticks() - start) & 0xFFFF);
        line(42, text);
        std::snprintf(text, sizeof text, "Divisor: %ld clocks", timer_divisor());
        line(54, text);
        const int x = bar_x;
        if (x != shown) {
            draw_rectangle(TRACK_LEFT, 100, TRACK_RIGHT, 115, DARK_GREY);
            draw_rectangle(x, 100, x + BAR_WIDTH - 1, 115, LIGHT_GREEN);
            shown = x;
        }
    }
    remove_timer();
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "timer_fast", timer_fast); }
