/// \file
/// graph1: mode 13h video, pixel primitives, ROM-font text, palette registers,
/// tick waits and mode Z.
///
/// The bottom layer of all drawing on the real screen.  The two retrace
/// waits live elsewhere: `vretrace` in graph2.h and `wait_for_vsync` in
/// graph4.h; `fill_screen_asm` is in graph6.h.
///
/// Screen: 320 x 200, one byte per pixel holding a colour index 0-255 (the
/// palette register that gives its colour); pixel (x, y) is byte y * 320 + x
/// of the 64 KiB video window at A000h.  Offsets are 16-bit and wrap inside
/// the window, so a pixel just off the left or right edge lands on the
/// neighbouring row: (-1, y) is the last pixel of row y - 1 and (320, y) the
/// first of row y + 1.  The 1,536 bytes behind the 64,000 of the screen are
/// never shown.  No routine clips or checks a coordinate, and none can reach
/// outside the window: keeping x in 0-319 and y in 0-199 is the caller's
/// part.
///
/// Integer widths follow the original machine where behaviour rests on them:
/// screen offsets are 16-bit unsigned, the tick difference of `sleep` is
/// 16-bit signed.  Arguments are plain ints.
///
/// Example: share/doc/tintorvanel/examples/sprites_mouse/sprites_mouse.cpp (mode switch, text);
/// share/doc/tintorvanel/demo/demo.cpp draws every screen of the library demo with these routines.
#pragma once

#include "gamelib/types.h"
#include "vpc/farptr.h"

// --- screen geometry and pointers ------------------------------------------------

/// Width of the mode 13h screen in pixels (320); a row is this many bytes.
constexpr int SCREEN_WIDTH = 320;
/// Height of the mode 13h screen in pixels (200).
constexpr int SCREEN_HEIGHT = 200;

/// The video window, A000h:0000h, as bytes: pixel (x, y) is
/// `video_buffer[y * 320 + x]`.
///
/// Set when the program starts; no library routine changes it.  Read by
/// `vline`, `fill_screen`, `fill_screen_asm`, `draw_rectangle`, the ROM-font
/// text, the mode Z routines, `bline`, the sprite, picture and transition
/// routines.  Pass it to `bitmap_get` and `bitmap_put` to copy rectangles of
/// the screen.  Indexing wraps at 64 KiB.
/// \see video_buffer_w, double_buffer
extern vpc::far_ptr<unsigned char> video_buffer;
/// The video window, A000h:0000h, as 16-bit words (little-endian: the word
/// at word index k holds pixel 2k in its low byte and 2k + 1 in its high
/// byte; a row is 160 words).
///
/// Set when the program starts; no library routine changes it.  `hline`
/// draws through it.
extern vpc::far_ptr<uint16_t> video_buffer_w;
/// The ROM's 8 x 8 font, F000h:FA6Eh: the glyph of character code c (0-127)
/// is the 8 bytes from `rom_char_set + c * 8`, top row first, bit 7 the
/// leftmost pixel.  Read only (the ROM ignores writes).
///
/// Read by `blit_char`, `blit_string` and their double-buffer twins.
extern vpc::far_ptr<unsigned char> rom_char_set;

// --- mode switching and pixels -----------------------------------------------------

/// Sets a video mode through the video BIOS, after testing for a VGA.
///
/// Calls `detectVGA` on every call.  With a VGA, issues interrupt 10h with
/// AH = 00h and AL = the low byte of `mode`.  The mode switch clears the
/// screen (unless bit 7 of the mode is set), loads the default palette and
/// puts the console's text cursor at the top left.  Without a VGA it prints
/// "\nA VGA card needs to be present" and then "\nin order to run this
/// program!" on the console and changes nothing; the program goes on.
///
/// \param mode BIOS mode number: 0x13 (19) for the 320 x 200 screen of 256
///        colours, 3 for the 80 x 25 text screen, which programs restore on
///        leaving.  The virtual PC shows any other number as the text screen.
/// \see set_mode_z for the planar 320 x 400 mode.
///
/// Example: share/doc/tintorvanel/examples/sprites_mouse/sprites_mouse.cpp enters mode 13h with
/// `setvmode(0x13)` and leaves with `setvmode(3)`.
void setvmode(int mode);

/// Tells whether a VGA is present.
///
/// Asks the video BIOS (interrupt 10h, AX = 101Ah, read colour-page state,
/// with BX preset to FFFFh); a VGA answers in BX.
/// \return 1 when a VGA answered, 0 when BX still reads FFFFh.
/// \see setvmode, which calls it.
int detectVGA();

/// Writes one pixel of the mode 13h screen.
///
/// Always addresses segment A000h itself, not through `video_buffer`.  The
/// offset is y * 64 + y * 256 + x in 16-bit arithmetic, y * 256 formed by
/// exchanging the two bytes of y, which equals y * 256 for rows 0-255.
/// \param x column, 0-319 (unchecked; off the edge the offset wraps to the
///        neighbouring row)
/// \param y row, 0-199 (unchecked)
/// \param color colour index 0-255
/// \see get_pixel
///
/// Example: share/doc/tintorvanel/demo/demo.cpp draws its sprite frames with it (draw_ball_cell).
void put_pixel(int x, int y, unsigned char color);

/// Reads one pixel of the mode 13h screen: exactly the byte last stored at
/// (x, y) by any routine.
///
/// Addresses segment A000h itself, with the offset `put_pixel` forms.
/// \param x column, 0-319 (unchecked)
/// \param y row, 0-199 (unchecked)
/// \return the colour index as a char: indexes 128-255 come back negative,
///         so convert to unsigned char before comparing.
/// \see put_pixel
char get_pixel(int x, int y);

/// Draws a vertical line through `video_buffer`: column x from y1 to y2,
/// both ends included, in either order.
///
/// \param y1 one end's row (unchecked)
/// \param y2 the other end's row (unchecked); `vline(5, 5, x, c)` sets one
///        pixel
/// \param x column, 0-319 (unchecked)
/// \param color colour index 0-255
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (draw_ball_cell); `screen_transition` uses it for
/// SCREEN_SWIPE_X.
void vline(int y1, int y2, int x, unsigned char color);

/// Draws a horizontal line through `video_buffer_w`, two pixels a store: row
/// y from x1 to x2, both ends included.
///
/// Exactly pixels x1 to x2 of the row change; the neighbours that share a
/// word with an end keep their values.  The ends are not put in order: with
/// x1 greater than x2 nothing is drawn.
/// \param x1 left end, 0-319, at most x2 (unchecked)
/// \param x2 right end, 0-319 (unchecked)
/// \param y row, 0-199 (unchecked; the word offset wraps at 64 KiB)
/// \param color colour index 0-255
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (draw_ball_cell); `screen_transition` uses it for
/// SCREEN_SWIPE_Y.
void hline(int x1, int x2, int y, unsigned char color);

/// Sets all 64,000 screen bytes to `value` with one block fill from
/// `video_buffer`.  The 1,536 bytes behind the screen are not touched.
///
/// \param value colour index (as a char: 128-255 may be passed as negative
///        values, the byte is the same)
/// \see fill_screen_asm (graph6.h), the same with word stores;
///      fill_screen_z for mode Z.
///
/// Example: share/doc/tintorvanel/demo/demo.cpp clears every screen with `fill_screen(0)`.
void fill_screen(char value);

/// Fills a rectangle, corners included, row by row through `video_buffer`.
///
/// The width of a row is x2 + 1 - x1, counted in 16 bits: with
/// x2 = x1 - 1 nothing is drawn, and with y2 below y1 nothing either; an x2
/// further left than that makes the count wrap round to nearly 64 KiB, which
/// fills almost the whole window from (x1, y1) on.  Rectangles are filled,
/// not outlined.
/// \param x1 left column, 0-319, at most x2 + 1 (unchecked)
/// \param y1 top row, 0-199 (unchecked)
/// \param x2 right column, 0-319 (unchecked)
/// \param y2 bottom row, 0-199 (unchecked)
/// \param color colour; its low byte is the colour index
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (footer, big_text).
void draw_rectangle(int x1, int y1, int x2, int y2, int color);

// --- ROM-font text -------------------------------------------------------------------

/// Draws one 8 x 8 character cell of the ROM font (`rom_char_set`) through
/// `video_buffer`.
///
/// Each set bit of the glyph stores `color`; each clear bit stores colour 0
/// when `trans_flag` is 0 and leaves the pixel alone otherwise.  No clipping:
/// a cell that crosses the right edge goes on at the left of the next rows.
/// \param xc column of the cell's top-left pixel (unchecked)
/// \param yc row of the cell's top-left pixel (unchecked)
/// \param c character code 0-127; taken as a signed 8-bit value, so a code of
///        128 or more reads bytes below the font table (inside the ROM
///        segment) and draws no glyph of the font
/// \param color colour index of the set bits (as a char)
/// \param trans_flag 0 for opaque cells (clear bits in colour 0), anything
///        else for transparent cells
/// \see blit_string, blit_char_DB (graph4.h) for the double buffer
void blit_char(int xc, int yc, char c, char color, int trans_flag);

/// Draws a zero-terminated string with `blit_char`, cells every 8 pixels on
/// one row: character i at (x + 8 i, y).  No gap, no line break, no clipping;
/// an empty string draws nothing.
///
/// \param x column of the first cell's top-left pixel (unchecked)
/// \param y row of the cells' top (unchecked)
/// \param color colour index of the set bits (as a char)
/// \param string the text, codes 0-127 (not null)
/// \param trans_flag 0 for opaque cells, anything else for transparent ones
/// \see blit_char, blit_string_DB (graph4.h), dos::printf for console text
///
/// Example: share/doc/tintorvanel/examples/sprites_mouse/sprites_mouse.cpp writes its line of help with it.
void blit_string(int x, int y, char color, const char* string, int trans_flag);

// --- palette registers ----------------------------------------------------------------

/// One palette entry: the three components of a colour register (the DAC's
/// 6-bit values).  The element of `RGB_palette_typ::colors` and of
/// `pcx_picture_typ::palette`.
/// \see RGB_color, RGB_color_ptr
typedef struct RGB_color_type {
    unsigned char red;     ///< Red intensity, 0 (none) to 63 (full).
    unsigned char green;   ///< Green intensity, 0-63.
    unsigned char blue;    ///< Blue intensity, 0-63.
} RGB_color,
    /// Pointer to an `RGB_color_type`, as the palette routines take it.
    *RGB_color_ptr;

/// A range of palette registers, with room for all 256.
///
/// The entries are indexed by register number, not by position in the
/// range: `colors[n]` holds register n, and only the entries `start_reg` to
/// `end_reg` are meaningful.  The caller owns it; no routine keeps a pointer
/// to it.
/// \see read_palette, write_palette, RGB_palette, RGB_palette_ptr
typedef struct RGB_palette_typ {
    int start_reg;   ///< First register of the range (set by `read_palette`).
    int end_reg;     ///< Last register of the range, inclusive (set by `read_palette`).
    RGB_color colors[256];   ///< Entry n holds register n.
} RGB_palette,
    /// Pointer to an `RGB_palette_typ`.
    *RGB_palette_ptr;

/// Writes one colour register: FFh to the pixel mask port 3C6h, the
/// register number to the write index port 3C8h, then red, green and blue
/// to the data port 3C9h.  Takes effect on the screen at once.
///
/// \param index register number 0-255 (only its low byte is used)
/// \param color the entry to write; components 0-63 (a higher value keeps
///        its low 6 bits)
/// \see get_palette_register, make_color, write_palette
void set_palette_register(int index, RGB_color_ptr color);

/// Reads one colour register: FFh to port 3C6h, the register number to the
/// read index port 3C7h, then three reads of 3C9h into red, green and blue.
///
/// \param index register number 0-255 (only its low byte is used)
/// \param color filled in, components 0-63
/// \see set_palette_register, read_palette
void get_palette_register(int index, RGB_color_ptr color);

/// Sets one colour register and then waits for the next timer tick.
///
/// Writes (r, g, b) with `set_palette_register`, then calls `sleep(1)`, so
/// every call takes up to one tick (about 55 ms).  To set many registers
/// quickly use `set_palette_register` or `write_palette`.
/// \param r red, 0-63
/// \param g green, 0-63
/// \param b blue, 0-63
/// \param pal_num register number 0-255
/// \see set_palette_register, sleep
void make_color(char r, char g, char b, int pal_num);

/// Reads registers `start_reg` to `end_reg` into `the_palette`, each into the
/// entry of its own number, and stores the two bounds in its `start_reg` and
/// `end_reg`.
///
/// Every register is addressed afresh.  Only the registers 0-255 of the range
/// are read; entries outside the range keep their contents.  With
/// `start_reg` greater than `end_reg` nothing is read, but the bounds are
/// still stored.
/// \param start_reg first register, 0-255
/// \param end_reg last register, inclusive, 0-255
/// \param the_palette filled in: `colors[start_reg]` to `colors[end_reg]`
///        and the two bounds
/// \see write_palette
///
/// Example: share/doc/tintorvanel/demo/demo.cpp keeps the palette with `read_palette(0, 255, ...)`
/// before its transitions and puts it back with `write_palette`.
void read_palette(int start_reg, int end_reg, RGB_palette_ptr the_palette);

/// Writes `the_palette->colors[n]` to register n for every n from `start_reg`
/// to `end_reg` (indexed by register number, not by position in the range).
///
/// The range comes from the arguments alone: the structure's own `start_reg`
/// and `end_reg` are not consulted.  Only the registers 0-255 of the range
/// are written; with `start_reg` greater than `end_reg` nothing is.  No wait.
/// \param start_reg first register, 0-255
/// \param end_reg last register, inclusive, 0-255
/// \param the_palette the entries to write
/// \see read_palette, set_palette_register
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_transitions).
void write_palette(int start_reg, int end_reg, RGB_palette_ptr the_palette);

// --- timing ------------------------------------------------------------------------------

/// Port number of the VGA's input status register 1 (3DAh), whose bit
/// `VGA_VRETRACE_MASK` is set during the vertical retrace.
/// \see vretrace, wait_for_vsync
constexpr int VGA_INPUT_STATUS_1 = 0x3DA;
/// The vertical retrace bit of `VGA_INPUT_STATUS_1` (08h).
constexpr int VGA_VRETRACE_MASK = 0x08;

/// Waits for BIOS timer ticks (18.2065 a second, about 55 ms each).
///
/// Returns once the tick counter at 0000h:046Ch has moved `clicks` ticks away
/// from its value at entry: the 16-bit difference, taken as signed, in
/// absolute value.  The first tick may come at once or up to a tick later,
/// so `sleep(n)` lasts between n - 1 and n ticks.  A busy loop: on the
/// virtual PC it costs the host nothing while it waits.
///
/// Declared beside the host's POSIX sleep(unsigned); an int argument selects
/// this one.
/// \param clicks ticks to wait; 0 or negative returns at once
/// \see make_color, which waits one tick; vretrace and wait_for_vsync for
///      the display's frames
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_transitions) pauses half a second with
/// `sleep(9)`.
void sleep(int clicks);

// --- mode Z ---------------------------------------------------------------------------------

/// Mode Z's first screen page, A000h:0000h.  No library routine reads it;
/// the page shown is the one at offset 0.
extern vpc::far_ptr<unsigned char> page_0_buffer;
/// Mode Z's second screen page, A000h:8000h.  No library routine reads it.
extern vpc::far_ptr<unsigned char> page_1_buffer;

/// Enters mode Z: the planar 256-colour mode of 320 x 400 pixels, and
/// clears it to colour 0.
///
/// Sets mode 13h through the BIOS directly (without the VGA test of
/// `setvmode`), then reprograms the CRT controller (each row scanned once,
/// byte addressing), the graphics controller (odd/even and chaining off) and
/// the sequencer (chain-4 off), enables all four planes in the map mask and
/// clears the first 32,000 bytes of every plane.  Pixel (x, y) is then byte
/// y * 80 + x / 4 of plane x mod 4; the linear pixel routines of mode 13h do
/// not match this layout.  The mode ends with the next `setvmode`.  The
/// palette is the default one the mode switch loads.
/// \see fill_screen_z, write_pixel_z
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_mode_z).
void set_mode_z();

/// Fills the whole mode Z screen (all 128,000 pixels) with one colour: enables
/// all four planes (map mask 0Fh) and stores 16,000 words from
/// `video_buffer`.
///
/// \param color colour; its low byte is the colour index
/// \see set_mode_z
void fill_screen_z(int color);

/// Writes one mode Z pixel: enables only plane x mod 4 (one 16-bit write of
/// 02h and the plane bit to port 3C4h) and stores the colour at
/// `video_buffer + y * 80 + x / 4`.
///
/// The map mask stays at that one plane afterwards, so a plain byte store
/// through `video_buffer` reaches only that plane until `fill_screen_z` or
/// `set_mode_z` enables all four again.
/// \param x column, 0-319 (unchecked)
/// \param y row, 0-399 (unchecked; the offset wraps at 64 KiB)
/// \param color colour; its low byte is the colour index
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (text_z, show_mode_z).
void write_pixel_z(int x, int y, int color);
