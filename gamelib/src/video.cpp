// Mode 13h video: mode switching through the video BIOS, the screen pointers,
// single pixels, horizontal and vertical lines, filled rectangles and the
// whole-screen fills.
//
// Screen offsets are 16-bit and wrap inside the 64 KiB window; every offset
// below is formed as a uint16_t, so a coordinate off the screen lands
// somewhere in the window and never outside it.
#include <cstdint>

#include "gamelib/graph1.h"
#include "gamelib/graph6.h"
#include "surface.h"
#include "vpc/dos.h"
#include "vpc/farptr.h"

vpc::far_ptr<unsigned char> video_buffer = dos::MK_FP(0xA000, 0);
vpc::far_ptr<uint16_t> video_buffer_w = dos::MK_FP(0xA000, 0);
vpc::far_ptr<unsigned char> rom_char_set = dos::MK_FP(0xF000, 0xFA6E);

namespace {

// put_pixel and get_pixel address the window at A000h themselves, not
// through video_buffer.

// y * 320 + x as the pixel routines form it: y * 64 by a shift, y * 256 by
// exchanging the two bytes of the 16-bit y (equal for rows 0 to 255).
inline uint16_t pixel_offset(int x, int y) {
    const uint16_t uy = static_cast<uint16_t>(y);
    const uint16_t swapped = static_cast<uint16_t>((uy << 8) | (uy >> 8));
    return static_cast<uint16_t>((uy << 6) + swapped + static_cast<uint16_t>(x));
}

} // namespace

int detectVGA() {
    dos::REGS r{};
    r.x.bx = 0xFFFF;
    r.x.ax = 0x101A;
    dos::int86(0x10, &r, &r);
    return r.x.bx == 0xFFFF ? 0 : 1;
}

void setvmode(int mode) {
    if (!detectVGA()) {
        dos::printf("\nA VGA card needs to be present");
        dos::printf("\nin order to run this program!");
        return;
    }
    dos::REGS r{};
    r.h.ah = 0x00;
    r.h.al = static_cast<uint8_t>(mode);
    dos::int86(0x10, &r, &r);
}

// The segment is the constant A000h, not a pointer read from memory.
void put_pixel(int x, int y, unsigned char color) {
    *vpc::far_ptr<unsigned char>(dos::MK_FP(0xA000, pixel_offset(x, y))) = color;
}

char get_pixel(int x, int y) {
    return static_cast<char>(static_cast<unsigned char>(*vpc::far_ptr<unsigned char>(dos::MK_FP(0xA000, pixel_offset(x, y)))));
}

void vline(int y1, int y2, int x, unsigned char color) {
    if (y1 > y2) {
        const int t = y1;
        y1 = y2;
        y2 = t;
    }
    vpc::far_ptr<unsigned char> p = video_buffer + gamelib::surface_offset(x, y1);
    const long long length = static_cast<long long>(y2) - y1;
    for (long long i = 0; i <= length; ++i) {
        *p = color;
        p += 320;
    }
}

void hline(int x1, int x2, int y, unsigned char color) {
    const uint16_t uy = static_cast<uint16_t>(y);
    const uint16_t line_offset = static_cast<uint16_t>((uy << 7) + (uy << 5));
    const uint16_t middle_word = static_cast<uint16_t>(color | (color << 8));
    const vpc::far_ptr<uint16_t> row = video_buffer_w + line_offset;
    const long first = x1 >> 1;
    const long last = x2 >> 1;

    // One word of the row, its pixels 2w (low byte) and 2w + 1 (high byte)
    // set where they lie within x1..x2 and kept elsewhere.
    auto partial = [&](long w) {
        const long lo_px = w * 2, hi_px = w * 2 + 1;
        const bool lo_in = lo_px >= x1 && lo_px <= x2;
        const bool hi_in = hi_px >= x1 && hi_px <= x2;
        if (lo_in && hi_in) {
            row[w] = middle_word;
        } else if (lo_in || hi_in) {
            const uint16_t keep = static_cast<uint16_t>(row[w]);
            row[w] = lo_in ? static_cast<uint16_t>((keep & 0xFF00) | color)
                           : static_cast<uint16_t>((keep & 0x00FF) | (color << 8));
        }
    };

    partial(first);
    for (long w = first + 1; w < last; ++w) row[w] = middle_word;
    if (last != first) partial(last);
}

void fill_screen(char value) {
    vpc::far_memset(video_buffer, static_cast<uint8_t>(value), 64000);
}

void fill_screen_asm(unsigned char color) {
    vpc::far_fill16(video_buffer, static_cast<uint16_t>(color | (color << 8)), 32000);
}

void draw_rectangle(int x1, int y1, int x2, int y2, int color) {
    vpc::far_ptr<unsigned char> p = video_buffer + gamelib::surface_offset(x1, y1);
    // The block fill's count is a 16-bit size, as the run-time library's was.
    const uint16_t width = static_cast<uint16_t>(static_cast<unsigned>(x2) + 1u - static_cast<unsigned>(x1));
    for (long long row = y1; row <= y2; ++row) {
        vpc::far_memset(p, static_cast<uint8_t>(color), width);
        p += 320;
    }
}
