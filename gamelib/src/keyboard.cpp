// Keyboard state through the keyboard BIOS (interrupt 16h), without waiting:
// the shift-flag byte, and the next waiting key as a character or scan code.
// A key reported by one reader is removed from the BIOS buffer, so neither
// the other reader nor console input sees it afterwards.

#include <cstdint>

#include "gamelib/graph5.h"
#include "vpc/dos.h"

namespace {

constexpr int KEYBOARD_INT = 0x16;
constexpr uint16_t ZERO_FLAG = 0x40;

// Function 01h: is a key waiting?  The BIOS answers with the zero flag clear.
bool key_waiting() {
    dos::REGS r{};
    r.h.ah = 0x01;
    dos::int86(KEYBOARD_INT, &r, &r);
    return (r.x.flags & ZERO_FLAG) == 0;
}

// Function 00h: takes the next key out of the buffer; AL character, AH scan.
// Called only when key_waiting() said yes, so it never waits.
uint16_t take_key() {
    dos::REGS r{};
    r.h.ah = 0x00;
    dos::int86(KEYBOARD_INT, &r, &r);
    return r.x.ax;
}

} // namespace

unsigned int get_control_keys(unsigned int mask) {
    dos::REGS r{};
    r.h.ah = 0x02;
    r.h.al = 0;
    dos::int86(KEYBOARD_INT, &r, &r);
    return r.x.ax & mask;
}

unsigned char get_ascii_key() {
    if (!key_waiting()) return 0;
    return static_cast<unsigned char>(take_key() & 0xFF);
}

unsigned char get_scan_code() {
    if (!key_waiting()) return 0;
    return static_cast<unsigned char>(take_key() >> 8);
}
