// Waiting: for BIOS timer ticks, and for the start of the next vertical
// retrace.  All of it is busy polling.
#include <cstdint>

#include "gamelib/graph1.h"
#include "gamelib/graph2.h"
#include "gamelib/graph4.h"
#include "vpc/dos.h"

void sleep(int clicks) {
    // The BIOS tick counter, read only; each read is one 16-bit access.
    const vpc::far_ptr<uint16_t> clock = dos::MK_FP(0x0000, 0x046C);
    const uint16_t now = *clock;
    for (;;) {
        const int16_t diff = static_cast<int16_t>(static_cast<uint16_t>(*clock - now));
        // The absolute value in 16 bits: -32768 stays -32768.
        const int16_t elapsed = static_cast<int16_t>(diff < 0 ? -diff : diff);
        if (!(elapsed < clicks)) break;
    }
}

void vretrace() {
    // Let a retrace already in progress end, then wait for the next to begin.
    while (dos::inp(VGA_INPUT_STATUS_1) & VGA_VRETRACE_MASK) {
    }
    while (!(dos::inp(VGA_INPUT_STATUS_1) & VGA_VRETRACE_MASK)) {
    }
}

void wait_for_vsync() {
    while (dos::inp(0x3DA) & 0x08) {
    }
    while (!(dos::inp(0x3DA) & 0x08)) {
    }
}
