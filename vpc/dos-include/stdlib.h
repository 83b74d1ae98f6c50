/** \file
 * The C library's `<stdlib.h>` with the DOS compilers' behaviour: `exit`
 * ends the program on the virtual PC, `rand` has 15 bits, `system("cls")`
 * clears the screen, and Borland's `random`, `randomize`, `itoa`, `ltoa`,
 * `ultoa`, `max` and `min`.
 *
 * The C library's header comes first, unchanged (`#include_next`); then
 * `exit`, `rand`, `srand`, `system`, `random(n)` and `randomize()` are
 * macros for the run-time's own (`random` only with one argument, so the
 * C library's `random()` stays).
 *
 * Define TV_DOS_HOST_LIBC to keep the C library's names as they are (code
 * that runs beside the program without the run-time, such as a test's
 * stand-ins).
 */
#ifndef TV_DOS_STDLIB_H
#define TV_DOS_STDLIB_H

#include_next <stdlib.h>
#include "tvdosdef.h"

TV_DOS_BEGIN

/** `exit`: ends the program with `status` (see `dos::exit`); functions
 * registered with `atexit` are not run, the streams are flushed.
 * \param status the exit status, 0-255 */
#ifdef __GNUC__
__attribute__((noreturn))
#endif
void tv_dos_exit(int status);
/** `rand`: 0-32767 from the run-time's generator (see `dos::rand`).
 * \return the next number */
int tv_dos_rand(void);
/** `srand`: seeds `rand` (1 at start). \param seed the seed */
void tv_dos_srand(unsigned seed);
/** Borland's `random(num)`: a number from 0 to num - 1, from `rand`
 * (rand() % num).
 * \param num 1-32767; 0 or less gives 0
 * \return the number */
int tv_dos_random(int num);
/** Borland's `randomize()`: seeds `rand` from the virtual PC's tick count
 * (so a headless run replays it). */
void tv_dos_randomize(void);
/** `system`: "cls" (any case, with spaces around) clears the screen as
 * `clrscr` does.  Other commands are not run (there is no DOS shell).
 * \param command the command; null asks whether there is a shell
 * \return 0 for "cls"; -1 with errno ENOENT for any other command; 0 for
 *         null (no shell) */
int tv_dos_system(const char *command);
/** Writes `value` in base `radix` to `buffer` (Borland's `itoa`): a minus
 * sign only in base 10; as the 16-bit `int` of DOS, the value is cut to 16
 * bits (`itoa(-1, b, 16)` gives "ffff").
 * \param value the value
 * \param buffer at least 17 bytes
 * \param radix 2-36 (others give "")
 * \return buffer */
char *itoa(int value, char *buffer, int radix);
/** `itoa` for a 32-bit long (Borland's `ltoa`).
 * \param value the value (cut to 32 bits)
 * \param buffer at least 33 bytes
 * \param radix 2-36
 * \return buffer */
char *ltoa(long value, char *buffer, int radix);
/** `ltoa` of an unsigned 32-bit value (Borland's `ultoa`).
 * \param value the value (cut to 32 bits)
 * \param buffer at least 33 bytes
 * \param radix 2-36
 * \return buffer */
char *ultoa(unsigned long value, char *buffer, int radix);

TV_DOS_END
#define TV_DOS_STDLIB_DONE 1

#endif

/* The names go to the run-time's own again at every inclusion: a C++
 * header such as <cstdlib> takes the C library's back with #undef. */
#if defined(TV_DOS_STDLIB_DONE) && !defined(TV_DOS_HOST_LIBC)
#undef exit
#undef rand
#undef srand
#undef system
#define exit tv_dos_exit
#define rand tv_dos_rand
#define srand tv_dos_srand
#define system tv_dos_system
#define random(num) tv_dos_random(num)
#define randomize() tv_dos_randomize()
#undef RAND_MAX
/** The largest `rand` gives, as DOS's. */
#define RAND_MAX 0x7FFF
#ifdef __cplusplus
namespace std {
using ::tv_dos_exit;
using ::tv_dos_rand;
using ::tv_dos_srand;
using ::tv_dos_system;
}
#else
#ifndef max
/** Borland's `max` of C (not C++, where std::max is). */
#define max(a, b) (((a) > (b)) ? (a) : (b))
#endif
#ifndef min
/** Borland's `min` of C. */
#define min(a, b) (((a) < (b)) ? (a) : (b))
#endif
#endif
#endif
