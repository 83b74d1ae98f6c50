// dbuf_bitmaps: rectangles of pixels copied between buffers as bitmaps.
//
// A bitmap is a rectangle (x, y, width, height) and a block to hold it.
// bitmap_get copies the rectangle at the bitmap's (x, y) out of any buffer
// with 320-byte rows -- video_buffer, double_buffer or a picture block --
// and bitmap_put copies it back in at the bitmap's (x, y), which may have
// changed meanwhile, skipping colour 0 when asked.  Here a piece of the title
// picture's block is carried over the picture shown on the screen with the
// arrow keys: what lies under it is saved with bitmap_get first and put back
// when it moves on.  Top left, a ring drawn in the double buffer is put on
// the screen twice: opaque, its hole black, and transparent, the picture
// showing through the hole.
//
// Keys: the arrow keys move the piece, Esc quits.
#include <gamelib/graph2.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/keys.h>

#include "../launch.h"

constexpr int RING = 32;

static int dbuf_bitmaps() {
    setvmode(0x13);
    pcx_picture pic;
    PCX_init(&pic);
    PCX_load(example_picture("TNTitle.pcx").c_str(), &pic, 1);
    PCX_show_buffer(&pic);

    // A ring in the double buffer, colour 0 inside and out; then onto the
    // screen, opaque and transparent.
    if (!create_DB(200)) return 1;
    for (int y = 0; y < RING; ++y)
        for (int x = 0; x < RING; ++x) {
            const int d = (2 * x - RING + 1) * (2 * x - RING + 1) + (2 * y - RING + 1) * (2 * y - RING + 1);
            if (d < RING * RING && d > RING * RING / 4) putpixel_DB(x, y, 14);
        }
    bitmap ring = {0, 0, RING, RING, nullptr};
    bitmap_allocate(&ring, RING, RING);
    bitmap_get(&ring, double_buffer);
    ring.x = 8, ring.y = 8;
    bitmap_put(&ring, video_buffer, 0);
    ring.x = 48;
    bitmap_put(&ring, video_buffer, 1);

    // The piece: the painter's palette, cut from the picture's block.
    bitmap piece = {30, 148, 88, 44, nullptr}, under = piece;
    bitmap_allocate(&piece, piece.width, piece.height);
    bitmap_allocate(&under, under.width, under.height);
    bitmap_get(&piece, pic.buffer);
    piece.x = under.x = 200, piece.y = under.y = 96;
    bitmap_get(&under, video_buffer);
    bitmap_put(&piece, video_buffer, 0);

    for (;;) {
        wait_for_vsync();
        const unsigned char key = get_scan_code();
        if (key == SCAN_ESC) break;
        int x = piece.x, y = piece.y;
        if (key == SCAN_LEFT) x -= 8;
        if (key == SCAN_RIGHT) x += 8;
        if (key == SCAN_UP) y -= 8;
        if (key == SCAN_DOWN) y += 8;
        if ((x == piece.x && y == piece.y) || x < 0 || y < 0 || x + piece.width > 320 || y + piece.height > 200)
            continue;
        bitmap_put(&under, video_buffer, 0);   // what was there, back
        piece.x = under.x = x, piece.y = under.y = y;
        bitmap_get(&under, video_buffer);      // what will be covered, saved
        bitmap_put(&piece, video_buffer, 0);
    }
    bitmap_delete(&under);
    bitmap_delete(&piece);
    bitmap_delete(&ring);
    delete_DB();
    PCX_delete(&pic);
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "dbuf_bitmaps", dbuf_bitmaps); }
