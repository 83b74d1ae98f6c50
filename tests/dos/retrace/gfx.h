/* GFX.H: what RETRACE.C needs of the machine. */
#ifndef GFX_H
#define GFX_H

#ifndef far
#define far
#endif

typedef unsigned char byte;

#define STATUS_PORT 0x3DA
#define VRETRACE    0x08

/* PORTS.CPP */
int port_in(unsigned port);
void set_mode(int mode);

#endif
