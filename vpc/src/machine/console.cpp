// Console output at the text cursor.  In mode 13h the screen is a grid of
// 40 x 25 cells of 8 x 8 pixels and each character is drawn as an opaque cell
// (colour 15 on 0) from the ROM font into video memory; in text mode it is
// stored with attribute 07h in the 80 x 25 text screen at B800h.  Backspace
// moves back one cell without erasing, carriage return goes to column 0, a
// newline also returns the carriage (DOS text output), a tab goes to the next
// multiple of 8; writing past the last row scrolls the screen up one row.
//
// The text is also kept in the console log, its last CONSOLE_LOG_BYTES only,
// and, when asked (set_console_echo), shown on standard error as a terminal
// shows text: one line for each row the text was written on, ended where
// the cursor leaves it (a newline, the end of the row, a jump of the cursor)
// or the program ends; a backspace or carriage return moves back along it,
// and what is written there replaces what it passes over.  A row left with
// nothing but blanks in it (a prompt cleared) gives no line.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "internal.h"

namespace vpc {

namespace {

constexpr uint8_t TEXT_COLOR = 15;

// The echo's line goes out, ended by a newline; `blank_too` also for a line
// of nothing but blanks (an empty line printed on purpose).
void end_line(bool blank_too) {
    Console& c = m().con;
    if (!c.echo) return;
    const size_t end = c.line.find_last_not_of(' ');
    if (end != std::string::npos || blank_too) {
        c.line.resize(end == std::string::npos ? 0 : end + 1);
        c.line += '\n';
        std::fwrite(c.line.data(), 1, c.line.size(), stderr);
        std::fflush(stderr);
    }
    c.line.clear();
    c.line_pos = 0;
}

void echo_char(char ch) {
    Console& c = m().con;
    if (!c.echo) return;
    if (c.line_pos < c.line.size()) c.line[c.line_pos] = ch;
    else c.line.push_back(ch);
    ++c.line_pos;
}

void scroll_up() {
    Machine& mc = m();
    if (mc.vga.mode == 0x13) {
        Segment& v = mc.video;
        for (uint32_t i = 0; i + 2560 < 64000; ++i)
            v.write8(static_cast<uint16_t>(i), v.read8(static_cast<uint16_t>(i + 2560)));
        for (uint32_t i = 64000 - 2560; i < 64000; ++i) v.write8(static_cast<uint16_t>(i), 0);
    } else {
        uint8_t* t = mc.text.mem;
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
        const uint8_t fg = c.attr < 0 ? TEXT_COLOR : static_cast<uint8_t>(c.attr & 0x0F);
        const uint8_t bg = c.attr < 0 ? 0 : static_cast<uint8_t>((c.attr >> 4) & 0x07);
        uint16_t off = static_cast<uint16_t>(c.row * 8 * 320 + c.col * 8);
        // Plain video memory takes the pixels straight; otherwise the
        // window's own handler does.
        uint8_t* const direct = mc.video.wr;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const uint8_t v = (glyph[y] & (0x80 >> x)) ? fg : bg;
                const uint16_t at = static_cast<uint16_t>(off + x);
                if (direct) direct[at] = v;
                else mc.video.write8(at, v);
            }
            off = static_cast<uint16_t>(off + 320);
        }
    } else {
        uint8_t* t = mc.text.mem + (c.row * 80 + c.col) * 2;
        t[0] = code;
        t[1] = c.attr < 0 ? 0x07 : static_cast<uint8_t>(c.attr);
    }
}

} // namespace

void console_put(char ch) {
    Machine& mc = m();
    Console& c = mc.con;
    const int cols = mc.vga.mode == 0x13 ? 40 : 80;
    auto newline = [&] {
        end_line(ch == '\n');
        c.col = 0;
        if (++c.row >= 25) {
            c.row = 24;
            scroll_up();
        }
    };
    switch (ch) {
    case '\n': newline(); return;
    case '\r':
        c.col = 0;
        c.line_pos = 0;
        return;
    case '\b':
        if (c.col > 0) --c.col;
        if (c.line_pos > 0) --c.line_pos;
        return;
    case '\a': return;
    case '\t':
        do console_put(' '); while (c.col % 8 != 0);
        return;
    default: break;
    }
    draw_cell(ch);
    echo_char(ch);
    if (++c.col >= cols) newline();
}

void console_write(const char* s, size_t n) {
    Console& c = m().con;
    // Cut back to the limit only now and then: a cut moves the whole tail.
    if (c.log.size() + n > 2 * CONSOLE_LOG_BYTES) {
        const size_t keep = std::min(c.log.size(), n >= CONSOLE_LOG_BYTES ? 0 : CONSOLE_LOG_BYTES - n);
        c.log.erase(0, c.log.size() - keep);
        if (n > CONSOLE_LOG_BYTES) {
            c.log.append(s + n - CONSOLE_LOG_BYTES, CONSOLE_LOG_BYTES);
        } else {
            c.log.append(s, n);
        }
    } else {
        c.log.append(s, n);
    }
    for (size_t i = 0; i < n; ++i) console_put(s[i]);
}

void console_cursor_moved() { end_line(false); }
void console_end_echo() { end_line(false); }

const std::string& console_log() {
    std::string& log = m().con.log;
    if (log.size() > CONSOLE_LOG_BYTES) log.erase(0, log.size() - CONSOLE_LOG_BYTES);
    return log;
}

void set_console_echo(bool echo) {
    if (!echo) end_line(false);
    m().con.echo = echo;
}

void console_note(const std::string& text) {
    if (m().backend) m().backend->note(text);
    if (!m().con.echo) return;
    end_line(false);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace vpc
