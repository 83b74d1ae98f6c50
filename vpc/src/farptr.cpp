#include "vpc/farptr.h"

#include <algorithm>

namespace vpc {

namespace {
// Length of the run from `off` that stays inside the segment, capped at `n`.
unsigned long run_len(uint16_t off, unsigned long n) {
    return std::min<unsigned long>(n, 65536ul - off);
}
} // namespace

void far_memset(far_ptr<uint8_t> dst, uint8_t value, unsigned long count) {
    Segment* s = dst.segment();
    if (!s) return;
    uint16_t off = dst.offset();
    while (count > 0) {
        unsigned long n = run_len(off, count);
        if (s->wr) {
            std::memset(s->wr + off, value, n);
        } else {
            for (unsigned long i = 0; i < n; ++i) s->io_write(static_cast<uint16_t>(off + i), value);
        }
        count -= n;
        off = static_cast<uint16_t>(off + n);
    }
}

void far_memcpy(far_ptr<uint8_t> dst, far_ptr<uint8_t> src, unsigned long count) {
    Segment* ds = dst.segment();
    Segment* ss = src.segment();
    if (!ds || !ss) return;
    uint16_t doff = dst.offset(), soff = src.offset();
    while (count > 0) {
        unsigned long n = std::min(run_len(doff, count), run_len(soff, count));
        if (ds->wr && ss->rd) {
            // Forward copy semantics: memmove equals a forward byte copy
            // unless the destination starts inside the source run, which
            // block moves of the original never relied on.
            std::memmove(ds->wr + doff, ss->rd + soff, n);
        } else {
            for (unsigned long i = 0; i < n; ++i)
                ds->write8(static_cast<uint16_t>(doff + i), ss->read8(static_cast<uint16_t>(soff + i)));
        }
        count -= n;
        doff = static_cast<uint16_t>(doff + n);
        soff = static_cast<uint16_t>(soff + n);
    }
}

void far_fill16(far_ptr<uint8_t> dst, uint16_t word, unsigned long count) {
    const uint8_t lo = static_cast<uint8_t>(word), hi = static_cast<uint8_t>(word >> 8);
    if (lo == hi) {
        far_memset(dst, lo, count * 2);
        return;
    }
    Segment* s = dst.segment();
    if (!s) return;
    uint16_t off = dst.offset();
    for (unsigned long i = 0; i < count; ++i) {
        s->write8(off, lo);
        s->write8(static_cast<uint16_t>(off + 1), hi);
        off = static_cast<uint16_t>(off + 2);
    }
}

} // namespace vpc
