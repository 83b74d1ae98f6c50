// PORTS.CPP: the port and the video BIOS call RETRACE.C uses, on the
// virtual PC's DOS facade.
#include <vpc/dos.h>

extern "C" int port_in(unsigned port) { return dos::inp(static_cast<uint16_t>(port)); }

extern "C" void set_mode(int mode)
{
    dos::REGS r{};
    r.h.ah = 0;
    r.h.al = static_cast<uint8_t>(mode);
    dos::int86(0x10, &r, &r);
}
