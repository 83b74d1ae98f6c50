// Every key held or not, from a handler of interrupt 09h of the library's
// own: each code read from the keyboard controller at 60h, the keyboard
// acknowledged at 61h, the interrupt ended; the BIOS's handler not called.

#include <cstdint>

#include "gamelib/keyboard.h"
#include "vpc/dos.h"

namespace {

constexpr int KEYBOARD_VECTOR = 0x09;
constexpr unsigned DATA_PORT = 0x60;
constexpr unsigned CONTROL_PORT = 0x61;   // bit 7: the keyboard's acknowledgement
constexpr unsigned PIC_PORT = 0x20;
constexpr uint8_t END_OF_INTERRUPT = 0x20;
constexpr uint8_t PREFIX_E0 = 0xE0;
constexpr uint8_t PREFIX_E1 = 0xE1;   // Pause: E1h 1Dh 45h E1h 9Dh C5h
constexpr uint8_t BREAK = 0x80;
constexpr uint8_t LSHIFT = 0x2A;
constexpr uint8_t RSHIFT = 0x36;

volatile uint8_t held[256];
volatile uint8_t pressed[256];   // a make of a key that was up, not yet asked about
volatile bool extended;          // the last code was E0h
volatile int skipping;           // codes of Pause's sequence still to skip
dos::interrupt_handler old_handler = nullptr;
bool installed = false;

void clear() {
    for (auto& k : held) k = 0;
    for (auto& k : pressed) k = 0;
    extended = false;
    skipping = 0;
}

void note(uint8_t code) {
    if (skipping > 0) {
        skipping = skipping - 1;
        return;
    }
    if (code == PREFIX_E1) {
        skipping = 2;
        extended = false;
        return;
    }
    if (code == PREFIX_E0) {
        extended = true;
        return;
    }
    const uint8_t make = code & 0x7F;
    const bool e0 = extended;
    extended = false;
    if (make == 0) return;
    if (e0 && (make == LSHIFT || make == RSHIFT)) return;   // a gray key's own Shifts
    const uint8_t key = e0 ? (make | 0x80) : make;
    if (code & BREAK) {
        held[key] = 0;
    } else {
        if (!held[key]) pressed[key] = 1;
        held[key] = 1;
    }
}

void keyboard_handler() {
    const uint8_t code = dos::inp(DATA_PORT);
    const uint8_t control = dos::inp(CONTROL_PORT);
    dos::outp(CONTROL_PORT, control | 0x80);
    dos::outp(CONTROL_PORT, control);
    note(code);
    dos::outp(PIC_PORT, END_OF_INTERRUPT);
}

} // namespace

void install_keyboard() {
    if (installed) return;
    clear();
    dos::disable();
    old_handler = dos::getvect(KEYBOARD_VECTOR);
    dos::setvect(KEYBOARD_VECTOR, keyboard_handler);
    installed = true;
    dos::enable();
}

void remove_keyboard() {
    if (!installed) return;
    dos::disable();
    dos::setvect(KEYBOARD_VECTOR, old_handler);
    old_handler = nullptr;
    installed = false;
    dos::enable();
    clear();
}

int keyboard_installed() { return installed ? 1 : 0; }

int key_down(unsigned char scan) {
    if (!installed || scan == 0) return 0;
    return held[scan] ? 1 : 0;
}

int arrow_down(unsigned char scan) {
    // The keys a gray cursor key is the twin of: the keypad's 7, 8, 9, 4,
    // 6, 1, 2, 3, 0 and the decimal point.
    const bool twinned = scan == 0x47 || scan == 0x48 || scan == 0x49 || scan == 0x4B || scan == 0x4D ||
                         scan == 0x4F || scan == 0x50 || scan == 0x51 || scan == 0x52 || scan == 0x53;
    if (!twinned) return key_down(scan);
    return key_down(scan) || key_down(static_cast<unsigned char>(scan | 0x80)) ? 1 : 0;
}

int key_pressed(unsigned char scan) {
    if (!installed || scan == 0) return 0;
    dos::disable();
    const int was = pressed[scan] ? 1 : 0;
    pressed[scan] = 0;
    dos::enable();
    return was;
}

int keys_down() {
    if (!installed) return 0;
    int n = 0;
    for (int k = 1; k < 256; ++k) n += held[k] ? 1 : 0;
    return n;
}
