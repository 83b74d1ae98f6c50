// The PC's real-mode memory as the program's pointers see it, and the hooks
// that keep it and the machine in step: a plain version with every call out
// of line and no time charged (the build command brings the one that
// charges the work's time and keeps the fast paths inline).
//
// The block holds 1 MiB + 64 KiB.  The machine keeps its own copies of what
// it owns: video memory (the VGA's planes, behind its CPU window at
// A0000h), text memory at B8000h, the BIOS data area at 400h and ROM at
// F0000h; a read there first copies the machine's bytes into the block, a
// write hands the block's bytes to the machine.
#include <cstring>
#include <memory>

#include "machine/internal.h"
#include "../../dos-include/tvdosmem.h"

// Only with the plain version of the header: the build command's own (which
// defines TV_DOS_MEMORY_BYTES) brings its memory and hooks with the machine.
#ifndef TV_DOS_MEMORY_BYTES

namespace {

constexpr unsigned long BLOCK = 0x110000;

uint8_t* block() {
    static const std::unique_ptr<uint8_t[]> mem(new uint8_t[BLOCK]());
    return mem.get();
}

// The part [lo, hi) of the linear range [a, a + n) that lies in [from, to).
bool overlap(unsigned long a, unsigned long n, unsigned long from, unsigned long to, unsigned long* lo,
             unsigned long* hi) {
    *lo = a > from ? a : from;
    *hi = a + n < to ? a + n : to;
    return *lo < *hi;
}

// The linear address of p in the block, or false when it lies outside.
bool linear(const volatile void* p, unsigned long* a) {
    const auto* b = reinterpret_cast<const volatile uint8_t*>(block());
    const auto* q = static_cast<const volatile uint8_t*>(p);
    if (q < b || q >= b + BLOCK) return false;
    *a = static_cast<unsigned long>(q - b);
    return true;
}

} // namespace

extern "C" {

void* tv_dos_pointer(unsigned long value) {
    unsigned long a = value;
    if (value > 0xFFFFF) a = ((value >> 16) & 0xFFFF) * 16 + (value & 0xFFFF);
    if (a >= BLOCK) a %= BLOCK;
    return block() + a;
}

unsigned long tv_dos_far_address(const volatile void* p) {
    unsigned long a = 0;
    if (!p || !linear(p, &a)) return 0;
    if (a > 0xFFFFF) return 0xFFFF0000ul | (a - 0xFFFF0);
    return ((a >> 4) << 16) | (a & 15);
}

const volatile void* tv_dos_read(const volatile void* p, unsigned long n) {
    unsigned long a = 0, lo = 0, hi = 0;
    if (!linear(p, &a)) return p;
    if (n > BLOCK - a) n = BLOCK - a;
    vpc::Machine& mc = vpc::m();
    uint8_t* b = block();
    if (overlap(a, n, 0x400, 0x500, &lo, &hi))
        for (unsigned long i = lo; i < hi; ++i) b[i] = mc.seg0040.read8(static_cast<uint16_t>(i - 0x400));
    if (overlap(a, n, 0xA0000, 0xB0000, &lo, &hi))
        for (unsigned long i = lo; i < hi; ++i) b[i] = mc.video.read8(static_cast<uint16_t>(i - 0xA0000));
    if (overlap(a, n, 0xB8000, 0xC0000, &lo, &hi))
        for (unsigned long i = lo; i < hi; ++i) b[i] = mc.text.read8(static_cast<uint16_t>(i - 0xB8000));
    if (overlap(a, n, 0xF0000, 0x100000, &lo, &hi))
        for (unsigned long i = lo; i < hi; ++i) b[i] = mc.rom.read8(static_cast<uint16_t>(i - 0xF0000));
    return p;
}

void tv_dos_wrote(volatile void* p, unsigned long n) {
    unsigned long a = 0, lo = 0, hi = 0;
    if (!linear(p, &a)) return;
    if (n > BLOCK - a) n = BLOCK - a;
    vpc::Machine& mc = vpc::m();
    uint8_t* b = block();
    if (overlap(a, n, 0x400, 0x500, &lo, &hi))
        for (unsigned long i = lo; i < hi; ++i) mc.seg0040.write8(static_cast<uint16_t>(i - 0x400), b[i]);
    if (overlap(a, n, 0xA0000, 0xB0000, &lo, &hi))
        for (unsigned long i = lo; i < hi; ++i) mc.video.write8(static_cast<uint16_t>(i - 0xA0000), b[i]);
    if (overlap(a, n, 0xB8000, 0xC0000, &lo, &hi))
        for (unsigned long i = lo; i < hi; ++i) mc.text.write8(static_cast<uint16_t>(i - 0xB8000), b[i]);
    if (overlap(a, n, 0xF0000, 0x100000, &lo, &hi))
        for (unsigned long i = lo; i < hi; ++i) b[i] = mc.rom.read8(static_cast<uint16_t>(i - 0xF0000));
}

// A loop that spins polls now and then, as a loop reading the retrace port
// does: the machine runs the interrupts that came and, when nothing but
// waiting goes on, sleeps to its next event.
void tv_dos_step(void) {
    static unsigned count = 0;
    if ((++count & 0xFF) == 0) vpc::poll();
}

} // extern "C"

#endif
