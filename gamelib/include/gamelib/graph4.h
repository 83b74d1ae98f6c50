/// \file
/// graph4: the double buffer, sprites drawn into it, bitmaps, and
/// `wait_for_vsync` (the wait for the next vertical retrace; its twin
/// `vretrace` is in graph2.h).
///
/// The double buffer is one off-screen far-heap block with the screen's row
/// layout (pixel (x, y) is byte y * 320 + x).  No routine of the library
/// copies it to the screen: a program shows it itself, once a frame, after
/// the retrace has begun:
///
///     wait_for_vsync();
///     vpc::far_memcpy(video_buffer, double_buffer, buffer_height * 320);
///
/// (`bitmap_get` from `double_buffer` and `bitmap_put` to `video_buffer` move
/// a part of it.)  Includes graph2.h.
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_db_sprites) draws each frame into the double
/// buffer and copies it to the screen that way; show_bitmaps moves bitmaps
/// between the two.
#pragma once

#include "gamelib/graph2.h"

// --- double buffer ---------------------------------------------------------------------

/// The double buffer: (`buffer_height` + 1) rows of 320 bytes from the far
/// heap, or null.
///
/// Null until `create_DB` succeeds, and again after `delete_DB` or a failed
/// `create_DB`.  Every routine of this header that draws into the buffer
/// does nothing while it is null.  Rows 0 to `buffer_height` - 1 are the
/// buffer proper; the one row behind them is never cleared or filled.
/// Indexing wraps at 64 KiB.  Nothing copies it to the screen but the
/// program: see the file's description for the idiom.
extern vpc::far_ptr<unsigned char> double_buffer;
/// Rows in the double buffer, as the last successful `create_DB` set it
/// (initially 200).  Read by `fill_DB`.
extern unsigned int buffer_height;
/// Size of the buffer's rows in 16-bit words, `buffer_height` * 160, as the
/// last successful `create_DB` set it (initially 32000).  Read by
/// `fill_DB_asm`.
extern unsigned int buffer_size;

/// Creates the double buffer with `num_lines` rows, clears them to colour 0
/// and sets `double_buffer`, `buffer_height` and `buffer_size`.
///
/// Reserves (num_lines + 1) x 320 bytes of the far heap.  A buffer made
/// earlier is not released (call `delete_DB` first).  When the heap has no
/// room, or `num_lines` lies outside 0-203 (the block size is 16-bit), it
/// prints "\n COuldn't allocate double buffer." on the console, leaves
/// `double_buffer` null, keeps `buffer_height` and `buffer_size`, and returns
/// 0; the program goes on.
/// \param num_lines rows, 0-203 (200 for a whole screen)
/// \return 1 on success, 0 on failure
/// \see delete_DB, fill_DB
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (run) calls `create_DB(200)`.
int create_DB(int num_lines);

/// Sets rows 0 to `buffer_height` - 1 of the double buffer to one colour,
/// with one block fill; the extra row stays as it is.
/// \param color colour; its low byte is the colour index
/// \see fill_DB_asm
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_bitmaps).
void fill_DB(int color);

/// The same bytes as `fill_DB` set to the same value, stored as `buffer_size`
/// 16-bit words (half as many stores).
/// \param color colour; its low byte is the colour index
void fill_DB_asm(int color);

/// Releases the double buffer and sets `double_buffer` back to null, so that
/// nothing draws into it or releases it again until `create_DB` has made a
/// new one.  Does nothing while it is null.
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (run).
void delete_DB();

/// Stores one pixel into the double buffer at (x, y), byte y * 320 + x; the
/// screen does not change.
/// \param x column, 0-319 (unchecked; the offset wraps at 64 KiB)
/// \param y row, 0 to `buffer_height` - 1 (unchecked)
/// \param color colour index 0-255
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_db_sprites) draws its scenery with it.
void putpixel_DB(int x, int y, unsigned char color);

/// Draws one 8 x 8 ROM-font character into the double buffer: `blit_char`
/// with `double_buffer` in place of the screen, the same pattern at the same
/// offsets.
/// \param xc column of the cell's top-left pixel (unchecked)
/// \param yc row of the cell's top-left pixel (unchecked)
/// \param c character code 0-127
/// \param color colour; its low byte is stored for each set bit
/// \param trans_flag 0 for opaque cells (clear bits in colour 0), anything
///        else for transparent ones
/// \see blit_char, blit_string_DB
void blit_char_DB(int xc, int yc, char c, int color, int trans_flag);

/// Draws a zero-terminated string into the double buffer with
/// `blit_char_DB`, cells every 8 pixels on one row; no clipping.
/// \param x column of the first cell (unchecked)
/// \param y row of the cells' top (unchecked)
/// \param color colour; its low byte is stored for each set bit
/// \param string the text, codes 0-127 (not null)
/// \param trans_flag 0 for opaque cells, anything else for transparent ones
/// \see blit_string
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_db_sprites).
void blit_string_DB(int x, int y, int color, const char* string, int trans_flag);

// --- double-buffer sprites ----------------------------------------------------------------

/// Saves the double buffer's rectangle at the sprite's (`x`, `y`),
/// `sprite_width` x `sprite_height` pixels, into its `background`:
/// `behind_sprite` on the double buffer.  The same block as the screen's, so
/// one sprite keeps one saved rectangle.  No clipping.
/// \param sprite the sprite, set up with `sprite_init`
/// \see erase_sprite_DB
void behind_sprite_DB(sprite_ptr sprite);

/// Puts the sprite's saved `background` back into the double buffer at its
/// current (`x`, `y`): `erase_sprite` on the double buffer.  No clipping.
/// \param sprite the sprite
/// \see behind_sprite_DB
void erase_sprite_DB(sprite_ptr sprite);

/// Draws frame `curr_frame` into the double buffer at (`x`, `y`), colour 0
/// transparent: `draw_sprite` on the double buffer.
///
/// Reads `sprite_width` and `sprite_height`.  No clipping: the rectangle must
/// lie in the buffer.  Draws nothing without a buffer, with a `curr_frame`
/// outside 0-23 or an empty slot.  Neither the record nor the screen
/// changes.
/// \param sprite the sprite
/// \see draw_sprite_clipped_DB, scale_sprite_DB
void draw_sprite_DB(sprite_ptr sprite);

/// Draws frame `curr_frame` into the double buffer at (`x`, `y`), colour 0
/// transparent, leaving out every pixel outside a clipping rectangle.
///
/// The rectangle holds the columns `min_x` to `max_x` - 1 and the rows
/// `min_y` to `max_y` - 1: the minimum is inside, the maximum outside (pass
/// 0, 0, 320, 200 for the whole buffer).  Every pixel drawn lands where
/// `draw_sprite_DB` would put it; a sprite wholly outside draws nothing, and
/// one that overhangs a rectangle narrower or lower than itself is cut on
/// both sides.  Reads `sprite_width` and `sprite_height`.  Keep the rectangle
/// inside the buffer.
/// \param sprite the sprite
/// \param min_x first column inside the rectangle
/// \param min_y first row inside the rectangle
/// \param max_x first column right of the rectangle (exclusive)
/// \param max_y first row below the rectangle (exclusive)
/// \see draw_sprite_DB
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_db_sprites) lets balls leave by every edge
/// and clips a star to a pane.
void draw_sprite_clipped_DB(sprite_ptr sprite, int min_x, int min_y, int max_x, int max_y);

/// Draws frame `curr_frame` into the double buffer resampled to a square of
/// `scale` pixels a side (truncated), top-left at (`x`, `y`), colour 0
/// transparent.
///
/// `scale` is the side, not a factor: for a 16 x 16 sprite 16.0 draws it at
/// its own size, 32.0 each pixel as 2 x 2, 8.0 every second pixel of every
/// second row.  A sprite wider than high (or higher than wide) is still drawn
/// as a square.  Source pixels are found by adding a float step and
/// truncating.  Reads `sprite_width` and `sprite_height`; no clipping.
/// \param sprite the sprite
/// \param scale side of the square in pixels, 1 to below 32,768; a smaller
///        side (0 included), a larger one or a value that is not a number
///        draws nothing
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_db_sprites) grows a star from 8 to 48
/// pixels.
void scale_sprite_DB(sprite_ptr sprite, float scale);

// --- bitmaps ---------------------------------------------------------------------------------

/// A rectangle of pixels that can be copied out of and into any buffer with
/// the screen's row layout (320 bytes a row): `video_buffer`,
/// `double_buffer` or a picture block.  Owned by the caller.
///
/// The caller sets `x`, `y`, `width` and `height`; `bitmap_allocate` sets
/// `buffer` alone.  The routines read the position and size at each call, so
/// one bitmap can be taken at one place and put at another.
/// \see bitmap, bitmap_ptr
typedef struct bitmap_typ {
    int x;        ///< Column of the rectangle's left edge in the source or destination.
    int y;        ///< Row of the rectangle's top edge.
    int width;    ///< Pixels a row (at most what was allocated).
    int height;   ///< Rows.
    /// The pixels, row after row, pixel (c, r) at byte r * `width` + c: a
    /// far-heap block of `width` x `height` + 1 bytes.
    vpc::far_ptr<unsigned char> buffer;
} bitmap,
    /// Pointer to a `bitmap_typ`, as the bitmap routines take it.
    *bitmap_ptr;

/// Reserves a bitmap's block for `width` x `height` pixels (one byte more)
/// and stores it in `buffer`; the record's own `width` and `height` are not
/// set.
///
/// The size is a signed 16-bit number: a bitmap holds at most 32,766 pixels,
/// and larger, zero or negative sizes fail with `buffer` null, as an
/// exhausted heap does.  Nothing is printed.  A block the bitmap already
/// holds is not released.
/// \param image the bitmap
/// \param width pixels a row
/// \param height rows
/// \return 1 on success, 0 on failure
/// \see bitmap_delete
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_bitmaps).
int bitmap_allocate(bitmap_ptr image, int width, int height);

/// Releases a bitmap's block when `buffer` is not null.  The pointer is not
/// cleared: do not use or delete the bitmap again until `bitmap_allocate`
/// has succeeded anew.
/// \param the_bitmap the bitmap
void bitmap_delete(bitmap_ptr the_bitmap);

/// Copies the rectangle at (`x`, `y`) of `source`, `width` x `height` pixels,
/// into the bitmap's block, one row at a time.
///
/// No check of the position or size: the rectangle must lie within the
/// source (320 columns and its rows; offsets wrap at 64 KiB).  Does nothing
/// without a block or with a null source.
/// \param image the bitmap
/// \param source a buffer of 320-byte rows: `video_buffer`, `double_buffer`
///        or a picture block
/// \see bitmap_put
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_bitmaps).
void bitmap_get(bitmap_ptr image, vpc::far_ptr<unsigned char> source);

/// Copies the bitmap into `destination` at (`x`, `y`), one row at a time;
/// with `transparent`, pixels of colour 0 are skipped.
///
/// No check of the position or size: the rectangle must lie within the
/// destination.  Does nothing without a block or with a null destination.
/// \param image the bitmap
/// \param destination a buffer of 320-byte rows: `video_buffer`,
///        `double_buffer` or a picture block
/// \param transparent not 0: leave the destination as it is under colour 0;
///        0: copy every pixel
/// \see bitmap_get
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_bitmaps).
void bitmap_put(bitmap_ptr image, vpc::far_ptr<unsigned char> destination, int transparent);

// --- retrace -----------------------------------------------------------------------------------

/// Waits for the start of the next vertical retrace: exactly what `vretrace`
/// (graph2.h) does, reading port 3DAh until bit 08h is clear and then until
/// it is set.
///
/// Returns at the beginning of a retrace, one display frame (about 1/70 s on
/// the virtual PC) after the previous call at the latest; the moment to copy
/// the double buffer to the screen.
/// \see vretrace
///
/// Example: share/doc/tintorvanel/examples/sprites_mouse/sprites_mouse.cpp moves its sprite once a frame
/// after it.
void wait_for_vsync();
