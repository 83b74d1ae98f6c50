/* A program includes the DOS headers and the C library's in any order:
 * each name means what DOS's compilers gave (printf on the console, rand
 * with 15 bits, exit through the machine), the C library's others stay
 * (fopen, time, strlen), and nothing is declared twice in two ways. */
#include <stdio.h>
#include <dos.h>
#include <time.h>
#include <unistd.h>
#include <conio.h>
#include <stdlib.h>
#include <mem.h>
#include <string.h>
#include <alloc.h>
#include <malloc.h>
#include <bios.h>
#include <i86.h>
#include <math.h>
#include <ctype.h>

#include "harness.h"

/* The same header ported: the fields by their DOS widths, packed as the
 * file is. */
#pragma pack(1)
struct ported_header {
    char id[2];
    unsigned int size;        /* DOS's 32-bit long */
    unsigned short reserved;  /* DOS's 16-bit int */
};
#pragma pack()
TV_DOS_ASSERT_SIZE(struct ported_header, 8);

void clash_cases(void)
{
    char name[64];
    FILE *f;
    struct date d;
    time_t now = 0;
    int c = 0;

    TV_DOS_ASSERT_SIZE(short, 2);   /* in a block too */

    tvt_reset();
    tvt_set_time_of_day(771687930L);
    getdate(&d);
    CHECK_INT(d.da_year, 1994, "getdate is DOS's, <time.h> included after <dos.h>");
    CHECK_INT(time(&now) > 0, 1, "time is the C library's");
    CHECK_INT(sleep(1), 0, "sleep is DOS's, <unistd.h> included after <dos.h>");
    CHECK_INT(tvt_now_ms(), 1000, "and waits the machine's time");
    CHECK_INT(rand() <= RAND_MAX && RAND_MAX == 32767, 1, "rand has 15 bits");
    printf("%d", (int)strlen("four"));
    CHECK_STR(tvt_console_log(), "4", "printf is the console's, strlen the C library's");
    sprintf(name, "/tmp/tv_dos_clash_%d", (int)getpid());
    f = fopen(name, "wb");
    CHECK_INT(f != 0, 1, "fopen opens a host file");
    if (f) {
        fputc('Z', f);
        fclose(f);
        f = fopen(name, "rb");
        c = f ? fgetc(f) : -1;
        if (f) fclose(f);
        remove(name);
    }
    CHECK_INT(c, 'Z', "and reads it back");
    CHECK_INT((int)floor(2.5) + toupper('a'), 2 + 'A', "math.h and ctype.h as they are");
}
