/** \file
 * The DOS compilers' `<io.h>`: the low-level file calls, `open`, `creat`,
 * `close`, `read`, `write`, `lseek`, `tell`, `eof`, `filelength` and
 * `access`, on the host's files found by their DOS names (see fcntl.h
 * here: in C, `open`, `creat` and `access` take the name as the program
 * wrote it).
 */
#ifndef TV_DOS_IO_H
#define TV_DOS_IO_H

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include "tvdosdef.h"

TV_DOS_BEGIN

/** `access` by the file's DOS name. \param name the name \param mode 0
 * (exists), 2 (can be written), 4 (can be read), 6 (both)
 * \return 0, or -1 with errno set */
int tv_dos_access(const char *name, int mode);
/** `filelength` (Borland, Watcom): the size of the open file.
 * \param fd the file descriptor \return its size in bytes, -1 with errno
 * set for a bad descriptor */
long filelength(int fd);
/** `tell`: the file's position. \param fd the file descriptor
 * \return the position in bytes from the start, -1 with errno set */
long tell(int fd);
/** `eof`: whether the position is at the file's end. \param fd the file
 * descriptor \return 1 at the end, 0 before it, -1 with errno set */
int eof(int fd);

TV_DOS_END

#endif

#if defined(TV_DOS_IO_H) && !defined(TV_DOS_HOST_LIBC) && !defined(__cplusplus)
#undef access
#define access tv_dos_access
#endif
