/* <i86.h> as a Watcom program uses it: the 32-bit register names, int386,
 * int386x and the interrupt flag. */
#include <conio.h>
#include <i86.h>
#include <string.h>

#include "harness.h"

void i86_cases(void)
{
    union REGS r;
    struct SREGS s;
    static unsigned char rgb[3] = {5, 6, 7};

    tvt_reset();
    memset(&r, 0, sizeof r);
    /* w.ax sets the low 16 bits alone; the memset before it makes the whole of EAX 0013h. */
    r.w.ax = 0x0013;
    CHECK_INT(int386(0x10, &r, &r), 0x0013, "int386 gives EAX");
    CHECK_INT(tvt_video_mode(), 0x13, "int386 sets mode 13h by w.ax");
    /* ABCDh is a marker in the upper half, which a 16-bit BIOS call has no reason to touch. */
    r.x.eax = 0xABCD0F00UL;
    int386(0x10, &r, &r);
    CHECK_INT(r.h.al, 0x13, "int 10h 0Fh through x.eax");
    CHECK_INT(r.x.eax >> 16, 0xABCD, "the upper half of EAX comes back as it went");
    memset(&s, 0, sizeof s);
    /* AX=1012h loads ECX DAC registers from EBX on, here register 3 alone, from the table at
       ES:EDX. */
    r.x.eax = 0x1012;
    r.x.ebx = 3;
    r.x.ecx = 1;
    r.x.edx = FP_OFF(rgb);
    s.es = (unsigned short)FP_SEG(rgb);
    int386x(0x10, &r, &r, &s);
    CHECK_INT(tvt_dac(3), 0x050607L, "int386x with ES:EDX");
    r.x.eax = 0x3000;
    intdos(&r, &r);
    CHECK_INT(r.h.al, 6, "intdos");
    /* The clock has to advance the full 120 ms with interrupts off too. */
    _disable();
    delay(120);
    _enable();
    CHECK_INT(tvt_now_ms(), 120, "delay of i86.h");
    sound(1000);
    nosound();
    CHECK_INT(inp(0x61) & 3, 0, "sound and nosound of i86.h");
}
