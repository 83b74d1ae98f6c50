// The port bus and what a device may ask of the machine (device.h).
#include <algorithm>

#include "internal.h"

namespace vpc {

// --- the port bus ---------------------------------------------------------------------
PortBus::PortBus() = default;

void PortBus::map(Device* device, uint16_t first, uint16_t last, unsigned flags, const PortDirect& direct) {
    if (last < first || count_ >= MAX_RANGES) return;
    ranges_[count_++] = Range{device, first, last, flags, direct};
    rebuild();
}

void PortBus::unmap(Device* device) {
    size_t kept = 1;
    for (size_t i = 1; i < count_; ++i)
        if (ranges_[i].device != device) ranges_[kept++] = ranges_[i];
    if (kept == count_) return;
    for (size_t i = kept; i < count_; ++i) ranges_[i] = Range{};
    count_ = kept;
    rebuild();
}

// The ranges taken first keep their ports: later ones are laid first.
void PortBus::rebuild() {
    std::fill(owner_, owner_ + 65536, 0);
    for (size_t i = count_ - 1; i >= 1; --i)
        for (uint32_t p = ranges_[i].first; p <= ranges_[i].last; ++p) owner_[p] = static_cast<uint8_t>(i);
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
