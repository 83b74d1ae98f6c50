// The double buffer: one off-screen far-heap block with the screen's row
// layout (320 bytes a row), plus one spare row behind the buffer proper.

#include "gamelib/graph4.h"
#include "surface.h"
#include "vpc/dos.h"

vpc::far_ptr<unsigned char> double_buffer = nullptr;
unsigned int buffer_height = 200;
unsigned int buffer_size = 32000;

namespace {

constexpr int MAX_DB_LINES = 203;   // 204 rows of 320 bytes still fit one block

} // namespace

int create_DB(int num_lines) {
    // The block size is a 16-bit unsigned number: heights above 203 would
    // wrap round to a block too small for the rows asked for, and a negative
    // height asks for nothing.  Both are refused like a heap that has no room.
    if (num_lines < 0 || num_lines > MAX_DB_LINES) {
        double_buffer = nullptr;
    } else {
        const uint16_t size = static_cast<uint16_t>((num_lines + 1) * 320);
        double_buffer = dos::farmalloc(size);
    }
    if (!double_buffer) {
        dos::printf("\n COuldn't allocate double buffer.");
        return 0;
    }
    buffer_height = static_cast<unsigned>(num_lines);
    buffer_size = static_cast<unsigned>(num_lines) * 320u / 2u;
    vpc::far_memset(double_buffer, 0, static_cast<unsigned long>(num_lines) * 320ul);
    return 1;
}

void fill_DB(int color) {
    if (!double_buffer) return;
    vpc::far_memset(double_buffer, static_cast<uint8_t>(color),
                    static_cast<unsigned long>(buffer_height) * 320ul);
}

void fill_DB_asm(int color) {
    if (!double_buffer) return;
    const uint8_t b = static_cast<uint8_t>(color);
    vpc::far_fill16(double_buffer, static_cast<uint16_t>(b | (b << 8)), buffer_size);
}

// The pointer goes back to null with the block, so that a buffer released
// once can neither be drawn into nor released a second time.
void delete_DB() {
    if (double_buffer) dos::farfree(double_buffer);
    double_buffer = nullptr;
}

void putpixel_DB(int x, int y, unsigned char color) {
    if (!double_buffer) return;
    double_buffer[gamelib::surface_offset(x, y)] = color;
}

void blit_char_DB(int xc, int yc, char c, int color, int trans_flag) {
    if (!double_buffer) return;
    gamelib::draw_glyph(double_buffer, xc, yc, c, static_cast<unsigned char>(color), trans_flag != 0);
}

void blit_string_DB(int x, int y, int color, const char* string, int trans_flag) {
    for (int index = 0; string[index] != 0; ++index)
        blit_char_DB(x + index * 8, y, string[index], color, trans_flag);
}
