#include "vpc/farptr.h"

#include <algorithm>
#include <cstdint>

namespace vpc {

namespace {
// Length of the run from `off` that stays inside the segment, capped at `n`.
unsigned long run_len(uint16_t off, unsigned long n) {
    return std::min<unsigned long>(n, 65536ul - off);
}

// The host's memmove does a large copy as one string move, which some
// processors run more than ten times slower when the destination lies 1 to
// 63 bytes past the source modulo 4 KiB.  Video memory and far-heap blocks
// are separate host allocations, so that happens by chance (a picture block
// 16 bytes below the screen modulo 4 KiB).  Such copies go in pieces small
// enough for the library's vector loop; with the destination above the
// source the pieces run from the end, so an overlapping move still gives
// what one memmove gives.
constexpr size_t MOVE_PIECE = 1024;

void host_move(uint8_t* dst, const uint8_t* src, size_t n) {
    const uintptr_t d = reinterpret_cast<uintptr_t>(dst), s = reinterpret_cast<uintptr_t>(src);
    const uintptr_t ahead = (d - s) & 4095u;
    if (n <= MOVE_PIECE || ahead == 0 || ahead >= 64) {
        std::memmove(dst, src, n);
        return;
    }
    if (d > s) {
        size_t left = n;
        while (left > 0) {
            const size_t k = std::min(left, MOVE_PIECE);
            left -= k;
            std::memmove(dst + left, src + left, k);
        }
    } else {
        for (size_t done = 0; done < n;) {
            const size_t k = std::min(n - done, MOVE_PIECE);
            std::memmove(dst + done, src + done, k);
            done += k;
        }
    }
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
            host_move(ds->wr + doff, ss->rd + soff, n);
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
