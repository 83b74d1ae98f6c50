/** \file
 * Port input and output by the names of both compilers, shared by `<dos.h>`
 * and `<conio.h>`.
 *
 * The ports are the virtual PC's (see `dos::inp` and `dos::outp` in
 * vpc/dos.h): the DMA and interrupt controllers, the interval timer at
 * 40h-43h, the keyboard controller at 60h/64h, the system control port 61h
 * (the speaker), the game port 201h, the VGA at 3C0h-3DFh and the sound
 * card; a read of another port gives FFh (FFFFh for a word), a write to one
 * is ignored.  A 16-bit access is the byte at `port` and the byte at
 * `port` + 1, as an 8-bit ISA card sees it (`outport(0x3C4, 0x0F02)` sets
 * the map mask to 0Fh in one call).  Port accesses other than the VGA's are
 * safe points, where the interrupts that came meanwhile are handled.
 */
#ifndef TV_DOS_PORT_H
#define TV_DOS_PORT_H

#include "tvdosdef.h"

TV_DOS_BEGIN

/** Reads a byte from a port (Borland).
 * \param port 0-FFFFh
 * \return the byte */
unsigned char inportb(unsigned port);
/** Writes a byte to a port (Borland).
 * \param port 0-FFFFh
 * \param value the byte */
void outportb(unsigned port, unsigned char value);
/** Reads a word: the low byte from `port`, the high from `port` + 1 (Borland).
 * \param port 0-FFFFh
 * \return the word */
unsigned inport(unsigned port);
/** Writes a word: the low byte to `port`, the high to `port` + 1 (Borland).
 * \param port 0-FFFFh
 * \param value the word (bits above 15 are dropped) */
void outport(unsigned port, unsigned value);
/** Reads a byte from a port (Microsoft, Watcom, Borland).
 * \param port 0-FFFFh
 * \return the byte, 0-255 */
int inp(unsigned port);
/** Writes a byte to a port (Microsoft, Watcom, Borland).
 * \param port 0-FFFFh
 * \param value the byte (its low 8 bits)
 * \return the byte written */
int outp(unsigned port, int value);
/** Reads a word from a port (Microsoft, Watcom).
 * \param port 0-FFFFh
 * \return the word */
unsigned inpw(unsigned port);
/** Writes a word to a port (Microsoft, Watcom).
 * \param port 0-FFFFh
 * \param value the word (its low 16 bits)
 * \return the word written */
unsigned outpw(unsigned port, unsigned value);

TV_DOS_END

#endif
