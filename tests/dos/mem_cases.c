/* <mem.h>, <alloc.h>, <malloc.h> and the block functions of <string.h>:
 * copies between program memory and video memory both ways and far to far,
 * in mode 13h and unchained; the far heap; the string functions of DOS. */
#include <alloc.h>
#include <dos.h>
#include <malloc.h>
#include <mem.h>
#include <stdlib.h>
#include <string.h>

#include "harness.h"

typedef unsigned char byte;

/* A mode below 100h leaves AH 0, the BIOS's set-mode function, with the mode in AL. */
static void set_mode(int mode)
{
    union REGS r;
    r.x.ax = (unsigned short)mode;
    int86(0x10, &r, &r);
}

/* Each case writes a screen row of its own (row n starts at offset n * 320) through one of the
   copy or fill functions and looks at it through the harness, so a wrong copy does not hide in an
   earlier one's bytes. The second half repeats the work with the planes unchained. */
void mem_cases_video(void)
{
    byte far *vga = (byte far *)MK_FP(0xA000, 0);
    static byte row[320];
    byte back[320];
    int i, plane;

    tvt_reset();
    set_mode(0x13);
    /* The cast wraps at 256, so row[x] equals x just for x up to 255; the columns checked below
       stay in that range. */
    for (i = 0; i < 320; ++i) row[i] = (byte)i;

    CHECK_INT(memset(vga, 7, 320) == vga, 1, "memset gives its destination");
    CHECK_INT(tvt_pixel(0, 0), 7, "memset to video memory: the first pixel");
    CHECK_INT(tvt_pixel(319, 0), 7, "the last");
    CHECK_INT(tvt_pixel(0, 1), 0, "not past it");
    memcpy(vga + 320, row, 320);
    CHECK_INT(tvt_pixel(200, 1), 200, "memcpy to video memory");
    /* Cleared first, so that the 255 found afterwards can come from the copy alone. */
    memset(back, 0, sizeof back);
    memcpy(back, vga + 320, 320);
    CHECK_INT(back[255], 255, "memcpy from video memory reads the VGA");
    _fmemcpy(vga + 640, vga + 320, 320);
    CHECK_INT(tvt_pixel(123, 2), 123, "_fmemcpy from video memory to video memory");
    _fmemset(vga + 960, 3, 10);
    /* Pixel 9 is the last one filled and pixel 10 the first left alone: 3 * 10 + 0 = 30. */
    CHECK_INT(tvt_pixel(9, 3) * 10 + tvt_pixel(10, 3), 30, "_fmemset");
    memmove(vga + 321, vga + 320, 100);
    /* Source and destination overlap by 99 bytes. Each pixel must take its left neighbour's old
       value, so pixel 100 becomes 99; a plain forward copy would smear pixel 0's value along the
       row and leave 0 there. */
    CHECK_INT(tvt_pixel(1, 1) * 1000 + tvt_pixel(100, 1), 0 * 1000 + 99, "memmove overlapping in video memory");
    _fmemmove(vga + 1280, row, 5);
    CHECK_INT(tvt_pixel(4, 4), 4, "_fmemmove");
    CHECK_INT(_fmemcmp(vga + 1280, row, 5), 0, "_fmemcmp reads video memory");
    /* The first bytes are 0 and 1, so the result is negative. */
    CHECK_INT(_fmemcmp(vga + 1280, row + 1, 5) < 0, 1, "and orders");
    /* Row 2 was copied before the memmove shifted row 1, so it still holds 50 at column 50, offset
       640 + 50. */
    CHECK_INT((byte far *)_fmemchr(vga + 640, 50, 320) == vga + 690, 1, "_fmemchr");
    movedata(FP_SEG(row), FP_OFF(row), 0xA000, 1600, 320);
    CHECK_INT(tvt_pixel(77, 5), 77, "movedata from the program's array to A000h");
    movedata(0xA000, 1600, FP_SEG(back), FP_OFF(back), 320);
    CHECK_INT(back[78], 78, "movedata from A000h");
    /* An offset past FFFFh wraps inside the segment. */
    movedata(FP_SEG(row), FP_OFF(row), 0xA000, 0xFFFE, 4);
    /* The four bytes 0, 1, 2, 3 land at FFFEh, FFFFh, 0 and 1, which makes 1023 of the last three. */
    CHECK_INT(peekb(0xA000, 0xFFFF) * 1000 + peekb(0xA000, 0x0000) * 10 + peekb(0xA000, 0x0001), 1 * 1000 + 2 * 10 + 3,
              "movedata wraps the destination's offset to 0");
    movedata(0xFFFF, 0xFFF0, 0xFFFF, 0xFFF8, 0xFFFF);   /* at the top of memory: stays inside it */
    movmem(row, vga + 1920, 10);
    CHECK_INT(tvt_pixel(9, 6), 9, "movmem: source first");
    /* With count and value swapped, 33 bytes of 4 would be written and pixel 3 would read 4. */
    setmem(vga + 2240, 4, 0x21);
    CHECK_INT(tvt_pixel(3, 7), 0x21, "setmem: count before value");

    /* Unchained: the sequencer's map mask picks the planes of each write. */
    outport(0x3C4, 0x0604);   /* memory mode: chain 4 off */
    /* A word sent to 3C4h puts its low byte in the index port and its high byte in the data port
       after it: value 0Fh for register 2. */
    outport(0x3C4, 0x0F02);   /* map mask: all planes */
    /* This also zeroes offset 103 in every plane, which the check of plane 1 after the masked
       memcpy relies on. */
    memset(vga, 0, 65535U);
    CHECK_INT(tvt_plane_byte(1, 103) + tvt_plane_byte(3, 65534U), 0, "memset clears all planes");
    memset(vga, 9, 80);
    for (plane = 0; plane < 4; ++plane) CHECK_INT(tvt_plane_byte(plane, 79), 9, "all planes take the memset");
    /* The mask has one bit per plane, so 4 is bit 2. */
    outport(0x3C4, 0x0402);   /* plane 2 only */
    /* The bytes 1 to 4 go to offsets 100 to 103, so 103 holds 4. */
    memcpy(vga + 100, row + 1, 4);
    CHECK_INT(tvt_plane_byte(2, 103), 4, "the plane the mask names takes memcpy");
    CHECK_INT(tvt_plane_byte(1, 103), 0, "the others do not");
    /* Unlike the map mask, the read map holds a plane's number, not a bit. Writes and reads choose
       their planes separately, so both must be set to get the bytes back. */
    outport(0x3CE, 0x0204);   /* read map select: plane 2 */
    memset(back, 0, 4);
    memcpy(back, vga + 100, 4);
    CHECK_INT(back[0] * 100 + back[3], 104, "reads come from the plane the read map selects");
}

/* Follows the far heap's free count through allocation, reuse, refused requests and resizing.
   farcoreleft must return to its first value once the blocks are freed, so a block left allocated
   shows up as a difference. */
void mem_cases_heap(void)
{
    static const unsigned long sizes[] = {1, 16, 17, 4000, 65536UL, 70000UL};
    void far *blocks[6];
    unsigned long before, left;
    size_t i;
    byte far *b;

    tvt_reset();
    before = farcoreleft();
    /* 90000h bytes are the segments 1000h to 9FFFh, the same range the blocks are checked against
       below. */
    CHECK_INT(before, 0x90000L, "576 KiB free at start");
    CHECK_INT(coreleft(), before, "coreleft as farcoreleft");
    for (i = 0; i < 6; ++i) {
        blocks[i] = farmalloc(sizes[i]);
        CHECK_INT(blocks[i] != 0, 1, "farmalloc gives a block");
        CHECK_INT(FP_OFF(blocks[i]), 0, "at offset 0 of its segment");
        CHECK_INT(FP_SEG(blocks[i]) >= 0x1000 && FP_SEG(blocks[i]) < 0xA000, 1, "in conventional memory");
        /* The last byte of the 70000-byte block lies past 64 KiB, so the index has to carry beyond
           one segment's offsets. */
        CHECK_INT(((byte far *)blocks[i])[sizes[i] - 1], 0, "zeroed");
    }
    left = farcoreleft();
    /* Sizes 1 and 16 take 16 bytes each and 17 takes 32; the other three are multiples of 16
       already. */
    CHECK_INT(before - left, 16 + 16 + 32 + 4000 + 65536 + 70000, "each block takes its size rounded to 16");
    CHECK_INT((unsigned long)FP_SEG(blocks[1]) * 16, (unsigned long)FP_SEG(blocks[0]) * 16 + 16, "blocks in a row");
    farfree(blocks[1]);
    /* 10 bytes round up to 16, exactly the hole blocks[1] left. */
    b = (byte far *)farmalloc(10);
    CHECK_INT(b == (byte far *)blocks[1], 1, "a freed block's room is used again");
    farfree(b);
    farfree(b);   /* twice: ignored */
    farfree((void far *)sizes);   /* not from the heap: ignored */
    CHECK_INT(farmalloc(0) == 0, 1, "farmalloc(0) gives null");
    CHECK_INT(farmalloc(0x90001UL) == 0, 1, "more than the heap gives null");
    /* The free total is now left + 16, as blocks[1] is free again, but those 16 bytes lie apart
       from the rest, so no single block is that large. */
    CHECK_INT(farmalloc(left + 16) == 0, 1, "more than is left gives null");
    /* The product is 100000000h, which in 32 bits wraps to 0. */
    CHECK_INT(farcalloc(0x10000UL, 0x10000UL) == 0, 1, "farcalloc's overflowing product gives null");
    b = (byte far *)farcalloc(10, 3);
    CHECK_INT(b != 0 && b[29] == 0, 1, "farcalloc zeroed");
    b[0] = 'x';
    b = (byte far *)farrealloc(b, 100000UL);
    CHECK_INT(b != 0 && b[0] == 'x', 1, "farrealloc keeps the bytes");
    CHECK_INT(b[99999UL], 0, "and zeroes the new ones");
    CHECK_INT(farrealloc(b, 0) == 0, 1, "farrealloc to 0 frees");
    /* blocks[1] was freed above, so its turn here is one more free that must be ignored. */
    for (i = 0; i < 6; ++i) farfree(blocks[i]);
    CHECK_INT(farcoreleft(), before, "all back");

    b = (byte far *)halloc(100000L, 1);
    CHECK_INT(b != 0 && b[99999L] == 0, 1, "halloc gives a huge zeroed block");
    hfree(b);
    b = (byte far *)_fmalloc(100);
    CHECK_INT(b != 0, 1, "_fmalloc");
    b = (byte far *)_frealloc(b, 200);
    CHECK_INT(b != 0, 1, "_frealloc");
    _ffree(b);
    CHECK_INT(farcoreleft(), before, "all back again");
    /* This succeeds only if the freed pieces have joined into one run again. */
    b = (byte far *)farmalloc(0x90000UL);
    CHECK_INT(b != 0, 1, "the whole heap in one block");
    CHECK_INT(farcoreleft(), 0, "nothing left");
    farfree(b);
}

void mem_cases_strings(void)
{
    /* "[" (5Bh) lies between the upper-case and lower-case letters. It sorts before "a" (61h) when
       both sides are folded to lower case; folding to upper case would compare it with 41h and
       turn the sign. */
    static const struct { const char *a, *b; int sign; } compares[] = {
        {"Hello", "hELLO", 0}, {"abc", "ABD", -1}, {"b", "A", 1}, {"", "", 0}, {"ab", "abc", -1}, {"[", "a", -1},
    };
    /* The values are cut to 16 bits: 40000 becomes 40000 - 65536 = -25536. Radixes other than 10
       show the bits unsigned, so -5 is 65531, octal 177773. Radix 1 gives an empty string. */
    static const struct { int value, radix; const char *text; } itoas[] = {
        {0, 10, "0"}, {-1, 10, "-1"}, {32767, 10, "32767"}, {-32768, 10, "-32768"}, {40000, 10, "-25536"},
        {-1, 16, "ffff"}, {255, 2, "11111111"}, {35, 36, "z"}, {10, 1, ""}, {-5, 8, "177773"},
    };
    static const struct { long value; int radix; const char *text; } ltoas[] = {
        {0L, 10, "0"}, {-1L, 10, "-1"}, {2147483647L, 10, "2147483647"}, {-1L, 16, "ffffffff"},
        {70000L, 16, "11170"},
    };
    char buf[40];
    size_t i;
    int sign;

    for (i = 0; i < sizeof compares / sizeof compares[0]; ++i) {
        /* Reduced to -1, 0 or 1, so the cases depend on the sign and not on the size of the
           difference. */
        sign = stricmp(compares[i].a, compares[i].b);
        CHECK_INT(sign > 0 ? 1 : sign < 0 ? -1 : 0, compares[i].sign, "stricmp");
        sign = strcmpi(compares[i].a, compares[i].b);
        CHECK_INT(sign > 0 ? 1 : sign < 0 ? -1 : 0, compares[i].sign, "strcmpi");
    }
    CHECK_INT(strnicmp("ABCx", "abcy", 3), 0, "strnicmp stops at n");
    CHECK_INT(memicmp("A\0B", "a\0b", 3), 0, "memicmp goes past zero bytes");
    strcpy(buf, "Mixed Case 12");
    /* The three calls change buf in place, each starting from the one before, so their order
       matters. */
    CHECK_STR(strupr(buf), "MIXED CASE 12", "strupr");
    CHECK_STR(strlwr(buf), "mixed case 12", "strlwr");
    CHECK_STR(strrev(buf), "21 esac dexim", "strrev");
    for (i = 0; i < sizeof itoas / sizeof itoas[0]; ++i)
        CHECK_STR(itoa(itoas[i].value, buf, itoas[i].radix), itoas[i].text, "itoa with a 16-bit int");
    for (i = 0; i < sizeof ltoas / sizeof ltoas[0]; ++i)
        CHECK_STR(ltoa(ltoas[i].value, buf, ltoas[i].radix), ltoas[i].text, "ltoa with a 32-bit long");
    CHECK_STR(ultoa(4294967295UL, buf, 10), "4294967295", "ultoa");
}

/* Run through tvt_run below, where returning normally would give -1000 and not 7. */
static void exits(void)
{
    exit(7);
}

void mem_cases_stdlib(void)
{
    static const int first[] = {16838, 5758, 10113};
    /* Both start outside 0 to 9, so the first number drawn replaces them. */
    int i, low = 99, high = -1;

    tvt_reset();
    CHECK_INT(RAND_MAX, 32767, "RAND_MAX");
    for (i = 0; i < 3; ++i) CHECK_INT(rand(), first[i], "rand from seed 1");
    srand(1);
    CHECK_INT(rand(), first[0], "srand(1) starts again");
    for (i = 0; i < 2000; ++i) {
        int v = random(10);
        if (v < low) low = v;
        if (v > high) high = v;
    }
    /* Lowest 0 and highest 9 give 0 * 100 + 9. */
    CHECK_INT(low * 100 + high, 9, "random(10) gives 0 to 9");
    CHECK_INT(random(0), 0, "random(0) gives 0");
    srand(1);
    /* 1683800 / 32768 is 51 after truncation; the L keeps the product out of a 16-bit int. */
    CHECK_INT(random(100), (int)(16838L * 100 / 32768), "random scales rand");
    CHECK_INT(max(3, 9) * 10 + min(3, 9), 93, "max and min");
    CHECK_INT(system(NULL), 0, "no shell");
    CHECK_INT(system("dir"), -1, "no command runs");
    set_mode(3);
    *(byte far *)MK_FP(0xB800, 0) = 'Z';
    /* The store above goes through a pointer; this call reports its address and length, one byte. */
    tv_dos_wrote(MK_FP(0xB800, 0), 1);
    CHECK_INT(tvt_text_cell(0, 0) & 0xFF, 'Z', "text memory written");
    /* Spaces around the command and its case must not matter. */
    CHECK_INT(system("  CLS "), 0, "cls");
    CHECK_INT(tvt_text_cell(0, 0), ' ' | 0x0700, "clears the screen");
    CHECK_INT(tvt_run(exits), 7, "exit ends the program with its status");
}
