// Far pointers of the virtual PC.
//
// Memory model
// ------------
// Every far pointer names a Segment and a 16-bit offset into it.  A segment is
// always 64 KiB: pointer arithmetic changes the offset modulo 65,536 and never
// the segment, exactly as a real-mode far pointer behaves.  Whatever offset a
// routine computes, the byte it touches lies inside the 64 KiB that the
// segment owns, so no coordinate can make the library reach host memory it
// does not own.
//
// A segment either exposes its bytes directly (RAM, far-heap blocks, video
// memory while the VGA is chained) or routes each access through its own
// handlers (video memory in unchained mode Z, where the sequencer's map mask
// picks the planes; the BIOS data area, whose tick counter is live; ROM, which
// ignores writes).  Direct segments cost one predictable branch per access.
// Unchained video memory with a single plane enabled takes its writes
// directly too, through a base with a stride of 4 (a mode Z pixel).
// A write never waits: its handler is a plain call (the VGA's, or none),
// never a virtual one, so that a pixel loop in the browser build is not
// taken for code that might suspend.  A read may wait (the tick counter
// polls the machine), and its handler is virtual.
//
// Word access (far_ptr<uint16_t>) is little-endian; a word at offset FFFFh
// takes its high byte from offset 0000h of the same segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vpc {

struct Vga;

class Segment {
public:
    // Direct access bases (65,536 bytes each) or null when access needs the
    // handlers below.
    uint8_t* rd = nullptr;
    uint8_t* wr = nullptr;
    // Direct write base with a stride of 4, used while `wr` is null: byte
    // `off` is wr4[off * 4] (video memory unchained with one plane enabled,
    // the planes being interleaved).  Null when writes need the handler.
    uint8_t* wr4 = nullptr;
    // The real-mode segment value this segment answers to (informational for
    // far-heap blocks).
    uint16_t selector = 0;
    // The VGA when this segment is its window on video memory: writes
    // without a direct base go to its planes.  Null elsewhere, where such
    // writes are ignored (ROM).
    Vga* vga = nullptr;

    virtual ~Segment() = default;
    virtual uint8_t io_read(uint16_t off) { (void)off; return 0xFF; }
    void io_write(uint16_t off, uint8_t v);

    uint8_t read8(uint16_t off) { return rd ? rd[off] : io_read(off); }
    void write8(uint16_t off, uint8_t v) {
        if (wr) wr[off] = v;
        else if (wr4) wr4[static_cast<uint32_t>(off) * 4] = v;
        else io_write(off, v);
    }
};

namespace detail {
// Element size, with void counting as bytes.
template <class T> constexpr size_t elem_size() {
    if constexpr (std::is_void_v<T>) return 1; else return sizeof(T);
}
}

// Proxy reference to one element behind a far pointer.
template <class T>
class far_ref {
public:
    far_ref(Segment* s, uint16_t o) : s_(s), o_(o) {}
    operator T() const {
        if constexpr (sizeof(T) == 1) {
            return static_cast<T>(s_->read8(o_));
        } else {
            static_assert(sizeof(T) == 2, "far pointers hold bytes or 16-bit words");
            uint16_t lo = s_->read8(o_);
            uint16_t hi = s_->read8(static_cast<uint16_t>(o_ + 1));
            return static_cast<T>(static_cast<uint16_t>(lo | (hi << 8)));
        }
    }
    far_ref& operator=(T v) {
        if constexpr (sizeof(T) == 1) {
            s_->write8(o_, static_cast<uint8_t>(v));
        } else {
            const uint16_t w = static_cast<uint16_t>(v);
            if (s_->wr && o_ != 0xFFFF) {
                s_->wr[o_] = static_cast<uint8_t>(w);
                s_->wr[o_ + 1] = static_cast<uint8_t>(w >> 8);
            } else {
                s_->write8(o_, static_cast<uint8_t>(w));
                s_->write8(static_cast<uint16_t>(o_ + 1), static_cast<uint8_t>(w >> 8));
            }
        }
        return *this;
    }
    far_ref& operator=(const far_ref& r) { return *this = static_cast<T>(r); }
    far_ref& operator|=(T v) { return *this = static_cast<T>(static_cast<T>(*this) | v); }
    far_ref& operator&=(T v) { return *this = static_cast<T>(static_cast<T>(*this) & v); }
    far_ref& operator+=(T v) { return *this = static_cast<T>(static_cast<T>(*this) + v); }
    far_ref& operator-=(T v) { return *this = static_cast<T>(static_cast<T>(*this) - v); }

private:
    Segment* s_;
    uint16_t o_;
};

template <class T>
class far_ptr {
    static_assert(detail::elem_size<T>() <= 2, "far pointers hold bytes or 16-bit words");

public:
    far_ptr() = default;
    far_ptr(std::nullptr_t) {}
    far_ptr(Segment* s, uint16_t off) : seg_(s), off_(off) {}

    // Byte pointers convert freely among char, signed char and unsigned char,
    // as they did in the original compiler; a void far pointer (what the far
    // heap returns) converts to any far pointer.
    template <class U, std::enable_if_t<(!std::is_same_v<U, T>) &&
                                            (std::is_void_v<U> || std::is_void_v<T> ||
                                             (detail::elem_size<U>() == 1 && detail::elem_size<T>() == 1)),
                                        int> = 0>
    far_ptr(const far_ptr<U>& p) : seg_(p.segment()), off_(p.offset()) {}

    Segment* segment() const { return seg_; }
    uint16_t offset() const { return off_; }
    explicit operator bool() const { return seg_ != nullptr; }

    friend bool operator==(const far_ptr& a, const far_ptr& b) {
        return a.seg_ == b.seg_ && (a.seg_ == nullptr || a.off_ == b.off_);
    }
    friend bool operator!=(const far_ptr& a, const far_ptr& b) { return !(a == b); }
    friend bool operator==(const far_ptr& a, std::nullptr_t) { return a.seg_ == nullptr; }
    friend bool operator!=(const far_ptr& a, std::nullptr_t) { return a.seg_ != nullptr; }

    far_ref<T> operator*() const { return far_ref<T>(seg_, off_); }
    far_ref<T> operator[](long i) const { return far_ref<T>(seg_, step(i)); }

    far_ptr operator+(long n) const { return far_ptr(seg_, step(n)); }
    far_ptr operator-(long n) const { return far_ptr(seg_, step(-n)); }
    far_ptr& operator+=(long n) { off_ = step(n); return *this; }
    far_ptr& operator-=(long n) { off_ = step(-n); return *this; }
    far_ptr& operator++() { off_ = step(1); return *this; }
    far_ptr operator++(int) { far_ptr t = *this; off_ = step(1); return t; }
    far_ptr& operator--() { off_ = step(-1); return *this; }
    far_ptr operator--(int) { far_ptr t = *this; off_ = step(-1); return t; }

private:
    static constexpr long elem() { return static_cast<long>(detail::elem_size<T>()); }
    uint16_t step(long n) const {
        return static_cast<uint16_t>(static_cast<unsigned long>(off_) +
                                     static_cast<unsigned long>(n * elem()));
    }

    Segment* seg_ = nullptr;
    uint16_t off_ = 0;
};

// Reinterprets a far pointer as one to another element type, keeping segment
// and offset (a C cast in the original code).
template <class T, class U>
far_ptr<T> far_ptr_cast(const far_ptr<U>& p) { return far_ptr<T>(p.segment(), p.offset()); }

// Block operations.  Each works within the segments it is given, wrapping the
// offset at 64 KiB exactly as a repeated string instruction does, and uses
// host memset/memcpy on the contiguous runs of direct segments.
void far_memset(far_ptr<uint8_t> dst, uint8_t value, unsigned long count);
void far_memcpy(far_ptr<uint8_t> dst, far_ptr<uint8_t> src, unsigned long count);
// Stores `word` `count` times at ascending addresses (rep stosw).
void far_fill16(far_ptr<uint8_t> dst, uint16_t word, unsigned long count);

} // namespace vpc
