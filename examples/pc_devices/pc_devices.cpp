// pc_devices: the timer, the keyboard, the FM chip and the speaker, programmed through their ports.
//
// The interval timer's channel 0 is sped up to 70 Hz (divisor 1,193,182 / 70
// = 17,045) under a handler of interrupt 08h of our own, which counts the
// ticks and calls the BIOS's handler once for every 65,536 clocks gone by, so
// the time of day keeps counting.  Interrupt 09h is ours too: it reads each
// scan code from port 60h into a table of the keys held (makes and breaks,
// the E0h prefix of the added keys skipped), acknowledges the keyboard at
// port 61h and ends the interrupt; nothing reaches the BIOS's buffer.  The
// FM chip at 388h is found by the overflow of its timer 1 and plays a note
// on its channel 0 while Space is held; the speaker sounds the timer's
// channel 2 while S is held.  Everything is put back at the end.
//
// Keys: Space plays the FM note and S the speaker's tone while held, Esc quits.
#include <cstdio>

#include <gamelib/graph1.h>
#include <gamelib/keys.h>
#include <vpc/dos.h>

#include "../launch.h"

constexpr unsigned DIVISOR = 17045;   // 1,193,182 Hz / 70
constexpr unsigned char BLUE = 1, DARK_GREY = 8, LIGHT_GREEN = 10, YELLOW = 14, WHITE = 15;

static dos::interrupt_handler old_timer, old_keyboard;
static volatile unsigned long ticks70;   // our ticks at 70 Hz
static volatile unsigned long clocks;    // the timer's clocks since the BIOS's last tick
static volatile unsigned char held[128];
static volatile bool extended, quit;

static void timer_handler() {
    ticks70 = ticks70 + 1;
    const unsigned long gone = clocks + DIVISOR;
    if (gone >= 65536ul) {   // a tick of the BIOS's rate is due: its handler ends the interrupt
        clocks = gone - 65536ul;
        old_timer();
    } else {
        clocks = gone;
        dos::outp(0x20, 0x20);
    }
}

static void keyboard_handler() {
    const unsigned char code = dos::inp(0x60);
    const unsigned char control = dos::inp(0x61);   // acknowledge the keyboard
    dos::outp(0x61, control | 0x80);
    dos::outp(0x61, control);
    if (code == 0xE0) {
        extended = true;
    } else {
        const unsigned char key = code & 0x7F;
        // The shifts a keyboard sends around a gray key are not keys.
        if (!(extended && (key == SCAN_LSHIFT || key == SCAN_RSHIFT))) held[key] = !(code & 0x80);
        if (code == SCAN_ESC) quit = true;
        extended = false;
    }
    dos::outp(0x20, 0x20);
}

static void set_timer(unsigned divisor) {   // channel 0, low then high byte, mode 3
    dos::outp(0x43, 0x36);
    dos::outp(0x40, divisor & 0xFF);
    dos::outp(0x40, (divisor >> 8) & 0xFF);
}

// An FM register: the index, a wait of 6 status reads, the data, a wait of 35.
static void fm(unsigned char reg, unsigned char value) {
    dos::outp(0x388, reg);
    for (int i = 0; i < 6; ++i) dos::inp(0x388);
    dos::outp(0x389, value);
    for (int i = 0; i < 35; ++i) dos::inp(0x388);
}

static bool fm_detect() {
    fm(0x04, 0x60);   // both timers reset
    fm(0x04, 0x80);   // and their flags
    const unsigned char before = dos::inp(0x388);
    fm(0x02, 0xFF);   // timer 1 one step from overflowing (80 us)
    fm(0x04, 0x21);   // started
    for (int i = 0; i < 100; ++i) dos::inp(0x388);
    const unsigned char after = dos::inp(0x388);
    fm(0x04, 0x60);
    fm(0x04, 0x80);
    return (before & 0xE0) == 0x00 && (after & 0xE0) == 0xC0;
}

static void fm_instrument() {   // channel 0: modulator at 20h+0, carrier at 20h+3
    for (int reg = 0x01; reg <= 0xF5; ++reg) fm(static_cast<unsigned char>(reg), 0);
    fm(0x20, 0x21); fm(0x23, 0x21);   // sustained, multiple 1
    fm(0x40, 0x24); fm(0x43, 0x00);   // the modulator's level, the carrier loudest
    fm(0x60, 0xF0); fm(0x63, 0xF0);   // fastest attack, no decay
    fm(0x80, 0x08); fm(0x83, 0x08);   // sustain at the top, release 8
    fm(0xC0, 0x06);                   // feedback 3, frequency modulation
    fm(0xA0, 580 & 0xFF);             // 440 Hz: F-number 580 in block 4
}

static void fm_key(bool on) { fm(0xB0, static_cast<unsigned char>((on ? 0x20 : 0) | (4 << 2) | (580 >> 8))); }

static void speaker(bool on) {
    if (on) {
        const unsigned divisor = 1193182ul / 880;
        dos::outp(0x43, 0xB6);   // channel 2, low then high byte, square wave
        dos::outp(0x42, divisor & 0xFF);
        dos::outp(0x42, (divisor >> 8) & 0xFF);
    }
    const unsigned char control = dos::inp(0x61);
    dos::outp(0x61, on ? control | 0x03 : control & ~0x03);
}

static unsigned bios_ticks() { return vpc::far_ptr<uint16_t>(dos::MK_FP(0x0040, 0x006C))[0]; }

static void line(int y, unsigned char colour, const char* text) {
    char padded[41];
    std::snprintf(padded, sizeof padded, "%-38.38s", text);
    blit_string(8, y, colour, padded, 0);
}

static void lamp(int y, bool on, const char* what) {
    draw_rectangle(8, y, 19, y + 7, on ? LIGHT_GREEN : DARK_GREY);
    blit_string(28, y, WHITE, what, 0);
}

static int pc_devices() {
    setvmode(0x13);
    draw_rectangle(0, 0, 319, 11, BLUE);
    blit_string(8, 2, WHITE, "The PC's devices, through their ports", 1);
    const bool found = fm_detect();
    line(60, found ? LIGHT_GREEN : YELLOW, found ? "FM chip found at 388h" : "No FM chip at 388h");
    if (found) fm_instrument();
    lamp(124, false, "Space: FM note, 440 Hz");
    lamp(136, false, "S: speaker tone, 880 Hz");
    blit_string(8, 186, WHITE, "Hold Space or S, Esc quits", 0);

    dos::disable();
    old_timer = dos::getvect(0x08);
    old_keyboard = dos::getvect(0x09);
    dos::setvect(0x08, timer_handler);
    dos::setvect(0x09, keyboard_handler);
    set_timer(DIVISOR);
    dos::enable();
    const unsigned start = bios_ticks();
    bool fm_on = false, speaker_on = false;
    char text[48];
    while (!quit) {
        while (dos::inp(0x3DA) & 8) {}   // the next vertical retrace
        while (!(dos::inp(0x3DA) & 8)) {}
        if (found && fm_on != (held[SCAN_SPACE] != 0)) fm_key(fm_on = !fm_on);
        if (speaker_on != (held[SCAN_S] != 0)) speaker(speaker_on = !speaker_on);
        std::snprintf(text, sizeof text, "Timer ticks at 70 Hz: %lu", ticks70);
        line(20, WHITE, text);
        std::snprintf(text, sizeof text, "BIOS ticks at 18.2 Hz: %u", (bios_ticks() - start) & 0xFFFF);
        line(32, WHITE, text);
        int n = std::snprintf(text, sizeof text, "Keys held:");
        for (int k = 0; k < 128 && n < 40; ++k)
            if (held[k]) n += std::snprintf(text + n, sizeof text - n, " %02X", k);
        line(84, YELLOW, text);
        line(96, WHITE, dos::kbhit() ? "The BIOS's buffer holds a key" : "The BIOS's buffer is empty");
        lamp(124, fm_on, "Space: FM note, 440 Hz");
        lamp(136, speaker_on, "S: speaker tone, 880 Hz");
    }
    if (fm_on) fm_key(false);
    speaker(false);
    dos::disable();
    set_timer(0);   // 65,536: the BIOS's rate
    dos::setvect(0x08, old_timer);
    dos::setvect(0x09, old_keyboard);
    dos::enable();
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "pc_devices", pc_devices); }
