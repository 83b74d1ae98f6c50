/* <conio.h> as a Turbo C program uses it: text modes, the cursor, the text
 * attribute, console output and the keyboard. */
#include <conio.h>
#include <dos.h>
#include <string.h>

#include "harness.h"

/* Checks the text console from two sides: what the conio calls return, and what they leave in the
   text cells and pixels, read through the tvt_ helpers. The screen function is one sequence in
   which mode, cursor and attribute carry over from step to step; the keyboard function resets the
   machine and feeds keys before reading them. conio counts columns and rows from 1 and takes the
   column first, while tvt_text_cell counts from 0 and takes the row first. */
void conio_cases_screen(void)
{
    /* The order of the rows matters: the three moves outside the 80 by 25 screen come last and
       expect 40, 12, the place the last valid move left. */
    static const struct { int x, y, want_x, want_y; } moves[] = {
        {1, 1, 1, 1}, {80, 25, 80, 25}, {40, 12, 40, 12}, {0, 5, 40, 12}, {81, 5, 40, 12}, {5, 26, 40, 12},
    };
    /* The attribute is background * 16 + foreground, with blink in bit 7. RED + BLINK on CYAN is
       84h with 30h, so B4h; background 9 keeps 1, which on GREEN gives 12h. */
    static const struct { int fg, bg, attr; } colours[] = {
        {WHITE, BLUE, 0x1F}, {YELLOW, RED, 0x4E}, {LIGHTGRAY, BLACK, 0x07}, {RED + BLINK, CYAN, 0xB4},
        {GREEN, 9, 0x12},   /* a background above 7 keeps its low 3 bits */
    };
    struct text_info info;
    size_t i;

    tvt_reset();
    textmode(C80);
    CHECK_INT(tvt_video_mode(), 3, "textmode(C80) sets mode 3");
    CHECK_INT(wherex(), 1, "at column 1");
    CHECK_INT(wherey(), 1, "at row 1");
    for (i = 0; i < sizeof moves / sizeof moves[0]; ++i) {
        gotoxy(moves[i].x, moves[i].y);
        CHECK_INT(wherex(), moves[i].want_x, "gotoxy column (outside the screen ignored)");
        CHECK_INT(wherey(), moves[i].want_y, "gotoxy row");
    }

    for (i = 0; i < sizeof colours / sizeof colours[0]; ++i) {
        textcolor(colours[i].fg);
        textbackground(colours[i].bg);
        gotoxy(1, (int)i + 1);
        CHECK_INT(cputs("Az"), 'z', "cputs gives the last character");
        CHECK_INT(tvt_text_cell((int)i, 0), 'A' | colours[i].attr << 8, "cputs writes in the text attribute");
        CHECK_INT(tvt_text_cell((int)i, 1), 'z' | colours[i].attr << 8, "both characters");
    }
    gettextinfo(&info);
    /* 12h is still the attribute of the last row of the colour table. */
    CHECK_INT(info.attribute, 0x12, "gettextinfo's attribute");
    CHECK_INT(info.screenwidth, 80, "gettextinfo's width");
    CHECK_INT(info.currmode, 3, "gettextinfo's mode");

    textattr(0x70);
    gotoxy(10, 10);
    /* The five characters of "42-ok" start at column 10, which is cell 9, and end in cell 13,
       leaving the cursor at column 15. */
    CHECK_INT(cprintf("%d-%s", 42, "ok"), 5, "cprintf gives the characters written");
    CHECK_INT(tvt_text_cell(9, 9), '4' | 0x7000, "cprintf at the cursor");
    CHECK_INT(tvt_text_cell(9, 13), 'k' | 0x7000, "its last character");
    CHECK_INT(wherex(), 15, "the cursor after it");
    cputs("\n");
    CHECK_INT(wherey(), 11, "\\n moves down a row");
    CHECK_INT(wherex(), 15, "without returning the carriage");
    cputs("\r");
    CHECK_INT(wherex(), 1, "\\r returns it");
    CHECK_INT(putch('#'), '#', "putch gives the character");
    CHECK_INT(tvt_text_cell(10, 0), '#' | 0x7000, "putch writes it");
    highvideo();
    putch('h');
    CHECK_INT(tvt_text_cell(10, 1) >> 8, 0x78, "highvideo sets bit 3");
    lowvideo();
    putch('l');
    CHECK_INT(tvt_text_cell(10, 2) >> 8, 0x70, "lowvideo clears it");
    normvideo();
    putch('n');
    CHECK_INT(tvt_text_cell(10, 3) >> 8, 0x07, "normvideo is 07h");

    /* Column 12 is cell 11, two cells past the '2' that cprintf wrote. The attribute was 07h after
       normvideo, so a blue background makes it 17h. */
    gotoxy(12, 10);
    textbackground(BLUE);
    clreol();
    CHECK_INT(tvt_text_cell(9, 10), '2' | 0x7000, "clreol keeps what is left of the cursor");
    CHECK_INT(tvt_text_cell(9, 11), ' ' | 0x1700, "and clears from the cursor");
    CHECK_INT(tvt_text_cell(9, 79), ' ' | 0x1700, "to the end of the row");
    CHECK_INT(wherex(), 12, "the cursor stays");

    textattr(0x2E);
    clrscr();
    CHECK_INT(tvt_text_cell(0, 0), ' ' | 0x2E00, "clrscr fills with the attribute");
    CHECK_INT(tvt_text_cell(24, 79), ' ' | 0x2E00, "to the last cell");
    CHECK_INT(wherex() * 100 + wherey(), 101, "and homes the cursor");

    /* LASTMODE goes back to the mode before the last textmode. */
    {
        union REGS r;
        r.x.ax = 0x0013;
        int86(0x10, &r, &r);
        textmode(C80);
        CHECK_INT(tvt_video_mode(), 3, "textmode(C80) from mode 13h");
        textmode(LASTMODE);
        CHECK_INT(tvt_video_mode(), 3, "LASTMODE of a text mode is a text mode");
    }

    /* In mode 13h the console draws the ROM font in the foreground colour. */
    {
        union REGS r;
        int x, y, fg = 0, bg = 0, other = 0;
        r.x.ax = 0x0013;
        int86(0x10, &r, &r);
        textattr(0x14);   /* colour 4 on 1 */
        clrscr();
        CHECK_INT(tvt_pixel(319, 199), 1, "clrscr in mode 13h fills with the background");
        cputs("A");
        /* clrscr homed the cursor, so the A fills the top left 8 by 8 pixels. Asking for more than
           10 of the 64 in each colour rules out a blank or a solid cell. */
        for (y = 0; y < 8; ++y)
            for (x = 0; x < 8; ++x) {
                unsigned p = tvt_pixel(x, y);
                if (p == 4) ++fg;
                else if (p == 1) ++bg;
                else ++other;
            }
        CHECK_INT(fg > 10 && bg > 10, 1, "the cell has the glyph in colour 4 on 1");
        CHECK_INT(other, 0, "and nothing else");
    }
}

void conio_cases_keyboard(void)
{
    char line[8];

    tvt_reset();
    textmode(C80);
    CHECK_INT(kbhit(), 0, "no key waits");
    tvt_type("x");
    CHECK_INT(kbhit() != 0, 1, "a key waits");
    CHECK_INT(getch(), 'x', "getch gives it");
    CHECK_INT(tvt_text_cell(0, 0), ' ' | 0x0700, "without echo");
    /* A key without a character takes two reads, 0 and then the scan code, so these two presses
       answer the next four reads. */
    tvt_press(0x48);   /* up arrow */
    tvt_press(0x3B);   /* F1 */
    CHECK_INT(getch(), 0, "an arrow gives 0 first");
    CHECK_INT(getch(), 0x48, "then its scan code");
    CHECK_INT(getche(), 0, "F1 through getche: 0");
    CHECK_INT(getche(), 0x3B, "then its scan code");
    CHECK_INT(wherex(), 1, "neither echoed");
    tvt_type("e");
    CHECK_INT(getche(), 'e', "getche gives the key");
    CHECK_INT(tvt_text_cell(0, 0), 'e' | 0x0700, "and echoes it");
    CHECK_INT(ungetch('u'), 'u', "ungetch");
    CHECK_INT(ungetch('v'), -1, "only one character goes back");
    CHECK_INT(kbhit() != 0, 1, "kbhit sees the character pushed back");
    CHECK_INT(getch(), 'u', "getch gives it");

    tvt_type("abc");
    tvt_press(0x0E);   /* Backspace */
    tvt_type("d\r");
    /* buffer[0] is the limit and buffer[1] receives the count, with the text from buffer[2] on.
       Five characters and the closing zero fill the 8 bytes exactly, so a higher limit needs a
       larger array. */
    line[0] = 5;
    CHECK_STR(cgets(line), "abd", "cgets: a line with Backspace");
    CHECK_INT(line[1], 3, "cgets: the count in buffer[1]");
    tvt_type("123456\r");
    line[0] = 3;
    CHECK_STR(cgets(line), "123", "cgets stops taking at buffer[0] characters");
}
