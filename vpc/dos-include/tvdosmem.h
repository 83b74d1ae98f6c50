/* tvdosmem.h: plain pointers into the virtual PC's real-mode memory.
 *
 * A DOS program built by tintorvanel-cc uses plain host pointers for every
 * pointer it has, "far" ones and flat video ones alike.  The build command
 * turns each integer the program makes a pointer of into tv_dos_pointer()
 * and brackets each access through a pointer with the hooks below, so that
 * the accesses that need the machine reach it:
 *
 *   - the VGA window at A0000h-AFFFFh: a write is handed to the VGA as CPU
 *     writes (mode X's map mask applies), a read is filled from the VGA as
 *     CPU reads (the read map select applies);
 *   - the BIOS data area at 400h-4FFh: reading the tick counter at 46Ch
 *     polls the machine and brings it up to date, reading the shift flags at
 *     417h counts as reading the keyboard;
 *   - ROM at F0000h-FFFFFh: writes are undone;
 *   - text memory at B8000h-BFFFFh: direct, but video memory's cost applies.
 *
 * Every other pointer (the program's own variables, its heap, its arrays)
 * costs one compare per access.  Each loop iteration calls tv_dos_step(),
 * which charges the work's virtual time (see vpc::set_work_cycles).
 *
 * The functions have C linkage and work from C and C++.
 */
#ifndef TVDOSMEM_H
#define TVDOSMEM_H

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of the real-mode block: 1 MiB and the 64 KiB above it. */
#define TV_DOS_MEMORY_BYTES 0x110000UL

/* The machine's real-mode block: byte a is linear address a. */
extern unsigned char tv_dos_memory[];
/* Loop iterations left before tv_dos_step() takes its slow path. */
extern long tv_dos_steps_left;

/* The linear address of an integer constant made a pointer, as
 * tv_dos_pointer() reckons it, and that pointer as an address constant (good
 * in a static initialiser): what the build command makes of a constant. */
#define TV_DOS_LINEAR(v) ((unsigned long)(v) > 0xFFFFFUL \
    ? (((unsigned long)(v) >> 16) & 0xFFFFUL) * 16UL + ((unsigned long)(v) & 0xFFFFUL) : (unsigned long)(v))
#define TV_DOS_CONST_POINTER(v) ((void *)(tv_dos_memory + TV_DOS_LINEAR(v)))

/* Converts an integer the program made a pointer of into a host pointer.
 * value: above FFFFFh a segment:offset pair (segment << 16 | offset), at
 *        linear address segment * 16 + offset; otherwise a flat linear
 *        address (Open Watcom's (char *)0xA0000).  0 gives a null pointer.
 * Returns a pointer into the real-mode block, or null for 0 and for a flat
 * address at or past TV_DOS_MEMORY_BYTES (which cannot occur as a pair). */
void *tv_dos_pointer(unsigned long value);

/* The segment:offset value (segment << 16 | offset) of a pointer into the
 * real-mode block, for FP_SEG, FP_OFF and DMA addresses.  The segment is the
 * region's own where the machine has one (A000h for the VGA window, B000h,
 * B800h for text memory, C000h-F000h for each 64 KiB above, 0040h for the
 * BIOS data area, 0000h below 10000h, FFFFh above the first megabyte),
 * otherwise the address normalised (segment = linear / 16, offset below
 * 16), so that tv_dos_pointer() of the pair gives the pointer back.
 * p: any pointer.
 * Returns the pair, 0 for a pointer outside the block (and for null). */
unsigned long tv_dos_far_address(const volatile void *p);

/* The slow paths of the hooks below, for addresses in the block. */
void tv_dos_read_slow(const volatile void *p, unsigned long n);
void tv_dos_wrote_slow(volatile void *p, unsigned long n);
void tv_dos_step_slow(void);

/* Called before n bytes at p are read (n 1 or more).  Returns p. */
static __inline__ const volatile void *tv_dos_read(const volatile void *p, unsigned long n)
{
    if ((unsigned long)((__UINTPTR_TYPE__)p - (__UINTPTR_TYPE__)tv_dos_memory) < TV_DOS_MEMORY_BYTES)
        tv_dos_read_slow(p, n);
    return p;
}

/* Called after n bytes at p were written (n 1 or more). */
static __inline__ void tv_dos_wrote(volatile void *p, unsigned long n)
{
    if ((unsigned long)((__UINTPTR_TYPE__)p - (__UINTPTR_TYPE__)tv_dos_memory) < TV_DOS_MEMORY_BYTES)
        tv_dos_wrote_slow(p, n);
}

/* Called once per loop iteration: the work's cost. */
static __inline__ void tv_dos_step(void)
{
    if (--tv_dos_steps_left < 0) tv_dos_step_slow();
}

#ifdef __cplusplus
}
#endif

#endif
