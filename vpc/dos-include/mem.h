/** \file
 * Borland's `<mem.h>`: the block functions of `<string.h>` (with `memcpy`,
 * `memset` and `memmove` telling the machine, see string.h here), the far
 * versions of Microsoft and Watcom, and `movedata`.
 *
 * Every pointer is a plain pointer here (see tvdosdef.h), so the far
 * versions are the same functions: each tells the machine about the bytes,
 * so copies between program memory and video memory work in either
 * direction, and from video memory to video memory (through the CPU, a byte
 * at a time as `rep movsb` did: mode X's latch copies need the VGA's write
 * mode 1, which a CPU copy does not use).
 */
#ifndef TV_DOS_MEM_H_
#define TV_DOS_MEM_H_

#include <string.h>
#include "tvdosdef.h"

TV_DOS_BEGIN

/** Copies `n` bytes from `src` to `dest`, which must not overlap (far).
 * \param dest the destination
 * \param src the source
 * \param n the number of bytes
 * \return dest */
void *_fmemcpy(void *dest, const void *src, size_t n);
/** Copies `n` bytes, overlapping or not (far).
 * \param dest the destination
 * \param src the source
 * \param n the number of bytes
 * \return dest */
void *_fmemmove(void *dest, const void *src, size_t n);
/** Sets `n` bytes to `c` (far).
 * \param dest the destination
 * \param c the byte
 * \param n the number of bytes
 * \return dest */
void *_fmemset(void *dest, int c, size_t n);
/** Compares `n` bytes (far), reading them through the machine.
 * \param a the first block
 * \param b the second
 * \param n the number of bytes
 * \return below 0, 0 or above 0 as memcmp */
int _fmemcmp(const void *a, const void *b, size_t n);
/** Finds byte `c` in `n` bytes (far).
 * \param s the block
 * \param c the byte
 * \param n the number of bytes
 * \return the first such byte, or null */
void *_fmemchr(const void *s, int c, size_t n);
/** Copies `n` bytes from srcseg:srcoff to dstseg:dstoff of the PC's memory
 * (or of blocks given aliases by `FP_SEG`, see tvdosdef.h), overlapping
 * copies as `memmove` does.
 * \param srcseg the source's segment
 * \param srcoff its offset
 * \param dstseg the destination's segment
 * \param dstoff its offset
 * \param n the number of bytes, at most 65,535 (more are cut to that); an
 *        offset that runs past FFFFh wraps to 0 of its segment, as on the
 *        PC */
void movedata(unsigned srcseg, unsigned srcoff, unsigned dstseg, unsigned dstoff, size_t n);
/** Copies `n` bytes from `src` to `dest` (Borland's `movmem`: note the
 * order, source first), overlapping copies as `memmove`.
 * \param src the source
 * \param dest the destination
 * \param n the number of bytes */
void movmem(const void *src, void *dest, unsigned n);
/** Sets `n` bytes at `dest` to `value` (Borland's `setmem`).
 * \param dest the destination
 * \param n the number of bytes
 * \param value the byte */
void setmem(void *dest, unsigned n, char value);

TV_DOS_END

#endif
