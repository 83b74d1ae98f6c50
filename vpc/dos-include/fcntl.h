/** \file
 * The C library's `<fcntl.h>` with DOS's file names: in a C program `open`
 * and `creat` take the name as the program wrote it (backslashes, any case,
 * 8.3 short names such as "DISTEA~1.BMP") and open the host file it stands
 * for (`vpc::dos_file_name`); a file the program creates gets the name it
 * gave.  The DOS compilers' `O_BINARY` and `O_TEXT` are 0: the host makes
 * no difference between the two.
 *
 * In C++ `open` stays the C library's (a macro would take the streams'
 * `open` members too): call `tv_dos_open` there.  Define TV_DOS_HOST_LIBC to
 * keep the C library's names as they are.
 */
#ifndef TV_DOS_FCNTL_H
#define TV_DOS_FCNTL_H

#include_next <fcntl.h>
#include "tvdosdef.h"

#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef O_TEXT
#define O_TEXT 0
#endif

TV_DOS_BEGIN

/** `open` by the file's DOS name (see above).
 * \param name the name as the program wrote it
 * \param flags the C library's O_ flags (O_BINARY and O_TEXT are 0)
 * \param ... the new file's permissions (an int) when flags has O_CREAT
 * \return the file descriptor, or -1 with errno set */
int tv_dos_open(const char *name, int flags, ...);
/** `creat` by the file's DOS name. \param name the name \param mode the
 * permissions \return the file descriptor, or -1 with errno set */
int tv_dos_creat(const char *name, int mode);

TV_DOS_END

#endif

#if defined(TV_DOS_FCNTL_H) && !defined(TV_DOS_HOST_LIBC) && !defined(__cplusplus)
#undef open
#undef creat
#define open tv_dos_open
#define creat tv_dos_creat
#endif
