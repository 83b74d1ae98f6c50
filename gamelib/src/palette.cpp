// The VGA colour palette (the DAC): single registers through the index and
// data ports, and ranges of registers kept in an RGB_palette.
#include <cstdint>

#include "gamelib/graph1.h"
#include "vpc/dos.h"

namespace {
constexpr uint16_t PALETTE_MASK = 0x3C6;
constexpr uint16_t PALETTE_REGISTER_RD = 0x3C7;
constexpr uint16_t PALETTE_REGISTER_WR = 0x3C8;
constexpr uint16_t PALETTE_DATA = 0x3C9;

// The part of start..end that names entries of the palette's colour array.
// Registers outside 0..255 do not exist, and their entries would lie outside
// the structure.
inline void clamp_range(int start_reg, int end_reg, int* first, int* last) {
    *first = start_reg < 0 ? 0 : start_reg;
    *last = end_reg > 255 ? 255 : end_reg;
}
} // namespace

void set_palette_register(int index, RGB_color_ptr color) {
    dos::outp(PALETTE_MASK, 0xFF);
    dos::outp(PALETTE_REGISTER_WR, static_cast<uint8_t>(index));
    dos::outp(PALETTE_DATA, color->red);
    dos::outp(PALETTE_DATA, color->green);
    dos::outp(PALETTE_DATA, color->blue);
}

void get_palette_register(int index, RGB_color_ptr color) {
    dos::outp(PALETTE_MASK, 0xFF);
    dos::outp(PALETTE_REGISTER_RD, static_cast<uint8_t>(index));
    color->red = dos::inp(PALETTE_DATA);
    color->green = dos::inp(PALETTE_DATA);
    color->blue = dos::inp(PALETTE_DATA);
}

void make_color(char r, char g, char b, int pal_num) {
    RGB_color color;
    color.red = static_cast<unsigned char>(r);
    color.green = static_cast<unsigned char>(g);
    color.blue = static_cast<unsigned char>(b);
    set_palette_register(pal_num, &color);
    sleep(1);
}

void read_palette(int start_reg, int end_reg, RGB_palette_ptr the_palette) {
    int first = 0, last = 0;
    clamp_range(start_reg, end_reg, &first, &last);
    for (int index = first; index <= last; ++index) {
        RGB_color color;
        get_palette_register(index, &color);
        the_palette->colors[index].red = color.red;
        the_palette->colors[index].green = color.green;
        the_palette->colors[index].blue = color.blue;
    }
    the_palette->start_reg = start_reg;
    the_palette->end_reg = end_reg;
}

void write_palette(int start_reg, int end_reg, RGB_palette_ptr the_palette) {
    int first = 0, last = 0;
    clamp_range(start_reg, end_reg, &first, &last);
    for (int index = first; index <= last; ++index)
        set_palette_register(index, &the_palette->colors[index]);
}
