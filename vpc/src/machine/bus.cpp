// The port bus and what a device may ask of the machine (device.h).
#include <algorithm>

#include "internal.h"

namespace vpc {

// --- the port bus ---------------------------------------------------------------------
PortBus::PortBus() = default;

// Taking and giving back ports touches the ports of that range only: the
// sound card and the FM chip move with BLASTER at every reset.
void PortBus::map(Device* device, uint16_t first, uint16_t last, unsigned flags, const PortDirect& direct) {
    if (last < first || !device) return;
    size_t slot = 1;
    while (slot < MAX_RANGES && ranges_[slot].device) ++slot;
    if (slot == MAX_RANGES) return;
    ranges_[slot] = Range{device, first, last, flags, direct, ++taken_};
    // Taken last, it gets only the ports nobody answers.
    for (uint32_t p = first; p <= last; ++p)
        if (owner_[p] == 0) owner_[p] = static_cast<uint8_t>(slot);
}

void PortBus::unmap(Device* device) {
    for (size_t i = 1; i < MAX_RANGES; ++i) {
        if (ranges_[i].device != device || !device) continue;
        const Range gone = ranges_[i];
        ranges_[i] = Range{};
        for (uint32_t p = gone.first; p <= gone.last; ++p)
            if (owner_[p] == i) owner_[p] = best_for(p);
    }
}

uint8_t PortBus::best_for(uint32_t port) const {
    uint8_t best = 0;
    for (size_t i = 1; i < MAX_RANGES; ++i) {
        const Range& r = ranges_[i];
        if (r.device && port >= r.first && port <= r.last && (best == 0 || r.rank < ranges_[best].rank))
            best = static_cast<uint8_t>(i);
    }
    return best;
}

// --- devices --------------------------------------------------------------------------
Device::~Device() = default;

// A word is two bytes, low first, each to whoever answers its port.
uint16_t Device::in_word(uint16_t port) {
    PortBus& bus = m().bus;
    const uint16_t lo = bus.in(port);
    return static_cast<uint16_t>(lo | (bus.in(static_cast<uint16_t>(port + 1)) << 8));
}

void Device::out_word(uint16_t port, uint16_t value) {
    PortBus& bus = m().bus;
    bus.out(port, static_cast<uint8_t>(value));
    bus.out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

void Device::schedule(int id, int64_t at) { m().sched.schedule(this, id, at); }
void Device::cancel(int id) { m().sched.cancel(this, id); }
void Device::raise_irq(int irq) {
    if (irq >= 0 && irq < 8) m().pic.raise(irq);
}
void Device::set_live(bool live) {
    Machine& mc = m();
    mc.live = live ? (mc.live | live_bit_) : (mc.live & ~live_bit_);
}
SoundChannel* Device::sound_channel(const std::string& name, int bits, bool is_signed) {
    return m().mixer.channel(name, bits, is_signed);
}
int64_t Device::now() const { return m().now(); }

void interrupts_changed(uint8_t old_mask, int vector) {
    for (auto& d : m().devices) d->interrupts_changed(old_mask, vector);
}

} // namespace vpc
