/*
 * MODEX.C -- page flipping in unchained 256-colour mode.
 *
 * Mode 13h with the VGA's chain-4 addressing turned off: the 64K window
 * then addresses each of the four planes on its own, and the screen's
 * 320 x 200 pixels need only 16,000 bytes of each plane.  That leaves room
 * for four pages; this program draws on one page while the CRT controller
 * shows the other, and flips the two by the CRTC's start address during
 * the vertical retrace, so a frame is never seen half drawn.
 *
 * Pixel (x, y) of a page is in plane x & 3 at offset y * 80 + x / 4; the
 * sequencer's map mask (index 2 at port 3C4h) picks the planes a write
 * goes to.
 *
 *   Turbo C:   tcc modex.c
 *   Esc ends it.
 */
#include <stdio.h>
#include <dos.h>
#include <conio.h>
#include <mem.h>

#define SC_INDEX      0x3C4
#define SC_DATA       0x3C5
#define CRTC_INDEX    0x3D4
#define CRTC_DATA     0x3D5
#define INPUT_STATUS  0x3DA

#define MAP_MASK      0x02
#define MEMORY_MODE   0x04
#define START_HIGH    0x0C
#define START_LOW     0x0D
#define UNDERLINE     0x14
#define MODE_CONTROL  0x17

#define PAGE_BYTES    16000u
#define BALLS         6

typedef unsigned char byte;
typedef unsigned int word;

byte far *vga = (byte far *)MK_FP(0xA000, 0);

struct ball {
    int x, y, dx, dy, size;
    byte colour;
} balls[BALLS] = {
    { 10,  10,  2,  1, 16, 40 }, { 200,  50, -1,  2, 24, 44 },
    { 100, 150,  3, -1, 12, 48 }, {  60,  90, -2, -2, 20, 52 },
    { 280, 120,  1,  3, 10, 32 }, { 150,  20, -3,  1, 14, 36 }
};

void set_unchained(void)
{
    union REGS r;

    r.x.ax = 0x0013;
    int86(0x10, &r, &r);

    outportb(SC_INDEX, MEMORY_MODE);      /* chain-4 off, odd/even off */
    outportb(SC_DATA, 0x06);
    outportb(CRTC_INDEX, UNDERLINE);      /* byte mode, not double word */
    outportb(CRTC_DATA, 0x00);
    outportb(CRTC_INDEX, MODE_CONTROL);   /* byte mode, not word */
    outportb(CRTC_DATA, 0xE3);

    outportb(SC_INDEX, MAP_MASK);         /* clear all four planes at once */
    outportb(SC_DATA, 0x0F);
    _fmemset(vga, 0, 0xFFFF);
}

/* Fill a page with one colour: with all four planes enabled each byte
 * written sets four pixels. */
void clear_page(word page, byte colour)
{
    outport(SC_INDEX, 0x0F00 | MAP_MASK);
    _fmemset(vga + page, colour, PAGE_BYTES);
}

void put_pixel(word page, int x, int y, byte colour)
{
    outportb(SC_INDEX, MAP_MASK);
    outportb(SC_DATA, 1 << (x & 3));
    vga[page + y * 80 + (x >> 2)] = colour;
}

/* A filled box: the whole four-pixel columns inside it with one write for
 * each four pixels, the ragged columns at its ends pixel by pixel. */
void box(word page, int x0, int y0, int w, int h, byte colour)
{
    int x, y;
    int first = (x0 + 3) >> 2, last = (x0 + w) >> 2;   /* whole columns */

    for (y = y0; y < y0 + h; y++) {
        for (x = x0; x < (first << 2) && x < x0 + w; x++)
            put_pixel(page, x, y, colour);
        if (first < last) {
            outport(SC_INDEX, 0x0F00 | MAP_MASK);
            _fmemset(vga + page + y * 80 + first, colour, last - first);
        }
        for (x = last << 2; x < x0 + w; x++)
            if (x >= (first << 2))
                put_pixel(page, x, y, colour);
    }
}

/* Show the page at `offset`, changing the start address while the beam is
 * drawing, then waiting for the retrace: the CRTC takes the new start at
 * the retrace, so the next frame shows the new page whole. */
void show_page(word offset)
{
    while (inportb(INPUT_STATUS) & 0x01)     /* not in the blanking */
        ;
    outport(CRTC_INDEX, (offset & 0xFF00) | START_HIGH);
    outport(CRTC_INDEX, (offset << 8) | START_LOW);
    while (!(inportb(INPUT_STATUS) & 0x08))  /* until the retrace starts */
        ;
}

void move_balls(void)
{
    int i;
    struct ball *b;

    for (i = 0; i < BALLS; i++) {
        b = &balls[i];
        b->x += b->dx;
        b->y += b->dy;
        if (b->x < 0 || b->x + b->size > 320) { b->dx = -b->dx; b->x += 2 * b->dx; }
        if (b->y < 0 || b->y + b->size > 200) { b->dy = -b->dy; b->y += 2 * b->dy; }
    }
}

void main(void)
{
    word pages[2] = { 0, PAGE_BYTES };
    int back = 1, i, frames = 0, key = 0;

    set_unchained();
    show_page(pages[0]);

    while (key != 27) {
        clear_page(pages[back], 1);
        for (i = 0; i < BALLS; i++)
            box(pages[back], balls[i].x, balls[i].y, balls[i].size, balls[i].size, balls[i].colour);
        show_page(pages[back]);
        back ^= 1;
        move_balls();
        frames++;
        if (kbhit())
            key = getch();
    }

    textmode(C80);
    printf("%d frames shown.\n", frames);
}
