/** \file
 * The C library's `<string.h>` with what DOS programs' compilers gave
 * besides, and with `memcpy`, `memset` and `memmove` telling the machine
 * about the bytes they read and write.
 *
 * The C library's header comes first, unchanged (`#include_next`).  Then
 * `memcpy`, `memmove` and `memset` are macros for run-time functions that do
 * the same and tell the memory hooks (tvdosmem.h) what they read and wrote,
 * so that a block copied to video memory (`memcpy(MK_FP(0xA000, 0), buf,
 * 64000u)`) reaches the screen, and a block copied from it is read from the
 * VGA.  Every pointer may point into program memory or the PC's.
 *
 * Define TV_DOS_HOST_LIBC to keep the C library's names as they are (code
 * that runs beside the program without the run-time, such as a test's
 * stand-ins).
 */
#ifndef TV_DOS_STRING_H
#define TV_DOS_STRING_H

#include_next <string.h>
#include "tvdosdef.h"

TV_DOS_BEGIN

/** `memcpy`, telling the machine: `n` bytes from `src` to `dest`, which
 * must not overlap.
 * \param dest the destination
 * \param src the source
 * \param n the number of bytes
 * \return dest */
void *tv_dos_memcpy(void *dest, const void *src, size_t n);
/** `memmove`, telling the machine: overlapping blocks are copied as if
 * through a buffer.
 * \param dest the destination
 * \param src the source
 * \param n the number of bytes
 * \return dest */
void *tv_dos_memmove(void *dest, const void *src, size_t n);
/** `memset`, telling the machine: `n` bytes at `dest` set to `c`.
 * \param dest the destination
 * \param c the byte (its low 8 bits)
 * \param n the number of bytes
 * \return dest */
void *tv_dos_memset(void *dest, int c, size_t n);
/** Compares `n` bytes ignoring the case of letters A-Z (Borland's
 * `memicmp`).
 * \param a the first block
 * \param b the second
 * \param n the number of bytes
 * \return below 0, 0 or above 0 as the first differing byte, lowered, of
 *         `a` is below, equal to or above that of `b` */
int memicmp(const void *a, const void *b, size_t n);
/** Compares two strings ignoring the case of A-Z (`stricmp`, `strcmpi`).
 * \param a the first string
 * \param b the second
 * \return below 0, 0 or above 0 */
int stricmp(const char *a, const char *b);
/** `stricmp` by Borland's other name. \param a the first string
 * \param b the second \return below 0, 0 or above 0 */
int strcmpi(const char *a, const char *b);
/** Compares at most `n` characters ignoring the case of A-Z.
 * \param a the first string
 * \param b the second
 * \param n the most characters
 * \return below 0, 0 or above 0 */
int strnicmp(const char *a, const char *b, size_t n);
/** Turns a string's a-z into A-Z, in place. \param s the string \return s */
char *strupr(char *s);
/** Turns a string's A-Z into a-z, in place. \param s the string \return s */
char *strlwr(char *s);
/** Reverses a string in place. \param s the string \return s */
char *strrev(char *s);
/** `stricmp` by Microsoft's name. \param a the first string
 * \param b the second \return below 0, 0 or above 0 */
int _stricmp(const char *a, const char *b);
/** `strnicmp` by Microsoft's name. \param a the first string
 * \param b the second \param n the most characters \return below 0, 0 or
 * above 0 */
int _strnicmp(const char *a, const char *b, size_t n);

TV_DOS_END
#define TV_DOS_STRING_DONE 1

#endif

/* The names go to the run-time's own again at every inclusion: a C++
 * header such as <cstring> takes the C library's back with #undef. */
#if defined(TV_DOS_STRING_DONE) && !defined(TV_DOS_HOST_LIBC)
#undef memcpy
#undef memmove
#undef memset
#define memcpy tv_dos_memcpy
#define memmove tv_dos_memmove
#define memset tv_dos_memset
#ifdef __cplusplus
namespace std {
using ::tv_dos_memcpy;
using ::tv_dos_memmove;
using ::tv_dos_memset;
}
#endif
#endif
