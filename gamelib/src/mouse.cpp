// The mouse: one routine that turns a command number into one call of the
// resident mouse driver (interrupt 33h) and hands the driver's answers back
// through the caller's ints.  The library keeps no mouse state.
//
// Registers pass to and from the ints unchanged: an int is the 16-bit signed
// value of its register, so FFFFh reads back as -1.  Each command touches only
// the ints it names; the other pointers may be null.

#include <cstdint>

#include "gamelib/graph5.h"
#include "vpc/dos.h"

namespace {

constexpr int MOUSE_INT = 0x33;

int reg_value(uint16_t reg) { return static_cast<int16_t>(reg); }
uint16_t reg_load(int value) { return static_cast<uint16_t>(value); }

} // namespace

int squeeze_mouse(int command, int* x, int* y, int* buttons) {
    dos::REGS in{};
    dos::REGS out{};
    switch (command) {
    case 0x00:   // reset the driver; AX = FFFFh with a driver, BX = button count
        in.x.ax = 0x00;
        dos::int86(MOUSE_INT, &in, &out);
        *buttons = reg_value(out.x.bx);
        return reg_value(out.x.ax);
    case 0x01:   // show the pointer
    case 0x02:   // hide the pointer
        in.x.ax = static_cast<uint16_t>(command);
        dos::int86(MOUSE_INT, &in, &out);
        return 1;
    case 0x03:   // position and button bits
        in.x.ax = 0x03;
        dos::int86(MOUSE_INT, &in, &out);
        *x = reg_value(out.x.cx);
        *y = reg_value(out.x.dx);
        *buttons = reg_value(out.x.bx);
        return 1;
    case 0x05:   // presses of one button since the last asking
    case 0x06:   // releases of one button since the last asking
        in.x.ax = static_cast<uint16_t>(command);
        in.x.bx = reg_load(*buttons);
        dos::int86(MOUSE_INT, &in, &out);
        return reg_value(out.x.bx);
    case 0x0B:   // motion counters since the last asking
        in.x.ax = 0x0B;
        dos::int86(MOUSE_INT, &in, &out);
        *x = reg_value(out.x.cx);
        *y = reg_value(out.x.dx);
        return 1;
    case 0x1A:   // sensitivity and double-speed threshold
        in.x.ax = 0x1A;
        in.x.bx = reg_load(*x);
        in.x.cx = reg_load(*y);
        in.x.dx = reg_load(*buttons);
        dos::int86(MOUSE_INT, &in, &out);
        return 1;
    default:     // not a command of ours: nothing to do
        return 1;
    }
}
