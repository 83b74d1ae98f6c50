// graph1: mode 13h video, pixel primitives, ROM-font text, palette registers,
// tick waits and mode Z.
//
// Screen: 320 x 200, one byte per pixel; pixel (x, y) is byte y * 320 + x of
// the 64 KiB video window.  Offsets are 16-bit and wrap inside the window, so a
// pixel just off the left or right edge lands on the neighbouring row.  No
// routine clips or checks a coordinate, and none can reach outside the window.
//
// Integer widths follow the original machine where behaviour rests on them:
// screen offsets are 16-bit unsigned, the tick difference of sleep is 16-bit
// signed.  Arguments are plain ints.
#pragma once

#include "gamelib/types.h"
#include "vpc/farptr.h"

// --- screen geometry and pointers ------------------------------------------------
constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;

extern vpc::far_ptr<unsigned char> video_buffer;    // A000h:0000h
extern vpc::far_ptr<uint16_t> video_buffer_w;       // A000h:0000h
extern vpc::far_ptr<unsigned char> rom_char_set;    // F000h:FA6Eh

// --- mode switching and pixels -----------------------------------------------------
void setvmode(int mode);
int detectVGA();
void put_pixel(int x, int y, unsigned char color);
char get_pixel(int x, int y);
void vline(int y1, int y2, int x, unsigned char color);
void hline(int x1, int x2, int y, unsigned char color);
void fill_screen(char value);
void draw_rectangle(int x1, int y1, int x2, int y2, int color);

// --- ROM-font text -------------------------------------------------------------------
void blit_char(int xc, int yc, char c, char color, int trans_flag);
void blit_string(int x, int y, char color, const char* string, int trans_flag);

// --- palette registers ----------------------------------------------------------------
typedef struct RGB_color_type {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
} RGB_color, *RGB_color_ptr;

typedef struct RGB_palette_typ {
    int start_reg;
    int end_reg;
    RGB_color colors[256];
} RGB_palette, *RGB_palette_ptr;

void set_palette_register(int index, RGB_color_ptr color);
void get_palette_register(int index, RGB_color_ptr color);
void make_color(char r, char g, char b, int pal_num);
void read_palette(int start_reg, int end_reg, RGB_palette_ptr the_palette);
void write_palette(int start_reg, int end_reg, RGB_palette_ptr the_palette);

// --- timing ------------------------------------------------------------------------------
constexpr int VGA_INPUT_STATUS_1 = 0x3DA;
constexpr int VGA_VRETRACE_MASK = 0x08;

// Returns once the BIOS tick counter has moved `clicks` ticks away from its
// value at entry (about 55 ms a tick).  Declared beside the host's POSIX
// sleep(unsigned); an int argument selects this one.
void sleep(int clicks);

// --- mode Z ---------------------------------------------------------------------------------
extern vpc::far_ptr<unsigned char> page_0_buffer;   // A000h:0000h
extern vpc::far_ptr<unsigned char> page_1_buffer;   // A000h:8000h

void set_mode_z();
void fill_screen_z(int color);
void write_pixel_z(int x, int y, int color);
