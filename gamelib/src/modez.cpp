// Mode Z: the planar 320 x 400 mode made from mode 13h by turning off chain-4
// and the doubled scan lines.  Pixel (x, y) is byte y * 80 + x / 4 of plane
// x mod 4; the sequencer's map mask picks the planes a write reaches.
#include <cstdint>

#include "gamelib/graph1.h"
#include "vpc/dos.h"

vpc::far_ptr<unsigned char> page_0_buffer = dos::MK_FP(0xA000, 0x0000);
vpc::far_ptr<unsigned char> page_1_buffer = dos::MK_FP(0xA000, 0x8000);

namespace {
constexpr uint16_t SEQUENCER_INDEX = 0x3C4;
constexpr uint16_t SEQUENCER_DATA = 0x3C5;
constexpr uint16_t CRT_INDEX = 0x3D4;
constexpr uint16_t CRT_DATA = 0x3D5;
constexpr uint16_t GFX_INDEX = 0x3CE;
constexpr uint16_t GFX_DATA = 0x3CF;

// One read-modify-write of an indexed VGA register.
void modify(uint16_t index_port, uint16_t data_port, uint8_t index, uint8_t and_mask, uint8_t or_mask) {
    dos::outp(index_port, index);
    const uint8_t v = dos::inp(data_port);
    dos::outp(data_port, static_cast<uint8_t>((v & and_mask) | or_mask));
}
} // namespace

void set_mode_z() {
    dos::REGS r{};
    r.x.ax = 0x0013;
    dos::int86(0x10, &r, &r);

    modify(CRT_INDEX, CRT_DATA, 0x09, 0xF0, 0x00);   // maximum scan line: each row once
    modify(CRT_INDEX, CRT_DATA, 0x14, 0xBF, 0x00);   // underline location: double words off
    modify(CRT_INDEX, CRT_DATA, 0x17, 0xFF, 0x40);   // mode control: byte addressing
    modify(GFX_INDEX, GFX_DATA, 0x05, 0xEF, 0x00);   // graphics mode: odd/even off
    modify(GFX_INDEX, GFX_DATA, 0x06, 0xFD, 0x00);   // miscellaneous: chaining off
    modify(SEQUENCER_INDEX, SEQUENCER_DATA, 0x04, 0xF7, 0x00);   // memory mode: chain-4 off
    modify(SEQUENCER_INDEX, SEQUENCER_DATA, 0x04, 0xFF, 0x04);   // memory mode: odd/even off

    dos::outp(SEQUENCER_INDEX, 0x02);   // map mask: all four planes
    dos::outp(SEQUENCER_DATA, 0x0F);

    vpc::far_fill16(video_buffer, 0x0000, 16000);
}

void fill_screen_z(int color) {
    dos::outpw(SEQUENCER_INDEX, 0x0F02);
    const uint8_t c = static_cast<uint8_t>(color);
    vpc::far_fill16(video_buffer, static_cast<uint16_t>(c | (c << 8)), 16000);
}

void write_pixel_z(int x, int y, int color) {
    dos::outpw(SEQUENCER_INDEX, static_cast<uint16_t>(0x02 | ((1u << (x & 3)) << 8)));
    const unsigned uy = static_cast<unsigned>(y);
    const uint16_t offset = static_cast<uint16_t>((uy << 6) + (uy << 4) + static_cast<unsigned>(x >> 2));
    video_buffer[offset] = static_cast<unsigned char>(color);
}
