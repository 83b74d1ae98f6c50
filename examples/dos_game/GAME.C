/*
 * GAME.C -- catch the falling stars.
 *
 * A small game of the kind written with Turbo C: its own keyboard handler
 * on interrupt 9 keeps a table of the keys held (so two keys at once, and
 * no typematic delay), and the timer is sped up from 18.2 to 72.8 ticks a
 * second to pace the game, its handler passing every fourth tick on to the
 * BIOS so that the time of day keeps right.
 *
 *   Turbo C:   tcc game.c
 *   Left and Right move the basket, Esc ends the game.
 */
#include <stdio.h>
#include <stdlib.h>
#include <dos.h>
#include <conio.h>
#include <mem.h>

typedef unsigned char byte;

#define KEYBOARD_INT  0x09
#define TIMER_INT     0x08
#define PIC           0x20
#define EOI           0x20
#define KBD_DATA      0x60
#define KBD_CTRL      0x61
#define PIT_CTRL      0x43
#define PIT_CH0       0x40

#define SC_ESC        0x01
#define SC_LEFT       0x4B
#define SC_RIGHT      0x4D

#define SPEEDUP       4                 /* ticks of ours to one of the BIOS */
#define DIVISOR       (65536L / SPEEDUP)

#define STARS         8
#define BASKET_W      32
#define BASKET_Y      184
#define STATUS_BYTES  (8 * 320)         /* the status line's rows */

byte far *screen = (byte far *)0xA0000000L;
byte buffer[64000u];                    /* the frame is drawn here first */

void interrupt (*old_keyboard)(void);
void interrupt (*old_timer)(void);

volatile byte key_down[128];
volatile unsigned long ticks;
volatile int bios_count;
volatile int quit;                      /* Esc was pressed, if only for an instant */

struct star { int x, y, speed; } stars[STARS];
int basket = 144, score = 0, missed = 0;

void interrupt keyboard_handler(void)
{
    byte code = inportb(KBD_DATA);
    byte ctrl = inportb(KBD_CTRL);

    outportb(KBD_CTRL, ctrl | 0x80);    /* acknowledge the code */
    outportb(KBD_CTRL, ctrl);
    if (code & 0x80)
        key_down[code & 0x7F] = 0;
    else {
        key_down[code] = 1;
        if (code == SC_ESC)
            quit = 1;
    }
    outportb(PIC, EOI);
}

void interrupt timer_handler(void)
{
    ticks++;
    if (++bios_count == SPEEDUP) {
        bios_count = 0;
        old_timer();                    /* the BIOS ends the interrupt */
    } else {
        outportb(PIC, EOI);
    }
}

void set_timer(unsigned divisor)
{
    disable();
    outportb(PIT_CTRL, 0x36);           /* channel 0, low then high, mode 3 */
    outportb(PIT_CH0, divisor & 0xFF);
    outportb(PIT_CH0, divisor >> 8);
    enable();
}

void install(void)
{
    old_keyboard = getvect(KEYBOARD_INT);
    old_timer = getvect(TIMER_INT);
    setvect(KEYBOARD_INT, keyboard_handler);
    setvect(TIMER_INT, timer_handler);
    set_timer((unsigned)DIVISOR);
}

void restore(void)
{
    set_timer(0);                       /* 0 is 65536: 18.2 Hz again */
    setvect(TIMER_INT, old_timer);
    setvect(KEYBOARD_INT, old_keyboard);
}

void set_mode(byte mode)
{
    union REGS r;

    r.h.ah = 0;
    r.h.al = mode;
    int86(0x10, &r, &r);
}

void rect(int x, int y, int w, int h, byte c)
{
    int i;

    if (x < 0) { w += x; x = 0; }
    if (x + w > 320) w = 320 - x;
    if (w <= 0) return;
    for (i = 0; i < h; i++)
        if (y + i >= 0 && y + i < 200)
            memset(buffer + (unsigned)(y + i) * 320 + x, c, w);
}

void new_star(struct star *s)
{
    s->x = random(312);
    s->y = -random(120);
    s->speed = 1 + random(3);
}

void draw(void)
{
    int i;

    memset(buffer, 0, sizeof buffer);
    for (i = 0; i < 320; i += 16)                 /* the ground */
        rect(i, 192, 8, 8, 6);
    for (i = 0; i < STARS; i++)
        rect(stars[i].x, stars[i].y, 8, 8, 14);
    rect(basket, BASKET_Y, BASKET_W, 4, 12);
    rect(basket, BASKET_Y - 6, 3, 6, 12);
    rect(basket + BASKET_W - 3, BASKET_Y - 6, 3, 6, 12);
    /* The top 8 rows are the status line, printed by the console: the
     * frame goes below it, so the text is never wiped and redrawn. */
    movedata(FP_SEG(buffer), FP_OFF(buffer) + STATUS_BYTES, 0xA000, STATUS_BYTES, 64000u - STATUS_BYTES);
}

void update(void)
{
    int i;
    struct star *s;

    if (key_down[SC_LEFT] && basket > 0) basket -= 4;
    if (key_down[SC_RIGHT] && basket < 320 - BASKET_W) basket += 4;
    for (i = 0; i < STARS; i++) {
        s = &stars[i];
        s->y += s->speed;
        if (s->y + 8 >= BASKET_Y && s->y < BASKET_Y + 4 &&
            s->x + 8 > basket && s->x < basket + BASKET_W) {
            score++;
            sound(880);
            new_star(s);
        } else if (s->y >= 192) {
            missed++;
            sound(110);
            new_star(s);
        }
    }
}

void main(void)
{
    int i, shown;
    unsigned long last;

    srand(7);
    for (i = 0; i < STARS; i++)
        new_star(&stars[i]);

    set_mode(0x13);
    install();

    last = ticks;
    shown = -1;
    while (!quit && missed < 20) {
        while (ticks == last)           /* one step a tick: 72.8 a second */
            ;
        last = ticks;
        nosound();
        update();
        draw();
        if (score * 100 + missed != shown) {
            shown = score * 100 + missed;
            gotoxy(1, 1);
            printf("SCORE %3d  MISSED %2d", score, missed);
        }
    }
    nosound();
    restore();

    set_mode(0x03);
    printf("You caught %d stars.\n", score);
}
