// Far pointers made from segment:offset, the aliases that let a program's
// own data be named by a segment and an offset, peek and poke, the block
// functions that tell the machine about the bytes, the string functions of
// the DOS compilers, and the far heap in the PC's conventional memory.
#include <cctype>
#include <cstring>
#include <iterator>
#include <map>
#include <unordered_map>

// Turns segment:offset pairs into host pointers and back, and builds the DOS memory calls on that.
// A pointer into the PC's block gets its real-mode address; one outside it gets an alias segment
// from a table that resolving looks in first. Peeks, pokes and block functions fetch the machine's
// bytes before reading and hand bytes over after writing. The far heap keeps only a map of used
// ranges, its storage being the block itself. A reset hook empties both the alias table and the
// heap map.
#define TV_DOS_RUNTIME 1
#include "dosrt/internal.h"
#include "machine/internal.h"
#include "../../dos-include/alloc.h"
#include "../../dos-include/dos.h"
#include "../../dos-include/mem.h"
#include "../../dos-include/tvdosmem.h"

namespace {

// --- aliases: a segment of its own for each pointer outside the PC's memory ---

constexpr unsigned ALIAS_FIRST = 0xD000;
constexpr unsigned ALIASES = 0x1000;

// The two tables mirror each other: when ptr[i] holds p, index[p] is i. Whoever changes one must
// change the other, or a segment handed out would resolve to another pointer.
struct Aliases {
    const volatile void* ptr[ALIASES] = {};
    std::unordered_map<const volatile void*, unsigned> index;
    unsigned next = 0;
};

Aliases& aliases() {
    static Aliases a;
    return a;
}

// Linear address 0 (the interrupt table's first byte): tv_dos_pointer(0) is
// a null pointer, as a program's (char *)0 must be.
char* linear_zero() { return static_cast<char*>(tv_dos_pointer(1)) - 1; }

// The far address is 0 both for a pointer outside the block and for the block's first byte, so
// that byte needs its own test.
bool in_memory(const volatile void* p) {
    return tv_dos_far_address(p) != 0 || p == linear_zero();
}

// An alias belongs to one exact pointer value, so p and p + 1 get different segments. Slots are
// handed out in a ring: the 4097th distinct pointer takes slot 0 again, and segment D000h then
// names the new pointer instead of the old one.
unsigned alias_of(const volatile void* p) {
    Aliases& a = aliases();
    const auto found = a.index.find(p);
    if (found != a.index.end()) return found->second;
    const unsigned i = a.next;
    a.next = (a.next + 1) % ALIASES;
    if (a.ptr[i]) a.index.erase(a.ptr[i]);
    a.ptr[i] = p;
    a.index[p] = i;
    return i;
}

// --- the far heap ---------------------------------------------------------------

constexpr unsigned long HEAP_FIRST = 0x10000;
constexpr unsigned long HEAP_END = 0xA0000;

// Blocks never overlap, and starts and sizes are multiples of 16. The map's address order is what
// lets the gaps be found in one walk.
std::map<unsigned long, unsigned long>& heap() {   // linear start -> bytes, in use
    static std::map<unsigned long, unsigned long> used;
    return used;
}

// Undoes the packing: 1234h:0005h gives 12340h + 5 = 12345h. A pointer outside the block gives 0,
// which is never a heap start.
unsigned long linear_of(const volatile void* p) {
    const unsigned long a = tv_dos_far_address(p);
    return (a >> 16) * 16 + (a & 0xFFFF);
}

} // namespace

namespace tv_dosrt {

void reset_memory() {
    Aliases& a = aliases();
    a.index.clear();
    for (auto& p : a.ptr) p = nullptr;
    a.next = 0;
    heap().clear();
}

} // namespace tv_dosrt

namespace {
// The initialiser matters, not the value: it adds reset_memory to the machine's reset hooks.
[[maybe_unused]] const bool registered = (vpc::reset_hooks().push_back(&tv_dosrt::reset_memory), true);
}

extern "C" {

void* tv_dos_resolve(unsigned segment, unsigned offset) {
    segment &= 0xFFFF;
    offset &= 0xFFFF;
    // An alias slot not handed out falls through to the PC's own memory at that segment.
    if (segment >= ALIAS_FIRST && segment < ALIAS_FIRST + ALIASES) {
        const volatile void* p = aliases().ptr[segment - ALIAS_FIRST];
        if (p) return const_cast<char*>(static_cast<const volatile char*>(p)) + offset;
    }
    // tv_dos_pointer takes values up to FFFFFh as linear, so only segments from 10h up can go
    // packed. 0040h:0017h goes as 400017h and yields 417h; 000Fh:0005h would be misread as linear
    // F0005h, so its address F5h is worked out below.
    if (segment >= 0x10) return tv_dos_pointer((static_cast<unsigned long>(segment) << 16) | offset);
    const unsigned long linear = static_cast<unsigned long>(segment) * 16 + offset;
    return linear == 0 ? linear_zero() : tv_dos_pointer(linear);
}

void* tv_dos_mk_fp(unsigned segment, unsigned offset) { return tv_dos_resolve(segment, offset); }

unsigned tv_dos_fp_seg(const volatile void* p) {
    if (!p) return 0;
    if (in_memory(p)) return static_cast<unsigned>(tv_dos_far_address(p) >> 16);
    return ALIAS_FIRST + alias_of(p);
}

unsigned tv_dos_fp_off(const volatile void* p) {
    if (!p) return 0;
    if (in_memory(p)) return static_cast<unsigned>(tv_dos_far_address(p) & 0xFFFF);
    // Makes the alias even when the offset is asked for before the segment; the pointer itself is
    // the segment's offset 0.
    alias_of(p);
    return 0;
}

// --- peek and poke ----------------------------------------------------------------

char peekb(unsigned segment, unsigned offset) {
    const volatile char* p = static_cast<const volatile char*>(tv_dos_resolve(segment, offset));
    tv_dos_read(p, 1);
    return *p;
}

// The high byte of a word at FFFFh comes from offset 0 of the same segment. The result is signed
// as a 16-bit int: bytes 34h, F2h give F234h, that is -3532.
int peek(unsigned segment, unsigned offset) {
    const unsigned lo = static_cast<unsigned char>(peekb(segment, offset));
    const unsigned hi = static_cast<unsigned char>(peekb(segment, (offset + 1) & 0xFFFF));
    return static_cast<int16_t>(lo | (hi << 8));
}

void pokeb(unsigned segment, unsigned offset, char value) {
    volatile char* p = static_cast<volatile char*>(tv_dos_resolve(segment, offset));
    *p = value;
    // Must follow the store, since the hook passes on what the block holds now.
    tv_dos_wrote(p, 1);
}

void poke(unsigned segment, unsigned offset, int value) {
    pokeb(segment, offset, static_cast<char>(value & 0xFF));
    pokeb(segment, (offset + 1) & 0xFFFF, static_cast<char>((value >> 8) & 0xFF));
}

// --- block functions ----------------------------------------------------------------

void* tv_dos_memcpy(void* dest, const void* src, size_t n) {
    if (n == 0) return dest;
    // Brings the block's copy of machine-owned bytes up to date; without it the copy could take
    // stale video or BIOS data.
    tv_dos_read(src, n);
    std::memcpy(dest, src, n);
    tv_dos_wrote(dest, n);
    return dest;
}

void* tv_dos_memmove(void* dest, const void* src, size_t n) {
    if (n == 0) return dest;
    tv_dos_read(src, n);
    std::memmove(dest, src, n);
    tv_dos_wrote(dest, n);
    return dest;
}

void* tv_dos_memset(void* dest, int c, size_t n) {
    if (n == 0) return dest;
    std::memset(dest, c, n);
    tv_dos_wrote(dest, n);
    return dest;
}

void* _fmemcpy(void* dest, const void* src, size_t n) { return tv_dos_memcpy(dest, src, n); }
void* _fmemmove(void* dest, const void* src, size_t n) { return tv_dos_memmove(dest, src, n); }
void* _fmemset(void* dest, int c, size_t n) { return tv_dos_memset(dest, c, n); }

int _fmemcmp(const void* a, const void* b, size_t n) {
    if (n == 0) return 0;
    tv_dos_read(a, n);
    tv_dos_read(b, n);
    return std::memcmp(a, b, n);
}

void* _fmemchr(const void* s, int c, size_t n) {
    if (n == 0) return nullptr;
    tv_dos_read(s, n);
    return const_cast<void*>(std::memchr(s, c, n));
}

void movedata(unsigned srcseg, unsigned srcoff, unsigned dstseg, unsigned dstoff, size_t n) {
    srcoff &= 0xFFFF;
    dstoff &= 0xFFFF;
    // A count is at most 16 bits here. From offset FFFEh, four bytes come from FFFEh, FFFFh, 0 and
    // 1, by the loop below.
    if (n > 0xFFFF) n = 0xFFFF;
    if (srcoff + n <= 0x10000 && dstoff + n <= 0x10000) {
        tv_dos_memmove(tv_dos_resolve(dstseg, dstoff), tv_dos_resolve(srcseg, srcoff), n);
        return;
    }
    // An offset that runs past FFFFh wraps to 0 of the same segment, as the
    // string instructions' did: a byte at a time, in order.
    for (size_t i = 0; i < n; ++i) {
        const unsigned s = static_cast<unsigned>((srcoff + i) & 0xFFFF);
        const unsigned d = static_cast<unsigned>((dstoff + i) & 0xFFFF);
        tv_dos_memmove(tv_dos_resolve(dstseg, d), tv_dos_resolve(srcseg, s), 1);
    }
}

// Source comes first here, the reverse of memmove.
void movmem(const void* src, void* dest, unsigned n) { tv_dos_memmove(dest, src, n); }
void setmem(void* dest, unsigned n, char value) { tv_dos_memset(dest, static_cast<unsigned char>(value), n); }

// --- strings --------------------------------------------------------------------------

int memicmp(const void* a, const void* b, size_t n) {
    const auto* p = static_cast<const unsigned char*>(a);
    const auto* q = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < n; ++i) {
        const int x = std::tolower(p[i]), y = std::tolower(q[i]);
        if (x != y) return x - y;
    }
    return 0;
}

// Stops at the first difference or at a common terminator. "ab" against "ABC" gives 0 - 'c', that
// is -99.
int strnicmp(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y || x == 0) return x - y;
    }
    return 0;
}

// The largest size_t as the limit leaves the terminator as the only end.
int stricmp(const char* a, const char* b) { return strnicmp(a, b, static_cast<size_t>(-1)); }
int strcmpi(const char* a, const char* b) { return stricmp(a, b); }
int _stricmp(const char* a, const char* b) { return stricmp(a, b); }
int _strnicmp(const char* a, const char* b, size_t n) { return strnicmp(a, b, n); }

char* strupr(char* s) {
    for (char* p = s; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    return s;
}

char* strlwr(char* s) {
    for (char* p = s; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    return s;
}

char* strrev(char* s) {
    size_t n = std::strlen(s);
    for (size_t i = 0; i < n / 2; ++i) std::swap(s[i], s[n - 1 - i]);
    return s;
}

// --- the far heap ---------------------------------------------------------------------

void* farmalloc(unsigned long nbytes) {
    // Checked before rounding, so that adding 15 cannot overflow.
    if (nbytes == 0 || nbytes > HEAP_END - HEAP_FIRST) return nullptr;
    const unsigned long size = (nbytes + 15) & ~15ul;
    auto& used = heap();
    unsigned long at = HEAP_FIRST;
    // First fit: `at` is the end of the previous block. With 20h bytes used at 10000h and a block
    // at 10040h, a request for 32 bytes takes the gap at 10020h. If no gap fits, `at` ends up
    // behind the last block.
    for (const auto& [start, bytes] : used) {
        if (start - at >= size) break;
        at = start + bytes;
    }
    if (at + size > HEAP_END) return nullptr;
    used[at] = size;
    void* p = tv_dos_pointer(at);
    // farcalloc relies on this clearing.
    std::memset(p, 0, size);
    return p;
}

void* farcalloc(unsigned long nunits, unsigned long unitsz) {
    // Dividing keeps the product from overflowing; a zero unit size ends as farmalloc(0), which
    // returns null.
    if (unitsz != 0 && nunits > (HEAP_END - HEAP_FIRST) / unitsz) return nullptr;
    return farmalloc(nunits * unitsz);
}

// Only a block's exact start is a key, so an inner pointer or one already freed erases nothing.
void farfree(void* block) {
    if (!block || !in_memory(block)) return;
    heap().erase(linear_of(block));
}

void* farrealloc(void* block, unsigned long nbytes) {
    if (!block) return farmalloc(nbytes);
    if (nbytes == 0) {
        farfree(block);
        return nullptr;
    }
    auto& used = heap();
    const auto it = in_memory(block) ? used.find(linear_of(block)) : used.end();
    if (it == used.end()) return nullptr;
    const unsigned long old = it->second;
    const unsigned long size = (nbytes + 15) & ~15ul;
    const auto next = std::next(it);
    // The block may grow in place up to the next used block, or to the heap's end if it is the
    // last.
    const unsigned long limit = next == used.end() ? HEAP_END : next->first;
    // The test on nbytes comes first because `size` may have wrapped for a huge request; farmalloc
    // then refuses it.
    if (nbytes <= HEAP_END - HEAP_FIRST && it->first + size <= limit) {
        if (size > old) std::memset(static_cast<char*>(block) + old, 0, size - old);
        it->second = size;
        return block;
    }
    // The old block stays in use until the copy is done, so a failure leaves it intact, but both
    // must fit at once.
    void* moved = farmalloc(nbytes);
    if (!moved) return nullptr;
    std::memcpy(moved, block, old < size ? old : size);
    farfree(block);
    return moved;
}

// The largest single gap, not the sum: with only 20000h to 2FFFFh used, the gaps are 10000h and
// 70000h bytes, and the answer is 70000h.
unsigned long farcoreleft(void) {
    unsigned long at = HEAP_FIRST, best = 0;
    for (const auto& [start, bytes] : heap()) {
        if (start - at > best) best = start - at;
        at = start + bytes;
    }
    if (HEAP_END - at > best) best = HEAP_END - at;
    return best;
}

unsigned long coreleft(void) { return farcoreleft(); }

void* _fmalloc(size_t size) { return farmalloc(size); }
void* _fcalloc(size_t n, size_t size) { return farcalloc(n, size); }
void* _frealloc(void* block, size_t size) { return farrealloc(block, size); }
void _ffree(void* block) { farfree(block); }
// A negative count is refused before the conversion to unsigned would make it huge.
void* halloc(long n, size_t size) { return n < 0 ? nullptr : farcalloc(static_cast<unsigned long>(n), size); }
void hfree(void* block) { farfree(block); }

} // extern "C"
