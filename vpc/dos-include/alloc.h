/** \file
 * Borland's `<alloc.h>`: the far heap, `coreleft`, and the C library's
 * `malloc` family (from `<stdlib.h>`).
 *
 * The far heap lies in the PC's conventional memory, 10000h-9FFFFh
 * (576 KiB), so a block has a real segment:offset (`FP_SEG`, `FP_OFF`: a
 * DMA transfer can be given its address) and may be larger than 64 KiB, as
 * Borland's could in the compact, large and huge models.  `malloc` is the
 * host's and has no such limit; `coreleft` answers for the far heap.
 */
#ifndef TV_DOS_ALLOC_H
#define TV_DOS_ALLOC_H

#include <stdlib.h>
#include "tvdosdef.h"

TV_DOS_BEGIN

/** Reserves a far-heap block of `nbytes`, paragraph-aligned (offset 0 in its
 * segment), its contents zero at start (undefined on the PC).
 * \param nbytes 1 to 589,824
 * \return the block, or null when the heap has no free run that long (or
 *         for 0) */
void *farmalloc(unsigned long nbytes);
/** `farmalloc` of `nunits` * `unitsz` bytes, zeroed.
 * \param nunits the number of units
 * \param unitsz the bytes of each
 * \return the block, or null (also when the product overflows) */
void *farcalloc(unsigned long nunits, unsigned long unitsz);
/** Resizes a far-heap block, moving it when it must (the bytes kept up to
 * the smaller size).
 * \param block a block of `farmalloc`, or null (then `farmalloc`)
 * \param nbytes the new size; 0 frees it and gives null
 * \return the block, or null with the old block left as it was */
void *farrealloc(void *block, unsigned long nbytes);
/** Gives a far-heap block back.  Null, pointers not from the far heap and
 * blocks already freed are ignored.
 * \param block the block */
void farfree(void *block);
/** The bytes of the largest free run in the far heap (Borland gave the
 * free memory above the highest block; the largest run is what a
 * `farmalloc` can still get).
 * \return bytes, a multiple of 16 */
unsigned long farcoreleft(void);
/** `farcoreleft`, as the compact, large and huge models' `coreleft` gave an
 * unsigned long.
 * \return bytes */
unsigned long coreleft(void);

TV_DOS_END

#endif
