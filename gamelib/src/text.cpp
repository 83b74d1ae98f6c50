// Text on the graphics screen from the ROM's 8 x 8 font: one glyph byte per
// cell row, bit 7 the leftmost pixel.
#include <cstdint>

#include "gamelib/graph1.h"
#include "surface.h"

void blit_char(int xc, int yc, char c, char color, int trans_flag) {
    gamelib::draw_glyph(video_buffer, xc, yc, c, static_cast<unsigned char>(color), trans_flag != 0);
}

void blit_string(int x, int y, char color, const char* string, int trans_flag) {
    for (int index = 0; string[index] != 0; ++index)
        blit_char(x + index * 8, y, string[index], color, trans_flag);
}
