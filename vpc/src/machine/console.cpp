// Console output at the text cursor.  In mode 13h the screen is a grid of
// 40 x 25 cells of 8 x 8 pixels and each character is drawn as an opaque cell
// (colour 15 on 0) from the ROM font into video memory; in text mode it is
// stored with attribute 07h in the 80 x 25 text screen at B800h.  Backspace
// moves back one cell without erasing, carriage return goes to column 0, a
// newline also returns the carriage (DOS text output), a tab goes to the next
// multiple of 8; writing past the last row scrolls the screen up one row.
// Everything is also kept in the console log and copied to standard error.
#include <cstdio>
#include <cstring>

#include "internal.h"

namespace vpc {

namespace {

constexpr uint8_t TEXT_COLOR = 15;

void scroll_up() {
    Machine& mc = m();
    if (mc.vga.mode == 0x13) {
        Segment& v = mc.video;
        for (uint32_t i = 0; i + 2560 < 64000; ++i)
            v.write8(static_cast<uint16_t>(i), v.read8(static_cast<uint16_t>(i + 2560)));
        for (uint32_t i = 64000 - 2560; i < 64000; ++i) v.write8(static_cast<uint16_t>(i), 0);
    } else {
        uint8_t* t = mc.text.mem.get();
        std::memmove(t, t + 160, 160 * 24);
        for (int i = 0; i < 80; ++i) {
            t[160 * 24 + i * 2] = ' ';
            t[160 * 24 + i * 2 + 1] = 0x07;
        }
    }
}

void draw_cell(char ch) {
    Machine& mc = m();
    Console& c = mc.con;
    const uint8_t code = static_cast<uint8_t>(ch);
    if (mc.vga.mode == 0x13) {
        const uint8_t* glyph = rom_font_8x8 + (code & 0x7F) * 8;
        uint16_t off = static_cast<uint16_t>(c.row * 8 * 320 + c.col * 8);
        // Plain video memory takes the pixels straight; otherwise the
        // window's own handler does.
        uint8_t* const direct = mc.video.wr;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const uint8_t v = (glyph[y] & (0x80 >> x)) ? TEXT_COLOR : 0;
                const uint16_t at = static_cast<uint16_t>(off + x);
                if (direct) direct[at] = v;
                else mc.video.write8(at, v);
            }
            off = static_cast<uint16_t>(off + 320);
        }
    } else {
        uint8_t* t = mc.text.mem.get() + (c.row * 80 + c.col) * 2;
        t[0] = code;
        t[1] = 0x07;
    }
}

} // namespace

void console_put(char ch) {
    Machine& mc = m();
    Console& c = mc.con;
    const int cols = mc.vga.mode == 0x13 ? 40 : 80;
    auto newline = [&] {
        c.col = 0;
        if (++c.row >= 25) {
            c.row = 24;
            scroll_up();
        }
    };
    switch (ch) {
    case '\n': newline(); return;
    case '\r': c.col = 0; return;
    case '\b':
        if (c.col > 0) --c.col;
        return;
    case '\a': return;
    case '\t':
        do console_put(' '); while (c.col % 8 != 0);
        return;
    default: break;
    }
    draw_cell(ch);
    if (++c.col >= cols) newline();
}

void console_write(const char* s, size_t n) {
    Machine& mc = m();
    mc.con.log.append(s, n);
    if (mc.con.echo) {
        std::fwrite(s, 1, n, stderr);
        std::fflush(stderr);
    }
    for (size_t i = 0; i < n; ++i) console_put(s[i]);
}

const std::string& console_log() { return m().con.log; }
void set_console_echo(bool echo) { m().con.echo = echo; }

} // namespace vpc
