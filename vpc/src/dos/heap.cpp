// The far heap: farmalloc's blocks, each a whole segment of its own, placed
// in the memory map as DOS places them (so that DMA and MK_FP find them), and
// MK_FP, which turns a segment into the far pointer the program uses.
#include <algorithm>
#include <cstring>

#include "machine/internal.h"

namespace vpc {

static constexpr size_t MAX_BLOCKS = 1024;

// Where blocks lie in the memory map: each at the first place that holds it
// (its header paragraph, then the block at segment:0) in conventional memory
// from 1000h to A000h, or else in the upper memory from C000h to F000h.  A
// block's extent in paragraphs is its size rounded up, plus the header.
uint16_t place_block(unsigned long paragraphs) {
    const Machine& mc = m();
    static constexpr uint32_t AREAS[2][2] = {{0x1000, 0xA000}, {0xC000, 0xF000}};
    std::vector<std::pair<uint32_t, uint32_t>> used;   // [first, end) paragraphs, headers included
    for (const auto& b : mc.heap)
        if (b.size != 0) used.emplace_back(b.seg->selector - 1u, b.seg->selector - 1u + b.size / 16);
    std::sort(used.begin(), used.end());
    for (const auto& area : AREAS) {
        uint32_t at = area[0];
        for (const auto& u : used) {
            if (u.second <= at) continue;
            if (u.first >= at + paragraphs) break;
            at = u.second;
        }
        if (at + paragraphs <= area[1]) return static_cast<uint16_t>(at + 1);
    }
    return 0;
}

void heap_reset() {
    Machine& mc = m();
    for (auto& b : mc.heap) b.size = 0;
    mc.heap_used = 0;
    mc.heap_size = 589824;
}

void set_far_heap_size(unsigned long bytes) { m().heap_size = bytes; }

int far_blocks_in_use() {
    int n = 0;
    for (auto& b : m().heap) n += b.size != 0;
    return n;
}

} // namespace vpc

namespace dos {

using vpc::m;

far_ptr<void> farmalloc(unsigned long size) {
    vpc::Machine& mc = m();
    if (size == 0 || size > 65536ul) return nullptr;
    const unsigned long para = (size + 15) / 16 * 16 + 16;   // block header, as DOS keeps one
    if (mc.heap_used + para > mc.heap_size) return nullptr;
    const uint16_t selector = vpc::place_block(para / 16);
    if (selector == 0) return nullptr;
    vpc::Machine::HeapBlock* slot = nullptr;
    for (auto& b : mc.heap)
        if (b.size == 0) { slot = &b; break; }
    if (!slot) {
        if (mc.heap.size() >= vpc::MAX_BLOCKS) return nullptr;
        mc.heap.emplace_back();
        slot = &mc.heap.back();
        slot->seg = std::make_unique<vpc::RamSegment>();
    }
    slot->seg->selector = selector;
    std::memset(slot->seg->mem.get(), 0, 65536);
    slot->size = para;
    mc.heap_used += para;
    return far_ptr<void>(slot->seg.get(), 0);
}

void farfree(far_ptr<void> block) {
    vpc::Machine& mc = m();
    if (!block || block.offset() != 0) return;
    for (auto& b : mc.heap) {
        if (b.seg.get() == block.segment() && b.size != 0) {
            mc.heap_used -= b.size;
            b.size = 0;
            return;
        }
    }
}

unsigned long farcoreleft() {
    vpc::Machine& mc = m();
    return mc.heap_size > mc.heap_used ? mc.heap_size - mc.heap_used : 0;
}

far_ptr<void> MK_FP(uint16_t segment, uint16_t offset) {
    vpc::Machine& mc = m();
    switch (segment) {
    case 0x0000: return far_ptr<void>(&mc.seg0000, offset);
    case 0x0040: return far_ptr<void>(&mc.seg0040, offset);
    case 0xA000: return far_ptr<void>(&mc.video, offset);
    case 0xB800: return far_ptr<void>(&mc.text, offset);
    case 0xF000: return far_ptr<void>(&mc.rom, offset);
    default:
        for (auto& b : mc.heap)
            if (b.seg && b.seg->selector == segment && b.size != 0) return far_ptr<void>(b.seg.get(), offset);
        return nullptr;
    }
}

} // namespace dos
