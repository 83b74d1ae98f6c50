/// \file
/// Far pointers of the virtual PC: `far_ptr`, a segment and a 16-bit offset
/// that wraps inside it, and the block operations on them.
///
/// <b>Memory model.</b>
/// Every far pointer names a Segment and a 16-bit offset into it.  A segment is
/// always 64 KiB: pointer arithmetic changes the offset modulo 65,536 and never
/// the segment, exactly as a real-mode far pointer behaves.  Whatever offset a
/// routine computes, the byte it touches lies inside the 64 KiB that the
/// segment owns, so no coordinate can make the library reach host memory it
/// does not own.
///
/// A segment either exposes its bytes directly (RAM, far-heap blocks, video
/// memory while the VGA is chained) or routes each access through its own
/// handlers (video memory in unchained mode Z, where the sequencer's map mask
/// picks the planes; the BIOS data area, whose tick counter is live; ROM, which
/// ignores writes).  Direct segments cost one predictable branch per access.
/// Unchained video memory with a single plane enabled takes its writes
/// directly too, through a base with a stride of 4 (a mode Z pixel).
/// A write never waits: its handler is a plain call (the VGA's, or none),
/// never a virtual one, so that a pixel loop in the browser build is not
/// taken for code that might suspend.  A read may wait (the tick counter
/// polls the machine), and its handler is virtual.
///
/// Word access (far_ptr<uint16_t>) is little-endian; a word at offset FFFFh
/// takes its high byte from offset 0000h of the same segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

/// The virtual PC: its memory, machine, backends and runners.
namespace vpc {

struct Vga;

/// One 64 KiB segment of the virtual PC's memory, as far pointers reach it.
///
/// The machine owns every segment (RAM, far-heap blocks, the video window,
/// ROM); programs only hold far pointers into them and never make one.
class Segment {
public:
    /// Direct read base (65,536 bytes), or null when reads need `io_read`.
    uint8_t* rd = nullptr;
    /// Direct write base (65,536 bytes), or null when writes need `wr4` or
    /// the handler.
    uint8_t* wr = nullptr;
    /// Direct write base with a stride of 4, used while `wr` is null: byte
    /// `off` is wr4[off * 4] (video memory unchained with one plane enabled,
    /// the planes being interleaved).  Null when writes need the handler.
    uint8_t* wr4 = nullptr;
    /// The real-mode segment value this segment answers to (informational
    /// for far-heap blocks).
    uint16_t selector = 0;
    /// The VGA when this segment is its window on video memory: writes
    /// without a direct base go to its planes.  Null elsewhere, where such
    /// writes are ignored (ROM).
    Vga* vga = nullptr;

    /// Destroys the segment (the machine does, never a program).
    virtual ~Segment() = default;
    /// Reads one byte without a direct base (the live tick counter, mode Z's
    /// planes); may wait, as reading the tick counter polls the machine.
    /// \param off offset in the segment
    /// \return the byte (FFh where nothing answers)
    virtual uint8_t io_read(uint16_t off) { (void)off; return 0xFF; }
    /// Writes one byte without a direct base: to the VGA's planes through
    /// its map mask, or nowhere (ROM).  Never waits.
    /// \param off offset in the segment
    /// \param v the byte
    void io_write(uint16_t off, uint8_t v);

    /// Reads the byte at `off`, directly or through `io_read`.
    /// \param off offset in the segment
    /// \return the byte
    uint8_t read8(uint16_t off) { return rd ? rd[off] : io_read(off); }
    /// Writes the byte at `off`, directly, with a stride of 4, or through
    /// `io_write`.
    /// \param off offset in the segment
    /// \param v the byte
    void write8(uint16_t off, uint8_t v) {
        if (wr) wr[off] = v;
        else if (wr4) wr4[static_cast<uint32_t>(off) * 4] = v;
        else io_write(off, v);
    }
};

/// Helpers of the far pointer templates.
namespace detail {
/// Element size of a far pointer's type, with void counting as bytes.
/// \tparam T the element type
/// \return its size in bytes (1 for void)
template <class T> constexpr size_t elem_size() {
    if constexpr (std::is_void_v<T>) return 1; else return sizeof(T);
}
}

/// Proxy reference to one element behind a far pointer: what `*p` and
/// `p[i]` give.  Reads and writes go through the segment (a word as two
/// bytes, little-endian, the high byte of a word at FFFFh from offset 0).
/// \tparam T the element: a byte type or a 16-bit word
template <class T>
class far_ref {
public:
    /// Refers to offset `o` of segment `s`.
    /// \param s the segment
    /// \param o the offset
    far_ref(Segment* s, uint16_t o) : s_(s), o_(o) {}
    /// Reads the element.
    /// \return its value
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
    /// Writes the element.
    /// \param v the value
    /// \return this reference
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
    /// Copies the element another reference refers to (not the reference).
    /// \param r the element to read
    /// \return this reference
    far_ref& operator=(const far_ref& r) { return *this = static_cast<T>(r); }
    /// Reads, ors in `v`, writes back.
    /// \param v the bits to set
    /// \return this reference
    far_ref& operator|=(T v) { return *this = static_cast<T>(static_cast<T>(*this) | v); }
    /// Reads, ands with `v`, writes back.
    /// \param v the bits to keep
    /// \return this reference
    far_ref& operator&=(T v) { return *this = static_cast<T>(static_cast<T>(*this) & v); }
    /// Reads, adds `v` (wrapping in T), writes back.
    /// \param v the amount
    /// \return this reference
    far_ref& operator+=(T v) { return *this = static_cast<T>(static_cast<T>(*this) + v); }
    /// Reads, subtracts `v` (wrapping in T), writes back.
    /// \param v the amount
    /// \return this reference
    far_ref& operator-=(T v) { return *this = static_cast<T>(static_cast<T>(*this) - v); }

private:
    Segment* s_;
    uint16_t o_;
};

/// A far pointer: a segment and a 16-bit offset into it.
///
/// Arithmetic changes only the offset, modulo 65,536 (in elements of T), so
/// whatever a routine computes it stays inside the 64 KiB segment.  Get one
/// from `dos::MK_FP` or `dos::farmalloc`, or use the library's globals
/// (`video_buffer`, `double_buffer`, ...).
/// \tparam T the element: char, signed char, unsigned char, uint16_t, or
///         void (bytes)
template <class T>
class far_ptr {
    static_assert(detail::elem_size<T>() <= 2, "far pointers hold bytes or 16-bit words");

public:
    /// A null pointer.
    far_ptr() = default;
    /// A null pointer, from `nullptr`.
    far_ptr(std::nullptr_t) {}
    /// Points at offset `off` of segment `s`.
    /// \param s the segment (null for a null pointer)
    /// \param off the offset
    far_ptr(Segment* s, uint16_t off) : seg_(s), off_(off) {}

    /// Converts another far pointer, keeping segment and offset.  Byte
    /// pointers convert freely among char, signed char and unsigned char, as
    /// they did in the original compiler; a void far pointer (what the far
    /// heap returns) converts to any far pointer.
    /// \tparam U the other element type
    /// \param p the pointer
    template <class U, std::enable_if_t<(!std::is_same_v<U, T>) &&
                                            (std::is_void_v<U> || std::is_void_v<T> ||
                                             (detail::elem_size<U>() == 1 && detail::elem_size<T>() == 1)),
                                        int> = 0>
    far_ptr(const far_ptr<U>& p) : seg_(p.segment()), off_(p.offset()) {}

    /// The segment pointed into.
    /// \return the segment, null for a null pointer
    Segment* segment() const { return seg_; }
    /// The offset in the segment.
    /// \return the offset in bytes, 0-65,535
    uint16_t offset() const { return off_; }
    /// Whether the pointer is not null.
    /// \return true when it names a segment
    explicit operator bool() const { return seg_ != nullptr; }

    /// Equal pointers: the same segment and offset, or both null.
    /// \param a one pointer
    /// \param b the other
    /// \return whether they are equal
    friend bool operator==(const far_ptr& a, const far_ptr& b) {
        return a.seg_ == b.seg_ && (a.seg_ == nullptr || a.off_ == b.off_);
    }
    /// Unequal pointers.
    /// \param a one pointer
    /// \param b the other
    /// \return whether they differ
    friend bool operator!=(const far_ptr& a, const far_ptr& b) { return !(a == b); }
    /// Whether a pointer is null.
    /// \param a the pointer
    /// \return true when it is null
    friend bool operator==(const far_ptr& a, std::nullptr_t) { return a.seg_ == nullptr; }
    /// Whether a pointer is not null.
    /// \param a the pointer
    /// \return true when it names a segment
    friend bool operator!=(const far_ptr& a, std::nullptr_t) { return a.seg_ != nullptr; }

    /// The element pointed at.
    /// \return a reference to read or write it
    far_ref<T> operator*() const { return far_ref<T>(seg_, off_); }
    /// The element `i` places on, the offset wrapping at 64 KiB.
    /// \param i elements forward (negative: back)
    /// \return a reference to read or write it
    far_ref<T> operator[](long i) const { return far_ref<T>(seg_, step(i)); }

    /// The pointer `n` elements on, in the same segment (wrapping).
    /// \param n elements forward (negative: back)
    /// \return the new pointer
    far_ptr operator+(long n) const { return far_ptr(seg_, step(n)); }
    /// The pointer `n` elements back, in the same segment (wrapping).
    /// \param n elements back
    /// \return the new pointer
    far_ptr operator-(long n) const { return far_ptr(seg_, step(-n)); }
    /// Moves `n` elements on (wrapping).
    /// \param n elements forward
    /// \return this pointer
    far_ptr& operator+=(long n) { off_ = step(n); return *this; }
    /// Moves `n` elements back (wrapping).
    /// \param n elements back
    /// \return this pointer
    far_ptr& operator-=(long n) { off_ = step(-n); return *this; }
    /// Moves one element on (wrapping).
    /// \return this pointer
    far_ptr& operator++() { off_ = step(1); return *this; }
    /// Moves one element on (wrapping).
    /// \return the pointer as it was
    far_ptr operator++(int) { far_ptr t = *this; off_ = step(1); return t; }
    /// Moves one element back (wrapping).
    /// \return this pointer
    far_ptr& operator--() { off_ = step(-1); return *this; }
    /// Moves one element back (wrapping).
    /// \return the pointer as it was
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

/// Reinterprets a far pointer as one to another element type, keeping
/// segment and offset (a C cast in the original code).
/// \tparam T the new element type
/// \tparam U the old element type
/// \param p the pointer
/// \return the same address as a pointer to T
template <class T, class U>
far_ptr<T> far_ptr_cast(const far_ptr<U>& p) { return far_ptr<T>(p.segment(), p.offset()); }

/// Sets `count` bytes from `dst` on to `value`, wrapping the offset at 64 KiB
/// inside the segment exactly as a repeated string instruction does (host
/// memset on the contiguous runs of direct segments).
/// \param dst where to start
/// \param value the byte
/// \param count bytes to set
void far_memset(far_ptr<uint8_t> dst, uint8_t value, unsigned long count);
/// Copies `count` bytes from `src` to `dst`, ascending, each offset wrapping
/// at 64 KiB inside its own segment.
///
/// The library has no routine that shows the double buffer; this does it:
/// `vpc::far_memcpy(video_buffer, double_buffer, buffer_height * 320)` after
/// `wait_for_vsync()` (see gamelib/graph4.h).
/// \param dst where to copy to
/// \param src where to copy from
/// \param count bytes to copy
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_db_sprites).
void far_memcpy(far_ptr<uint8_t> dst, far_ptr<uint8_t> src, unsigned long count);
/// Stores `word` `count` times at ascending addresses (rep stosw), low byte
/// first, wrapping at 64 KiB.
/// \param dst where to start
/// \param word the 16-bit value
/// \param count words to store
void far_fill16(far_ptr<uint8_t> dst, uint16_t word, unsigned long count);

} // namespace vpc
