// The timer routine: channel 0 of the 8254 reprogrammed under a handler of
// 08h of ours that calls the program's routine and chains to the BIOS's
// handler once for every 65,536 clocks gone by.
#include "gamelib/timer.h"

#include <vpc/dos.h>

namespace {

dos::interrupt_handler old_handler;
void (*the_routine)(void);
long period;                  // the divisor of the period under way; 0: none installed
unsigned long clocks;         // clocks since the BIOS's last tick
volatile unsigned long calls;
bool in_handler;

void write_count(long divisor) {   // channel 0, low then high byte, mode 3
    const unsigned count = static_cast<unsigned>(divisor) & 0xFFFF;   // 65,536 is written as 0
    dos::outp(0x43, 0x36);
    dos::outp(0x40, static_cast<unsigned char>(count & 0xFF));
    dos::outp(0x40, static_cast<unsigned char>(count >> 8));
}

void timer_handler() {
    const dos::interrupt_handler old = old_handler;
    const long ended = period;   // the period that has just ended
    calls = calls + 1;
    in_handler = true;
    the_routine();
    in_handler = false;
    clocks += static_cast<unsigned long>(ended);
    if (clocks >= 65536ul) {   // a tick of the BIOS's rate is due: its handler ends the interrupt
        clocks -= 65536ul;
        old();
    } else {
        dos::outp(0x20, 0x20);
    }
}

} // namespace

int install_timer(long hz, void (*routine)(void)) {
    if (hz < 19 || hz > TIMER_CLOCK_HZ || !routine) return 0;
    return install_timer_divisor((TIMER_CLOCK_HZ + hz / 2) / hz, routine);
}

int install_timer_divisor(long divisor, void (*routine)(void)) {
    if (divisor < 1 || divisor > 65536 || !routine) return 0;
    remove_timer();
    dos::disable();
    old_handler = dos::getvect(0x08);
    the_routine = routine;
    clocks = 0;
    calls = 0;
    period = divisor;
    dos::setvect(0x08, timer_handler);
    write_count(divisor);
    dos::enable();
    return 1;
}

void set_timer_divisor(long divisor) {
    if (!period || divisor < 1 || divisor > 65536 || divisor == period) return;
    const bool outside = !in_handler;
    if (outside) dos::disable();
    write_count(divisor);
    period = divisor;
    if (outside) dos::enable();
}

long timer_divisor(void) { return period; }

unsigned long timer_calls(void) { return period ? calls : 0; }

void remove_timer(void) {
    if (!period) return;
    const bool outside = !in_handler;
    if (outside) dos::disable();
    write_count(65536);
    dos::setvect(0x08, old_handler);
    period = 0;
    calls = 0;
    if (outside) dos::enable();
}
