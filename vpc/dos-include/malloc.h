/** \file
 * Microsoft's and Watcom's `<malloc.h>`: the C library's own (`#include_next`)
 * with the far and huge heaps, which are the far heap of `<alloc.h>`.
 */
#ifndef TV_DOS_MALLOC_H
#define TV_DOS_MALLOC_H

#include_next <malloc.h>
#include <stdlib.h>
#include "tvdosdef.h"
#include "alloc.h"

TV_DOS_BEGIN

/** A far-heap block (see `farmalloc`).
 * \param size bytes
 * \return the block, or null */
void *_fmalloc(size_t size);
/** A zeroed far-heap block of `n` * `size` bytes.
 * \param n the number of elements
 * \param size the bytes of each
 * \return the block, or null */
void *_fcalloc(size_t n, size_t size);
/** Resizes a far-heap block (see `farrealloc`).
 * \param block the block
 * \param size the new size
 * \return the block, or null */
void *_frealloc(void *block, size_t size);
/** Gives a far-heap block back (see `farfree`).
 * \param block the block */
void _ffree(void *block);
/** A huge block of `n` elements of `size` bytes, zeroed, in the far heap
 * (it may pass 64 KiB).
 * \param n the number of elements
 * \param size the bytes of each
 * \return the block, or null */
void *halloc(long n, size_t size);
/** Gives a `halloc` block back.
 * \param block the block */
void hfree(void *block);

TV_DOS_END

#endif
