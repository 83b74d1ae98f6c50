// The 8237 DMA controller's channels 0-3 and their page registers.
//
//   00h-07h   channel n's address (2n) and count (2n + 1), a byte at a time
//             through the flip-flop, low byte first; reads give the current
//             values
//   08h       status (read: bits 0-3 terminal count reached, cleared by the
//             read) / command (write, kept)
//   09h       request (ignored: only the sound card asks for transfers)
//   0Ah       single mask bit: bit 2 set masks channel bits 1-0
//   0Bh       mode: bits 1-0 the channel, 3-2 the transfer (10b reads memory
//             for a device), bit 4 auto-initialisation, bit 5 addresses down
//   0Ch       clears the flip-flop        0Dh  master clear (all masked)
//   0Eh       clears every mask bit       0Fh  writes all four mask bits
//   87h 83h 81h 82h   the page (address bits 16-23) of channels 0, 1, 2, 3
//
// A transfer's address counts within its 64 KiB page, as the chip's 16-bit
// address register does; a count of N moves N + 1 bytes.
#include "internal.h"

namespace vpc {

namespace {
constexpr uint8_t PAGE_PORT[4] = {0x07, 0x03, 0x01, 0x02};   // low nibble of 87h, 83h, 81h, 82h
} // namespace

uint32_t Dma::page_of(int channel) const { return page[PAGE_PORT[channel & 3]]; }

bool Dma::transfer(int channel, uint8_t* byte) {
    DmaChannel& c = ch[channel & 3];
    if (c.masked) return false;
    const bool reads_memory = ((c.mode >> 2) & 3) == 2;
    *byte = reads_memory ? physical_read((page_of(channel) << 16) | c.addr) : 0x80;
    c.addr = static_cast<uint16_t>(c.mode & 0x20 ? c.addr - 1 : c.addr + 1);
    if (c.count-- == 0) {
        status = static_cast<uint8_t>(status | (1u << (channel & 3)));
        if (c.mode & 0x10) {
            c.addr = c.base_addr;
            c.count = c.base_count;
        } else {
            c.masked = true;
        }
    }
    return true;
}

uint8_t Dma::read(uint16_t port) {
    if (port >= 0x80) return page[port & 0x0F];
    if (port < 0x08) {
        const DmaChannel& c = ch[port >> 1];
        const uint16_t v = (port & 1) ? c.count : c.addr;
        const bool high = flip_flop;
        flip_flop = !flip_flop;
        return static_cast<uint8_t>(high ? v >> 8 : v);
    }
    switch (port) {
    case 0x08: {
        const uint8_t v = status;
        status = static_cast<uint8_t>(status & 0xF0);
        return v;
    }
    case 0x0F: {
        uint8_t v = 0xF0;
        for (int i = 0; i < 4; ++i)
            if (ch[i].masked) v = static_cast<uint8_t>(v | (1u << i));
        return v;
    }
    default: return 0xFF;
    }
}

void Dma::write(uint16_t port, uint8_t v) {
    if (port >= 0x80) {
        page[port & 0x0F] = v;
        return;
    }
    if (port < 0x08) {
        DmaChannel& c = ch[port >> 1];
        uint16_t& base = (port & 1) ? c.base_count : c.base_addr;
        base = flip_flop ? static_cast<uint16_t>((base & 0x00FF) | (v << 8)) : static_cast<uint16_t>((base & 0xFF00) | v);
        flip_flop = !flip_flop;
        ((port & 1) ? c.count : c.addr) = base;
        return;
    }
    switch (port) {
    case 0x08: command = v; break;
    case 0x0A: ch[v & 3].masked = (v & 0x04) != 0; break;
    case 0x0B: ch[v & 3].mode = static_cast<uint8_t>(v & 0xFC); break;
    case 0x0C: flip_flop = false; break;
    case 0x0D:
        for (DmaChannel& c : ch) c.masked = true;
        flip_flop = false;
        status = 0;
        command = 0;
        break;
    case 0x0E:
        for (DmaChannel& c : ch) c.masked = false;
        break;
    case 0x0F:
        for (int i = 0; i < 4; ++i) ch[i].masked = (v & (1u << i)) != 0;
        break;
    default: break;   // 09h: requests come from the devices
    }
}

namespace {

// The controller on the bus.  Reads are polls too (a program may wait on
// the count for a transfer to get on), but not between the two bytes of an
// address or count: the clock may move before the low byte, not after it.
// The first such read since the clock's last edge begins a spin of its own:
// a program that looks at the count once (to place a sound where the
// transfer has got to) after waiting on something else is not waiting on
// the count, and must not sleep to the next edge for the polls before it;
// one that goes on reading it spins, and sleeps, as on any port.
class DmaPorts final : public Device {
public:
    DmaPorts() : Device("DMA controller") {
        m().bus.map(this, 0x00, 0x0F, PORT_SAFE_POINT);
        m().bus.map(this, 0x80, 0x8F, PORT_SAFE_POINT);
    }
    void reset() override {
        m().dma = Dma{};
        looked_at_edge_ = -1;
    }
    uint8_t in(uint16_t port) override {
        Dma& d = m().dma;
        if (port >= 0x08 || !d.flip_flop) {
            Machine& mc = m();
            if (mc.pending_edge != looked_at_edge_) mc.spin = 0;
            poll();
            looked_at_edge_ = mc.pending_edge;
        }
        return d.read(port);
    }
    void out(uint16_t port, uint8_t v) override {
        m().dma.write(port, v);
        // A device waiting on its channel may go on now, or must wait.
        for (auto& dev : m().devices) dev->dma_changed();
    }

private:
    int64_t looked_at_edge_ = -1;   // the pending edge at the last read that was a poll
};

} // namespace

std::unique_ptr<Device> make_dma_controller() { return std::make_unique<DmaPorts>(); }

} // namespace vpc
