/** \file
 * `<conio.h>` of the DOS compilers: the console of Borland's text windows
 * and Microsoft's and Watcom's console calls, on the virtual PC's screen
 * and keyboard, and the ports (tvdosport.h).
 *
 * The screen is the console of the virtual PC (see `dos::printf` in
 * vpc/dos.h): 80 x 25 cells in the text modes, 40 x 25 cells of the 8 x 8
 * ROM font drawn into video memory in mode 13h.  The `cprintf`, `cputs` and
 * `putch` writes use the text attribute of `textcolor`/`textbackground`
 * (in mode 13h, the foreground colour 0-15 on the background 0-7); output
 * through stdio (`printf`, `puts`) uses the screen's usual 07h, as DOS's
 * own did.  Borland's `window` is not there: the window is the whole
 * screen.  Reading the keyboard waits for the virtual keyboard; a program
 * that spins on `kbhit` lets the machine sleep.
 */
#ifndef TV_DOS_CONIO_H
#define TV_DOS_CONIO_H

#include "tvdosdef.h"
#include "tvdosport.h"

/** Text modes of `textmode`. */
enum text_modes {
    LASTMODE = -1,   /**< The mode in use before the last `textmode`. */
    BW40 = 0,        /**< 40 columns, black and white (mode 0). */
    C40 = 1,         /**< 40 columns, colour (mode 1). */
    BW80 = 2,        /**< 80 columns, black and white (mode 2). */
    C80 = 3,         /**< 80 columns, colour (mode 3). */
    MONO = 7,        /**< 80 columns, monochrome (mode 7; mode 3 here). */
    C4350 = 64       /**< 43 or 50 lines (mode 3 here, 25 lines). */
};
/** The 16 colours of the text attribute. */
enum COLORS {
    BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY,
    DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE
};
/** Add to a foreground colour to make it blink (bit 7 of the attribute). */
#define BLINK 128

/** What `gettextinfo` fills. */
struct text_info {
    unsigned char winleft;       /**< The window's left column, 1. */
    unsigned char wintop;        /**< The window's top row, 1. */
    unsigned char winright;      /**< The window's right column: 40 or 80. */
    unsigned char winbottom;     /**< The window's bottom row, 25. */
    unsigned char attribute;     /**< The text attribute of `cputs`. */
    unsigned char normattr;      /**< The attribute at start, 07h. */
    unsigned char currmode;      /**< The video mode (3, 13h...). */
    unsigned char screenheight;  /**< Rows, 25. */
    unsigned char screenwidth;   /**< Columns, 40 or 80. */
    unsigned char curx;          /**< The cursor's column, 1-based. */
    unsigned char cury;          /**< The cursor's row, 1-based. */
};

TV_DOS_BEGIN

/** Sets a text mode through the video BIOS (int 10h function 00h), clears
 * the screen, puts the cursor at 1,1 and the attribute back to 07h.
 * \param mode one of `text_modes` (C80 and its kin); `LASTMODE` the text
 *        mode before the last call (C80 when that was a graphics mode); the
 *        40-column and 43/50-line modes give 80 x 25 here */
void textmode(int mode);
/** Clears the screen to spaces in the current attribute's background and
 * puts the cursor at the top left (1,1).  In mode 13h it fills video memory
 * with the background colour. */
void clrscr(void);
/** Clears the cursor's row from the cursor to its end, the cursor staying. */
void clreol(void);
/** Moves the cursor to column `x`, row `y` (1-based); a position outside
 * the screen is ignored.
 * \param x the column, 1 to 80 (40 in mode 13h)
 * \param y the row, 1 to 25 */
void gotoxy(int x, int y);
/** The cursor's column. \return 1-based */
int wherex(void);
/** The cursor's row. \return 1-based */
int wherey(void);
/** Sets the foreground of the text attribute.
 * \param color 0-15 (`COLORS`), plus `BLINK` for bit 7 */
void textcolor(int color);
/** Sets the background of the text attribute.
 * \param color 0-7 (higher values keep their low 3 bits) */
void textbackground(int color);
/** Sets the whole text attribute: background in bits 4-6, foreground in
 * bits 0-3, blink in bit 7.
 * \param attribute 0-255 */
void textattr(int attribute);
/** Sets the foreground to high intensity (bit 3). */
void highvideo(void);
/** Sets the foreground to low intensity (bit 3 clear). */
void lowvideo(void);
/** Sets the attribute back to 07h. */
void normvideo(void);
/** Fills `info` with the window, attribute, mode and cursor.
 * \param info receives them */
void gettextinfo(struct text_info *info);
/** Formats as `printf` does and writes on the screen at the cursor in the
 * text attribute.  As Borland's, "\n" moves down a row without returning
 * the carriage (write "\r\n" for a new line).
 * \param format the format
 * \return the number of characters written */
int cprintf(const char *format, ...)
#ifdef __GNUC__
    __attribute__((format(__printf__, 1, 2)))
#endif
    ;
/** Writes a string at the cursor in the text attribute (no newline added;
 * "\n" moves down a row without returning the carriage).
 * \param s the string
 * \return the last character written, 0 for an empty string */
int cputs(const char *s);
/** Writes one character at the cursor in the text attribute.
 * \param c the character (its low 8 bits)
 * \return the character */
int putch(int c);
/** Waits for a key and gives its character without echo (see `dos::getch`):
 * a key without one (an arrow, F1) gives 0, then its scan code.
 * \return 0-255 */
int getch(void);
/** `getch` with the character echoed at the cursor (not the 0 of an
 * extended key, nor its scan code).
 * \return 0-255 */
int getche(void);
/** Pushes a character back: the next `getch` or `getche` gives it.
 * \param c the character; EOF (-1) is refused
 * \return `c`, or EOF when one is already pushed back */
int ungetch(int c);
/** Whether a key waits (see `dos::kbhit`); never waits.
 * \return nonzero when a key waits */
int kbhit(void);
/** Reads a line from the keyboard into `buffer`, echoed, as Borland's:
 * buffer[0] holds the most characters to read (1-255) on the call;
 * buffer[1] receives how many were read, and the string starts at
 * buffer + 2, ended by a 0 where the Enter was.  Backspace erases.
 * \param buffer the buffer, at least buffer[0] + 3 bytes
 * \return buffer + 2 */
char *cgets(char *buffer);

TV_DOS_END

#endif
