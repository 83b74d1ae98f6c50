/** \file
 * Watcom's `<i86.h>`: the register block (tvdosregs.h: `x.eax` and `w.ax`
 * beside Borland's names), `int86`, `int386` and their `x` forms,
 * `intdos`, `segread`, `_enable`/`_disable`, the far-pointer macros
 * (tvdosdef.h), `delay`, `sound` and `nosound`.
 *
 * A 32-bit flat program of Watcom's addresses the PC's memory by its linear
 * address (`(char *)0xA0000`); the build command makes such pointers reach
 * it.  The services of `int386` are those of `int86` (the DOS extender's
 * real-mode calls need no DPMI here: `int386x(0x10, ...)` with ES:EDX works
 * as `int86x` with ES:DX).
 */
#ifndef TV_DOS_I86_H
#define TV_DOS_I86_H

#include "tvdosdef.h"
#include "tvdosregs.h"

TV_DOS_BEGIN

/** Waits `milliseconds` of the machine's time (see `delay` in dos.h).
 * \param milliseconds 0-65,535 */
void delay(unsigned milliseconds);
/** Starts the speaker's tone (see `sound` in dos.h).
 * \param frequency hertz, 19 to 65,535; 0 stops it */
void sound(unsigned frequency);
/** Stops the speaker. */
void nosound(void);

TV_DOS_END

#endif
