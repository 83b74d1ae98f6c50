// The palette strip: all 256 palette entries drawn once as bars into an
// off-screen strip of 10 x 640 bytes, shown through a 124 x 9 window in the
// menu bar and scrolled sideways by 4 columns a step.
#include "editor/editor.h"

#include "gamelib/graph1.h"
#include "vpc/farptr.h"

vpc::far_ptr<unsigned char> scroll_buffer;
uint16_t scroll_height = 9;

void vline_scroll(int y1, int y2, int x, unsigned char color) {
    vpc::far_ptr<unsigned char> p = scroll_buffer + (static_cast<long>(y1) * STRIP_WIDTH + x);
    for (long y = y1; y <= y2; ++y) {
        *p = color;
        p += STRIP_WIDTH;
    }
}

void plot_scroll(int x, int y, unsigned char color) {
    scroll_buffer[static_cast<long>(y) * STRIP_WIDTH + x] = color;
}

void draw_palette() {
    vpc::far_memset(scroll_buffer, 0, STRIP_BYTES);
    unsigned char colour = 0;
    // Upper band: indices 0..127, three columns each.
    for (int col = 0; col < 384; col += 3) {
        for (int x = col; x < col + 3; ++x) vline_scroll(0, 4, x, colour);
        ++colour;
    }
    // Lower band: 128..255, carrying on from where the upper band stopped.
    for (int col = 0; col < 384; col += 3) {
        for (int x = col; x < col + 3; ++x) vline_scroll(5, 9, x, colour);
        ++colour;
    }
}

void show_view_port(vpc::far_ptr<char> buffer, int pos, int y_axis, int x_axis) {
    const vpc::far_ptr<unsigned char> strip = buffer;
    for (long y = 0; y < scroll_height; ++y) {
        vpc::far_memcpy(video_buffer + ((y_axis + y) * SCREEN_WIDTH + x_axis),
                        strip + (y * STRIP_WIDTH + pos), VIEW_PORT_WIDTH);
    }
}

namespace {

void redraw_window(int sx) { show_view_port(scroll_buffer, sx, VIEW_PORT_Y, VIEW_PORT_X); }

} // namespace

void scroll_key_left(int* sx) {
    *sx -= SCROLL_STEP;
    sleep(1);
    if (*sx < 0) *sx = 0;
    redraw_window(*sx);
}

void scroll_key_right(int* sx) {
    *sx += SCROLL_STEP;
    sleep(1);
    if (*sx > SCROLL_KEY_MAX) *sx = SCROLL_KEY_MAX;
    redraw_window(*sx);
}

void scroll_arrow_left(int* sx) {
    sleep(1);
    *sx -= SCROLL_STEP;
    if (*sx < 0) *sx = 0;
    redraw_window(*sx);
}

void scroll_arrow_right(int* sx) {
    sleep(1);
    *sx += SCROLL_STEP;
    if (*sx > SCROLL_ARROW_MAX) *sx = SCROLL_ARROW_MAX;
    redraw_window(*sx);
}

void fill_color_well_1(unsigned char color) {
    for (int x = 64; x <= 70; ++x) vline(3, 11, x, color);
}

void fill_color_well_2(unsigned char color) {
    for (int x = 77; x <= 83; ++x) vline(3, 11, x, color);
}
