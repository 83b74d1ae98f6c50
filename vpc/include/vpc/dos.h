// The DOS run-time facade of the virtual PC: what a program written for the
// original machine expects of its compiler's run-time library and of the
// BIOS, provided on top of the virtual hardware.
//
//   - far heap (farmalloc/farfree), every block a whole 64 KiB segment;
//   - MK_FP for the fixed addresses (A000h video window, F000h ROM, the BIOS
//     data area at 0000h/0040h, B800h text memory);
//   - port I/O (inp/outp/inpw/outpw) and software interrupts (int86) with the
//     classic register block;
//   - hardware interrupts: handlers installed with setvect (getvect gives the
//     one in place, to chain to), the processor's interrupt flag
//     (disable/enable), and FP_SEG/FP_OFF for the addresses a DMA transfer
//     is programmed with;
//   - console input (kbhit/getch) on the BIOS keyboard buffer, console output
//     (gotoxy/printf) at the text cursor, drawn into video memory in the
//     graphics mode and copied to the host's standard error;
//   - exit, which ends the running program from anywhere;
//   - the run-time functions whose results depend on the original machine:
//     strtoul with its 32-bit unsigned long, rand/srand with its 15-bit
//     generator, and time through the virtual PC's one time-of-day source;
//   - replace_file, the one file routine of its own: a whole file written
//     so that a failure never costs the file it would replace.
//
// Everything here acts on the one virtual machine of the process (see
// machine.h).  Other file access, other string functions and floating point
// come from the host's standard library unchanged.
#pragma once

#include <cstdint>

#include "vpc/farptr.h"

namespace dos {

using vpc::far_ptr;

struct WORDREGS {
    uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};
struct BYTEREGS {
    uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
union REGS {
    WORDREGS x;
    BYTEREGS h;
};

// Issues software interrupt `intno` with the registers of `in`, writes the
// registers the service returns to `out` (which may be `in`) and returns AX.
// Implemented: 10h (video BIOS: 00h set mode, 02h/03h cursor, 0Eh teletype,
// 0Fh get mode, 1010h/1015h DAC register, 101Ah colour page state), 15h
// function 84h (joystick), 16h (keyboard BIOS: 00h read key, 01h key waiting,
// reported by a clear zero flag, bit 40h of `flags`, with the key's word in
// AX; 02h shift flags in AL; 10h-12h the same), 33h (mouse driver: 00h-08h,
// 0Bh, 1Ah, 1Bh).  Other interrupts return the registers unchanged with the
// carry flag (`cflag`) set; `cflag` is 0 after a handled call.
int int86(int intno, const REGS* in, REGS* out);

uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);
uint16_t inpw(uint16_t port);
// One 16-bit write: low byte to `port`, high byte to `port` + 1.
void outpw(uint16_t port, uint16_t value);

// --- hardware interrupts ------------------------------------------------------
// The devices' interrupts reach the program through the interrupt controller
// (8259A at ports 20h and 21h: IRQ n is interrupt 08h + n, IRQ 0 first; 21h
// is the mask register, a bit set masks that IRQ; writing 20h to port 20h
// ends the interrupt in service).  Two devices raise them: the BIOS timer,
// IRQ 0 at every tick (interrupt 08h, whose handler calls interrupt 1Ch),
// and the sound card, on the IRQ its BLASTER setting names (I2 to I7; I9 is
// IRQ 2), at the end of each DMA block.
//
// A handler is not run the moment its interrupt comes but at the machine's
// next safe point: a port read or write (but the VGA's), a poll (the retrace
// port, the tick counter, kbhit, the mouse driver, the game port) or
// enable().  There the
// interrupts that came since are run in the order they came, each
// with the interrupt flag off, one after another: a handler is never
// interrupted, whatever it calls (enable() inside it only takes effect once it
// returns).  The machine does not sleep past a tick while the timer's
// interrupt is hooked, nor past the end of a sound block, so in virtual time
// a handler runs at exactly the moment its interrupt came.
//
// The BIOS tick counter (0040h:006Ch) follows the clock whether or not a
// program's 08h handler calls the old one.  The handlers in place at reset:
// 08h counts the tick (calls the 1Ch handler, then ends the interrupt at the
// controller), 09h to 0Fh only end the interrupt, every other vector does
// nothing.

// A handler: a plain function, run when its interrupt comes (the run-time's
// `void interrupt handler(void)`).  It ends the interrupt itself (outp(0x20,
// 0x20)) or by calling the handler it replaced, which does.
using interrupt_handler = void (*)();

// Installs `handler` for interrupt `intno` (0 to 255; others are ignored).
// A null handler puts back the one in place at reset.
void setvect(int intno, interrupt_handler handler);
// The handler installed for `intno` (never null); for an `intno` outside
// 0 to 255, a handler that does nothing.
interrupt_handler getvect(int intno);

// Processor interrupt flag (cli/sti): after disable() no handler runs until
// enable(), which runs at once those that came meanwhile.  Interrupts
// stay pending at the controller in between; reset leaves the flag on.
void disable();
void enable();

// The segment and offset of a far pointer (0 and 0 for null).  A far-heap
// block lies at segment:0 in the machine's memory map, below A000h (or, when
// that is full, between C000h and F000h), so segment * 16 + offset is the
// 20-bit address a DMA transfer is programmed with (its top 4 bits are
// the page, its low 16 the address; a transfer wraps at the end of its
// 64 KiB page, so a buffer must not cross one).
template <class T> uint16_t FP_SEG(far_ptr<T> p) { return p ? p.segment()->selector : 0; }
template <class T> uint16_t FP_OFF(far_ptr<T> p) { return p.offset(); }

// Far pointer to segment:offset for the machine's fixed areas: 0000h and
// 0040h (low memory with the BIOS data area), A000h (video window), B800h
// (text memory), F000h (ROM with the 8x8 font at FA6Eh), and far-heap block
// selectors.  Any other segment yields a null pointer.
far_ptr<void> MK_FP(uint16_t segment, uint16_t offset);

// Far heap.  A request of 1 to 65,536 bytes gets a block of its own 64 KiB
// segment; 0 bytes, more than 65,536, or more than the heap has left give
// null.  farfree ignores null pointers, pointers not returned by farmalloc
// and blocks already freed.
far_ptr<void> farmalloc(unsigned long size);
void farfree(far_ptr<void> block);
unsigned long farcoreleft();

// Console input.  kbhit is nonzero while a key (or the second half of an
// extended key) waits; getch waits for a key and returns its character code,
// or 0 and on the next call the scan code for a key without one.
int kbhit();
int getch();

// Console output.  gotoxy takes a 1-based column and row; printf formats as
// the C library does and writes at the text cursor with teletype handling of
// backspace, carriage return and newline (a newline also returns the
// carriage, as DOS text output does).
void gotoxy(int column, int row);
int wherex();
int wherey();
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes `size` bytes of `data` as the whole new content of the file `name`,
// safely: they go to a temporary file beside it, reach the disk, and are then
// renamed over it, so on any failure (a full disk, say) an earlier file of
// that name stays as it was and no temporary file is left.  Where `name`
// exists it must be a file the user may open for writing (else that error,
// and nothing changes); a symbolic link is followed and the file it points to
// is replaced, the link staying a link; the replaced file's permission bits
// carry over.  A directory gives EISDIR.  A pipe or a character device (such
// as /dev/null) is simply written.  Last, the host's storage is asked to keep
// the files written (Backend::commit_files); where it refuses (a browser's
// storage quota) the result is ENOSPC and the file reads as it did before.
// Returns 0 when done, otherwise the errno value of the step that failed.
int replace_file(const char* name, const void* data, unsigned long size);

// Ends the running program with `status`, from any depth of calls.
[[noreturn]] void exit(int status);

// strtoul as the original machine's run-time library has it, with a 32-bit
// unsigned long: leading white space, an optional sign, then digits of `base`
// (2 to 36; 0 chooses 16 after "0x", 8 after a leading 0, 10 otherwise; 16
// also accepts the "0x" prefix).  A value too large for 32 bits gives
// FFFFFFFFh with errno ERANGE; a minus sign negates the value modulo 2^32
// ("-5" gives FFFFFFFBh).  *end, when `end` is not null, is set past the last
// digit used, or to `text` when there is none (the result is then 0).
uint32_t strtoul(const char* text, char** end, int base);

// The run-time library's random numbers: rand returns 0 to 32767, from the
// classic generator next = next * 1103515245 + 12345 (32 bits), result
// (next / 65536) % 32768, so a seed gives the same sequence on every host.
// srand sets next; reset starts it at 1, as the run-time library starts.
void srand(unsigned seed);
int rand();

// Seconds since 1970-01-01 00:00 UTC as a 32-bit long, from
// vpc::time_of_day(); also stored at *t when `t` is not null.
int32_t time(int32_t* t);

} // namespace dos
