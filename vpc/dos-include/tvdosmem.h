/** \file
 * The memory hooks of a program built from its DOS source: the PC's
 * real-mode memory as host pointers, and what the program's reads and
 * writes of memory through pointers tell the machine.
 *
 * The PC's memory is one block of 1 MiB + 64 KiB that the machine owns;
 * linear address a is byte a of it.  Video memory (A0000h-AFFFFh), text
 * memory (B8000h-BFFFFh), the BIOS data area (400h-4FFh, with the live tick
 * counter at 46Ch) and ROM (F0000h-FFFFFh) need the machine: before a read
 * of them `tv_dos_read` fills the bytes from it, after a write
 * `tv_dos_wrote` hands them to it (to the VGA as CPU writes, so that its
 * map mask applies).  Elsewhere the hooks do nothing.
 *
 * This version is out of line in every call and charges no time: the
 * build command's own version replaces it.
 */
#ifndef TV_DOS_MEM_H
#define TV_DOS_MEM_H

#ifdef __cplusplus
extern "C" {
#endif

/** The host pointer for a DOS address.
 * \param value above FFFFFh a segment:offset pair, segment in the high 16
 *        bits (A0000000h is A000h:0000h, linear A0000h); otherwise a flat
 *        linear address (Watcom's 0xA0000)
 * \return the pointer into the PC's memory at that linear address (up to
 *         10FFEFh) */
void *tv_dos_pointer(unsigned long value);
/** The segment:offset value of a host pointer into the PC's memory.
 * \param p the pointer
 * \return (linear >> 4) << 16 | (linear & 15) for a pointer into the
 *         block; 0 for null or a pointer outside it */
unsigned long tv_dos_far_address(const volatile void *p);
/** Called before `n` bytes at `p` are read: fills them from the machine
 * where they are its (video, text memory, BIOS data area).
 * \param p the first byte
 * \param n the number of bytes
 * \return p */
const volatile void *tv_dos_read(const volatile void *p, unsigned long n);
/** Called after `n` bytes at `p` were written: hands them to the machine
 * where they are its (the VGA, text memory), drops writes to ROM.
 * \param p the first byte
 * \param n the number of bytes */
void tv_dos_wrote(volatile void *p, unsigned long n);
/** Called once per loop iteration of the program: a safe point now and
 * then, where the interrupts that came run. */
void tv_dos_step(void);

#ifdef __cplusplus
}
#endif

#endif
