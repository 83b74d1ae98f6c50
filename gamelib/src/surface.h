// What the library's routines share about surfaces with the screen's row
// layout (320 bytes a row): the screen itself, a picture block, the double
// buffer.  Private to the library.
#pragma once

#include <cstdint>

#include "vpc/farptr.h"

namespace gamelib {

// Byte offset of (x, y) on a 320-byte-row surface: y * 256 + y * 64 + x in
// 16-bit arithmetic, so that any coordinate lands inside the 64 KiB segment.
inline uint16_t surface_offset(long x, long y) {
    const unsigned long uy = static_cast<unsigned long>(y);
    return static_cast<uint16_t>((uy << 8) + (uy << 6) + static_cast<unsigned long>(x));
}

// Copies the w x h rectangle at (x, y) of `surface` into the packed block
// `block` (w bytes a row), or back from it; rows wrap inside the surface's
// segment.  Nothing for w <= 0.
void save_rect(vpc::far_ptr<unsigned char> block, vpc::far_ptr<unsigned char> surface, int x, int y, int w, int h);
void restore_rect(vpc::far_ptr<unsigned char> block, vpc::far_ptr<unsigned char> surface, int x, int y, int w,
                  int h);

// Draws the ROM font's glyph `c` with its top-left corner at (xc, yc) of
// `surface`: set bits in `ink`, clear ones in colour 0 unless `transparent`.
void draw_glyph(vpc::far_ptr<unsigned char> surface, int xc, int yc, char c, unsigned char ink, bool transparent);

} // namespace gamelib
