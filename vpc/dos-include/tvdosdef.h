/** \file
 * The spellings every header of the DOS compilers shares: the memory-model
 * and calling-convention keywords, the C linkage of the run-time, and the
 * far-pointer macros `MK_FP`, `FP_SEG` and `FP_OFF`.
 *
 * A program built from its DOS source runs with one flat memory: every
 * pointer is a plain pointer of the host, whether the program called it
 * `near`, `far` or `huge`, and whether it points at its own data or into the
 * PC's memory (video memory at A000h, text memory at B800h, the BIOS data
 * area).  So the keywords expand to nothing:
 *
 *   - `far`, `near`, `huge` and their `_far`, `__far`, `_near`, `__near`,
 *     `_huge`, `__huge` spellings (Borland, Microsoft, Watcom);
 *   - `interrupt`, `_interrupt`, `__interrupt`: an interrupt handler is a
 *     plain function of no arguments (see `setvect` in dos.h);
 *   - `cdecl`, `_cdecl`, `__cdecl`, `pascal`, `_pascal`, `__pascal`,
 *     `_fastcall`, `__fastcall`, `__watcall`, `_loadds`, `__loadds`,
 *     `_saveregs`, `__saveregs`, `_export`, `__export`, `_seg`, `__based`:
 *     the host has one calling convention and no segment registers.
 *
 * Define TV_DOS_KEEP_KEYWORDS before the first DOS header to keep them
 * (a program that uses one of these words as a name).
 */
#ifndef TV_DOS_DEF_H
#define TV_DOS_DEF_H

#ifndef TV_DOS_KEEP_KEYWORDS
#define far
#define near
#define huge
#define _far
#define __far
#define _near
#define __near
#define _huge
#define __huge
#define interrupt
#define _interrupt
#define __interrupt
#define cdecl
#define _cdecl
#define __cdecl
#define pascal
#define _pascal
#define __pascal
#define _fastcall
#define __fastcall
#define __watcall
#define _loadds
#define __loadds
#define _saveregs
#define __saveregs
#define _export
#define __export
#define _seg
#endif

#ifdef __cplusplus
#define TV_DOS_BEGIN extern "C" {
#define TV_DOS_END }
#else
#define TV_DOS_BEGIN
#define TV_DOS_END
#endif

#include "tvdosmem.h"

TV_DOS_BEGIN

/** The pointer to segment:offset in the PC's memory (what `MK_FP` gives).
 * \param segment the segment, 0000h-FFFFh
 * \param offset the offset, 0000h-FFFFh
 * \return the host pointer to linear address segment * 16 + offset (up to
 *         10FFEFh, the high memory area included) */
void *tv_dos_mk_fp(unsigned segment, unsigned offset);
/** The segment of a pointer, as `FP_SEG` gives it.
 *
 * A pointer into the PC's memory gives the segment of its seg:off address
 * as `tv_dos_far_address` gives it: segment * 16 + offset is always the
 * pointer's linear address, but the pair need not be the one the program
 * wrote (0040h:006Ch may come back as 0046h:000Ch).  Any other pointer (the program's own array,
 * a string) is given a segment of its own from a set of 4,096 aliases at
 * D000h-DFFFh, with offset 0, so that a seg:off pair a program hands to an
 * interrupt service (`int86x`'s ES:DX, DS:DX) finds the bytes again.  The
 * most recent 4,096 pointers keep their alias; the PC never addressed its
 * own data there (no memory answers at D0000h-DFFFFh), and a DMA
 * transfer cannot reach them.
 * \param p the pointer; null gives 0
 * \return the segment, 0-FFFFh */
unsigned tv_dos_fp_seg(const volatile void *p);
/** The offset of a pointer, as `FP_OFF` gives it (see `tv_dos_fp_seg`).
 * \param p the pointer; null gives 0
 * \return the offset, 0-FFFFh (0 for an alias) */
unsigned tv_dos_fp_off(const volatile void *p);
/** The host pointer for segment:offset as a service reads it: an alias made
 * by `tv_dos_fp_seg` gives back its pointer plus `offset`, any other
 * segment the PC's memory there.
 * \param segment the segment
 * \param offset the offset
 * \return the pointer */
void *tv_dos_resolve(unsigned segment, unsigned offset);

TV_DOS_END

/** Marks a declaration meant to go unused (for `TV_DOS_ASSERT_SIZE`). */
#if defined(__GNUC__)
#define TV_DOS_UNUSED_ __attribute__((unused))
#else
#define TV_DOS_UNUSED_
#endif

/** Stops the build where a type has not the size it had on DOS: a port puts
 * `TV_DOS_ASSERT_SIZE(struct bmp_header, 54);` beside a structure that a
 * file is read into, so that a member left `int` or `long` (4 and 8 bytes
 * here, 2 and 4 on DOS) or padding the DOS compiler did not add is an
 * error at that line, not a picture read wrong.  Usable at file scope and
 * in a block, in C and C++.
 * \param type the type
 * \param bytes its size on DOS */
#define TV_DOS_ASSERT_SIZE(type, bytes) \
    typedef char TV_DOS_CAT_(tv_dos_size_of_line_, __LINE__)[(sizeof(type) == (bytes)) ? 1 : -1] TV_DOS_UNUSED_
/** Pastes two tokens after expanding them (for `TV_DOS_ASSERT_SIZE`). */
#define TV_DOS_CAT_(a, b) TV_DOS_CAT2_(a, b)
/** Pastes two tokens (for `TV_DOS_CAT_`). */
#define TV_DOS_CAT2_(a, b) a##b

/** Far pointer from segment and offset: `MK_FP(0xA000, 0)` is video memory.
 *
 * As Borland's, it is an integer made a pointer, a constant expression
 * that may start a static variable (`byte far *vga = MK_FP(0xA000, 0);`):
 * the value is segment << 16 | offset (for segments below 10h, the linear
 * address segment * 16 + offset), which the build command's rewrite turns
 * into the pointer into the PC's memory (`tv_dos_pointer`).  Code compiled
 * without that rewrite (the run-time's own tests) defines
 * TV_DOS_MK_FP_CALL first and gets a call of `tv_dos_mk_fp`, which also
 * finds the program's own data again by the alias segments of `FP_SEG`. */
#ifdef TV_DOS_MK_FP_CALL
#define MK_FP(seg, off) ((void far *)tv_dos_mk_fp((unsigned)(seg), (unsigned)(off)))
#else
#define MK_FP(seg, off)                                                                       \
    ((void far *)(((unsigned long)(seg) & 0xFFFFu) >= 0x10u                                   \
                      ? (((unsigned long)(seg) & 0xFFFFu) << 16 | ((unsigned long)(off) & 0xFFFFu)) \
                      : (((unsigned long)(seg) & 0xFFFFu) * 16u + ((unsigned long)(off) & 0xFFFFu))))
#endif
/** The segment of a far pointer (see `tv_dos_fp_seg`). */
#define FP_SEG(p) tv_dos_fp_seg((const volatile void *)(p))
/** The offset of a far pointer (see `tv_dos_fp_seg`). */
#define FP_OFF(p) tv_dos_fp_off((const volatile void *)(p))

#endif
