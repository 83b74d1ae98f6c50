// fixed_point: numbers with 8 fraction bits in 32-bit integers.
//
// A fixed holds v / 256: assign_integer and assign_float make one,
// add_fixed, sub_fixed, mul_fixed and div_fixed compute with them (32-bit
// arithmetic that wraps; dividing by 0 gives the largest number of the
// dividend's sign), print_fixed prints one with two decimals, cut, not
// rounded, at the console's cursor.  The console writes in mode 13h too
// (dos::gotoxy, dos::printf: 40 x 25 cells).  Below the table, throws of a
// ball computed in fixed point alone: a position and a speed, the speed
// changed by gravity each step.
//
// Keys: any key quits.
#include <gamelib/graph1.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/graph6.h>
#include <vpc/dos.h>

#include "../launch.h"

static void row(const char* what, fixed value) {
    dos::printf(" %-20s = ", what);
    print_fixed(value);
    dos::printf("\n");
}

static int fixed_point() {
    setvmode(0x13);
    const fixed three = assign_integer(3), one_half = assign_float(1.5f);
    dos::gotoxy(1, 2);
    row("assign_integer(3)", three);
    row("assign_float(1.5)", one_half);
    row("add_fixed(1.5, 3)", add_fixed(one_half, three));
    row("sub_fixed(1.5, 3)", sub_fixed(one_half, three));
    row("mul_fixed(1.5, 3)", mul_fixed(one_half, three));
    row("div_fixed(1, 3)", div_fixed(assign_integer(1), three));
    row("div_fixed(3, 0)", div_fixed(three, 0));

    // The square root of 2 by Newton's steps: r = (r + 2 / r) / 2.
    const fixed two = assign_integer(2);
    fixed r = assign_integer(1);
    for (int i = 0; i < 5; ++i) r = div_fixed(add_fixed(r, div_fixed(two, r)), two);
    row("sqrt(2), Newton", r);

    // Throws from the bottom left: x and y in pixels, speed in pixels a step.
    for (int t = 0; t < 4; ++t) {
        fixed x = assign_integer(4), y = assign_integer(196);
        fixed dx = assign_float(0.6f + t * 0.3f), dy = assign_float(-1.2f - t * 0.2f);
        const fixed gravity = assign_float(0.02f);
        while (x < assign_integer(320) && y <= assign_integer(199)) {
            put_pixel(x >> 8, y >> 8, static_cast<unsigned char>(10 + t));   // the integer part
            x = add_fixed(x, dx);
            y = add_fixed(y, dy);
            dy = add_fixed(dy, gravity);
        }
    }
    while (!get_scan_code()) wait_for_vsync();
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "fixed_point", fixed_point); }
