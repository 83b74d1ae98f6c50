/* A file header ported with its int and long members left as they were:
 * TV_DOS_ASSERT_SIZE must stop the build here (the test expects the
 * compiler to refuse this file). */
#include <dos.h>

struct header {
    char id[2];
    long size;       /* 4 bytes on DOS, 8 here */
    int reserved;    /* 2 bytes on DOS, 4 here */
};
TV_DOS_ASSERT_SIZE(struct header, 8);
