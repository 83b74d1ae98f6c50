// Hardware interrupts: the 8259A interrupt controller at 20h/21h and the
// interrupt vectors the program sets (the service that runs the handlers is
// in scheduler.cpp).
#include <algorithm>

#include "internal.h"

namespace vpc {

namespace {

void end_of_interrupt() { m().pic.write(0x20, 0x20); }

// The BIOS's handlers: interrupts with no work of the BIOS's end themselves.
void bios_nothing() {}
void bios_end_of_interrupt() { end_of_interrupt(); }

// The controller's ports.  Reads are polls as well: a program may wait on
// them for an interrupt to be taken.
class PicPorts final : public Device {
public:
    PicPorts() : Device("interrupt controller") { m().bus.map(this, 0x20, 0x21, PORT_SAFE_POINT); }
    // The controller as the BIOS leaves it, every vector the BIOS's own.
    void reset() override { interrupts_reset(); }
    uint8_t in(uint16_t port) override {
        poll();
        return m().pic.read(port);
    }
    void out(uint16_t port, uint8_t v) override {
        Machine& mc = m();
        const uint8_t old = mc.pic.imr, old_base = mc.pic.vector_base;
        mc.pic.write(port, v);
        if (mc.pic.imr != old || mc.pic.vector_base != old_base) interrupts_changed(old, -1);
    }
};

} // namespace

std::unique_ptr<Device> make_interrupt_controller() { return std::make_unique<PicPorts>(); }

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

void interrupts_reset() {
    Machine& mc = m();
    mc.pic = Pic{};
    for (int i = 0; i < 256; ++i)
        mc.bios_vectors[i] = mc.vectors[i] = i >= 0x08 && i <= 0x0F ? bios_end_of_interrupt : bios_nothing;
    mc.interrupts_on = true;
    mc.servicing = false;
}

} // namespace vpc

namespace dos {

void setvect(int intno, interrupt_handler handler) {
    if (intno < 0 || intno > 255) return;
    vpc::Machine& mc = vpc::m();
    mc.vectors[intno] = handler ? handler : mc.bios_vectors[intno];
    vpc::interrupts_changed(mc.pic.imr, intno);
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
