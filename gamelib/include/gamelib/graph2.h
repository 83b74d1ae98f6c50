/// \file
/// graph2: PCX pictures, sprites drawn on the screen, screen transitions, and
/// `vretrace` (the wait for the next vertical retrace; its twin
/// `wait_for_vsync` is in graph4.h).
///
/// Pictures are 320 x 200 PCX files decoded into a far-heap block laid out
/// like the screen.  Sprites are small images of `sprite_width` x
/// `sprite_height` pixels with up to 24 frames, cut from a picture and drawn
/// with colour 0 transparent.  Includes graph1.h.
///
/// Example: share/doc/tintorvanel/examples/sprites_mouse/sprites_mouse.cpp loads a picture and moves a sprite
/// over it; share/doc/tintorvanel/demo/demo.cpp (show_title, show_transitions) cuts sprite frames
/// from a grid it draws itself and runs every transition.
#pragma once

#include "gamelib/graph1.h"

// --- PCX pictures ------------------------------------------------------------------

/// The 128-byte PCX file header, stored as read from the start of the file
/// (single bytes as chars, two-byte fields as 16-bit little-endian signed
/// integers).  `PCX_load` stores it but uses none of it: every file is
/// decoded as 320 x 200 at 8 bits per pixel, in rows of 320 bytes.
/// \see pcx_header, pcx_header_ptr
typedef struct pcx_header_typ {
    char manufacture;       ///< Byte 0: maker mark, 10.
    char version;           ///< Byte 1: format version, 5 for files with a 256-colour palette.
    char encoding;          ///< Byte 2: 1 for run-length coding.
    char bits_per_pixel;    ///< Byte 3: bits per pixel per plane, 8.
    int16_t x;              ///< Bytes 4-5: left edge of the picture window (0).
    int16_t y;              ///< Bytes 6-7: top edge of the picture window (0).
    int16_t width;          ///< Bytes 8-9: right edge, inclusive (319 for a whole screen).
    int16_t height;         ///< Bytes 10-11: bottom edge, inclusive (199).
    int16_t horz_res;       ///< Bytes 12-13: horizontal resolution.
    int16_t vert_res;       ///< Bytes 14-15: vertical resolution.
    char ega_palette[48];   ///< Bytes 16-63: a 16-colour palette, red, green, blue bytes.
    char reserved;          ///< Byte 64: 0.
    char num_color_planes;  ///< Byte 65: colour planes, 1.
    int16_t bytes_per_line; ///< Bytes 66-67: bytes per coded row and plane, 320.
    int16_t palette_type;   ///< Bytes 68-69: 1 colour, 2 grey scale.
    char padding[58];       ///< Bytes 70-127: filler.
} pcx_header,
    /// Pointer to a `pcx_header_typ`.
    *pcx_header_ptr;

/// A decoded 320 x 200 picture with its palette, owned by the caller.
///
/// Made by `PCX_init` (block reserved), filled by `PCX_load` (as often as
/// wanted), shown by `PCX_show_buffer`, cut into sprite frames by
/// `PCX_grab_bitmap`, and ended by `PCX_delete`.
/// \see pcx_picture, pcx_picture_ptr
typedef struct pcx_picture_typ {
    pcx_header header;         ///< The file's first 128 bytes, as read.
    RGB_color palette[256];    ///< Entry i is colour register i, components 0-63 (the file's bytes divided by 4).
    /// The picture block: 64,001 bytes from the far heap, byte y * 320 + x
    /// the colour index of pixel (x, y) as on the screen, 200 rows of 320;
    /// byte 64,000 holds the decoder's 64,001st value (for a standard file
    /// the palette marker 12) and is never shown.
    vpc::far_ptr<char> buffer;
} pcx_picture,
    /// Pointer to a `pcx_picture_typ`, as the picture routines take it.
    *pcx_picture_ptr;

/// Reserves the picture block (64,001 bytes of the far heap) and stores it in
/// `image->buffer`; its contents are undefined until `PCX_load`.
///
/// A block the picture already holds is not released.  When the far heap
/// has no room it prints "during PCX_init(): " and "\ncouldn't allocate
/// screen buffer" on the console, waits for a key and ends the program with
/// exit status 1: it never returns then.
/// \param image the picture; only `buffer` is set
/// \return 1 (a failure does not return)
/// \see PCX_load, PCX_delete
///
/// Example: share/doc/tintorvanel/examples/sprites_mouse/sprites_mouse.cpp.
int PCX_init(pcx_picture_ptr image);

/// Reads a PCX file into a picture: its header, its pixels and its palette;
/// with `enable_palette`, also loads the palette into colour registers 0-255.
///
/// The file is opened for reading as it is named (relative to the current
/// directory; in the browser build, the page's own files).  When it cannot
/// be opened or read (missing, a directory, an I/O error) the routine prints
/// "\n Couldn't find file!" on the console, waits for a key and ends the
/// program with exit status 1: it never returns then.
///
/// The pixels after the 128-byte header are run-length coded: a byte of 192
/// or more repeats the next byte (its value - 192) times, any other byte is
/// one pixel.  They fill the block row after row until more than 64,000
/// values are stored (a run is never split, but nothing lands past the
/// block's last byte).  A file that ends early reads as bytes of 255 from
/// there on, so the rest of the picture becomes colour 255.  The palette is
/// the file's last 768 bytes, each component divided by 4 (255 becomes 63);
/// a file shorter than that takes its palette from its first bytes, with 63
/// for what it lacks.  No header field is examined.
/// \param filename the file's name (not null)
/// \param image a picture whose block `PCX_init` reserved; `header`,
///        `palette` and the block are filled in (with a null `buffer` the
///        pixels go nowhere)
/// \param enable_palette not 0: write the picture's palette to registers
///        0-255 (`set_palette_register`); 0: leave the registers alone
/// \return 1 (a failure does not return)
/// \see PCX_init, PCX_show_buffer, PCX_loadfile
///
/// Example: share/doc/tintorvanel/examples/sprites_mouse/sprites_mouse.cpp.
int PCX_load(const char* filename, pcx_picture_ptr image, int enable_palette);

/// Returns the picture block to the far heap.
///
/// The pointer is not cleared: the picture must not be shown, loaded, cut
/// from or deleted again until `PCX_init` has reserved a new block.  A null
/// block is ignored.
/// \param image the picture
/// \see PCX_init
void PCX_delete(pcx_picture_ptr image);

/// Shows a picture: copies the first 64,000 bytes of its block to the screen
/// through `video_buffer`, byte 0 to byte 0.
///
/// The palette is not touched: a picture loaded without its palette shows in
/// whatever colours the registers hold.  A picture without a block shows
/// nothing.
/// \param image the picture
/// \see PCX_load
///
/// Example: share/doc/tintorvanel/examples/sprites_mouse/sprites_mouse.cpp.
void PCX_show_buffer(pcx_picture_ptr image);

/// Shows a PCX file on the screen in one call: `PCX_init`, `PCX_load`,
/// `PCX_show_buffer` and `PCX_delete` on a picture of its own.
///
/// The picture stays on the screen and no block stays reserved.  Like
/// `PCX_load`, it prints a message, waits for a key and ends the program
/// (status 1) when the file cannot be read.
/// \param filename the file's name
/// \param enab_pal not 0: load the file's palette into the registers too
/// \return 1 (a failure does not return)
int PCX_loadfile(const char* filename, int enab_pal);

// --- sprites -------------------------------------------------------------------------

/// Sprite state: not active.  `sprite_init` sets it; no routine reads
/// `state`, which is for the caller.
constexpr int SPRITE_DEAD = 0;
/// Sprite state: active (for the caller).
constexpr int SPRITE_ALIVE = 1;
/// Sprite state: being removed (for the caller).
constexpr int SPRITE_DYING = 2;
/// The standard sprite width, 16 pixels (the initial `sprite_width`).
constexpr int SPRITE_WIDTH_16 = 16;
/// The standard sprite height, 16 pixels (the initial `sprite_height`).
constexpr int SPRITE_HEIGHT_16 = 16;
/// Frame slots in a sprite record (24): `sprite_typ::frames[0]` to
/// `frames[23]`.
constexpr int MAX_SPRITE_FRAMES = 24;

/// Width in pixels of every sprite frame and background (initially 16).
///
/// Every sprite routine here and in graph4.h, and `sprite_init`, reads the
/// size from this global and `sprite_height` at the time of the call, never
/// from the record.  A sprite's blocks are reserved at this size, so keep
/// both globals unchanged while its blocks are in use.  Width times height
/// must stay below 32,767 (a larger sprite gets no blocks).
extern int sprite_width;
/// Height in pixels of every sprite frame and background (initially 16).
/// Read like `sprite_width`.
extern int sprite_height;

/// A sprite: a position, up to 24 frame images and a saved copy of the
/// screen (or double buffer) beneath it, owned by the caller.
///
/// A frame image and the background are blocks of `sprite_width` x
/// `sprite_height` + 1 bytes, pixel (c, r) at byte r * `sprite_width` + c.
/// The sprite owns its background and every non-null frame;
/// `sprite_delete` releases them.  Most counters and fields are the caller's
/// own: no library routine reads them.
/// \see sprite_init, sprite, sprite_ptr
typedef struct sprite_typ {
    int x;             ///< Screen column of the top-left pixel.
    int y;             ///< Screen row of the top-left pixel.
    int x_old;         ///< Previous column, for the caller (`sprite_init` sets it to `x`).
    int y_old;         ///< Previous row, for the caller (`sprite_init` sets it to `y`).
    int width;         ///< Copy of `sprite_width` taken by `sprite_init`; the routines do not read it.
    int height;        ///< Copy of `sprite_height` taken by `sprite_init`; the routines do not read it.
    int counter_1;     ///< For the caller; no library routine sets or reads it.
    int counter_2;     ///< For the caller.
    int counter_3;     ///< For the caller.
    int threshold_1;   ///< For the caller.
    int threshold_2;   ///< For the caller.
    int threshold_3;   ///< For the caller.
    vpc::far_ptr<unsigned char> frames[MAX_SPRITE_FRAMES];   ///< Frame images; null marks an empty slot.
    int anim_clock;    ///< Animation clock, for the caller (set from `ac` by `sprite_init`).
    int anim_speed;    ///< Animation speed, for the caller (set from `as`).
    int motion_clock;  ///< Motion clock, for the caller (set from `mc`).
    int motion_speed;  ///< Motion speed, for the caller (set from `ms`).
    int curr_frame;    ///< Slot 0-23 the drawing routines draw; select a frame by storing into it.
    int num_frames;    ///< Frames cut into the sprite since `sprite_init` (counts every grab).
    int state;         ///< `SPRITE_DEAD`, `SPRITE_ALIVE` or `SPRITE_DYING`, for the caller.
    vpc::far_ptr<unsigned char> background;   ///< The saved rectangle beneath the sprite.
    int x_clip;        ///< For the caller.
    int y_clip;        ///< For the caller.
    int width_clip;    ///< For the caller.
    int height_clip;   ///< For the caller.
    int visible;       ///< For the caller.
    void* extra_data;  ///< The caller's own data; no library routine sets or reads it.
} sprite_type,
    /// Another name of `sprite_typ`.
    sprite,
    /// Pointer to a `sprite_typ`, as the sprite routines take it.
    *sprite_ptr;

/// Sets up a sprite at (x, y) with no frames and reserves its background
/// block.
///
/// Sets `x` and `x_old` to x, `y` and `y_old` to y, `width` and `height` from
/// `sprite_width` and `sprite_height`, the four clocks from `ac`, `as`, `mc`
/// and `ms`, `curr_frame` and `num_frames` to 0, `state` to `SPRITE_DEAD`, all
/// 24 frames to null, and `background` to a new block of `sprite_width` x
/// `sprite_height` + 1 bytes (null when the far heap has no room or the size
/// reaches 32,767; the background routines then do nothing).  The counters,
/// thresholds, clip fields, `visible` and `extra_data` keep what they held.
/// Blocks the record already holds are not released.
/// \param sprite the record to set up
/// \param x screen column of the top-left pixel
/// \param y screen row of the top-left pixel
/// \param ac initial animation clock (`anim_clock`), the caller's own
/// \param as animation speed (`anim_speed`), the caller's own
/// \param mc initial motion clock (`motion_clock`), the caller's own
/// \param ms motion speed (`motion_speed`), the caller's own
/// \see PCX_grab_bitmap, sprite_delete
///
/// Example: share/doc/tintorvanel/examples/sprites_mouse/sprites_mouse.cpp, `sprite_init(&ball, 152, 92, 0,
/// 0, 0, 0)`, then fills its frame 0 itself.
void sprite_init(sprite_ptr sprite, int x, int y, int ac, int as, int mc, int ms);

/// Cuts one cell of a picture into a frame slot of a sprite.
///
/// The picture is taken as a grid of cells of `sprite_width` x
/// `sprite_height` pixels (w x h), each framed by one-pixel lines that are
/// never copied: picture columns 0, w + 1, 2 (w + 1), ... and rows 0,
/// h + 1, 2 (h + 1), ... are the lines.  Cell (gx, gy) covers the columns
/// (w + 1) gx + 1 to (w + 1) gx + w and the rows (h + 1) gy + 1 to
/// (h + 1) gy + h; for 16 x 16 sprites the cells wholly inside a 320 x 200
/// picture are gx 0-17 and gy 0-10.  The slot gets a new block of w x h + 1
/// bytes (a block already in it is not released) and `num_frames` grows by
/// one, whatever the slot.  A slot outside 0-23 is ignored: nothing is
/// grabbed or counted.  Cells outside the picture are not checked (offsets
/// wrap in the picture's segment).
/// \param image the picture, loaded with `PCX_load`
/// \param sprite the sprite, set up with `sprite_init`
/// \param sprite_frame frame slot 0-23
/// \param grab_x cell column in the grid
/// \param grab_y cell row in the grid
/// \see sprite_init, draw_sprite
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (make_sprites) draws frames into the cells of the
/// grid on the screen, copies the screen into a picture block and cuts
/// them out.
void PCX_grab_bitmap(pcx_picture_ptr image, sprite_ptr sprite, int sprite_frame, int grab_x,
                     int grab_y);

/// Releases the sprite's background and all 24 frame blocks (null slots are
/// skipped).  The pointers are not cleared: the sprite must not be drawn,
/// saved, restored or deleted again until `sprite_init` has been called on
/// it anew.
/// \param sprite the sprite
/// \see sprite_init
///
/// Example: share/doc/tintorvanel/examples/sprites_mouse/sprites_mouse.cpp.
void sprite_delete(sprite_ptr sprite);

/// Draws frame `curr_frame` on the screen (through `video_buffer`) with its
/// top-left pixel at (`x`, `y`); frame pixels of colour 0 leave the screen
/// as it is.
///
/// Reads `sprite_width` and `sprite_height`.  No clipping: the rectangle must
/// lie on the screen (offsets wrap in the video window).  A `curr_frame`
/// outside 0-23 or an empty slot draws nothing.
/// \param sprite the sprite
/// \see behind_sprite, erase_sprite, draw_sprite_DB (graph4.h)
///
/// Example: share/doc/tintorvanel/examples/sprites_mouse/sprites_mouse.cpp: `erase_sprite`, move, then
/// `behind_sprite` and `draw_sprite`, once a frame.
void draw_sprite(sprite_ptr sprite);

/// Saves the screen rectangle at (`x`, `y`), `sprite_width` x
/// `sprite_height` pixels, into the sprite's `background`, one row at a time.
///
/// The same block serves `behind_sprite_DB`: a sprite keeps one saved
/// rectangle, from the screen or from the double buffer.  No clipping; does
/// nothing without a background block.
/// \param sprite the sprite
/// \see erase_sprite
void behind_sprite(sprite_ptr sprite);

/// Puts the saved `background` back on the screen at the sprite's current
/// (`x`, `y`): the exact reverse of `behind_sprite`.
///
/// The screen is restored as it was only if `x` and `y` did not change since
/// `behind_sprite`; `x_old` and `y_old` play no part.  Reads `sprite_width`
/// and `sprite_height`; no clipping.
/// \param sprite the sprite
/// \see behind_sprite, draw_sprite
void erase_sprite(sprite_ptr sprite);

/// Tests two sprites for a collision by their positions alone.
///
/// They collide when |x1 - x2| < `sprite_width` - `sprite_width` / 8 and
/// |y1 - y2| < `sprite_height` - `sprite_height` / 8 (divisions by a shift):
/// for 16 x 16 sprites, when they are at most 13 pixels apart both across
/// and down.  Frames, transparent pixels and `state` play no part; the order
/// of the two does not matter.
/// \param sprite_1 one sprite
/// \param sprite_2 the other
/// \return 1 for a collision, 0 for none
int sprite_collide(sprite_ptr sprite_1, sprite_ptr sprite_2);

// --- screen transitions ------------------------------------------------------------------

/// Transition: fade palette registers 0-254 towards black (20 passes of
/// -3 a component, one tick apart); register 255 is left alone.
constexpr int SCREEN_DARKNESS = 0;
/// Transition: fade registers 0-254 towards white (20 passes of +4 a
/// component up to 63, one tick apart).
constexpr int SCREEN_WHITENESS = 1;
/// Transition: black columns close in from the left and right edges, four a
/// frame (80 frames).
constexpr int SCREEN_SWIPE_X = 3;
/// Transition: black rows close in from the top and bottom edges, four a
/// frame (50 frames).
constexpr int SCREEN_SWIPE_Y = 4;
/// Transition: 300,010 black pixels at random places (`dos::rand`), no wait.
constexpr int SCREEN_DISSOLVE = 5;
/// Transition: like `SCREEN_DARKNESS` over all 256 registers.
constexpr int FULL_SCREEN_DARKNESS = 6;
/// Transition: black pixels along a diagonal walk of fixed steps from a
/// random start, no wait; every pixel except column 0 and row 0 ends black.
constexpr int SHEER = 8;

/// Takes the mode 13h screen away with one of seven effects and returns
/// when it has run to its end.
///
/// Nothing is restored afterwards: after a fade the palette stays faded
/// (keep it with `read_palette` first to put it back with `write_palette`),
/// after the others the screen stays black (colour 0, whatever register 0
/// holds).  The fades take 20 ticks (a little over a second), the swipes one
/// display frame a step, the pixel effects no waiting.  SCREEN_DISSOLVE and
/// SHEER draw from `dos::rand`, advancing its sequence.
/// \param effect `SCREEN_DARKNESS`, `SCREEN_WHITENESS`, `SCREEN_SWIPE_X`,
///        `SCREEN_SWIPE_Y`, `SCREEN_DISSOLVE`, `FULL_SCREEN_DARKNESS` or
///        `SHEER`; any other value (2, 7, below 0, above 8) does nothing
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_transitions) runs all seven.
void screen_transition(int effect);

// --- retrace ---------------------------------------------------------------------------------

/// Waits for the start of the next vertical retrace of the display (about
/// 70.086 a second on the virtual PC).
///
/// Reads port `VGA_INPUT_STATUS_1` (3DAh) until the bit `VGA_VRETRACE_MASK`
/// is clear (a retrace already under way may end), then until it is set.
/// So it always returns at the beginning of a retrace, and two calls in a
/// row return one display frame apart: a frame loop that draws after it
/// runs once a frame.  The same as `wait_for_vsync` in graph4.h.
/// \see wait_for_vsync, sleep
///
/// Example: share/doc/tintorvanel/demo/demo.cpp paces its frame loops with it (show_db_sprites).
void vretrace();
