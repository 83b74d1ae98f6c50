/*
 * PALETTE.C -- colour cycling on the VGA in mode 13h.
 *
 * Draws a tunnel of rings and stripes once, straight into video memory
 * through a far pointer, then animates it by rotating the DAC's colours
 * alone: no pixel is written after the first frame.  The DAC registers are
 * programmed at ports 3C8h/3C9h, once per vertical retrace.
 *
 *   Turbo C:   tcc palette.c
 *   Any key ends it.
 */
#include <stdio.h>
#include <dos.h>
#include <conio.h>
#include <math.h>

typedef unsigned char byte;

#define VGA_INT       0x10
#define DAC_WRITE     0x3C8
#define DAC_DATA      0x3C9
#define INPUT_STATUS  0x3DA
#define VRETRACE      0x08

byte far *screen = (byte far *)0xA0000000L;   /* A000:0000 */

byte palette[256][3];

void set_mode(byte mode)
{
    union REGS regs;

    regs.h.ah = 0x00;
    regs.h.al = mode;
    int86(VGA_INT, &regs, &regs);
}

/* Wait for the start of the next vertical retrace: first let a retrace in
 * progress end, then wait for the next to begin. */
void wait_retrace(void)
{
    while (inp(INPUT_STATUS) & VRETRACE)
        ;
    while (!(inp(INPUT_STATUS) & VRETRACE))
        ;
}

/* Colours 1..255 are three ramps: red to yellow, yellow to blue, blue to
 * red again, 85 steps each.  Colour 0 stays black for the border. */
void make_palette(void)
{
    int i;

    for (i = 0; i < 85; i++) {
        palette[1 + i][0] = 63;
        palette[1 + i][1] = (byte)(i * 63 / 84);
        palette[1 + i][2] = 0;

        palette[86 + i][0] = (byte)(63 - i * 63 / 84);
        palette[86 + i][1] = (byte)(63 - i * 63 / 84);
        palette[86 + i][2] = (byte)(i * 63 / 84);

        palette[171 + i][0] = (byte)(i * 63 / 84);
        palette[171 + i][1] = 0;
        palette[171 + i][2] = (byte)(63 - i * 63 / 84);
    }
}

/* Send colours 1..255, rotated by `shift`, to the DAC.  The write index
 * advances by itself after every third byte. */
void show_palette(int shift)
{
    int i, c;

    outp(DAC_WRITE, 1);
    for (i = 1; i < 256; i++) {
        c = 1 + (i - 1 + shift) % 255;
        outp(DAC_DATA, palette[c][0]);
        outp(DAC_DATA, palette[c][1]);
        outp(DAC_DATA, palette[c][2]);
    }
}

/* Rings around the centre, twisted by the angle, so that rotating the
 * colours makes the tunnel turn and move. */
void draw_tunnel(void)
{
    int x, y;
    long dx, dy;
    double r, a;
    byte c;
    byte far *p = screen;

    for (y = 0; y < 200; y++) {
        for (x = 0; x < 320; x++) {
            dx = x - 160;
            dy = (y - 100) * 6 / 5;          /* square pixels */
            r = sqrt((double)(dx * dx + dy * dy));
            a = atan2((double)dy, (double)dx);
            if (r < 4.0)
                c = 0;
            else
                c = (byte)(1 + ((int)(2000.0 / r + a * 40.74) % 255 + 255) % 255);
            *p++ = c;
        }
    }
}

void main(void)
{
    int shift = 0;

    set_mode(0x13);
    make_palette();
    show_palette(0);
    draw_tunnel();

    while (!kbhit()) {
        wait_retrace();
        show_palette(shift);
        shift = (shift + 1) % 255;
    }
    getch();

    set_mode(0x03);
    printf("Colours rotated %d steps.\n", shift);
}
