/** \file
 * The C library's `<stdio.h>` with DOS's console: the standard streams are
 * the virtual PC's screen and keyboard.
 *
 * The C library's header comes first, unchanged (`#include_next`); then
 * these names are macros for the run-time's own:
 *
 *   - `stdout` and `stderr` write on the virtual PC's screen at the text
 *     cursor, as `printf` does (see `dos::printf`: in mode 13h the ROM font
 *     in colour 15, in text mode attribute 07h; "\n" returns the carriage
 *     too), unbuffered; `printf`, `vprintf`, `puts` and `putchar` write
 *     there;
 *   - `stdin` reads the virtual keyboard a line at a time, as DOS's console
 *     did: the characters typed are echoed at the cursor, Backspace erases
 *     the last one, Enter ends the line (which the program then reads with
 *     its '\n'); `getchar`, `gets`, `scanf`, `fgets(..., stdin)` read it.
 *     Keys without a character (arrows, F1) and Esc are ignored there;
 *     Ctrl-Z at the start of a line is the end of the file (EOF).
 *
 * Files the program opens are the host's, found by their DOS names:
 * `fopen`, `freopen`, `remove` and `rename` take the name as the program
 * wrote it (backslashes, any case, 8.3 short names such as "DISTEA~1.BMP")
 * and open the host file it stands for (`vpc::dos_file_name`); a file the
 * program creates gets the name it gave (see docs/dos-programs.md).
 *
 * Define TV_DOS_HOST_LIBC to keep the C library's names as they are (code
 * that runs beside the program without the run-time, such as a test's
 * stand-ins).
 */
#ifndef TV_DOS_STDIO_H
#define TV_DOS_STDIO_H

#include_next <stdio.h>
#include <stdarg.h>
#include "tvdosdef.h"

TV_DOS_BEGIN

/** The console's streams. \param which 0 stdin, 1 stdout, 2 stderr
 * \return the stream, made at the first call */
FILE *tv_dos_stream(int which);
/** `printf` on the screen. \param format the format \return the characters
 * written, negative for a bad format */
int tv_dos_printf(const char *format, ...)
#ifdef __GNUC__
    __attribute__((format(__printf__, 1, 2)))
#endif
    ;
/** `vprintf` on the screen. \param format the format \param ap the
 * arguments \return the characters written */
int tv_dos_vprintf(const char *format, va_list ap);
/** `puts`: the string and a newline on the screen. \param s the string
 * \return 0 */
int tv_dos_puts(const char *s);
/** `putchar` on the screen. \param c the character \return c as an
 * unsigned char */
int tv_dos_putchar(int c);
/** `getchar` from the keyboard's line (see above). \return the character,
 * or EOF */
int tv_dos_getchar(void);
/** `gets`: a line from the keyboard without its '\n'.  The C library has
 * dropped `gets` for it cannot be bounded; here too a line longer than the
 * buffer overruns it, as on DOS.  Prefer `fgets(buf, size, stdin)`.
 * \param s the buffer
 * \return s, or null at end of file */
char *tv_dos_gets(char *s);
/** `scanf` from the keyboard's lines. \param format the format
 * \return the fields assigned, or EOF */
int tv_dos_scanf(const char *format, ...)
#ifdef __GNUC__
    __attribute__((format(__scanf__, 1, 2)))
#endif
    ;
/** `vscanf` from the keyboard's lines. \param format the format
 * \param ap the arguments \return the fields assigned, or EOF */
int tv_dos_vscanf(const char *format, va_list ap);
/** `fopen` by the file's DOS name (see above).
 * \param name the name as the program wrote it \param mode the C library's
 * mode ("r", "wb", "rt", ...) \return the stream, or null with errno set */
FILE *tv_dos_fopen(const char *name, const char *mode);
/** `freopen` by the file's DOS name. \param name the name, or null to
 * change the mode of `stream`'s file \param mode the mode \param stream
 * the stream: a file the program opened; the console's `stdin`, `stdout`
 * and `stderr` cannot be sent to a file here (null, errno EINVAL, and they
 * stay the screen and keyboard)
 * \return the stream, or null with errno set */
FILE *tv_dos_freopen(const char *name, const char *mode, FILE *stream);
/** `remove` by the file's DOS name. \param name the name \return 0, or
 * -1 with errno set */
int tv_dos_remove(const char *name);
/** `rename` by the files' DOS names: `from` names an existing file, `to`
 * the new name as the program gives it. \return 0, or -1 with errno set */
int tv_dos_rename(const char *from, const char *to);
/** `flushall` (Borland): flushes every stream. \return the number of
 * open streams (here 0: the C library keeps no count) */
int flushall(void);

TV_DOS_END
#define TV_DOS_STDIO_DONE 1

#endif

/* The names go to the run-time's own again at every inclusion: a C++
 * header such as <cstdio> takes the C library's back with #undef. */
#if defined(TV_DOS_STDIO_DONE) && !defined(TV_DOS_HOST_LIBC)
#undef stdin
#undef stdout
#undef stderr
#undef printf
#undef vprintf
#undef puts
#undef putchar
#undef getchar
#undef gets
#undef scanf
#undef vscanf
#undef fopen
#undef freopen
#undef remove
#undef rename
#define fopen tv_dos_fopen
#define freopen tv_dos_freopen
#define remove tv_dos_remove
#define rename tv_dos_rename
#define stdin (tv_dos_stream(0))
#define stdout (tv_dos_stream(1))
#define stderr (tv_dos_stream(2))
#define printf tv_dos_printf
#define vprintf tv_dos_vprintf
#define puts tv_dos_puts
#define putchar tv_dos_putchar
#define getchar tv_dos_getchar
#define gets tv_dos_gets
#define scanf tv_dos_scanf
#define vscanf tv_dos_vscanf
#ifdef __cplusplus
namespace std {
using ::tv_dos_printf;
using ::tv_dos_vprintf;
using ::tv_dos_puts;
using ::tv_dos_putchar;
using ::tv_dos_getchar;
using ::tv_dos_scanf;
using ::tv_dos_vscanf;
using ::tv_dos_fopen;
using ::tv_dos_freopen;
using ::tv_dos_remove;
using ::tv_dos_rename;
}
#endif
#endif
