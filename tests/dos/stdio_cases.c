/* <stdio.h> on DOS's console: output on the screen, input a line at a time
 * from the keyboard with echo and Backspace. */
#include <stdio.h>
#include <string.h>
#include <conio.h>
#include <dos.h>

#include "harness.h"

void stdio_cases(void)
{
    union REGS r;
    char word[16];
    char line[16];
    int a = 0, b = 0;

    tvt_reset();
    /* AH 0 and AL 3: set text mode 3, which gives the screen checks a known start. */
    r.x.ax = 3;
    int86(0x10, &r, &r);
    CHECK_INT(printf("n=%d;", 12), 5, "printf gives the characters written");
    CHECK_INT(puts("line"), 0, "puts");
    CHECK_INT(putchar('c'), 'c', "putchar");
    fprintf(stdout, "[%s]", "out");
    fputs("<err>", stderr);
    fflush(stdout);
    /* stdout and stderr share one log in the order of the calls: "[out]" comes before "<err>"
       although the flush follows both. */
    CHECK_STR(tvt_console_log(), "n=12;line\nc[out]<err>", "everything on the console");
    CHECK_INT(tvt_text_cell(0, 0), 'n' | 0x0700, "on the screen");
    CHECK_INT(tvt_text_cell(1, 0), 'c' | 0x0700, "puts ended the line");

    tvt_reset();
    /* Keys are typed before the read, so the whole line is waiting when getchar asks for it. */
    tvt_type("hi\r");
    CHECK_INT(getchar(), 'h', "getchar reads the line");
    CHECK_INT(getchar(), 'i', "its next character");
    CHECK_INT(getchar(), '\n', "and the Enter as a newline");
    CHECK_INT(tvt_text_cell(0, 0), 'h' | 0x0700, "the line is echoed");
    CHECK_INT(tvt_text_cell(0, 1), 'i' | 0x0700, "all of it");
    /* wherey counts from 1, so 2 is the harness's row 1. */
    CHECK_INT(wherey(), 2, "Enter moves to the next line");

    tvt_type("abx");
    tvt_press(0x0E);   /* Backspace */
    tvt_type("c\r");
    CHECK_STR(gets(word), "abc", "gets: Backspace takes a character back");
    CHECK_INT(tvt_text_cell(1, 3), ' ' | 0x0700, "and erases its echo");

    tvt_type("12 34\r");
    CHECK_INT(scanf("%d %d", &a, &b), 2, "scanf reads two numbers");
    CHECK_INT(a * 100 + b, 1234, "their values");
    /* %d stops at the newline without taking it; left there, it would end the next line read
       early. */
    CHECK_INT(getchar(), '\n', "the Enter after them stays for getchar");
    tvt_type("7\r");
    tvt_type("word\r");
    /* %s skips the newline after 7 as white space and so reaches the second line. */
    CHECK_INT(scanf("%d%s", &a, word), 2, "scanf goes on to the next line");
    CHECK_INT(a, 7, "the number");
    CHECK_STR(word, "word", "the word on the second line");
    /* Takes the newline after "word"; otherwise fgets would return just that. */
    getchar();
    tvt_type("fget\r");
    /* fgets keeps the newline that gets dropped above. */
    CHECK_STR(fgets(line, sizeof line, stdin), "fget\n", "fgets(stdin) reads the keyboard's line");
}
