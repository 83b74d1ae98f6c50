/* The hooks of tvdosmem.h for the rewrite's tests: the real-mode block is
 * an array here, and every access the rewritten program reports in it is
 * written to standard error ("R linear size", "W linear size"), with the
 * loop iterations counted ("S count" at the end). */
#include <stdio.h>

#include "tvdosmem.h"

unsigned char tv_dos_memory[TV_DOS_MEMORY_BYTES];
long tv_dos_steps_left = 0; /* every iteration takes the slow path */
static unsigned long steps;

void tv_dos_read_slow(const volatile void *p, unsigned long n)
{
    fprintf(stderr, "R %lx %lu\n", (unsigned long)((const volatile unsigned char *)p - tv_dos_memory), n);
}

void tv_dos_wrote_slow(volatile void *p, unsigned long n)
{
    fprintf(stderr, "W %lx %lu\n", (unsigned long)((volatile unsigned char *)p - tv_dos_memory), n);
}

void tv_dos_step_slow(void)
{
    tv_dos_steps_left = 0;
    ++steps;
}

void *tv_dos_pointer(unsigned long v)
{
    if (v == 0) return 0;
    return tv_dos_memory + TV_DOS_LINEAR(v);
}

unsigned long tv_dos_far_address(const volatile void *p)
{
    (void)p;
    return 0;
}

/* Memory the snippets use, in the block (linear 10000h). */
void *block(void) { return tv_dos_memory + 0x10000; }

#ifndef PLAIN
int tv_dos_main(int argc, char **argv);
int main(void)
{
    static char a0[] = "prog", a1[] = "a", a2[] = "b";
    char *argv[] = {a0, a1, a2, 0};
    int status = tv_dos_main(3, argv);
    fflush(stdout);
    fprintf(stderr, "S %lu\n", steps);
    return status;
}
#endif
