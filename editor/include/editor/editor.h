// Tintorvanel, the paint program: its main, the brushes, the palette strip,
// canvas files and the title, about and exit screens.
//
// The canvas is the mode 13h screen itself (rows 36 to 199 below a 36-row
// menu bar); painting writes screen pixels, saving reads them back, loading
// and clearing overwrite them.
#pragma once

#include <string>

#include <cstdint>

#include "gamelib/graph1.h"
#include "gamelib/graph2.h"
#include "vpc/farptr.h"

// --- the program ---------------------------------------------------------------------
// Start-up, the frame loop and the way out.  Returns 0 once the loop has ended
// (the screen is then back in text mode 3).  A missing picture ends the run
// inside the picture loader with a non-zero status.
int tintorvanel_main();

// Screen places of the menu bar that the program draws itself.
constexpr int TITLE_LABEL_X = 9;
constexpr int TITLE_LABEL_Y = 16;
constexpr int TITLE_LABEL_COLOR = 55;
constexpr const char* TITLE_LABEL = "Tintorvanel  ";
constexpr int READOUT_X = 198;
constexpr int READOUT_Y = 20;
constexpr int READOUT_COLOR = 57;
constexpr int CANVAS_TOP = 36;        // first canvas row; rows 0..35 are the menu bar

// --- brushes --------------------------------------------------------------------------
// Each sets a square of pixels just above and to the left of (x, y), unclipped:
// small (x-1, y-1); medium columns x-2..x-1 of rows y-2..y-1; large columns
// x-2..x of rows y-3..y-1.
void spixel(int x, int y, char color);
void mpixel(int x, int y, char color);
void lpixel(int x, int y, char color);

// --- palette strip ----------------------------------------------------------------------
// 10 rows of 640 bytes; strip pixel (x, y) is byte y * 640 + x.  All 256
// palette entries as bars 3 columns wide: indices 0..127 in rows 0..4,
// 128..255 in rows 5..9, columns 384..639 black.
constexpr int STRIP_WIDTH = 640;
constexpr int STRIP_ROWS = 10;
constexpr unsigned long STRIP_BYTES = 6400;
// The window in the menu bar: 124 columns from screen column 95, rows 0 and on.
constexpr int VIEW_PORT_WIDTH = 124;
constexpr int VIEW_PORT_X = 95;
constexpr int VIEW_PORT_Y = 0;
// Scroll limits: the "<" and ">" keys go from 0 to 480, the arrow icons from
// 0 to 222.
constexpr int SCROLL_STEP = 4;
constexpr int SCROLL_KEY_MAX = 480;
constexpr int SCROLL_ARROW_MAX = 222;

extern vpc::far_ptr<unsigned char> scroll_buffer;
extern uint16_t scroll_height;   // rows shown by the window; 9

void draw_palette();
void vline_scroll(int y1, int y2, int x, unsigned char color);
void plot_scroll(int x, int y, unsigned char color);
// Copies scroll_height rows of 124 bytes from strip byte y * 640 + pos to the
// screen at (y_axis + y) * 320 + x_axis.
void show_view_port(vpc::far_ptr<char> buffer, int pos, int y_axis, int x_axis);

// One scroll step each, on the editor's scroll position: a tick wait, the
// move by 4, the clamp, and the redraw of the window.  The keys move first and
// wait after; the arrows wait first.
void scroll_key_left(int* sx);    // "<": floor 0
void scroll_key_right(int* sx);   // ">": ceiling 480
void scroll_arrow_left(int* sx);  // left arrow icon: floor 0
void scroll_arrow_right(int* sx); // right arrow icon: ceiling 222

// Colour well 1 (x 64..70) and colour well 2 (x 77..83), rows 3..11.
void fill_color_well_1(unsigned char color);
void fill_color_well_2(unsigned char color);

// --- canvas files -------------------------------------------------------------------------
// A ".NSI" file: the 320 x 164 palette indices of screen rows 36..199, column
// by column (byte k is pixel (k / 164, 36 + k % 164)), no header.
constexpr long CANVAS_FILE_BYTES = 52480;
constexpr int FILE_NAME_CHARS = 8;     // typed characters at most

extern char file_name[14];

// Prompt "S:" / "L:" at the text cell (2, 3), a name read by get_line, and the
// extension ".NSI".  save_file writes through a temporary file in the same
// directory that replaces the name only once it is complete, so a failed save
// leaves an older file of that name whole; a failure shows "Save failed!" in
// the prompt cells for a moment.  load_file returns 1 when the file was read
// (a short file paints 255 past its end), 0 when it cannot be opened (the
// canvas is then unchanged).
void save_file();
int load_file();
// Reads up to 8 characters 48..122 ('0'..'z') into buffer until Enter,
// echoing them; backspace takes the last one back.  Returns buffer.
char* get_line(char* buffer);

// --- title, about and exit screens -----------------------------------------------------------
extern pcx_picture tintorvanel_intro;
extern pcx_picture menu_pic;
extern pcx_picture eyes_pic;
extern sprite eyes_spr;
extern sprite eyes_spr2;

extern const char* const AUTHOR_CREDIT;   // at most 35 characters
constexpr const char* VERSION_TEXT = "This is Tintorvanel v0.80";
constexpr const char* CONTINUE_TEXT = "Press Any Key to Continue!";

// The title picture with "Press Any Key"; returns once a key waits (the key
// stays in the keyboard buffer).
void title_screen();
// "menu.pcx" into menu_pic, with its palette, shown on the whole screen.
void load_menu_picture();
// "eyes.pcx": the two 16 x 16 eye sprites with their three frames each.
void load_eye_sprites();
// The three closing texts over whatever the screen shows.
void draw_closing_texts();
// The about screen: texts, eyes in frame `eye` and random glances until a key
// waits (the key is not read), then text mode 3.
void about_screen(int eye);
// The exit screen: texts, one key read, then text mode 3.
void exit_screen();

// Where the pictures come from.  Each of "TNTitle.pcx", "menu.pcx" and
// "eyes.pcx" is read from the current directory; one that is not there is
// read from picture_dir (the installed data directory, set by the launcher;
// empty: none).  picture_file returns the name to open.
extern std::string picture_dir;
const char* picture_file(const char* name);
