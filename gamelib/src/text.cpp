// Text on the graphics screen from the ROM's 8 x 8 font: one glyph byte per
// cell row, bit 7 the leftmost pixel.
#include <cstdint>

#include "gamelib/graph1.h"

void blit_char(int xc, int yc, char c, char color, int trans_flag) {
    vpc::far_ptr<unsigned char> glyph = rom_char_set + static_cast<long>(static_cast<signed char>(c)) * 8;
    const unsigned uy = static_cast<unsigned>(yc);
    uint16_t offset = static_cast<uint16_t>((uy << 8) + (uy << 6) + static_cast<unsigned>(xc));
    const unsigned char ink = static_cast<unsigned char>(color);

    for (int row = 0; row < 8; ++row) {
        const unsigned char bits = *glyph;
        unsigned char mask = 0x80;
        for (int col = 0; col < 8; ++col) {
            const vpc::far_ptr<unsigned char> dst = video_buffer + static_cast<uint16_t>(offset + col);
            if (bits & mask)
                *dst = ink;
            else if (trans_flag == 0)
                *dst = 0;
            mask = static_cast<unsigned char>(mask >> 1);
        }
        offset = static_cast<uint16_t>(offset + 320);
        ++glyph;
    }
}

void blit_string(int x, int y, char color, const char* string, int trans_flag) {
    for (int index = 0; string[index] != 0; ++index)
        blit_char(x + index * 8, y, string[index], color, trans_flag);
}
