/* RETRACE.C: waits for the vertical retrace to begin, then draws a band
 * of the screen, for two seconds by the BIOS tick counter (or as many as
 * the command line says).  Prints how many frames it drew. */
#include <stdio.h>
#include <stdlib.h>
#include "GFX.H"

byte far *screen = (byte far *)0xA0000000L;
unsigned long far *ticks = (unsigned long far *)0x0040006CL;

int main(int argc, char *argv[])
{
    unsigned long start, length = 36;
    int frames = 0, x, y;

    if (argc > 1)
        length = atoi(argv[1]) * 18L;
    set_mode(0x13);
    start = *ticks;
    while (*ticks - start < length) {
        while (!(port_in(STATUS_PORT) & VRETRACE))
            ;
        for (y = 0; y < 10; y++)
            for (x = 0; x < 320; x++)
                screen[(frames % 20) * 3200 + y * 320 + x] = (byte)(frames + x);
        frames++;
    }
    printf("frames %d\n", frames);
    return 0;
}
