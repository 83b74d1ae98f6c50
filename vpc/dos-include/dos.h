/** \file
 * `<dos.h>` of the DOS compilers (Borland's Turbo C and C++, Microsoft's
 * and Watcom's names beside them): software and hardware interrupts, ports,
 * the far-pointer macros, time, `delay` and the speaker, on the virtual PC.
 *
 * The register block and `int86` come from tvdosregs.h, the ports from
 * tvdosport.h, the keywords and `MK_FP`/`FP_SEG`/`FP_OFF` from tvdosdef.h.
 *
 * Borland's pseudo-registers are here as variables: `_AX`, `_BX`, `_CX`,
 * `_DX`, `_SI`, `_DI`, `_BP`, their byte halves `_AL` ... `_DH`, and `_ES`,
 * `_DS`, `_CS`, `_SS`; they are what `geninterrupt` passes in and gets back.
 * So `_AX = 0x13; geninterrupt(0x10);` sets mode 13h, as on the PC (where
 * they were the processor's registers themselves, which the compiler might
 * use in between; here nothing else touches them).
 */
#ifndef TV_DOS_DOS_H
#define TV_DOS_DOS_H

#include "tvdosdef.h"
#include "tvdosport.h"
#include "tvdosregs.h"
/* The C library's own `getdate` and `sleep` are declared before the DOS
 * ones take their names, so that a later <time.h> or <unistd.h> finds them
 * declared already. */
#include <time.h>
#if defined(__has_include)
#if __has_include(<unistd.h>)
#include <unistd.h>
#endif
#endif

/** Borland's date, as `getdate` fills it. */
struct date {
    int da_year;   /**< The year, such as 1994. */
    char da_day;   /**< The day of the month, 1-31. */
    char da_mon;   /**< The month, 1-12. */
};
/** Borland's time of day, as `gettime` fills it. */
struct time {
    unsigned char ti_min;    /**< Minutes, 0-59. */
    unsigned char ti_hour;   /**< Hours, 0-23. */
    unsigned char ti_hund;   /**< Hundredths of a second, 0-99. */
    unsigned char ti_sec;    /**< Seconds, 0-59. */
};
/** Microsoft's and Watcom's date, as `_dos_getdate` fills it. */
struct dosdate_t {
    unsigned char day;        /**< The day of the month, 1-31. */
    unsigned char month;      /**< The month, 1-12. */
    unsigned short year;      /**< The year, such as 1994. */
    unsigned char dayofweek;  /**< The day of the week, 0 Sunday to 6. */
};
/** Microsoft's and Watcom's time of day, as `_dos_gettime` fills it. */
struct dostime_t {
    unsigned char hour;      /**< Hours, 0-23. */
    unsigned char minute;    /**< Minutes, 0-59. */
    unsigned char second;    /**< Seconds, 0-59. */
    unsigned char hsecond;   /**< Hundredths, 0-99. */
};

TV_DOS_BEGIN

/* --- hardware interrupts ------------------------------------------------ */

/** Installs `handler` for interrupt `intno` (Borland).
 *
 * The handler is a plain function of no arguments (`void interrupt
 * handler(void)`), run at the machine's safe point after its interrupt came,
 * with the interrupt flag off (see `dos::interrupt_handler` in vpc/dos.h):
 * vector 08h is the timer (IRQ 0, 18.2 Hz until the program reprograms
 * channel 0 at ports 43h and 40h), 09h the keyboard (IRQ 1: the handler reads
 * the code at port 60h), 1Ch the BIOS's user tick, called by the BIOS's 08h.
 * A handler of an IRQ ends it by writing 20h to port 20h, or by calling the
 * handler it replaced (from `getvect`), which does.  Put the old handler
 * back before the program ends.  C++ takes Borland C++'s `void interrupt
 * (*)(...)` spelling too.
 * \param intno the interrupt, 0-255 (others are ignored)
 * \param handler the handler; null puts back the one in place at start */
void tv_dos_setvect(int intno, void (*handler)());
/** The handler of interrupt `intno`, to call (chain to) or to put back
 * (Borland).  At start every vector has the BIOS's: 08h counts the tick,
 * calls 1Ch and ends the interrupt; 09h translates the key code at 60h into
 * the BIOS keyboard buffer and ends the interrupt; the others do nothing.
 * In C++ the result converts to either spelling of a handler's pointer.
 * \param intno the interrupt, 0-255
 * \return the handler, never null */
void (*tv_dos_getvect(int intno))();
#if !defined(__cplusplus) || defined(TV_DOS_RUNTIME)
/** `tv_dos_setvect` by Borland's name. \param intno the interrupt
 * \param handler the handler */
void setvect(int intno, void (*handler)());
/** `tv_dos_getvect` by Borland's name. \param intno the interrupt
 * \return the handler */
void (*getvect(int intno))();
/** Installs a handler: Microsoft's and Watcom's `setvect`.
 * \param intno the interrupt, 0-255
 * \param handler the handler */
void _dos_setvect(unsigned intno, void (*handler)());
/** The handler of an interrupt: Microsoft's and Watcom's `getvect`.
 * \param intno the interrupt, 0-255
 * \return the handler */
void (*_dos_getvect(unsigned intno))();
#endif
#ifdef __cplusplus
/** The `(...)` spelling of the handler of interrupt `intno` (see
 * `tv_dos_vector`). \param intno the interrupt \param handler its handler
 * \return a function calling it (the program's own when it installed one) */
void (*tv_dos_variadic_handler(int intno, void (*handler)()))(...);
/** Installs a handler spelt `void (*)(...)`. \param intno the interrupt
 * \param handler the handler; null puts back the one in place at start */
void tv_dos_setvect_variadic(int intno, void (*handler)(...));
#endif
/** Calls `handler` (the one a handler replaced), for ending a handler by
 * the old one (Microsoft, Watcom).  On the PC it never returned (it jumped
 * to the old handler with the registers restored); here it calls it and
 * returns, so put it last in the handler, as the manuals show it.
 * \param handler the handler to chain to; null does nothing */
void _chain_intr(void (*handler)());
/** Clears the interrupt flag (Borland): no hardware interrupt handler runs
 * until `enable`. */
void disable(void);
/** Sets the interrupt flag (Borland) and runs the handlers of the
 * interrupts that came meanwhile. */
void enable(void);

/* --- pseudo-registers and geninterrupt ---------------------------------- */

/** Borland's pseudo-registers' storage: the general registers. */
extern union REGS tv_dos_pseudo_regs;
/** Borland's pseudo-register `_BP`: the base pointer, which the register
 * block has no room for; int 10h function 13h takes its string at ES:BP
 * from it, through `geninterrupt` and `int86x` alike. */
extern unsigned short tv_dos_pseudo_bp;
/** Borland's pseudo-registers' storage: the segment registers. */
extern struct SREGS tv_dos_pseudo_sregs;
/** Issues interrupt `intno` with the pseudo-registers (`_AX` ... `_DS`) as
 * the registers in, and leaves the registers out in them (Borland).
 * \param intno the interrupt, 0-255 */
void geninterrupt(int intno);

#define _AX (tv_dos_pseudo_regs.x.ax)
#define _BX (tv_dos_pseudo_regs.x.bx)
#define _CX (tv_dos_pseudo_regs.x.cx)
#define _DX (tv_dos_pseudo_regs.x.dx)
#define _SI (tv_dos_pseudo_regs.x.si)
#define _DI (tv_dos_pseudo_regs.x.di)
#define _BP (tv_dos_pseudo_bp)
#define _AL (tv_dos_pseudo_regs.h.al)
#define _AH (tv_dos_pseudo_regs.h.ah)
#define _BL (tv_dos_pseudo_regs.h.bl)
#define _BH (tv_dos_pseudo_regs.h.bh)
#define _CL (tv_dos_pseudo_regs.h.cl)
#define _CH (tv_dos_pseudo_regs.h.ch)
#define _DL (tv_dos_pseudo_regs.h.dl)
#define _DH (tv_dos_pseudo_regs.h.dh)
#define _ES (tv_dos_pseudo_sregs.es)
#define _DS (tv_dos_pseudo_sregs.ds)
#define _CS (tv_dos_pseudo_sregs.cs)
#define _SS (tv_dos_pseudo_sregs.ss)
#define _FLAGS (tv_dos_pseudo_regs.x.flags)

/* --- memory by segment and offset ---------------------------------------- */

/** The word at segment:offset of the PC's memory (Borland's `peek`).
 * \param segment the segment
 * \param offset the offset
 * \return the word, little-endian (`peek(0x40, 0x6C)` the low word of the
 *         tick count, live) */
int peek(unsigned segment, unsigned offset);
/** The byte at segment:offset (Borland's `peekb`).
 * \param segment the segment
 * \param offset the offset
 * \return the byte */
char peekb(unsigned segment, unsigned offset);
/** Writes a word at segment:offset (Borland's `poke`); video memory takes
 * it as two CPU writes.
 * \param segment the segment
 * \param offset the offset
 * \param value the word */
void poke(unsigned segment, unsigned offset, int value);
/** Writes a byte at segment:offset (Borland's `pokeb`).
 * \param segment the segment
 * \param offset the offset
 * \param value the byte */
void pokeb(unsigned segment, unsigned offset, char value);

/* --- time, delay, the speaker -------------------------------------------- */

/** Waits `milliseconds` of the machine's time, the interrupt handlers
 * running meanwhile (see `dos::delay`).  Borland's ran a calibrated loop;
 * here a headless run ends it exactly that long after it began.
 * \param milliseconds 0-65,535 */
void delay(unsigned milliseconds);
/** Waits `seconds` of the machine's time (Borland's `sleep`).
 * \param seconds 0-65,535
 * \return 0, as the C library's `sleep` gives when it slept it all */
unsigned tv_dos_sleep(unsigned seconds);
#define sleep tv_dos_sleep
/** Starts the speaker's tone of `frequency` hertz: the timer's channel 2 in
 * mode 3 with divisor 1,193,182 / frequency (ports 43h and 42h), bits 0
 * and 1 of port 61h set (see `dos::sound`).
 * \param frequency hertz, 19 to 65,535 (lower gives the lowest tone); 0
 *        stops it */
void sound(unsigned frequency);
/** Stops the speaker: clears bits 0 and 1 of port 61h. */
void nosound(void);

/** Today's date from the virtual PC's time of day, in UTC (Borland's
 * `getdate`, a macro for this: the C library has a `getdate` of its own).
 * \param d receives the date */
void tv_dos_getdate(struct date *d);
#define getdate tv_dos_getdate
/** The time of day, in UTC, whole seconds (`ti_hund` 0) (Borland).
 * \param t receives the time */
void gettime(struct time *t);
/** Today's date, in UTC (Microsoft, Watcom).
 * \param d receives the date */
void _dos_getdate(struct dosdate_t *d);
/** The time of day, in UTC, whole seconds (Microsoft, Watcom).
 * \param t receives the time */
void _dos_gettime(struct dostime_t *t);

TV_DOS_END

#if defined(__cplusplus) && !defined(TV_DOS_RUNTIME)
/** A handler's pointer as `setvect` takes it. */
typedef void (*tv_dos_plain_handler)();
/** Borland C++'s spelling of a handler's pointer, `void interrupt (*)(...)`. */
typedef void (*tv_dos_variadic_handler_ptr)(...);
/** What `getvect` gives in C++: a handler that converts to both spellings
 * of a handler's pointer, and can be called. */
struct tv_dos_vector {
    int intno;                      /**< The interrupt. */
    tv_dos_plain_handler handler;   /**< Its handler. */
    /** As a pointer to a handler of no arguments. \return the handler */
    operator tv_dos_plain_handler() const { return handler; }
    /** As Borland C++'s `void interrupt (*)(...)`. \return the handler */
    operator tv_dos_variadic_handler_ptr() const { return tv_dos_variadic_handler(intno, handler); }
    /** Calls the handler (chains to it). */
    void operator()() const { handler(); }
};
/** Installs a handler (see `tv_dos_setvect`). \param intno the interrupt
 * \param handler the handler */
inline void setvect(int intno, tv_dos_plain_handler handler) { tv_dos_setvect(intno, handler); }
/** Installs a handler spelt `void (*)(...)`. \param intno the interrupt
 * \param handler the handler */
inline void setvect(int intno, tv_dos_variadic_handler_ptr handler) { tv_dos_setvect_variadic(intno, handler); }
/** The handler of an interrupt. \param intno the interrupt \return it */
inline tv_dos_vector getvect(int intno) { return tv_dos_vector{intno, tv_dos_getvect(intno)}; }
/** Installs a handler. \param intno the interrupt \param handler the handler */
inline void _dos_setvect(unsigned intno, tv_dos_plain_handler handler) {
    tv_dos_setvect(static_cast<int>(intno), handler);
}
/** Installs a handler spelt `void (*)(...)`. \param intno the interrupt
 * \param handler the handler */
inline void _dos_setvect(unsigned intno, tv_dos_variadic_handler_ptr handler) {
    tv_dos_setvect_variadic(static_cast<int>(intno), handler);
}
/** The handler of an interrupt. \param intno the interrupt \return it */
inline tv_dos_vector _dos_getvect(unsigned intno) {
    return tv_dos_vector{static_cast<int>(intno), tv_dos_getvect(static_cast<int>(intno))};
}
#endif

#endif
