// PORTS.CPP: the port and the video BIOS call RETRACE.C uses, written in C++
// on the compilers' own <dos.h>, as a program of the era split its C and
// C++ files.
#include <dos.h>

extern "C" int port_in(unsigned port) { return inp(port); }

extern "C" void set_mode(int mode)
{
    union REGS r;
    r.h.ah = 0;
    r.h.al = (unsigned char)mode;
    int86(0x10, &r, &r);
}
