// Rectangles and glyphs on 320-byte-row surfaces, for the screen and the
// double buffer alike.
#include "surface.h"

#include "gamelib/graph1.h"

namespace gamelib {

// Nothing is clipped at the right edge: with x = 310 and w = 16, the last 6 bytes of each row come
// from the start of the next.
void save_rect(vpc::far_ptr<unsigned char> block, vpc::far_ptr<unsigned char> surface, int x, int y, int w, int h) {
    if (w <= 0) return;
    uint16_t offset = surface_offset(x, y);
    for (int r = 0; r < h; ++r) {
        vpc::far_memcpy(block + static_cast<long>(r) * w, surface + offset, static_cast<unsigned long>(w));
        offset = static_cast<uint16_t>(offset + 320);
    }
}

// The block holds no geometry, so x, y, w and h must match the save for the bytes to return to
// their places.
void restore_rect(vpc::far_ptr<unsigned char> block, vpc::far_ptr<unsigned char> surface, int x, int y, int w,
                  int h) {
    if (w <= 0) return;
    uint16_t offset = surface_offset(x, y);
    for (int r = 0; r < h; ++r) {
        vpc::far_memcpy(surface + offset, block + static_cast<long>(r) * w, static_cast<unsigned long>(w));
        offset = static_cast<uint16_t>(offset + 320);
    }
}

void draw_glyph(vpc::far_ptr<unsigned char> surface, int xc, int yc, char c, unsigned char ink, bool transparent) {
    // The cast makes codes of 128 and over negative whether or not plain char is signed: 0xC8
    // becomes -56, 448 bytes before rom_char_set.
    vpc::far_ptr<unsigned char> glyph = rom_char_set + static_cast<long>(static_cast<signed char>(c)) * 8;
    uint16_t offset = surface_offset(xc, yc);
    for (int row = 0; row < 8; ++row) {
        const unsigned char bits = glyph[row];
        unsigned mask = 0x80;
        for (int col = 0; col < 8; ++col) {
            // Each column wraps by itself: from offset 65532, columns 4 to 7 land at 0 to 3.
            const uint16_t at = static_cast<uint16_t>(offset + col);
            if (bits & mask) surface[at] = ink;
            else if (!transparent) surface[at] = 0;
            mask >>= 1;
        }
        offset = static_cast<uint16_t>(offset + 320);
    }
}

} // namespace gamelib
