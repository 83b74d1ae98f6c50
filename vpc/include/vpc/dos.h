/// \file
/// The DOS run-time facade of the virtual PC: what a program written for the
/// original machine expects of its compiler's run-time library and of the
/// BIOS, provided on top of the virtual hardware.
///
///   - far heap (`farmalloc`/`farfree`), every block a whole 64 KiB segment;
///   - `MK_FP` for the fixed addresses (A000h video window, F000h ROM, the
///     BIOS data area at 0000h/0040h, B800h text memory);
///   - port I/O (`inp`/`outp`/`inpw`/`outpw`) and software interrupts
///     (`int86`) with the classic register block;
///   - hardware interrupts: handlers installed with `setvect` (`getvect`
///     gives the one in place, to chain to), the processor's interrupt flag
///     (`disable`/`enable`), and `FP_SEG`/`FP_OFF` for the addresses a DMA
///     transfer is programmed with;
///   - console input (`kbhit`/`getch`) on the BIOS keyboard buffer, console
///     output (`gotoxy`/`printf`) at the text cursor, drawn into video memory
///     in the graphics mode (and shown on the host's standard error when
///     asked, see `vpc::set_console_echo`);
///   - `exit`, which ends the running program from anywhere;
///   - the run-time functions whose results depend on the original machine:
///     `strtoul` with its 32-bit unsigned long, `rand`/`srand` with its
///     15-bit generator, and `time` through the virtual PC's one time-of-day
///     source;
///   - `replace_file` and `read_file`, the file routines of its own: a whole
///     file written so that a failure never costs the file it would replace,
///     and the start of one read without ever waiting on a pipe nobody
///     writes; with `fopen`, they tell the machine which files the program
///     loads and saves (`vpc::set_file_hook`).
///
/// Everything here acts on the one virtual machine of the process (see
/// machine.h).  Other file access, other string functions and floating point
/// come from the host's standard library unchanged.
///
/// Example: share/doc/tintorvanel/examples/sprites_mouse/sprites_mouse.cpp (`farmalloc`);
/// share/doc/tintorvanel/demo/demo.cpp (console text with `gotoxy` and `printf` in show_blaster).
#pragma once

#include <cstdint>
#include <cstdio>

#include "vpc/farptr.h"

/// The DOS run-time facade: what programs call besides the library.
namespace dos {

using vpc::far_ptr;

/// The processor's registers as 16-bit words, for `int86`.
struct WORDREGS {
    uint16_t ax;      ///< AX: the function number in, the main result out.
    uint16_t bx;      ///< BX.
    uint16_t cx;      ///< CX.
    uint16_t dx;      ///< DX.
    uint16_t si;      ///< SI.
    uint16_t di;      ///< DI.
    uint16_t cflag;   ///< Carry flag after the call: 0 handled, 1 not (an unknown service).
    uint16_t flags;   ///< The flags register; bit 40h is the zero flag (interrupt 16h, function 01h).
};
/// The same registers as bytes (low byte first, as they lie in the words),
/// for `int86`.
struct BYTEREGS {
    uint8_t al;   ///< Low byte of AX.
    uint8_t ah;   ///< High byte of AX: the function number of most services.
    uint8_t bl;   ///< Low byte of BX.
    uint8_t bh;   ///< High byte of BX.
    uint8_t cl;   ///< Low byte of CX.
    uint8_t ch;   ///< High byte of CX.
    uint8_t dl;   ///< Low byte of DX.
    uint8_t dh;   ///< High byte of DX.
};
/// The register block of `int86`: the same storage as words (`x`) or as
/// bytes (`h`).
union REGS {
    WORDREGS x;   ///< The registers as words.
    BYTEREGS h;   ///< The registers as bytes.
};

/// Issues a software interrupt with the registers of `in`, writes the
/// registers the service returns to `out` and returns AX.
///
/// Implemented: 10h (video BIOS: 00h set mode, 02h/03h cursor, 0Ch write
/// the pixel of colour AL at column CX, row DX and 0Dh read it into AL, in
/// mode 13h, through the window as CPU accesses, ignored (0 read) outside
/// 320 x 200; 0Eh teletype, 0Fh get mode, 1010h/1015h DAC register, 101Ah
/// colour page state), 15h function 84h (joystick), 16h (keyboard BIOS: 00h
/// read key, waiting for one; 01h key waiting, reported by a clear zero
/// flag, bit 40h of `flags`, with the key's word in AX; 02h shift flags in
/// AL; 10h-12h the same), 1Ah (BIOS clock: 00h the tick count in CX:DX, AL
/// the midnight flag, always 0; 01h sets it from CX:DX), 21h (DOS: 01h read
/// a character with echo, 02h write DL, 06h direct console I/O, DL = FFh
/// reading without waiting with the zero flag set when no key waits, 07h/08h
/// read without echo, 0Bh AL = FFh when a key waits else 0, 2Ah the date of
/// `vpc::time_of_day` in UTC (CX year, DH month, DL day, AL weekday, 0
/// Sunday), 2Ch its time (CH hour, CL minute, DH second, DL hundredths,
/// always 0), 30h version 6.0, 4Ch `exit` with AL; an extended key read by
/// 01h/07h/08h comes as 0 and then its scan code), 33h (mouse driver:
/// 00h-08h, 0Bh, 1Ah, 1Bh).  Other interrupts
/// return the registers unchanged with the carry flag (`cflag`) set;
/// `cflag` is 0 after a handled call.  Reading the keyboard or the mouse
/// counts as a poll (see machine.h): a program that spins on them sleeps.
/// \param intno interrupt number, 0-255
/// \param in the registers going in
/// \param out receives the registers coming out (may be `in`)
/// \return AX after the call
int int86(int intno, const REGS* in, REGS* out);

/// Reads an I/O port: 00h-0Fh and 80h-8Fh (the DMA controller and its
/// pages), 20h-21h (the interrupt controller), 40h-43h (the 8254 interval
/// timer: the counts of channels 0-2), 61h (the system control port: the
/// speaker's bits 0-1 as written, bit 4 the refresh toggle, bit 5 the
/// timer's channel 2), 201h (the game port), 3C0h-3DFh (the VGA: palette,
/// input status, sequencer, CRT and graphics controllers) and the sound
/// card's ports at its base (see `vpc::sound_card`).  A read of the input
/// status (3DAh), the timer's counts, 61h or the game port is a poll; a
/// read of any port but the VGA's is a safe point, where the interrupts that
/// came meanwhile are run.
/// \param port port number
/// \return the byte read; FFh for any other port
uint8_t inp(uint16_t port);
/// Writes an I/O port: the DMA controller and its pages, the interrupt
/// controller, the interval timer (40h-42h the counts, 43h the control
/// word), 61h (bit 0 the gate of the timer's channel 2, bit 1 the speaker's
/// data), 201h (starts the game port's axis timers), 3C0h-3DFh (the VGA)
/// and the sound card's ports; writes to other ports are ignored.  A
/// write to any port but the VGA's is a safe point, as for `inp`.
/// \param port port number
/// \param value the byte
void outp(uint16_t port, uint8_t value);
/// Reads two ports as one 16-bit read: the low byte from `port`, the high
/// byte from `port` + 1.
/// \param port port number of the low byte
/// \return the word
uint16_t inpw(uint16_t port);
/// One 16-bit write: low byte to `port`, high byte to `port` + 1 (for 3C4h,
/// the sequencer's index and data together, as mode Z sets its map mask).
/// \param port port number of the low byte
/// \param value the word
void outpw(uint16_t port, uint16_t value);

// --- hardware interrupts ------------------------------------------------------

/// A handler of a hardware interrupt: a plain function, run when its
/// interrupt comes (the run-time's `void interrupt handler(void)`).
///
/// The devices' interrupts reach the program through the interrupt
/// controller (8259A at ports 20h and 21h: IRQ n is interrupt 08h + n, IRQ 0
/// first; 21h is the mask register, a bit set masks that IRQ; writing 20h to
/// port 20h ends the interrupt in service).  Two devices raise them: the
/// 8254 interval timer, IRQ 0 at every tick (interrupt 08h, whose handler
/// calls interrupt 1Ch), 1,193,182 / divisor times a second (the divisor
/// channel 0 is given at port 40h, 65,536 at reset: about 18.2065 Hz), and
/// the sound card, on the IRQ its BLASTER setting names
/// (I2 to I7; I9 is IRQ 2), at the end of each DMA block.  A handler ends
/// the interrupt itself (`outp(0x20, 0x20)`) or by calling the handler it
/// replaced, which does.
///
/// A handler is not run the moment its interrupt comes but at the machine's
/// next safe point: a port read or write (but the VGA's), a poll (the
/// retrace port, the tick counter, `kbhit`, the mouse driver, the game port)
/// or `enable`.  There the interrupts that came since are run in the order
/// they came, each with the interrupt flag off, one after another: a handler
/// is never interrupted, whatever it calls (`enable` inside it only takes
/// effect once it returns).  The machine does not sleep past a tick while
/// the timer's interrupt is hooked, nor past the end of a sound block, so in
/// virtual time a handler runs at exactly the moment its interrupt came.
///
/// While no program has written the timer's channel 0 since reset, the BIOS
/// tick counter (0040h:006Ch) follows the clock whether or not a program's
/// 08h handler calls the old one.  Once one has, the BIOS's 08h handler
/// counts its calls, as a PC's does (the counter goes on from what the clock
/// had counted then): a program that speeds the timer up keeps the time of
/// day by calling the old handler at the right fraction of its interrupts.
/// The handlers in place at reset: 08h counts the tick (calls the 1Ch
/// handler, then ends the interrupt at the controller), 09h to 0Fh only end
/// the interrupt, every other vector does nothing.
///
/// Example: share/doc/tintorvanel/examples/sound_dma/sound_dma.cpp refills its DMA buffer's
/// halves from the sound card's interrupt.
using interrupt_handler = void (*)();

/// Installs a handler for an interrupt (see `interrupt_handler`).
/// \param intno the interrupt, 0 to 255 (others are ignored)
/// \param handler the handler; null puts back the one in place at reset
void setvect(int intno, interrupt_handler handler);
/// The handler installed for an interrupt, to chain to or to put back.
/// \param intno the interrupt, 0 to 255
/// \return the handler (never null); for an `intno` outside 0 to 255, a
///         handler that does nothing
interrupt_handler getvect(int intno);

/// Clears the processor's interrupt flag (cli): no handler runs until
/// `enable`.  Interrupts stay pending at the controller in between; reset
/// leaves the flag on.
void disable();
/// Sets the processor's interrupt flag (sti), and runs at once the handlers
/// of the interrupts that came while it was off (a safe point).  Inside a
/// handler it only takes effect once the handler returns.
void enable();

/// The segment of a far pointer.
///
/// A far-heap block lies at segment:0 in the machine's memory map, below
/// A000h (or, when that is full, between C000h and F000h), so
/// segment * 16 + offset is the 20-bit address a DMA transfer is programmed
/// with (its top 4 bits are the page, its low 16 the address; a transfer
/// wraps at the end of its 64 KiB page, so a buffer must not cross one).
/// \param p the pointer
/// \return its segment; 0 for null
template <class T> uint16_t FP_SEG(far_ptr<T> p) { return p ? p.segment()->selector : 0; }
/// The offset of a far pointer in its segment (see `FP_SEG`).
/// \param p the pointer
/// \return its offset; 0 for null
template <class T> uint16_t FP_OFF(far_ptr<T> p) { return p.offset(); }

/// Far pointer to segment:offset for the machine's fixed areas: 0000h and
/// 0040h (low memory with the BIOS data area; the tick counter at
/// 0000h:046Ch), A000h (video window), B800h (text memory), F000h (ROM with
/// the 8x8 font at FA6Eh), and far-heap block selectors.
/// \param segment the segment
/// \param offset the offset in it (pointer arithmetic wraps at 64 KiB)
/// \return the pointer; null for any other segment
far_ptr<void> MK_FP(uint16_t segment, uint16_t offset);

/// Reserves a far-heap block: a segment of its own, 64 KiB whatever the size
/// asked, so that no offset reaches outside it.
///
/// The heap holds 576 KiB unless `vpc::set_far_heap_size` says otherwise, and
/// `vpc::reset` empties it.  The block starts zeroed here (on the original
/// machine its contents were undefined).
/// \param size bytes, 1 to 65,536
/// \return the block (convert it to the far pointer type wanted); null for
///         0 bytes, more than 65,536, or more than the heap has left
/// \see farfree, farcoreleft
///
/// Example: share/doc/tintorvanel/examples/sprites_mouse/sprites_mouse.cpp reserves its sprite frame with it.
far_ptr<void> farmalloc(unsigned long size);
/// Returns a far-heap block.  Ignores null pointers, pointers not returned
/// by `farmalloc` and blocks already freed.
/// \param block the block
void farfree(far_ptr<void> block);
/// Bytes the far heap still has to give.
/// \return the bytes left (each block counts its size rounded up to 16 bytes,
///         plus 16 for its header, not the whole segment)
unsigned long farcoreleft();

/// Tells whether a key waits in the BIOS keyboard buffer (or the second half
/// of an extended key that `getch` has begun).  Never waits; a program that
/// spins on it sleeps until input comes (a poll).
/// \return nonzero while a key waits, 0 otherwise
/// \see getch
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (take_key) takes a key only when `kbhit` says one
/// waits.
int kbhit();
/// Waits for a key and takes it from the BIOS keyboard buffer, without echo.
///
/// A key without a character code (an arrow, a function key) comes in two
/// calls: 0 first, then its scan code (see gamelib/keys.h).
/// \return the character code, or 0 and on the next call the scan code
/// \see kbhit, get_ascii_key, get_scan_code
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (take_key) reads both halves of an extended key.
int getch();

/// Moves the console's text cursor.  Coordinates outside the screen (40 x 25
/// cells in mode 13h, 80 x 25 in text mode) are ignored.
/// \param column 1-based column
/// \param row 1-based row
/// \see printf
void gotoxy(int column, int row);
/// The text cursor's column.
/// \return the 1-based column
int wherex();
/// The text cursor's row.
/// \return the 1-based row
int wherey();
/// Formats as the C library does and writes the text on the console at the
/// text cursor.
///
/// In mode 13h each character is an opaque 8 x 8 cell of the ROM font in
/// colour 15 on 0, drawn into video memory (40 x 25 cells); in text mode it
/// goes to the text screen.  Teletype handling of backspace (back one cell,
/// no erase), carriage return, newline (which also returns the carriage, as
/// DOS text output does) and tab; past the last row the screen scrolls up.
/// Everything is also kept in the console log (`vpc::console_log`) and
/// copied to the host's standard error.
/// \param format the format, as for std::printf
/// \return the number of characters written, or a negative value for a bad
///         format
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Writes `size` bytes of `data` as the whole new content of the file
/// `name`, safely.
///
/// They go to a temporary file beside it, reach the disk, and are then
/// renamed over it, so on any failure (a full disk, say) an earlier file of
/// that name stays as it was and no temporary file is left.  Where `name`
/// exists it must be a file the user may open for writing (else that error,
/// and nothing changes); a symbolic link is followed and the file it points
/// to is replaced, the link staying a link; the replaced file's permission
/// bits carry over (see vpc/files.h for the set-user-ID and set-group-ID
/// bits).  A directory gives EISDIR.  A pipe or a character device (such as
/// /dev/null) is simply written, and never removed; a pipe that no program
/// reads gives ENXIO at once.  Last, the host's storage is asked
/// to keep the files written (`vpc::Backend::commit_files`); where it
/// refuses (a browser's storage quota) the result is ENOSPC and the file
/// reads as it did before.  Once done, the machine is told that the program
/// saved the file (`vpc::file_used`).  The host's own files (captures, the
/// converters' output) are written by `vpc::replace_host_file` (vpc/files.h),
/// on which this is built, and are never told.
/// \param name the file's name
/// \param data the bytes
/// \param size number of bytes
/// \return 0 when done, otherwise the errno value of the step that failed
int replace_file(const char* name, const void* data, unsigned long size);

/// Reads the start of a file, never waiting on a pipe that nobody writes.
/// Once read, the machine is told that the program loaded it
/// (`vpc::file_used`, as `fopen` does).
/// \param name the file's name
/// \param data receives the bytes
/// \param size the most bytes to read (fewer where the file is shorter)
/// \param got receives the number of bytes read (on a failure, those read
///        before it)
/// \return 0, or the errno value of the open or the read that failed: ENXIO
///         at once for a pipe that no program writes to, EISDIR for a
///         directory
int read_file(const char* name, void* data, unsigned long size, unsigned long* got);

/// Opens a file as the C library's fopen does (a buffered file, opened
/// untranslated whatever the mode says), and tells the machine that the
/// program reads or writes it (`vpc::set_file_hook`: a session being
/// recorded notes its loads and saves).  `replace_file` and `read_file` tell
/// it too, once done.
/// \param name the file's name
/// \param mode the mode, as for std::fopen ("rb", "wb", "r+b", ...); a
///        mode reading without "+" counts as a load, any other as a save
/// \return the open file, or null with errno set
std::FILE* fopen(const char* name, const char* mode);

/// Ends the running program with `status`, from any depth of calls (it
/// throws `vpc::ProgramExit`, which the runner turns into the exit status).
/// \param status the exit status
[[noreturn]] void exit(int status);

/// strtoul as the original machine's run-time library has it, with a 32-bit
/// unsigned long.
///
/// Leading white space, an optional sign, then digits of `base`.  A value too
/// large for 32 bits gives FFFFFFFFh with errno ERANGE; a minus sign negates
/// the value modulo 2^32 ("-5" gives FFFFFFFBh).
/// \param text the text
/// \param end when not null, set past the last digit used, or to `text`
///        when there is none
/// \param base 2 to 36; 0 chooses 16 after "0x", 8 after a leading 0, 10
///        otherwise; 16 also accepts the "0x" prefix (any other base gives 0
///        with errno EINVAL)
/// \return the value, 0 when there are no digits
uint32_t strtoul(const char* text, char** end, int base);

/// Seeds the run-time library's random numbers (see `rand`).  `vpc::reset`
/// starts the generator at 1, as the run-time library starts.
/// \param seed the seed
void srand(unsigned seed);
/// The run-time library's random numbers, 0 to 32767, from the classic
/// generator next = next * 1103515245 + 12345 (32 bits), result
/// (next / 65536) % 32768, so a seed gives the same sequence on every host.
/// \return the next number, 0-32767
int rand();

/// Seconds since 1970-01-01 00:00 UTC as a 32-bit long, from
/// `vpc::time_of_day` (the host's clock, or the time a script or test sets).
/// \param t when not null, receives the same value
/// \return the time
int32_t time(int32_t* t);

/// Starts the PC speaker's tone: programs the timer's channel 2 as a square
/// wave (mode 3) of the nearest divisor of its 1,193,182 Hz clock and sets
/// bits 0 and 1 of port 61h (the channel's gate and the speaker's data), as
/// the original run-time's `sound` did.  The tone plays until `nosound`; the
/// machine's sound channel "speaker" carries it (`vpc::sound_channels`).
/// \param hz the frequency in hertz: 19 to 1,193,182 (below 19 the lowest
///        tone, about 18.2 Hz); 0 is `nosound`
/// \see nosound, delay
void sound(unsigned hz);
/// Stops the PC speaker: clears bits 0 and 1 of port 61h.
/// \see sound
void nosound();
/// Waits `ms` milliseconds of the machine's time, polling as a busy loop
/// does (interrupt handlers run meanwhile, and the machine sleeps); in a
/// headless run it ends exactly `ms` ms after it began.
/// \param ms milliseconds
void delay(unsigned ms);

} // namespace dos
