// The BIOS timer: the tick counter's interrupt (IRQ 0, vector 08h) at
// 18.2065 Hz, and the BIOS's 08h handler, which calls the user's tick hook
// (1Ch) and ends the interrupt.  The tick counter itself follows the clock
// (machine.cpp), so while the BIOS's handlers are in place nothing needs an
// interrupt: the ticks are raised as events only while the program has
// hooked 08h or 1Ch and the controller lets IRQ 0 through.  From the moment
// a hook is set or the line unmasked the ticks count for it: the next tick
// after that moment is the first it sees.
#include <algorithm>

#include "internal.h"

namespace vpc {

namespace {

void bios_timer() {
    Machine& mc = m();
    mc.vectors[0x1C]();
    mc.pic.write(0x20, 0x20);
}

constexpr int TICK = 0;

class BiosTimer final : public Device {
public:
    BiosTimer() : Device("timer") {}

    void reset() override {
        Machine& mc = m();
        mc.bios_vectors[0x08] = mc.vectors[0x08] = bios_timer;
        update(true);
    }

    void interrupts_changed(uint8_t old_mask, int vector) override {
        const bool line_opened = vector < 0 && (old_mask & 0x01) && !(m().pic.imr & 0x01);
        update(vector == 0x08 || vector == 0x1C || line_opened);
    }

    void event(int, int64_t at, int64_t) override {
        raise_irq(0);
        schedule(TICK, next_tick_after(at));
    }

    // Catching up after a stall: the ticks missed make one interrupt, the
    // last tick that has passed.
    void overrun(int64_t now) override {
        const int64_t last = tick_time(ticks_at(now));
        if (m().sched.when(this, TICK) < last) schedule(TICK, last);
    }

private:
    static int64_t next_tick_after(int64_t t) { return tick_time(ticks_at(t) + 1); }

    // Live while hooked and unmasked; `recount` starts the count afresh
    // from now.
    void update(bool recount) {
        const Machine& mc = m();
        const bool hooked = mc.vectors[0x08] != mc.bios_vectors[0x08] || mc.vectors[0x1C] != mc.bios_vectors[0x1C];
        const bool live = hooked && !(mc.pic.imr & 0x01);
        set_live(live);
        if (!live) {
            cancel(TICK);
        } else if (recount || m().sched.when(this, TICK) == INT64_MAX) {
            schedule(TICK, next_tick_after(now()));
        }
    }
};

} // namespace

std::unique_ptr<Device> make_bios_timer() { return std::make_unique<BiosTimer>(); }

} // namespace vpc
