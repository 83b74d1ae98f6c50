/** \file
 * The register block of the software-interrupt calls, shared by `<dos.h>`
 * (Borland) and `<i86.h>` (Watcom).
 *
 * One layout serves both compilers' spellings, aliasing as the registers do
 * on the processor: each register has a 32-bit slot, its low word and its
 * two low bytes at the start, little-endian.
 *
 *     offset   x (DWORDREGS)       w (WORDREGS)   h (BYTEREGS)
 *      0       eax / ax            ax             al, ah
 *      4       ebx / bx            bx             bl, bh
 *      8       ecx / cx            cx             cl, ch
 *     12       edx / dx            dx             dl, dh
 *     16       esi / si            si
 *     20       edi / di            di
 *     24       cflag               cflag
 *     28       flags               flags
 *
 * So Borland's `r.x.ax`, `r.h.ah`, `r.x.cflag`, `r.x.flags` and Watcom's
 * `r.w.ax`, `r.x.eax`, `r.h.al`, `r.w.cflag` all work, `r.x.ax` is the low
 * word of `r.x.eax`, and `r.h.ah` is bits 8-15 of both.  `cflag` is nonzero
 * after a call the service refused (the carry flag); `flags` holds the flags
 * register after the call (bit 0 carry, bit 6 zero).  Borland's members are
 * 16-bit `unsigned int`s; here the words are `unsigned short`, so a
 * program that takes `&r.x.ax` as an `unsigned int *` gets a warning.
 */
#ifndef TV_DOS_REGS_H
#define TV_DOS_REGS_H

#include "tvdosdef.h"

/** The registers as 32-bit double words, with their low words by their
 * 16-bit names too (Borland's `x` and Watcom's `x`). */
struct DWORDREGS {
    union { unsigned int eax; unsigned short ax; };   /**< EAX, AX its low word. */
    union { unsigned int ebx; unsigned short bx; };   /**< EBX, BX its low word. */
    union { unsigned int ecx; unsigned short cx; };   /**< ECX, CX its low word. */
    union { unsigned int edx; unsigned short dx; };   /**< EDX, DX its low word. */
    union { unsigned int esi; unsigned short si; };   /**< ESI, SI its low word. */
    union { unsigned int edi; unsigned short di; };   /**< EDI, DI its low word. */
    unsigned int cflag;   /**< Nonzero when the service failed (the carry flag). */
    unsigned int flags;   /**< The flags register after the call. */
};
/** The registers as 16-bit words (Watcom's `w`), each in its 32-bit slot. */
struct WORDREGS {
    unsigned short ax, _1;   /**< AX and the upper half of EAX. */
    unsigned short bx, _2;   /**< BX and the upper half of EBX. */
    unsigned short cx, _3;   /**< CX and the upper half of ECX. */
    unsigned short dx, _4;   /**< DX and the upper half of EDX. */
    unsigned short si, _5;   /**< SI and the upper half of ESI. */
    unsigned short di, _6;   /**< DI and the upper half of EDI. */
    unsigned int cflag;      /**< Nonzero when the service failed. */
    unsigned int flags;      /**< The flags register after the call. */
};
/** The byte registers (`h`). */
struct BYTEREGS {
    unsigned char al, ah, _1[2];   /**< AL, AH. */
    unsigned char bl, bh, _2[2];   /**< BL, BH. */
    unsigned char cl, ch, _3[2];   /**< CL, CH. */
    unsigned char dl, dh, _4[2];   /**< DL, DH. */
};
/** The register block of `int86` and its kin. */
union REGS {
    struct DWORDREGS x;   /**< As double words (and words by their names). */
    struct WORDREGS w;    /**< As words. */
    struct BYTEREGS h;    /**< As bytes. */
};
/** The segment registers of `int86x`, `intdosx` and `segread`. */
struct SREGS {
    unsigned short es;   /**< ES: the segment of a buffer in ES:DX, ES:BP or ES:DI. */
    unsigned short cs;   /**< CS. */
    unsigned short ss;   /**< SS. */
    unsigned short ds;   /**< DS: the segment of a buffer in DS:DX. */
    unsigned short fs;   /**< FS (Watcom). */
    unsigned short gs;   /**< GS (Watcom). */
};

TV_DOS_BEGIN

/** Issues software interrupt `intno` with the registers of `in` and writes
 * those the service returns to `out` (which may be `in`).
 *
 * The services are the virtual PC's (see `dos::int86` in vpc/dos.h: int 10h
 * video, 16h keyboard, 1Ah clock, 21h DOS, 33h mouse, 15h function 84h the
 * joystick), and these, which read or write the program's memory and so
 * need `int86x`'s segments (`int86` passes ES = DS = 0):
 *   - int 10h function 1012h: sets CX DAC registers from BX on from the
 *     3 bytes each (red, green, blue, 0-63) at ES:DX; 1017h reads them to
 *     ES:DX;
 *   - int 10h function 13h: writes the CX characters at ES:BP at row DH,
 *     column DL (BP is not in the block: it is Borland's `_BP` of dos.h,
 *     which a program sets before the call),
 *     AL bit 1: the string alternates characters and attributes; bit 0:
 *     the cursor moves along; BL the attribute otherwise (in mode 13h its
 *     low 4 bits the colour, bits 4-6 the background);
 *   - int 21h function 09h: writes the string at DS:DX up to its '$';
 *     25h sets vector AL to the handler at DS:DX and 35h gives vector AL's
 *     handler in ES:BX (see `_dos_getvect`: a seg:off that 25h takes back).
 * The 32-bit registers are cut to their low words on the way in; the upper
 * halves of EAX to EDI come back as they went.
 * \param intno the interrupt, 0-255
 * \param in the registers in
 * \param out receives the registers out
 * \return AX after the call */
int int86(int intno, union REGS *in, union REGS *out);
/** `int86` with the segment registers: ES and DS of `segs` go in (buffers
 * at ES:DX, ES:BP, DS:DX), and ES comes back (35h).
 * \param intno the interrupt, 0-255
 * \param in the registers in
 * \param out receives the registers out
 * \param segs the segment registers, in and out
 * \return AX after the call */
int int86x(int intno, union REGS *in, union REGS *out, struct SREGS *segs);
/** Watcom's `int86` of the 32-bit compiler: the same services, the
 * registers by their 32-bit names.
 * \param intno the interrupt, 0-255
 * \param in the registers in
 * \param out receives the registers out
 * \return EAX after the call */
int int386(int intno, union REGS *in, union REGS *out);
/** Watcom's `int86x` of the 32-bit compiler.
 * \param intno the interrupt, 0-255
 * \param in the registers in
 * \param out receives the registers out
 * \param segs the segment registers, in and out
 * \return EAX after the call */
int int386x(int intno, union REGS *in, union REGS *out, struct SREGS *segs);
/** Calls DOS: `int86(0x21, in, out)`.
 * \param in the registers in
 * \param out receives the registers out
 * \return AX after the call */
int intdos(union REGS *in, union REGS *out);
/** Calls DOS with segments: `int86x(0x21, in, out, segs)`.
 * \param in the registers in
 * \param out receives the registers out
 * \param segs the segment registers, in and out
 * \return AX after the call */
int intdosx(union REGS *in, union REGS *out, struct SREGS *segs);
/** The segment registers as a program finds them: CS, DS, ES and SS are
 * all one segment, 1000h, where a program of the small models would be
 * loaded (FS and GS 0).  Only for passing them back to `int86x` unchanged:
 * the program's own data is not at 1000h; hand a buffer's own `FP_SEG` and
 * `FP_OFF` to a service instead.
 * \param segs receives the registers */
void segread(struct SREGS *segs);

/** Clears the interrupt flag: no hardware interrupt handler runs until
 * `_enable` (see `dos::disable`). */
void _disable(void);
/** Sets the interrupt flag and runs the handlers of the interrupts that
 * came meanwhile (see `dos::enable`). */
void _enable(void);

TV_DOS_END

#endif
