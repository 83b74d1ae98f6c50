// Ports, software interrupts and the console run-time functions.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "machine/internal.h"

namespace dos {

using vpc::m;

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
    va_list ap2;
    va_copy(ap2, ap);
    const int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    if (n < 0) {
        va_end(ap2);
        return n;
    }
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, ap2);
    va_end(ap2);
    vpc::console_write(buf.data(), static_cast<size_t>(n));
    return n;
}

} // namespace dos
