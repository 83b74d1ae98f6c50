// Ports, software interrupts with the register block of both compilers,
// the services that read or write the program's memory through ES and DS,
// the interrupt vectors (with the two spellings of a handler's type in
// C++), the pseudo-registers, the BIOS keyboard and clock, time, delay and
// the speaker.
#include <array>
#include <cstring>
#include <utility>

// The interrupt calls come together in call, which copies the program's registers into the
// machine's form, serves the functions that need ES, DS or BP itself, and passes the rest to
// dos::int86. Handlers may be spelt () or (...), but the machine takes only the first, so two
// tables of thunks, one per vector, translate each spelling into the other through the shared
// Vectors. The pseudo-registers are a register block kept between calls for geninterrupt. The
// keyboard, date and time calls are thin wrappers that load a service number and unpack the
// registers returned.
#define TV_DOS_RUNTIME 1
#include "dosrt/internal.h"
#include "machine/internal.h"
#include "../../dos-include/tvdosmem.h"

#include "../../dos-include/bios.h"
#include "../../dos-include/conio.h"
#include "../../dos-include/dos.h"
#include "../../dos-include/i86.h"

namespace {

using vpc::m;

// --- vectors ---------------------------------------------------------------------------

using Plain = void (*)();
using Variadic = void (*)(...);

// An entry must be filled before the thunk of the same number can run, because the thunks call
// through these tables without a test.
struct Vectors {
    Variadic variadic[256] = {};   // the program's handler of each vector spelt (...)
    Plain plain[256] = {};         // the handler each (...) spelling of getvect calls
};

Vectors& vectors() {
    static Vectors v;
    return v;
}

// A handler is called without arguments and cannot be told which vector it serves. The number is
// therefore built into the function, one instance for each vector.
template <int N> void call_variadic() { vectors().variadic[N](); }
// The opposite direction: a (...) function that calls the () handler remembered for vector N.
template <int N> void call_plain(...) { vectors().plain[N](); }

// Expands to the addresses of call_variadic<0>, call_variadic<1> and so on, so that entry N serves
// vector N.
template <int... N> constexpr auto plain_thunks(std::integer_sequence<int, N...>) {
    return std::array<Plain, sizeof...(N)>{&call_variadic<N>...};
}
template <int... N> constexpr auto variadic_thunks(std::integer_sequence<int, N...>) {
    return std::array<Variadic, sizeof...(N)>{&call_plain<N>...};
}
const auto PLAIN_THUNKS = plain_thunks(std::make_integer_sequence<int, 256>{});
const auto VARIADIC_THUNKS = variadic_thunks(std::make_integer_sequence<int, 256>{});

// --- the register block ------------------------------------------------------------------

dos::REGS to_machine(const union REGS& r) {
    dos::REGS w{};
    w.x.ax = r.w.ax;
    w.x.bx = r.w.bx;
    w.x.cx = r.w.cx;
    w.x.dx = r.w.dx;
    w.x.si = r.w.si;
    w.x.di = r.w.di;
    w.x.flags = static_cast<uint16_t>(r.w.flags);
    return w;
}

// Starts from the caller's input, so whatever the 16-bit registers do not cover, such as the upper
// halves of the 32-bit ones, comes back unchanged.
void from_machine(const dos::REGS& w, const union REGS& in, union REGS* out) {
    union REGS o = in;
    o.w.ax = w.x.ax;
    o.w.bx = w.x.bx;
    o.w.cx = w.x.cx;
    o.w.dx = w.x.dx;
    o.w.si = w.x.si;
    o.w.di = w.x.di;
    o.w.cflag = w.x.cflag;
    // Bit 0 of the flags is the carry. It is rebuilt from cflag so that the two fields agree.
    o.w.flags = static_cast<unsigned>((w.x.flags & ~1u) | (w.x.cflag ? 1u : 0u));
    *out = o;
}

// Interrupt 10h function 13h: CX characters at ES:BP written at row DH,
// column DL; AL bit 1 the string alternates characters and attributes,
// bit 0 the cursor stays after the string (else it goes back).
void write_string(dos::REGS& r, unsigned es, unsigned bp) {
    vpc::Console& con = m().con;
    // Kept for the end, where the cursor goes back unless AL bit 0 is set.
    const int row = con.row, col = con.col;
    const int cols = m().vga.mode == 0x13 ? 40 : 80;
    // A position off the screen is ignored, and the string then starts at the current cursor.
    if (r.h.dh < 25 && r.h.dl < cols) {
        vpc::console_cursor_moved();
        con.row = r.h.dh;
        con.col = r.h.dl;
    }
    const bool pairs = (r.h.al & 2) != 0;
    // CX counts characters, not bytes: with pairs, a count of 3 reads 6 bytes, the characters at
    // offsets 0, 2 and 4 and their attributes at 1, 3 and 5.
    const unsigned n = r.x.cx;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned at = pairs ? i * 2 : i;
        // The offset wraps at 64K as a 16-bit register does, so the string stays within its
        // segment.
        const volatile char* p = static_cast<const volatile char*>(tv_dos_resolve(es, (bp + at) & 0xFFFF));
        // tv_dos_read is told of the byte before it is loaded. Keep that order wherever program
        // memory is read here.
        tv_dos_read(p, 1);
        const char c = *p;
        int attr = r.h.bl;
        if (pairs) {
            const volatile char* a = static_cast<const volatile char*>(tv_dos_resolve(es, (bp + at + 1) & 0xFFFF));
            tv_dos_read(a, 1);
            attr = static_cast<unsigned char>(*a);
        }
        // Set for one character and taken back after it, so later console output does not keep the
        // colour.
        con.attr = attr;
        vpc::console_write(&c, 1);
        con.attr = -1;
    }
    if (!(r.h.al & 1)) {
        vpc::console_cursor_moved();
        con.row = row;
        con.col = col;
    }
}

// Interrupt 10h functions 1012h and 1017h: a block of CX DAC registers from
// BX on, 3 bytes each at ES:DX.
void dac_block(dos::REGS& r, unsigned es, bool set) {
    for (unsigned i = 0; i < r.x.cx; ++i) {
        volatile uint8_t* p = static_cast<volatile uint8_t*>(tv_dos_resolve(es, (r.x.dx + i * 3) & 0xFFFF));
        // Register numbers wrap at 256: BX = 254 with CX = 4 covers 254, 255, 0 and 1.
        const int index = (r.x.bx + i) & 0xFF;
        uint8_t rgb[3];
        if (set) {
            tv_dos_read(p, 3);
            for (int c = 0; c < 3; ++c) rgb[c] = p[c];
            vpc::dac_write(index, rgb);
        } else {
            vpc::dac_read(index, rgb);
            for (int c = 0; c < 3; ++c) p[c] = rgb[c];
            // Reported after the three bytes are stored, the reverse of the reading side, where
            // the notice comes first.
            tv_dos_wrote(p, 3);
        }
    }
}

// Interrupt 21h function 09h: the string at DS:DX up to its '$' (at most
// the rest of the segment).
void print_dollar(unsigned ds, unsigned dx) {
    // off is wider than 16 bits, so it can pass FFFFh and end the loop when the string has no '$'.
    for (unsigned off = dx; off <= 0xFFFF; ++off) {
        const volatile char* p = static_cast<const volatile char*>(tv_dos_resolve(ds, off));
        tv_dos_read(p, 1);
        const char c = *p;
        if (c == '$') break;
        vpc::console_write(&c, 1);
    }
}

int call(int intno, union REGS* in, union REGS* out, struct SREGS* segs) {
    // A copy, because callers often pass the same block as in and out, and from_machine still
    // needs the input once the service has run.
    const union REGS before = *in;
    dos::REGS r = to_machine(before);
    // Calls without a segment block use segment 0 for both ES and DS.
    const unsigned es = segs ? segs->es : 0, ds = segs ? segs->ds : 0;
    intno &= 0xFF;
    // The services handled here do not touch the carry, so clearing it first makes them report
    // success.
    r.x.cflag = 0;
    if (intno == 0x10 && (r.x.ax == 0x1012 || r.x.ax == 0x1017)) {
        dac_block(r, es, r.x.ax == 0x1012);
    } else if (intno == 0x10 && r.h.ah == 0x13) {
        // The register block carries no BP into this call, so the string's offset comes from the
        // pseudo-register.
        write_string(r, es, tv_dos_pseudo_bp);
    } else if (intno == 0x21 && r.h.ah == 0x09) {
        print_dollar(ds, r.x.dx);
        // DOS leaves '$' in AL after this function.
        r.h.al = '$';
    } else if (intno == 0x21 && r.h.ah == 0x25) {
        tv_dos_setvect(r.h.al, reinterpret_cast<Plain>(tv_dos_resolve(ds, r.x.dx)));
    } else if (intno == 0x21 && r.h.ah == 0x35) {
        const void* h = reinterpret_cast<const void*>(tv_dos_getvect(r.h.al));
        // The handler's segment can be returned only when the caller gave a segment block; BX
        // receives the offset either way.
        if (segs) segs->es = static_cast<unsigned short>(tv_dos_fp_seg(h));
        r.x.bx = static_cast<uint16_t>(tv_dos_fp_off(h));
    } else {
        dos::int86(intno, &r, &r);
    }
    from_machine(r, before, out);
    return r.x.ax;
}

} // namespace

namespace tv_dosrt {

// Forgets the handlers in both spellings and zeroes the pseudo-registers, so a program started
// after a reset finds nothing left by the one before.
void reset_interrupts() {
    Vectors& v = vectors();
    for (auto& h : v.variadic) h = nullptr;
    for (auto& h : v.plain) h = nullptr;
    std::memset(&tv_dos_pseudo_regs, 0, sizeof tv_dos_pseudo_regs);
    std::memset(&tv_dos_pseudo_sregs, 0, sizeof tv_dos_pseudo_sregs);
    tv_dos_pseudo_bp = 0;
}

} // namespace tv_dosrt

namespace {
// Evaluated for its side effect, as in the console's file: it puts reset_interrupts on the list
// that vpc::reset runs.
[[maybe_unused]] const bool registered = (vpc::reset_hooks().push_back(&tv_dosrt::reset_interrupts), true);
}

extern "C" {

union REGS tv_dos_pseudo_regs;
unsigned short tv_dos_pseudo_bp;
struct SREGS tv_dos_pseudo_sregs;

// --- ports ------------------------------------------------------------------------------

unsigned char inportb(unsigned port) { return dos::inp(static_cast<uint16_t>(port)); }
// The port is cut to 16 bits here and in the other port calls, the width of the machine's port
// numbers.
void outportb(unsigned port, unsigned char value) { dos::outp(static_cast<uint16_t>(port), value); }
unsigned inport(unsigned port) { return dos::inpw(static_cast<uint16_t>(port)); }
void outport(unsigned port, unsigned value) { dos::outpw(static_cast<uint16_t>(port), static_cast<uint16_t>(value)); }
int inp(unsigned port) { return dos::inp(static_cast<uint16_t>(port)); }
int outp(unsigned port, int value) {
    dos::outp(static_cast<uint16_t>(port), static_cast<uint8_t>(value));
    return value & 0xFF;
}
unsigned inpw(unsigned port) { return dos::inpw(static_cast<uint16_t>(port)); }
unsigned outpw(unsigned port, unsigned value) {
    dos::outpw(static_cast<uint16_t>(port), static_cast<uint16_t>(value));
    return value & 0xFFFF;
}

// --- software interrupts --------------------------------------------------------------------

int int86(int intno, union REGS* in, union REGS* out) { return call(intno, in, out, nullptr); }
int int86x(int intno, union REGS* in, union REGS* out, struct SREGS* segs) { return call(intno, in, out, segs); }
int int386(int intno, union REGS* in, union REGS* out) {
    call(intno, in, out, nullptr);
    // The result is the whole of EAX: the low half comes from the service, the upper half from the
    // caller's input.
    return static_cast<int>(out->x.eax);
}
int int386x(int intno, union REGS* in, union REGS* out, struct SREGS* segs) {
    call(intno, in, out, segs);
    return static_cast<int>(out->x.eax);
}
int intdos(union REGS* in, union REGS* out) { return call(0x21, in, out, nullptr); }
int intdosx(union REGS* in, union REGS* out, struct SREGS* segs) { return call(0x21, in, out, segs); }

void segread(struct SREGS* segs) {
    // Fixed values: the four main segment registers share one segment, as in a program whose code,
    // data and stack lie together.
    segs->es = segs->cs = segs->ss = segs->ds = 0x1000;
    segs->fs = segs->gs = 0;
}

// The pseudo-registers are both input and output, so the program loads them before the call and
// finds the results in them afterwards.
void geninterrupt(int intno) { call(intno, &tv_dos_pseudo_regs, &tv_dos_pseudo_regs, &tv_dos_pseudo_sregs); }

// --- vectors and the interrupt flag -------------------------------------------------------------

void tv_dos_setvect(int intno, void (*handler)()) {
    if (intno < 0 || intno > 255) return;
    // Drops any (...) handler of this vector, so that tv_dos_variadic_handler cannot return one
    // that is no longer installed.
    vectors().variadic[intno] = nullptr;
    dos::setvect(intno, handler);
}
void (*tv_dos_getvect(int intno))() { return dos::getvect(intno); }


void setvect(int intno, void (*handler)()) { tv_dos_setvect(intno, handler); }
void (*getvect(int intno))() { return tv_dos_getvect(intno); }
void _dos_setvect(unsigned intno, void (*handler)()) { tv_dos_setvect(static_cast<int>(intno), handler); }
void (*_dos_getvect(unsigned intno))() { return tv_dos_getvect(static_cast<int>(intno)); }

// Installs a (...) handler by keeping it in the table and giving the machine the () thunk of the
// same number, which calls it.
void tv_dos_setvect_variadic(int intno, void (*handler)(...)) {
    if (intno < 0 || intno > 255) return;
    if (!handler) {
        tv_dos_setvect(intno, nullptr);
        return;
    }
    Vectors& v = vectors();
    // Covers the usual save and restore. If H was installed, getvect gave the thunk and kept H in
    // plain; setting that thunk again reinstalls H itself, so wrappers do not pile up.
    if (handler == VARIADIC_THUNKS[static_cast<size_t>(intno)] && v.plain[intno]) {
        // A handler getvect gave in this spelling: the one it stands for.
        tv_dos_setvect(intno, v.plain[intno]);
        return;
    }
    // Stored before the thunk is installed, so an interrupt arriving in between finds a handler to
    // call.
    v.variadic[intno] = handler;
    dos::setvect(intno, PLAIN_THUNKS[static_cast<size_t>(intno)]);
}

// Turns a handler got from the machine into the (...) spelling. If it is this vector's own thunk,
// the program gets back the very pointer it set. Otherwise the handler is remembered and a thunk
// returned. Each vector has one slot, so its thunk calls the handler of the latest such call.
void (*tv_dos_variadic_handler(int intno, void (*handler)()))(...) {
    if (intno < 0 || intno > 255) intno = 0;
    Vectors& v = vectors();
    if (handler == PLAIN_THUNKS[static_cast<size_t>(intno)] && v.variadic[intno]) return v.variadic[intno];
    v.plain[intno] = handler;
    return VARIADIC_THUNKS[static_cast<size_t>(intno)];
}

// Calls the older handler as a plain function, so control comes back here when it returns.
void _chain_intr(void (*handler)()) {
    if (handler) handler();
}

void disable(void) { dos::disable(); }
void enable(void) { dos::enable(); }
void _disable(void) { dos::disable(); }
void _enable(void) { dos::enable(); }

// --- BIOS keyboard and clock --------------------------------------------------------------------

unsigned _bios_keybrd(unsigned service) {
    dos::REGS r{};
    switch (service) {
    case _KEYBRD_READ:
    case _NKEYBRD_READ:
        r.h.ah = static_cast<uint8_t>(service);
        dos::int86(0x16, &r, &r);
        return r.x.ax;
    case _KEYBRD_READY:
    case _NKEYBRD_READY:
        r.h.ah = static_cast<uint8_t>(service);
        dos::int86(0x16, &r, &r);
        // Bit 6 is the zero flag, which the BIOS sets when no key is waiting. Otherwise the key's
        // code is returned, and the key stays in the buffer.
        return (r.x.flags & 0x40) ? 0 : r.x.ax;
    case _KEYBRD_SHIFTSTATUS:
        // The shift services name their function number outright: 02h returns its state in AL, 12h
        // the wider state in AX.
        r.h.ah = 0x02;
        dos::int86(0x16, &r, &r);
        return r.h.al;
    case _NKEYBRD_SHIFTSTATUS:
        r.h.ah = 0x12;
        dos::int86(0x16, &r, &r);
        return r.x.ax;
    default: return 0;
    }
}

int bioskey(int cmd) { return static_cast<int>(_bios_keybrd(static_cast<unsigned>(cmd))); }

// timeval is the output when the clock is read and the input when it is set. Any other service
// leaves both it and the clock alone.
unsigned _bios_timeofday(unsigned service, long* timeval) {
    if (service == _TIME_GETCLOCK) {
        *timeval = static_cast<long>(vpc::tick_count());
    } else if (service == _TIME_SETCLOCK) {
        vpc::set_tick_count(static_cast<uint32_t>(*timeval));
    }
    return 0;
}

long biostime(int cmd, long newtime) {
    if (cmd == 1) {
        vpc::set_tick_count(static_cast<uint32_t>(newtime));
        return newtime;
    }
    return static_cast<long>(vpc::tick_count());
}

// --- time, delay, the speaker -------------------------------------------------------------------

void delay(unsigned milliseconds) { dos::delay(milliseconds & 0xFFFF); }
unsigned tv_dos_sleep(unsigned seconds) {
    // The longest wait, 65535 seconds, is 65,535,000 ms and fits in 32 bits. It goes to dos::delay
    // directly, because delay above would cut the milliseconds to 16 bits.
    dos::delay((seconds & 0xFFFF) * 1000u);
    return 0;
}
void sound(unsigned frequency) { dos::sound(frequency & 0xFFFF); }
void nosound(void) { dos::nosound(); }

// A DOS service (interrupt 21h) with only its number in AH; the registers it
// returns.
static dos::REGS dos_service(uint8_t ah) {
    dos::REGS r{};
    r.h.ah = ah;
    dos::int86(0x21, &r, &r);
    return r;
}

void tv_dos_getdate(struct date* d) {
    // One call supplies the whole date: the year in CX, the month in DH, the day in DL and the
    // weekday in AL, with Sunday as 0.
    const dos::REGS r = dos_service(0x2A);
    d->da_year = r.x.cx;
    d->da_mon = static_cast<char>(r.h.dh);
    d->da_day = static_cast<char>(r.h.dl);
}

void gettime(struct time* t) {
    // The hour is in CH, the minute in CL, the second in DH and the hundredths in DL. Taking them
    // from one call keeps the fields from straddling a change of second.
    const dos::REGS r = dos_service(0x2C);
    t->ti_hour = r.h.ch;
    t->ti_min = r.h.cl;
    t->ti_sec = r.h.dh;
    t->ti_hund = r.h.dl;
}

void _dos_getdate(struct dosdate_t* d) {
    const dos::REGS r = dos_service(0x2A);
    d->year = r.x.cx;
    d->month = r.h.dh;
    d->day = r.h.dl;
    d->dayofweek = r.h.al;
}

void _dos_gettime(struct dostime_t* t) {
    const dos::REGS r = dos_service(0x2C);
    t->hour = r.h.ch;
    t->minute = r.h.cl;
    t->second = r.h.dh;
    t->hsecond = r.h.dl;
}

} // extern "C"
