/*
 * MANDEL.C -- the Mandelbrot set in mode 13h, in fixed point.
 *
 * Each pixel of 320 x 200 iterates z = z * z + c at most MAXITER times in
 * 32-bit longs with 12 fraction bits, and gets the colour of the count.
 * The screen is drawn `reps` times (the first argument, 1 when none; 0
 * draws none, for the cost of starting alone), and
 * the BIOS tick count before and after is printed back in text mode:
 *
 *     MANDEL 3
 *     3 screens 1234 ticks 5678 checksum
 *
 * The same source builds with Turbo C style compilers (video memory
 * through a far pointer, int86 for the mode) and with bcc -Md, whose small
 * C takes old-style definitions and reaches the BIOS and video memory
 * through a few lines of assembly.
 */
#include <stdio.h>
#include <stdlib.h>

#define MAXITER 48
#define FRAC 12
#define ONE (1L << FRAC)

#ifdef __BCC__

/* set_mode(mode): int 10h function 00h */
/* put_pixel(offset, colour): one byte at A000:offset */
/* ticks(): the low word of the BIOS tick count at 0040:006C */
#asm
export _set_mode
_set_mode:
    push bp
    mov bp,sp
    mov ax,[bp+4]
    xor ah,ah
    int $10
    pop bp
    ret

export _put_pixel
_put_pixel:
    push bp
    mov bp,sp
    push es
    push di
    mov ax,#$A000
    mov es,ax
    mov di,[bp+4]
    mov al,[bp+6]
    seg es
    mov [di],al
    pop di
    pop es
    pop bp
    ret

export _ticks
_ticks:
    push es
    mov ax,#$0040
    mov es,ax
    seg es
    mov ax,[$6C]
    pop es
    ret
#endasm

#else

#include <dos.h>

unsigned char far *screen = (unsigned char far *)0xA0000000L;

void set_mode(mode)
int mode;
{
    union REGS r;

    r.h.ah = 0;
    r.h.al = mode;
    int86(0x10, &r, &r);
}

void put_pixel(offset, colour)
unsigned offset;
int colour;
{
    screen[offset] = colour;
}

unsigned ticks()
{
    return *(unsigned far *)0x0040006CL;
}

#endif

/* The count of one point, c = (cr, ci) in fixed point. */
int escape(cr, ci)
long cr, ci;
{
    long zr, zi, zr2, zi2;
    int n;

    zr = 0;
    zi = 0;
    for (n = 0; n < MAXITER; n++) {
        zr2 = (zr * zr) >> FRAC;
        zi2 = (zi * zi) >> FRAC;
        if (zr2 + zi2 > 4 * ONE)
            break;
        zi = ((zr * zi) >> (FRAC - 1)) + ci;
        zr = zr2 - zi2 + cr;
    }
    return n;
}

/* One screen: x from -2.25 to 0.75, y from -1.25 to 1.25.  Returns the
 * sum of the counts, the same on every compiler. */
long draw()
{
    int x, y, n;
    long cr, ci, sum;
    unsigned offset;

    sum = 0;
    offset = 0;
    for (y = 0; y < 200; y++) {
        ci = -5 * ONE / 4 + (long)y * (5 * ONE / 2) / 200;
        for (x = 0; x < 320; x++) {
            cr = -9 * ONE / 4 + (long)x * (3 * ONE) / 320;
            n = escape(cr, ci);
            sum += n;
            put_pixel(offset, n == MAXITER ? 0 : 32 + n % 72);
            offset++;
        }
    }
    return sum;
}

main(argc, argv)
int argc;
char **argv;
{
    int reps, i;
    unsigned start, end;
    long sum;

    reps = argc > 1 ? atoi(argv[1]) : 1;
    if (reps < 0)
        reps = 0;
    set_mode(0x13);
    start = ticks();
    sum = 0;
    for (i = 0; i < reps; i++)
        sum += draw();
    end = ticks();
    set_mode(0x03);
    printf("%d screens %u ticks %ld checksum\n", reps, end - start, sum);
    return 0;
}
