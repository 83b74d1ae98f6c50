// Hardware interrupts: the 8259A interrupt controller, the interrupt vectors
// the program sets, and the service that brings the interrupting devices
// (the BIOS timer, the sound card) up to the machine's clock and runs the
// program's handlers at the machine's safe points.
//
// A safe point (a poll, a port access, enable) calls service().  It walks
// the events that are due in time order: the next tick (when the timer's
// interrupt is hooked) or the end of the sound card's block, whichever comes
// first, moves the card there, raises the interrupt and runs the handlers
// that the controller and the interrupt flag let through, one after
// another.  While a handler runs the card stays at the moment its interrupt
// came, so what the handler does to the card (the next block) takes effect
// there, and the service does nothing when the handler reaches a safe point
// itself: handlers never nest.
#include <algorithm>

#include "internal.h"

namespace vpc {

namespace {

// What one service may run: a program whose handler makes its own
// interrupt come again at once still gets back to its main line.
constexpr int MAX_HANDLERS_A_SERVICE = 16;

void end_of_interrupt() { m().pic.write(0x20, 0x20); }

// The BIOS's handlers.
void bios_nothing() {}
void bios_end_of_interrupt() { end_of_interrupt(); }
void bios_timer() {
    // The tick counter itself follows the clock; the user's tick hook runs.
    m().vectors[0x1C]();
    end_of_interrupt();
}

dos::interrupt_handler default_vector(int intno) {
    if (intno == 0x08) return bios_timer;
    if (intno >= 0x09 && intno <= 0x0F) return bios_end_of_interrupt;
    return bios_nothing;
}

struct Servicing {
    Machine& mc;
    explicit Servicing(Machine& c) : mc(c) { mc.servicing = true; }
    ~Servicing() { mc.servicing = false; }
};

// Runs the handlers of the interrupts the controller lets through now.
void run_handlers(Machine& mc, int* budget) {
    while (*budget > 0 && mc.interrupts_on) {
        const int irq = mc.pic.next();
        if (irq < 0) return;
        mc.pic.take(irq);
        --*budget;
        // The processor clears the interrupt flag on the way in and the
        // handler's return restores it.
        struct Flag {
            Machine& mc;
            ~Flag() { mc.interrupts_on = true; }
        } restore{mc};
        mc.interrupts_on = false;
        mc.vectors[static_cast<uint8_t>(mc.pic.vector_base + irq)]();
    }
}

} // namespace

// --- the controller ------------------------------------------------------------------
int Pic::next() const {
    const uint8_t ready = static_cast<uint8_t>(irr & ~imr);
    if (!ready) return -1;
    for (int i = 0; i < 8; ++i) {
        const uint8_t bit = static_cast<uint8_t>(1u << i);
        if (isr & bit) return -1;   // this one and everything below wait
        if (ready & bit) return i;
    }
    return -1;
}

void Pic::take(int irq) {
    const uint8_t bit = static_cast<uint8_t>(1u << irq);
    irr = static_cast<uint8_t>(irr & ~bit);
    if (!auto_eoi) isr = static_cast<uint8_t>(isr | bit);
}

uint8_t Pic::read(uint16_t port) const {
    if (port & 1) return imr;
    return read_isr ? isr : irr;
}

void Pic::write(uint16_t port, uint8_t v) {
    if (port & 1) {
        switch (init_step) {
        case 2:
            vector_base = static_cast<uint8_t>(v & 0xF8);
            init_step = single ? (expect_icw4 ? 4 : 0) : 3;
            return;
        case 3: init_step = expect_icw4 ? 4 : 0; return;
        case 4:
            auto_eoi = (v & 0x02) != 0;
            init_step = 0;
            return;
        default: imr = v; return;
        }
    }
    if (v & 0x10) {
        // ICW1: a new initialisation, which clears the mask and what is
        // pending and in service.
        init_step = 2;
        expect_icw4 = (v & 0x01) != 0;
        single = (v & 0x02) != 0;
        auto_eoi = false;
        imr = irr = isr = 0;
        read_isr = false;
        return;
    }
    if (v & 0x08) {
        // OCW3: which register 20h reads (the poll and special mask modes
        // are not kept).
        if ((v & 0x03) == 0x02) read_isr = false;
        if ((v & 0x03) == 0x03) read_isr = true;
        return;
    }
    // OCW2: a specific end-of-interrupt names its IRQ, a non-specific one
    // ends the highest in service; the rotations end as their plain forms.
    if (!(v & 0x20)) return;
    if (v & 0x40) {
        isr = static_cast<uint8_t>(isr & ~(1u << (v & 7)));
        return;
    }
    for (int i = 0; i < 8; ++i)
        if (isr & (1u << i)) {
            isr = static_cast<uint8_t>(isr & ~(1u << i));
            return;
        }
}

// --- the service -----------------------------------------------------------------------
// Whether the program has hooked the tick (kept in Machine::timer_hooked).
void note_timer_hook(Machine& mc) {
    mc.timer_hooked = mc.vectors[0x08] != bios_timer || mc.vectors[0x1C] != bios_nothing;
}

int64_t device_edge_after(int64_t t) {
    Machine& mc = m();
    int64_t e = INT64_MAX;
    const int64_t irq = card_next_event();
    if (irq > t) e = irq;
    if (mc.card.open) {
        // A finished run is handed over as ended a sample after its last.
        const int64_t end = mc.card.run_end() + mc.card.period;
        if (!mc.card.playing() && end > t) e = std::min(e, end);
    }
    return e;
}

void service_devices() {
    Machine& mc = m();
    if (mc.servicing) return;
    const bool timer = timer_live(mc);
    if (!mc.card.open && !timer && !(mc.pic.irr && mc.interrupts_on)) return;
    Servicing guard(mc);
    const int64_t now = mc.now();
    int budget = MAX_HANDLERS_A_SERVICE;
    // (The timer's count is set where it comes alive: setvect, the mask.)
    for (;;) {
        // The earliest event due: the card's block end or the next tick.
        int64_t at = now;
        const int64_t card_at = card_next_event();
        if (card_at < at) at = card_at;
        const int64_t tick_at = timer ? tick_time(mc, mc.timer_tick + 1) : INT64_MAX;
        if (tick_at < at) at = tick_at;
        card_advance(at);
        if (timer && tick_at <= at) {
            ++mc.timer_tick;
            mc.pic.raise(0);
            }
        run_handlers(mc, &budget);
        if (at >= now || budget == 0) break;
    }
    if (budget == 0) {
        // Whatever is left waits for the next safe point; the clock's
        // events catch up there.
        card_advance(now);
        if (timer) mc.timer_tick = std::max(mc.timer_tick, ticks_at(mc, now) - 1);
    }
}

void interrupts_reset() {
    Machine& mc = m();
    mc.pic = Pic{};
    for (int i = 0; i < 256; ++i) mc.vectors[i] = default_vector(i);
    note_timer_hook(mc);
    mc.interrupts_on = true;
    mc.servicing = false;
    mc.timer_tick = ticks_at(mc, mc.now());
}

} // namespace vpc

namespace dos {

void setvect(int intno, interrupt_handler handler) {
    if (intno < 0 || intno > 255) return;
    vpc::Machine& mc = vpc::m();
    // From now on the ticks count for the new handler.
    if (intno == 0x08 || intno == 0x1C) mc.timer_tick = vpc::ticks_at(mc, mc.now());
    mc.vectors[intno] = handler ? handler : vpc::default_vector(intno);
    vpc::note_timer_hook(mc);
}

interrupt_handler getvect(int intno) {
    if (intno < 0 || intno > 255) return vpc::bios_nothing;
    return vpc::m().vectors[intno];
}

void disable() { vpc::m().interrupts_on = false; }

void enable() {
    vpc::Machine& mc = vpc::m();
    if (mc.servicing) return;   // inside a handler: at its return
    mc.interrupts_on = true;
    vpc::service();
}

} // namespace dos
