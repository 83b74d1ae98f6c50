/* <dos.h> as a Turbo C program uses it: the register block, int86 and its
 * services, the far-pointer macros, peek and poke, ports, vectors and
 * handlers, the interrupt flag, the pseudo-registers, time and delay. */
#include <alloc.h>
#include <conio.h>
#include <dos.h>
#include <stddef.h>
#include <string.h>

#include "harness.h"

/* --- the register block aliases as the processor's registers do ---------- */

void dos_cases_regs(void)
{
    /* Every register has a four-byte slot, and its word and byte views start inside that slot:
       x.bx, w.bx and h.bl all lie at 4, h.bh at 5. The write checks below rely on this overlap. */
    static const struct { size_t got; size_t want; const char *what; } layout[] = {
        {offsetof(struct DWORDREGS, eax), 0, "x.eax"},   {offsetof(struct DWORDREGS, ax), 0, "x.ax"},
        {offsetof(struct DWORDREGS, ebx), 4, "x.ebx"},   {offsetof(struct DWORDREGS, bx), 4, "x.bx"},
        {offsetof(struct DWORDREGS, cx), 8, "x.cx"},     {offsetof(struct DWORDREGS, dx), 12, "x.dx"},
        {offsetof(struct DWORDREGS, si), 16, "x.si"},    {offsetof(struct DWORDREGS, di), 20, "x.di"},
        {offsetof(struct DWORDREGS, cflag), 24, "x.cflag"}, {offsetof(struct DWORDREGS, flags), 28, "x.flags"},
        {offsetof(struct WORDREGS, ax), 0, "w.ax"},      {offsetof(struct WORDREGS, bx), 4, "w.bx"},
        {offsetof(struct WORDREGS, di), 20, "w.di"},     {offsetof(struct WORDREGS, cflag), 24, "w.cflag"},
        {offsetof(struct BYTEREGS, al), 0, "h.al"},      {offsetof(struct BYTEREGS, ah), 1, "h.ah"},
        {offsetof(struct BYTEREGS, bl), 4, "h.bl"},      {offsetof(struct BYTEREGS, bh), 5, "h.bh"},
        {offsetof(struct BYTEREGS, cl), 8, "h.cl"},      {offsetof(struct BYTEREGS, dh), 13, "h.dh"},
    };
    union REGS r;
    size_t i;
    for (i = 0; i < sizeof layout / sizeof layout[0]; ++i) CHECK_INT(layout[i].got, layout[i].want, layout[i].what);

    memset(&r, 0, sizeof r);
    r.x.eax = 0x12345678UL;
    CHECK_INT(r.x.ax, 0x5678, "x.ax is the low word of x.eax");
    CHECK_INT(r.w.ax, 0x5678, "w.ax is the low word of x.eax");
    CHECK_INT(r.h.al, 0x78, "h.al");
    CHECK_INT(r.h.ah, 0x56, "h.ah");
    /* Only bits 8 to 15 change: 56h becomes 0Ch, so 12345678h turns into 12340C78h and the upper
       half stays. */
    r.h.ah = 0x0C;
    CHECK_INT(r.x.ax, 0x0C78, "a write of h.ah shows in x.ax");
    CHECK_INT(r.x.eax, 0x12340C78UL, "and in x.eax");
    r.x.dx = 0xBEEF;
    CHECK_INT(r.h.dl, 0xEF, "h.dl of x.dx");
    CHECK_INT(r.h.dh, 0xBE, "h.dh of x.dx");
}

/* --- int86: the services of the video BIOS, the clock and DOS ------------- */

static void set_mode(int mode)
{
    union REGS r;
    /* For a mode up to FFh the high byte AH is 0, which selects the set-mode service, and AL
       carries the mode. */
    r.x.ax = (unsigned short)mode;
    int86(0x10, &r, &r);
}

/* Takes int 10h, 1Ah and 21h in turn through one register block, so a service finds whatever the
   previous call left in the fields not set again. The console checks depend on order as well: each
   one expects its text right after what the earlier ones wrote. */
void dos_cases_int86(void)
{
    union REGS r;
    struct SREGS s;
    static const char message[] = "DOLLAR$not this";
    /* A stored value of -1 marks a point outside the 320 by 200 screen, one column too far right
       or one row too far down. */
    static const struct { int x, y, colour, stored; } pixels[] = {
        {0, 0, 1, 1}, {319, 199, 200, 200}, {160, 100, 255, 255}, {320, 0, 9, -1}, {0, 200, 9, -1},
    };
    size_t i;

    tvt_reset();
    set_mode(0x13);
    CHECK_INT(tvt_video_mode(), 0x13, "int 10h function 00h sets mode 13h");
    r.h.ah = 0x0F;
    int86(0x10, &r, &r);
    CHECK_INT(r.h.al, 0x13, "int 10h function 0Fh gives the mode");
    CHECK_INT(r.h.ah, 40, "and its columns");

    for (i = 0; i < sizeof pixels / sizeof pixels[0]; ++i) {
        r.h.ah = 0x0C;
        r.h.al = (unsigned char)pixels[i].colour;
        r.h.bh = 0;
        r.x.cx = (unsigned short)pixels[i].x;
        r.x.dx = (unsigned short)pixels[i].y;
        int86(0x10, &r, &r);
        r.h.ah = 0x0D;
        r.x.cx = (unsigned short)pixels[i].x;
        r.x.dx = (unsigned short)pixels[i].y;
        /* AL is preset to 55h, a value no row expects, so a read that left AL alone would fail the
           check. */
        r.h.al = 0x55;
        int86(0x10, &r, &r);
        if (pixels[i].stored >= 0) {
            CHECK_INT(tvt_pixel(pixels[i].x, pixels[i].y), pixels[i].stored, "int 10h 0Ch writes the pixel");
            CHECK_INT(r.h.al, pixels[i].stored, "int 10h 0Dh reads it back");
        } else {
            CHECK_INT(r.h.al, 0, "int 10h 0Dh outside the screen reads 0");
        }
    }
    /* Row 199 is the last one, so this would show colour 9 if y = 200 had been clamped onto the
       screen. */
    CHECK_INT(tvt_pixel(0, 199), 0, "a pixel outside the screen lands nowhere on it");

    /* The tick count of int 1Ah. */
    delay(1000);
    /* CX returns the high word of the count and DX the low word. Setting works the same way: CX =
       1 and DX = 2 make 10002h. */
    r.h.ah = 0x00;
    int86(0x1A, &r, &r);
    CHECK_INT(((long)r.x.cx << 16) | r.x.dx, tvt_ticks(), "int 1Ah 00h gives the tick count in CX:DX");
    CHECK_INT(tvt_ticks(), 18, "18 ticks in a second");
    r.h.ah = 0x01;
    r.x.cx = 0x0001;
    r.x.dx = 0x0002;
    int86(0x1A, &r, &r);
    CHECK_INT(tvt_ticks(), 0x10002L, "int 1Ah 01h sets it");

    /* DOS: character output, the '$' string, the date and time, the version. */
    set_mode(0x03);
    r.h.ah = 0x02;
    r.h.dl = 'Q';
    int86(0x21, &r, &r);
    /* segread fills the whole segment block before DS is replaced, because int86x takes its
       segment registers from that block. */
    segread(&s);
    s.ds = FP_SEG(message);
    r.x.dx = FP_OFF(message);
    /* Function 09h prints up to the '$', so "DOLLAR" appears and "not this" does not. */
    r.h.ah = 0x09;
    int86x(0x21, &r, &r, &s);
    CHECK_STR(tvt_console_log(), "QDOLLAR", "int 21h 02h and 09h write on the console");
    /* The Q took column 0, which puts the D in column 1. */
    CHECK_INT(tvt_text_cell(0, 1), 'D' | 0x0700, "the string is on the screen");

    {
        /* The first field is in seconds from the start of 1970, and weekdays count from Sunday as
           0. The second row is the last second of a leap day in a century year; the third is the
           zero point itself, a Thursday. */
        static const struct { long when; int year, month, day, weekday, hour, minute, second; } times[] = {
            {771687930L, 1994, 6, 15, 3, 13, 45, 30},
            {951868799L, 2000, 2, 29, 2, 23, 59, 59},
            {0L, 1970, 1, 1, 4, 0, 0, 0},
        };
        for (i = 0; i < sizeof times / sizeof times[0]; ++i) {
            struct date d;
            struct time t;
            tvt_set_time_of_day(times[i].when);
            r.h.ah = 0x2A;
            int86(0x21, &r, &r);
            CHECK_INT(r.x.cx, times[i].year, "int 21h 2Ah year");
            CHECK_INT(r.h.dh, times[i].month, "month");
            CHECK_INT(r.h.dl, times[i].day, "day");
            CHECK_INT(r.h.al, times[i].weekday, "day of the week");
            r.h.ah = 0x2C;
            int86(0x21, &r, &r);
            CHECK_INT(r.h.ch, times[i].hour, "int 21h 2Ch hour");
            CHECK_INT(r.h.cl, times[i].minute, "minute");
            CHECK_INT(r.h.dh, times[i].second, "second");
            getdate(&d);
            gettime(&t);
            CHECK_INT(d.da_year, times[i].year, "getdate");
            CHECK_INT(d.da_mon, times[i].month, "getdate month");
            CHECK_INT(d.da_day, times[i].day, "getdate day");
            /* The time is compared as seconds of the day in a single check: 13:45:30 is 46800 +
               2700 + 30 = 49530. */
            CHECK_INT(t.ti_hour * 3600 + t.ti_min * 60 + t.ti_sec,
                      times[i].hour * 3600 + times[i].minute * 60 + times[i].second, "gettime");
        }
    }

    /* Keyboard services of DOS. */
    r.h.ah = 0x0B;
    int86(0x21, &r, &r);
    CHECK_INT(r.h.al, 0x00, "int 21h 0Bh: no key");
    r.h.ah = 0x06;
    /* DL = FFh makes function 06h poll for a key instead of printing a character. The flags are
       cleared first, so a zero flag (40h) found afterwards was set by the call. */
    r.h.dl = 0xFF;
    r.x.flags = 0;
    int86(0x21, &r, &r);
    CHECK_INT(r.x.flags & 0x40, 0x40, "int 21h 06h: zero flag set when no key waits");
    /* Two keys are queued for three calls: 0Bh only looks, 01h takes the k and 08h takes the z. */
    tvt_type("kz");
    r.h.ah = 0x0B;
    int86(0x21, &r, &r);
    CHECK_INT(r.h.al, 0xFF, "int 21h 0Bh: a key waits");
    r.h.ah = 0x01;
    int86(0x21, &r, &r);
    CHECK_INT(r.h.al, 'k', "int 21h 01h reads the key");
    /* "QDOLLAR" fills columns 0 to 6, so the echo falls in column 7, and column 8 must stay blank
       after the read without echo. */
    CHECK_INT(tvt_text_cell(0, 7), 'k' | 0x0700, "and echoes it");
    r.h.ah = 0x08;
    int86(0x21, &r, &r);
    CHECK_INT(r.h.al, 'z', "int 21h 08h reads without echo");
    CHECK_INT(tvt_text_cell(0, 8), ' ' | 0x0700, "nothing echoed");

    r.h.ah = 0x30;
    int86(0x21, &r, &r);
    CHECK_INT(r.h.al, 6, "DOS version 6");
    /* The carry field is cleared beforehand, so that a nonzero value can only come from this call. */
    r.x.cflag = 0;
    r.x.ax = 0x7700;
    int86(0x21, &r, &r);
    CHECK_INT(r.x.cflag != 0, 1, "an unknown service sets the carry flag");
    CHECK_INT(r.x.flags & 1, 1, "in flags too");
    /* 0013h would select mode 13h if it reached int 10h, so the screen still being in mode 3 shows
       that the call was not passed on. */
    r.x.ax = 0x0013;
    int86(0x99, &r, &r);
    CHECK_INT(r.x.cflag != 0, 1, "an interrupt nothing answers sets the carry flag");
    CHECK_INT(tvt_video_mode(), 3, "and does nothing");
}

/* --- blocks through ES:DX and ES:BP ------------------------------------------ */

void dos_cases_int86x(void)
{
    static unsigned char palette[4 * 3] = {63, 0, 0, 0, 63, 0, 0, 0, 63, 10, 20, 30};
    unsigned char back[4 * 3];
    static const char text[] = {'H', 0x1E, 'i', 0x4F};
    static const char plain[] = "OK";
    union REGS r;
    struct SREGS s;
    int i;

    tvt_reset();
    set_mode(0x13);
    r.x.ax = 0x1012;
    /* Four registers from 254 on run past the last one, 255, so the third and fourth triples go to
       registers 0 and 1. */
    r.x.bx = 254;
    r.x.cx = 4;
    r.x.dx = FP_OFF(palette);
    s.es = FP_SEG(palette);
    int86x(0x10, &r, &r, &s);
    /* tvt_dac packs red, green and blue into one number with red on top: 10, 20, 30 reads as
       0A141Eh. */
    CHECK_INT(tvt_dac(254), 0x3F0000L, "1012h sets register 254 from ES:DX");
    CHECK_INT(tvt_dac(255), 0x003F00L, "255");
    CHECK_INT(tvt_dac(0), 0x00003FL, "the block wraps to register 0");
    CHECK_INT(tvt_dac(1), 0x0A141EL, "register 1");

    /* EEh occurs nowhere in the palette, so a byte the read-back failed to fill would differ from
       it. */
    memset(back, 0xEE, sizeof back);
    r.x.ax = 0x1017;
    r.x.bx = 254;
    r.x.cx = 4;
    r.x.dx = FP_OFF(back);
    s.es = FP_SEG(back);
    int86x(0x10, &r, &r, &s);
    for (i = 0; i < 12; ++i) CHECK_INT(back[i], palette[i], "1017h reads the block back to ES:DX");

    /* The same through a block in the PC's memory, by a real segment. */
    {
        unsigned char far *block = (unsigned char far *)farmalloc(16);
        block[0] = 1;
        block[1] = 2;
        block[2] = 3;
        r.x.ax = 0x1012;
        r.x.bx = 7;
        r.x.cx = 1;
        r.x.dx = FP_OFF(block);
        s.es = FP_SEG(block);
        int86x(0x10, &r, &r, &s);
        CHECK_INT(tvt_dac(7), 0x010203L, "1012h from a far-heap block");
        farfree(block);
    }

    /* Write a string, 13h: attributes in the string, then one attribute. */
    set_mode(0x03);
    /* The service finds its string at ES:BP. The offset goes in through the pseudo-register _BP,
       the segment through the segment block. */
    _BP = FP_OFF(text);
    s.es = FP_SEG(text);
    /* AL = 03h sets bit 0, to move the cursor, and bit 1, for a string that alternates characters
       and attributes. CX counts characters, so it is 2 for these four bytes. */
    r.x.ax = 0x1303;
    r.x.cx = 2;
    r.x.dx = 0x0205;   /* row 2, column 5 */
    int86x(0x10, &r, &r, &s);
    CHECK_INT(tvt_text_cell(2, 5), 'H' | 0x1E00, "13h with attributes: H");
    CHECK_INT(tvt_text_cell(2, 6), 'i' | 0x4F00, "13h with attributes: i");
    /* The string starts at column 5 counted from 0 and takes two cells, which leaves the cursor at
       7, or 8 as wherex counts. */
    CHECK_INT(wherex(), 8, "AL bit 0 moves the cursor along");
    _BP = FP_OFF(plain);
    s.es = FP_SEG(plain);
    /* With AL = 0 the string holds characters alone and BL colours them all. The cursor must still
       be at 8, where the previous string left it. */
    r.x.ax = 0x1300;
    r.h.bl = 0x2A;
    r.x.cx = 2;
    r.x.dx = 0x0300;
    int86x(0x10, &r, &r, &s);
    CHECK_INT(tvt_text_cell(3, 0), 'O' | 0x2A00, "13h with BL's attribute");
    CHECK_INT(tvt_text_cell(3, 1), 'K' | 0x2A00, "13h second character");
    CHECK_INT(wherex(), 8, "AL bit 0 clear leaves the cursor");

    /* Borland's pseudo-registers. */
    _AX = 0x0013;
    /* geninterrupt takes its input from the pseudo-registers and leaves its results there, with no
       register block in between. */
    geninterrupt(0x10);
    CHECK_INT(tvt_video_mode(), 0x13, "_AX = 13h; geninterrupt(0x10)");
    _AH = 0x0F;
    geninterrupt(0x10);
    CHECK_INT(_AL, 0x13, "_AL holds the result");
}

/* --- far pointers, peek and poke ------------------------------------------------ */

void dos_cases_far(void)
{
    /* 0040h:006Ch and 0000h:046Ch name the same byte, 46Ch. 1234h:5678h is 12340h + 5678h =
       179B8h, and the last row reaches the first byte past 1 MB without wrapping to 0. */
    static const struct { unsigned seg, off; unsigned long linear; } addresses[] = {
        {0xA000, 0x0000, 0xA0000UL}, {0xA000, 0xF9FF, 0xAF9FFUL}, {0x0040, 0x006C, 0x0046CUL},
        {0x0000, 0x046C, 0x0046CUL}, {0xB800, 0x00A0, 0xB80A0UL}, {0x000F, 0x0000, 0x000F0UL},
        {0x1234, 0x5678, 0x179B8UL}, {0xFFFF, 0x0010, 0x100000UL},
    };
    char local[8];
    size_t i;

    tvt_reset();
    for (i = 0; i < sizeof addresses / sizeof addresses[0]; ++i) {
        unsigned char far *p = (unsigned char far *)MK_FP(addresses[i].seg, addresses[i].off);
        unsigned char far *base = (unsigned char far *)MK_FP(0, 0);
        CHECK_INT((unsigned long)(p - base), addresses[i].linear, "MK_FP reaches segment * 16 + offset");
        /* Many segment and offset pairs name one address, so the sum is compared and not the pair
           that MK_FP was given. */
        CHECK_INT((unsigned long)FP_SEG(p) * 16 + FP_OFF(p), addresses[i].linear, "FP_SEG:FP_OFF name it again");
    }
    CHECK_INT(FP_SEG(MK_FP(0xA000, 0)), 0xA000, "FP_SEG of video memory");
    CHECK_INT(FP_SEG(MK_FP(0xA000, 0x10)) * 16UL + FP_OFF(MK_FP(0xA000, 0x10)), 0xA0010UL,
              "FP_SEG:FP_OFF of an offset in video memory");
    CHECK_INT(FP_SEG((void far *)0), 0, "FP_SEG of null");

    /* A program's own data gets a segment of its own. */
    CHECK_INT(FP_SEG(local) >= 0xD000 && FP_SEG(local) <= 0xDFFF, 1, "a local array's alias segment");
    CHECK_INT(FP_OFF(local), 0, "at offset 0");
    CHECK_INT(FP_SEG(local), FP_SEG(local), "the same pointer keeps its alias");
    /* Adding to the offset moves inside the array: offset 0 + 3 leads back to local + 3, which
       holds only if the alias maps to the array itself. */
    CHECK_INT((char far *)MK_FP(FP_SEG(local), FP_OFF(local) + 3) == local + 3, 1,
              "MK_FP of the alias finds the array again");

    /* peek and poke: video memory, the tick count. */
    set_mode(0x13);
    /* Offset 321 is row 1 * 320 + column 1. */
    pokeb(0xA000, 321, 77);
    CHECK_INT(tvt_pixel(1, 1), 77, "pokeb to A000h reaches the screen");
    CHECK_INT((unsigned char)peekb(0xA000, 321), 77, "peekb reads it back");
    poke(0xA000, 0, 0x1234);
    CHECK_INT(tvt_pixel(0, 0), 0x34, "poke: low byte first");
    CHECK_INT(tvt_pixel(1, 0), 0x12, "poke: high byte second");
    CHECK_INT(peek(0xA000, 0), 0x1234, "peek");
    delay(550);
    /* The word at 40h:6Ch is the low half of the tick count, so tvt_ticks is cut to 16 bits before
       the comparison. */
    CHECK_INT(peek(0x40, 0x6C), tvt_ticks() & 0xFFFF, "peek(0x40, 0x6C) is the live tick count");
    CHECK_INT((unsigned char)peekb(0x40, 0x49), 0x13, "the BIOS data area's video mode at 40h:49h");
}

/* --- ports ------------------------------------------------------------------------ */

void dos_cases_ports(void)
{
    tvt_reset();
    set_mode(0x13);
    /* 3C8h selects the register, and three writes to 3C9h then supply red, green and blue in that
       order. */
    outportb(0x3C8, 9);
    outportb(0x3C9, 1);
    outportb(0x3C9, 2);
    outportb(0x3C9, 3);
    CHECK_INT(tvt_dac(9), 0x010203L, "outportb to 3C8h/3C9h sets a DAC register");
    /* 10Ah does not fit a byte and is cut to 0Ah, so the three values that follow set register 10. */
    CHECK_INT(outp(0x3C8, 0x10A), 0x0A, "outp gives back the byte written");
    outp(0x3C9, 60);
    outp(0x3C9, 61);
    outp(0x3C9, 62);
    CHECK_INT(tvt_dac(10), 0x3C3D3EL, "outp writes the byte's low 8 bits");
    /* 3C7h selects the register to read. Each read of 3C9h moves on one component, so the first
       gives red, 1, and the second green, 2. */
    outportb(0x3C7, 9);
    CHECK_INT(inportb(0x3C9), 1, "inportb reads the DAC back");
    CHECK_INT(inp(0x3C9), 2, "inp the next");
    /* The low byte, 02h, goes to 3C4h as the index and the high byte, 06h, to 3C5h as the data of
       that index. */
    outport(0x3C4, 0x0602);
    CHECK_INT(inportb(0x3C5), 0x06, "outport: index to 3C4h, data to 3C5h");
    CHECK_INT(outpw(0x3C4, 0x0F02), 0x0F02, "outpw gives back the word");
    CHECK_INT(inpw(0x3C4) >> 8, 0x0F, "inpw: the high byte from the next port");
    CHECK_INT(inport(0x2F0), 0xFFFF, "a port nothing answers reads FFFFh");
    CHECK_INT(inp(0x2F0), 0xFF, "and FFh");
    /* F6h masks out bits 0 and 3, the two that change as the display is scanned, and leaves the
       bits that must be 0. */
    CHECK_INT(inportb(0x3DA) & 0xF6, 0, "the input status has only bits 0 and 3");
}

/* --- vectors, handlers and the interrupt flag ---------------------------------------- */

static volatile int user_ticks;
/* Scan codes in order of arrival, filled by the keyboard handlers while the test waits. Both
   handlers stop storing at 8 entries, so ncodes never passes the end. */
static volatile int codes[8];
static volatile int ncodes;
static void interrupt (*old_keyboard)(void);

/* Hangs on 1Ch, which the BIOS timer handler calls from inside the tick, so it sends no end of
   interrupt of its own. */
static void interrupt count_tick(void) { ++user_ticks; }

/* Replaces the BIOS handler completely: it takes the scan code from port 60h and sends 20h to port
   20h to end the interrupt. Without that write the controller would hold back the next keyboard
   interrupt, and the break code would not arrive. */
static void interrupt keyboard(void)
{
    int code = inportb(0x60);
    if (ncodes < 8) codes[ncodes++] = code;
    outportb(0x20, 0x20);
}

/* Records the code and leaves the rest, including the end of the interrupt, to the BIOS handler.
   old_keyboard has to be set before this is installed. */
static void interrupt keyboard_chaining(void)
{
    int code = inportb(0x60);
    if (ncodes < 8) codes[ncodes++] = code;
    old_keyboard();
}

void dos_cases_vectors(void)
{
    void interrupt (*old_user)(void);
    long start;
    union REGS r;
    struct SREGS s;

    tvt_reset();
    old_user = getvect(0x1C);
    setvect(0x1C, count_tick);
    CHECK_INT(getvect(0x1C) == count_tick, 1, "getvect gives the handler setvect installed");
    start = tvt_ticks();
    delay(1000);
    CHECK_INT(user_ticks, tvt_ticks() - start, "1Ch runs once a tick");
    CHECK_INT(user_ticks, 18, "18 times in a second");

    disable();
    /* The counter is cleared after disable, so no tick can slip in between. The 300 ms that follow
       span about five ticks, but the controller remembers a single pending request, so enable
       delivers one. */
    user_ticks = 0;
    delay(300);
    CHECK_INT(user_ticks, 0, "no handler runs while the interrupt flag is off");
    enable();
    CHECK_INT(user_ticks, 1, "enable runs the tick that came meanwhile, once");
    _disable();
    user_ticks = 0;
    delay(100);
    _enable();
    CHECK_INT(user_ticks, 1, "_disable and _enable");
    /* The vector goes back before the counter is cleared, so any later count would come from a
       handler still hooked. */
    setvect(0x1C, old_user);
    user_ticks = 0;
    delay(200);
    CHECK_INT(user_ticks, 0, "the old handler put back");

    /* A keyboard handler reads port 60h and ends the interrupt itself. */
    old_keyboard = getvect(9);
    setvect(9, keyboard);
    tvt_type("a");
    /* The wait gives the machine time to deliver both codes. A break code is the make code with
       bit 7 set: 1Eh becomes 9Eh. */
    delay(20);
    CHECK_INT(ncodes, 2, "the handler sees the make and the break code");
    CHECK_INT(codes[0], 0x1E, "A's make code");
    CHECK_INT(codes[1], 0x9E, "A's break code");
    CHECK_INT(kbhit(), 0, "the BIOS gets no key when the handler does not chain");

    /* ... or chains to the BIOS's, which puts the key in its buffer. */
    ncodes = 0;
    /* old_keyboard still holds the BIOS handler saved before the first hook. Saving the vector
       again at this point would store keyboard instead, and the chain would not reach the BIOS. */
    setvect(9, keyboard_chaining);
    tvt_type("b");
    delay(20);
    CHECK_INT(ncodes, 2, "the chaining handler sees both codes");
    CHECK_INT(kbhit(), 1, "the BIOS's handler buffered the key");
    CHECK_INT(getch(), 'b', "which getch reads");
    setvect(9, old_keyboard);

    /* int 21h 25h and 35h set and get a vector through DS:DX and ES:BX. */
    r.x.ax = 0x251C;
    /* AH = 25h is the service and AL = 1Ch the vector. The handler's address is split into DS and
       DX, and MK_FP joins the ES:BX pair again after the read. */
    s.ds = FP_SEG(count_tick);
    r.x.dx = FP_OFF(count_tick);
    int86x(0x21, &r, &r, &s);
    CHECK_INT(getvect(0x1C) == count_tick, 1, "int 21h 25h installs the handler at DS:DX");
    r.x.ax = 0x351C;
    /* ES is cleared so that the segment compared below has to come from the call. */
    s.es = 0;
    int86x(0x21, &r, &r, &s);
    CHECK_INT((void (*)(void))MK_FP(s.es, r.x.bx) == count_tick, 1, "int 21h 35h gives it in ES:BX");
    user_ticks = 0;
    /* A tick lasts about 54.9 ms, so 110 ms is just long enough to hold two. */
    delay(110);
    CHECK_INT(user_ticks, 2, "and it runs");
    _dos_setvect(0x1C, old_user);
    CHECK_INT(_dos_getvect(0x1C) == old_user, 1, "_dos_setvect and _dos_getvect");
}

/* --- time, delay and the speaker ------------------------------------------------------- */

void dos_cases_time(void)
{
    /* The waits run from nothing at all, through 1 ms, far less than a tick, to many ticks, so a
       delay that counted whole ticks would show. */
    static const unsigned waits[] = {0, 1, 55, 250, 1000};
    size_t i;

    tvt_reset();
    for (i = 0; i < sizeof waits / sizeof waits[0]; ++i) {
        long before = tvt_now_ms();
        delay(waits[i]);
        CHECK_INT(tvt_now_ms() - before, waits[i], "delay waits that many milliseconds");
    }
    {
        long before = tvt_now_ms();
        CHECK_INT(sleep(2), 0, "sleep gives 0");
        CHECK_INT(tvt_now_ms() - before, 2000, "sleep waits seconds");
    }
    {
        /* The tone is channel 2's square wave: its count runs down from the
         * divisor 1,193,182 / hz, by 2 in mode 3. */
        static const struct { unsigned hz; unsigned divisor; } tones[] = {
            {440, 2712}, {1000, 1193}, {20000, 60}, {100, 11932},
        };
        /* The divisors are rounded to the nearest whole number: 1,193,182 / 440 is 2711.8, given
           as 2712. The checks below are bounds, so a divisor cut down to 2711 passes too. */
        for (i = 0; i < sizeof tones / sizeof tones[0]; ++i) {
            unsigned lo, hi, count, most = 0, k;
            sound(tones[i].hz);
            CHECK_INT(inportb(0x61) & 3, 3, "sound sets the gate and the speaker's data in 61h");
            for (k = 0; k < 8; ++k) {   /* samples 1 ms apart: all phases of the wave */
                delay(1);
                /* The latch freezes the count, so its two halves belong to the same moment. Port
                   42h gives the low byte first and then the high byte; both must be read, or the
                   next sample would start with the wrong half. */
                outportb(0x43, 0x80);   /* latch channel 2 */
                lo = inportb(0x42);
                hi = inportb(0x42);
                count = lo | hi << 8;
                CHECK_INT(count >= 1 && count <= tones[i].divisor, 1, "channel 2 counts within the tone's divisor");
                if (count > most) most = count;
            }
            /* For 440 Hz the highest of the eight samples must exceed 1356, which a divisor of
               half the size or less could not reach. */
            CHECK_INT(most > tones[i].divisor / 2, 1, "down from that divisor, not a shorter one");
            /* Turning the tone off in each round makes the next check of 61h depend on its own
               call to sound. */
            nosound();
            CHECK_INT(inportb(0x61) & 3, 0, "nosound clears them");
        }
    }
}
