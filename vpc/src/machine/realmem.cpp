// The real-mode memory block as plain pointers reach it (the program side
// is vpc/dos-include/tvdosmem.h), and what a built program's work costs.
//
// The block holds linear addresses 0-10FFFFh.  An access through a plain
// pointer costs the program one compare; only those that land in the block
// come here, and only these regions need the machine:
//
//   400h-4FFh     the BIOS data area: the tick counter is live, the shift
//                 flags count as a keyboard read (as the library's far
//                 pointers read them, through segment 0040h's handler)
//   A0000h-AFFFFh the VGA's window: the block's bytes are a mirror, filled
//                 from the VGA before a read and handed to it after a write
//   B8000h-BFFFFh text memory: the block's bytes are the text screen
//   F0000h-FFFFFh ROM: a write is undone from the ROM as made
//
// Work costs virtual time once `set_work_cycles` has been given a clock: a
// loop iteration LOOP_CYCLES cycles, a video access VIDEO_TRANSFER_NS a
// transfer.  The debt is kept in picoseconds and spent at safe points: when
// it passes PAY_PS, and before each poll.  Spending waits for the clock as
// a busy loop's poll does (the backend's idle_until), so that headless the
// time depends only on the work, and in a window the program keeps pace.
#include <algorithm>
#include <climits>
#include <cstring>

#include "internal.h"

extern "C" {
unsigned char tv_dos_memory[vpc::REAL_MEMORY_BYTES];
long tv_dos_steps_left = LONG_MAX;
}

namespace vpc {

namespace {
// Loop iterations charged together, and the debt that is spent at once.
constexpr long STEP_CHUNK = 64;
constexpr int64_t PAY_PS = 100000000;   // 100 us

void charge_ps(Machine& mc, int64_t ps) {
    mc.work_owed_ps += ps;
    mc.work_charged_ps += ps;
    if (mc.work_owed_ps >= PAY_PS) pay_work();
}

// Transfers of up to two bytes that n bytes take.
int64_t transfers(unsigned long n) { return n <= 2 ? 1 : static_cast<int64_t>((n + 1) / 2); }

// The linear range [lo, hi) of an access, clipped to the block; false when
// it lies wholly outside.
bool linear_range(const volatile void* p, unsigned long n, uint32_t* lo, uint32_t* hi) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(m().realmem);
    const uintptr_t a = reinterpret_cast<uintptr_t>(p) - base;
    if (a >= REAL_MEMORY_BYTES) return false;
    *lo = static_cast<uint32_t>(a);
    *hi = static_cast<uint32_t>(std::min<uintptr_t>(REAL_MEMORY_BYTES, a + n));
    return true;
}

bool overlaps(uint32_t lo, uint32_t hi, uint32_t a, uint32_t b) { return lo < b && hi > a; }
} // namespace

uint8_t* real_memory() { return m().realmem; }

void real_memory_reset() {
    Machine& mc = m();
    mc.work_owed_ps = mc.work_charged_ps = 0;
    mc.work_at = mc.now();
    mc.work_polls = mc.polls;
    tv_dos_steps_left = mc.step_ps ? STEP_CHUNK : LONG_MAX;
}

void set_work_cycles(unsigned long cycles_per_ms) {
    Machine& mc = m();
    mc.work_cycles = cycles_per_ms;
    // A cycle lasts 10^9 / cycles_per_ms picoseconds.
    mc.step_ps = cycles_per_ms ? static_cast<int64_t>(LOOP_CYCLES) * 1000000000LL /
                                     static_cast<int64_t>(cycles_per_ms)
                               : 0;
    if (mc.step_ps == 0 && cycles_per_ms) mc.step_ps = 1;
    tv_dos_steps_left = mc.step_ps ? STEP_CHUNK : LONG_MAX;
}

unsigned long work_cycles() { return m().work_cycles; }
int64_t work_charged_ns() { return m().work_charged_ps / 1000; }

void pay_work() {
    Machine& mc = m();
    const int64_t ns = mc.work_owed_ps / 1000;
    mc.work_owed_ps -= ns * 1000;
    // After a poll the work goes on from the clock's time: the wait was not
    // work.
    if (mc.polls != mc.work_polls) {
        mc.work_polls = mc.polls;
        mc.work_at = std::max(mc.work_at, mc.now());
    }
    mc.work_at += ns;
    if (mc.now() >= mc.work_at) {
        // The host is slower than the PC: nothing to wait for.
        mc.work_at = mc.now();
    } else {
        while (mc.now() < mc.work_at) {
            mc.idle_to(mc.work_at);
            if (mc.abort_requested.load()) throw ProgramAbort{};
        }
    }
    safe_point();
}

} // namespace vpc

using vpc::m;
using vpc::Machine;
using vpc::REAL_MEMORY_BYTES;

extern "C" {

void* tv_dos_pointer(unsigned long value) {
    if (value == 0) return nullptr;
    unsigned long linear = value;
    if (value > 0xFFFFFul) linear = ((value >> 16) & 0xFFFFul) * 16 + (value & 0xFFFFul);
    if (linear >= REAL_MEMORY_BYTES) return nullptr;
    return m().realmem + linear;
}

unsigned long tv_dos_far_address(const volatile void* p) {
    uint32_t a, end;
    if (!p || !vpc::linear_range(p, 1, &a, &end)) return 0;
    unsigned long seg;
    if (a >= 0x100000) seg = 0xFFFF;
    else if (a >= 0xB8000 && a < 0xC0000) seg = 0xB800;
    else if (a >= 0xA0000) seg = (a >> 16) << 12;
    else if (a >= 0x400 && a < 0x500) seg = 0x40;
    else if (a < 0x10000) seg = 0;   // the pair is then the flat address too
    else seg = a >> 4;
    return seg << 16 | (a - seg * 16);
}

void tv_dos_read_slow(const volatile void* p, unsigned long n) {
    uint32_t lo, hi;
    if (n == 0 || !vpc::linear_range(p, n, &lo, &hi)) return;
    Machine& mc = m();
    if (vpc::overlaps(lo, hi, 0x400, 0x500)) {
        // The segment's handler keeps the counter live and notes the read.
        for (uint32_t a = std::max<uint32_t>(lo, 0x400); a < std::min<uint32_t>(hi, 0x500); ++a)
            mc.seg0040.io_read(static_cast<uint16_t>(a - 0x400));
    }
    if (vpc::overlaps(lo, hi, 0xA0000, 0xB0000)) {
        uint8_t* mirror = mc.realmem;
        for (uint32_t a = std::max<uint32_t>(lo, 0xA0000); a < std::min<uint32_t>(hi, 0xB0000); ++a)
            mirror[a] = mc.vga.cpu_read(static_cast<uint16_t>(a - 0xA0000));
    }
    if (mc.step_ps && vpc::overlaps(lo, hi, 0xA0000, 0xC0000))
        vpc::charge_ps(mc, vpc::transfers(n) * vpc::VIDEO_TRANSFER_NS * 1000);
}

void tv_dos_wrote_slow(volatile void* p, unsigned long n) {
    uint32_t lo, hi;
    if (n == 0 || !vpc::linear_range(p, n, &lo, &hi)) return;
    Machine& mc = m();
    uint8_t* mem = mc.realmem;
    if (vpc::overlaps(lo, hi, 0xA0000, 0xB0000)) {
        for (uint32_t a = std::max<uint32_t>(lo, 0xA0000); a < std::min<uint32_t>(hi, 0xB0000); ++a)
            mc.vga.cpu_write(static_cast<uint16_t>(a - 0xA0000), mem[a]);
    }
    if (vpc::overlaps(lo, hi, 0xF0000, 0x100000)) {
        const uint32_t a = std::max<uint32_t>(lo, 0xF0000), b = std::min<uint32_t>(hi, 0x100000);
        std::memcpy(mem + a, mc.rom.mem.get() + (a - 0xF0000), b - a);
    }
    if (mc.step_ps && vpc::overlaps(lo, hi, 0xA0000, 0xC0000))
        vpc::charge_ps(mc, vpc::transfers(n) * vpc::VIDEO_TRANSFER_NS * 1000);
}

void tv_dos_step_slow(void) {
    Machine& mc = m();
    if (!mc.step_ps) {
        tv_dos_steps_left = LONG_MAX;
        return;
    }
    tv_dos_steps_left = vpc::STEP_CHUNK;
    vpc::charge_ps(mc, (vpc::STEP_CHUNK + 1) * mc.step_ps);
}

} // extern "C"
