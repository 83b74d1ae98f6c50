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

// Every port access but the VGA's is a safe point where interrupts are taken
// (the VGA's input status register is a poll, which is one too).  Reads of
// the DMA controller and the interrupt controller are polls as well: a
// program may wait on them for a transfer to get on.  The sound card's
// answers are there at once.
uint8_t inp(uint16_t port) {
    if (port >= 0x3C0 && port <= 0x3DF) return m().vga.port_read(port);
    vpc::service();
    if (port == 0x201) return vpc::gameport_read();
    if (port < 0x10 || (port >= 0x80 && port <= 0x8F)) {
        // The low byte of an address or count (the clock may move before
        // it, not between it and the high byte).
        if (port >= 0x08 || !m().dma.flip_flop) vpc::poll();
        return m().dma.read(port);
    }
    if (port == 0x20 || port == 0x21) {
        vpc::poll();
        return m().pic.read(port);
    }
    if (vpc::card_port(port)) return vpc::card_read(port);
    return 0xFF;
}

void outp(uint16_t port, uint8_t value) {
    if (port >= 0x3C0 && port <= 0x3DF) {
        m().vga.port_write(port, value);
        return;
    }
    vpc::service();
    if (port == 0x201) {
        vpc::gameport_write();
        return;
    }
    if (port < 0x10 || (port >= 0x80 && port <= 0x8F)) {
        m().dma.write(port, value);
    } else if (port == 0x20 || port == 0x21) {
        vpc::Machine& mc = m();
        const bool timer_was_masked = (mc.pic.imr & 0x01) != 0;
        mc.pic.write(port, value);
        // Unmasked, the timer's interrupts count from now on.
        if (timer_was_masked && !(mc.pic.imr & 0x01)) mc.timer_tick = vpc::ticks_at(mc.now());
    } else if (vpc::card_port(port)) {
        vpc::card_write(port, value);
    } else {
        return;
    }
    // What was written may let an interrupt through (a mask cleared, an
    // interrupt ended) or start the card.
    vpc::service();
}

uint16_t inpw(uint16_t port) {
    const uint16_t lo = inp(port);
    const uint16_t hi = inp(static_cast<uint16_t>(port + 1));
    return static_cast<uint16_t>(lo | (hi << 8));
}

void outpw(uint16_t port, uint16_t value) {
    if (port == 0x3C4) {
        // Sequencer index and data in one write, as mode Z sets its map mask
        // for every pixel; the map mask has a short path of its own.
        vpc::Vga& v = m().vga;
        const uint8_t index = static_cast<uint8_t>(value);
        v.seq_index = index;
        if (index == 0x02) v.set_map_mask(static_cast<uint8_t>(value >> 8));
        else v.set_sequencer(static_cast<uint8_t>(value >> 8));
        return;
    }
    outp(port, static_cast<uint8_t>(value));
    outp(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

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
    const uint16_t w = vpc::kbd_pop();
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
