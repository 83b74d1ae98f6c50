// The headers from C++, as Borland C++ programs use them: the handler
// spelt `void interrupt (*)(...)`, getvect into either spelling, and
// std:: names of the C library that the headers redirect.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <conio.h>
#include <dos.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <ctime>
#include <unistd.h>

#include "harness.h"

namespace {

// Hooks timer interrupt 08h with a (...) handler that counts and chains, unhooks it, and then
// tries std:: functions on video memory, the console and program exit. The handler changes g_ticks
// while cxx_cases waits in delay, hence the volatile. g_old has to be filled before setvect,
// because the handler calls it at every tick.
volatile int g_ticks = 0;
void interrupt (*g_old)(...);
void interrupt (*g_old_plain)();

void interrupt tick_variadic(...) {
    g_ticks = g_ticks + 1;
    // The BIOS handler advances the tick count that tvt_ticks reports, so the hook must pass each
    // tick on.
    g_old();
}

void quit() { std::exit(4); }

} // namespace

extern "C" void cxx_cases() {
    tvt_reset();
    g_old = getvect(0x08);
    g_old_plain = getvect(0x08);
    setvect(0x08, tick_variadic);
    const long start = tvt_ticks();
    delay(1000);
    CHECK_INT(g_ticks, 18, "a (...) handler of 08h runs at each tick");
    CHECK_INT(tvt_ticks() - start, 18, "and chaining keeps the BIOS's count");
    void interrupt (*now)(...) = getvect(0x08);
    CHECK_INT(now == tick_variadic, 1, "getvect gives the (...) handler back");
    setvect(0x08, g_old);
    CHECK_INT(getvect(0x08) == g_old_plain, 1, "putting the old one back restores the BIOS's");
    g_ticks = 0;
    delay(200);
    CHECK_INT(g_ticks, 0, "which no longer counts here");

    union REGS r;
    r.x.ax = 0x13;
    int86(0x10, &r, &r);
    unsigned char far* vga = static_cast<unsigned char far*>(MK_FP(0xA000, 0));
    const unsigned char line[4] = {1, 2, 3, 4};
    // The four bytes land at x = 8 to 11 of row 0, so pixel 11 shows the last one, 4.
    std::memcpy(vga + 8, line, 4);
    CHECK_INT(tvt_pixel(11, 0), 4, "std::memcpy reaches video memory");
    std::memset(vga, 5, 2);
    CHECK_INT(tvt_pixel(1, 0), 5, "std::memset too");
    std::printf("c++");
    CHECK_STR(tvt_console_log(), "c++", "std::printf writes on the console");
    CHECK_INT(tvt_run(quit), 4, "std::exit ends the program");
}
