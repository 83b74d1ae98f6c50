// The DOS run-time facade of the virtual PC: what a program written for the
// original machine expects of its compiler's run-time library and of the
// BIOS, provided on top of the virtual hardware.
//
//   - far heap (farmalloc/farfree), every block a whole 64 KiB segment;
//   - MK_FP for the fixed addresses (A000h video window, F000h ROM, the BIOS
//     data area at 0000h/0040h, B800h text memory);
//   - port I/O (inp/outp/inpw/outpw) and software interrupts (int86) with the
//     classic register block;
//   - console input (kbhit/getch) on the BIOS keyboard buffer, console output
//     (gotoxy/printf) at the text cursor, drawn into video memory in the
//     graphics mode (and shown on the host's standard error when asked,
//     see vpc::set_console_echo);
//   - exit, which ends the running program from anywhere;
//   - the run-time functions whose results depend on the original machine:
//     strtoul with its 32-bit unsigned long, rand/srand with its 15-bit
//     generator, and time through the virtual PC's one time-of-day source;
//   - replace_file and read_file, the file routines of its own: a whole file
//     written so that a failure never costs the file it would replace, and
//     the start of one read without ever waiting on a pipe nobody writes.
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

// Processor interrupt flag (cli/sti).  Accepted and ignored: nothing on this
// machine interrupts the program, and the timing loops that disable
// interrupts count port reads rather than time.
void disable();
void enable();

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
// carry over (see vpc/files.h for the set-user-ID and set-group-ID bits).  A
// directory gives EISDIR.  A pipe or a character device (such as /dev/null)
// is simply written, and never removed; a pipe that no program reads gives
// ENXIO at once.  Last, the host's storage is asked to keep the files written
// (Backend::commit_files); where it refuses (a browser's storage quota) the
// result is ENOSPC and the file reads as it did before.  Returns 0 when done,
// otherwise the errno value of the step that failed.
int replace_file(const char* name, const void* data, unsigned long size);

// Reads the first `size` bytes of the file `name` (fewer where it is
// shorter) into `data`, the count in *got.  A pipe that no program writes to
// gives ENXIO at once instead of waiting for a writer; a directory EISDIR.
// Returns 0, or the errno value of the open or the read that failed (*got
// then holds the bytes read before).
int read_file(const char* name, void* data, unsigned long size, unsigned long* got);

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
