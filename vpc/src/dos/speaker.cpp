// The run-time's speaker and delay routines: sound and nosound program the
// timer's channel 2 and port 61h as the original run-time did; delay waits
// by polling the machine's clock.
#include "machine/internal.h"
#include "machine/pit.h"

namespace dos {

void sound(unsigned hz) {
    if (hz == 0) {
        nosound();
        return;
    }
    // The nearest divisor of the timer's clock; below 19 Hz the lowest tone
    // the channel makes (65,536, sent as 0).
    const unsigned long divisor = (static_cast<unsigned long>(vpc::PIT_HZ) + hz / 2) / hz;
    const uint16_t count = divisor >= 65536 ? 0 : static_cast<uint16_t>(divisor);
    outp(0x43, 0xB6);   // channel 2, low then high byte, mode 3, binary
    outp(0x42, static_cast<uint8_t>(count));
    outp(0x42, static_cast<uint8_t>(count >> 8));
    outp(0x61, static_cast<uint8_t>(inp(0x61) | 0x03));
}

void nosound() { outp(0x61, static_cast<uint8_t>(inp(0x61) & ~0x03)); }

void delay(unsigned ms) {
    const int64_t end = vpc::now_ns() + static_cast<int64_t>(ms) * 1000000;
    // Its end is an edge of the clock, so the wait sleeps exactly to it.
    vpc::pit_wake_at(end);
    while (vpc::now_ns() < end) vpc::poll();
    vpc::pit_wake_at(INT64_MAX);
}

} // namespace dos
