// Ports, software interrupts and the console run-time functions.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "common/text.h"
#include "machine/internal.h"

namespace dos {

using vpc::m;

namespace {

constexpr uint16_t ZERO_FLAG = 0x40;

// Interrupt 1Ah, the BIOS clock: 00h reads the tick count since midnight into
// CX:DX with the midnight flag in AL (never set here: the count goes on past
// a day), 01h sets it from CX:DX.
void time_int1a(REGS& r) {
    if (r.h.ah == 0x00) {
        const uint32_t t = vpc::tick_count();
        r.x.cx = static_cast<uint16_t>(t >> 16);
        r.x.dx = static_cast<uint16_t>(t);
        r.h.al = 0;
    } else if (r.h.ah == 0x01) {
        vpc::set_tick_count((static_cast<uint32_t>(r.x.cx) << 16) | r.x.dx);
    } else {
        r.x.cflag = 1;
    }
}

// A character the DOS services write: through the console, as `printf` does.
void dos_put(char c) { vpc::console_write(&c, 1); }

// The character of a key as DOS reads it: an extended key gives 0 and its
// scan code on the next read, as `getch` does.
int dos_get() { return getch(); }

// Interrupt 21h, the DOS services that need no memory of the program (the
// run-time of the compilers' headers adds those with a buffer in DS:DX).
void dos_int21(REGS& r) {
    switch (r.h.ah) {
    case 0x01: {   // read a character with echo
        const int c = dos_get();
        if (c != 0) dos_put(static_cast<char>(c));
        r.h.al = static_cast<uint8_t>(c);
        break;
    }
    case 0x02:   // write the character in DL
        dos_put(static_cast<char>(r.h.dl));
        r.h.al = r.h.dl;
        break;
    case 0x06:   // direct console I/O: DL = FFh reads without waiting, else writes DL
        if (r.h.dl == 0xFF) {
            if (kbhit()) {
                r.h.al = static_cast<uint8_t>(dos_get());
                r.x.flags = static_cast<uint16_t>(r.x.flags & ~ZERO_FLAG);
            } else {
                r.h.al = 0;
                r.x.flags = static_cast<uint16_t>(r.x.flags | ZERO_FLAG);
            }
        } else {
            dos_put(static_cast<char>(r.h.dl));
            r.h.al = r.h.dl;
        }
        break;
    case 0x07:   // read a character without echo (07h unfiltered, 08h checking Ctrl-Break)
    case 0x08: r.h.al = static_cast<uint8_t>(dos_get()); break;
    case 0x0B: r.h.al = kbhit() ? 0xFF : 0x00; break;   // is a character waiting
    case 0x2A: {   // date: CX year, DH month, DL day, AL day of the week (0 Sunday)
        const int64_t days = vpc::time_of_day() / 86400 - (vpc::time_of_day() % 86400 < 0 ? 1 : 0);
        // Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
        const int64_t z = days + 719468;
        const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        const int64_t doe = z - era * 146097;
        const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const int64_t mp = (5 * doy + 2) / 153;
        const int64_t d = doy - (153 * mp + 2) / 5 + 1;
        const int64_t mo = mp < 10 ? mp + 3 : mp - 9;
        const int64_t y = yoe + era * 400 + (mo <= 2 ? 1 : 0);
        r.x.cx = static_cast<uint16_t>(y);
        r.h.dh = static_cast<uint8_t>(mo);
        r.h.dl = static_cast<uint8_t>(d);
        r.h.al = static_cast<uint8_t>(((days % 7) + 7 + 4) % 7);   // 1970-01-01 was a Thursday
        break;
    }
    case 0x2C: {   // time: CH hour, CL minute, DH second, DL hundredths
        int64_t s = vpc::time_of_day() % 86400;
        if (s < 0) s += 86400;
        r.h.ch = static_cast<uint8_t>(s / 3600);
        r.h.cl = static_cast<uint8_t>(s / 60 % 60);
        r.h.dh = static_cast<uint8_t>(s % 60);
        r.h.dl = 0;
        break;
    }
    case 0x30: r.x.ax = 0x0006; r.x.bx = 0; r.x.cx = 0; break;   // version 6.0
    case 0x4C: exit(r.h.al);
    default: r.x.cflag = 1; break;
    }
}

} // namespace

int int86(int intno, const REGS* in, REGS* out) {
    REGS r = *in;
    r.x.cflag = 0;
    switch (intno) {
    case 0x10: vpc::vga_int10(r); break;
    case 0x15:
        if (r.h.ah == 0x84) vpc::joystick_int15(r);
        else r.x.cflag = 1;
        break;
    case 0x16: vpc::keyboard_int16(r); break;
    case 0x1A: time_int1a(r); break;
    case 0x21: dos_int21(r); break;
    case 0x33: vpc::mouse_int33(r); break;
    default: r.x.cflag = 1; break;
    }
    *out = r;
    return r.x.ax;
}

// Ports go to whichever device answers them on the machine's bus.
uint8_t inp(uint16_t port) { return m().bus.in(port); }
void outp(uint16_t port, uint8_t value) { m().bus.out(port, value); }
uint16_t inpw(uint16_t port) { return m().bus.in_word(port); }
void outpw(uint16_t port, uint16_t value) { m().bus.out_word(port, value); }

int kbhit() {
    vpc::poll();
    return (m().kbd.pending_scan >= 0 || vpc::kbd_waiting()) ? 1 : 0;
}

int getch() {
    vpc::Keyboard& k = m().kbd;
    if (k.pending_scan >= 0) {
        const int s = k.pending_scan;
        k.pending_scan = -1;
        return s;
    }
    while (!vpc::kbd_waiting()) vpc::poll();
    const uint16_t w = vpc::kbd_pop(false);
    const int ch = w & 0xFF;
    if (ch == 0 || ch == 0xE0) {
        k.pending_scan = w >> 8;
        return 0;
    }
    return ch;
}

void gotoxy(int column, int row) {
    vpc::Console& c = m().con;
    const int cols = m().vga.mode == 0x13 ? 40 : 80;
    if (column < 1 || column > cols || row < 1 || row > 25) return;
    vpc::console_cursor_moved();
    c.col = column - 1;
    c.row = row - 1;
}

int wherex() { return m().con.col + 1; }
int wherey() { return m().con.row + 1; }

int printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text;
    const int n = vpc::text::vformat(text, format, ap);
    va_end(ap);
    vpc::console_write(text.data(), text.size());
    return n;
}

} // namespace dos
