// The console of the DOS compilers: conio's text attribute, cursor and
// keyboard calls, and the standard streams on the virtual PC's screen and
// keyboard (a line at a time with echo and Backspace, as DOS's console
// read it), with exit, rand and system of <stdlib.h>.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Two output paths meet in vpc::console_write. The conio calls pass through conio_put, which lends
// the console their attribute, while printf, puts and the C streams write without it. Input splits
// the same way: getch takes a pushed-back character or a key from dos::getch, and stdin takes its
// bytes from a line that read_line has edited and echoed. ConsoleState holds what must last
// between calls, and reset_console puts it back through the machine's reset hooks. The rest are
// small <stdlib.h> calls that keep the 16-bit and 32-bit widths of DOS types.
#define TV_DOS_RUNTIME 1
#include "dosrt/internal.h"
#include "common/text.h"
#include "machine/internal.h"

#include "../../dos-include/alloc.h"
#include "../../dos-include/conio.h"
#include "../../dos-include/dos.h"

namespace {

using vpc::m;

// One instance serves the whole program. The character in ungot belongs to conio alone, and line
// and pos belong to stdin alone, so a character pushed back by ungetch is never seen by stdin.
struct ConsoleState {
    int attr = 0x07;          // conio's text attribute
    int last_mode = 3;        // the mode before the last textmode
    int ungot = -1;           // the character ungetch pushed back
    std::string line;         // the keyboard's line being read by stdin
    size_t pos = 0;           // the next character of it to give
    bool line_eof = false;    // the line ended by Ctrl-Z
};

ConsoleState& st() {
    static ConsoleState s;
    return s;
}

// Mode 13h is 320 pixels wide, which gives 40 columns of 8-pixel characters.
int columns() { return m().vga.mode == 0x13 ? 40 : 80; }

// Writes one character through the console in conio's attribute: "\n"
// moves down a row without returning the carriage, as conio's output did.
void conio_put(char c) {
    vpc::Console& con = m().con;
    // The attribute is lent to the console for this one write. The -1 set afterwards takes it
    // back, so output from printf or puts does not inherit conio's colours.
    con.attr = st().attr;
    if (c == '\n') {
        // The console's own newline also changes the column, so it is saved here and put back
        // after the write.
        const int col = con.col;
        vpc::console_write(&c, 1);
        con.col = col;
    } else {
        vpc::console_write(&c, 1);
    }
    con.attr = -1;
}

// The keyboard's next line for stdin, echoed as typed: Backspace takes the
// last character back, Enter ends the line (given with its '\n'), Ctrl-Z
// at the start of a line is the end of the file.  Keys without a
// character are dropped.
void read_line() {
    ConsoleState& s = st();
    s.line.clear();
    s.pos = 0;
    for (;;) {
        const int c = dos::getch();
        if (c == 0 || c == 0xE0) {
            // A 0 or E0h counts as the first half of a key only while its scan code is waiting.
            // Reading again without that test would swallow the next key typed.
            if (m().kbd.pending_scan >= 0) dos::getch();   // the scan code of a key without a character
            continue;
        }
        if (c == '\r' || c == '\n') {
            vpc::console_write("\n", 1);
            s.line += '\n';
            return;
        }
        if (c == '\b') {
            if (!s.line.empty()) {
                s.line.pop_back();
                // Steps back, blanks the character and steps back again, so the screen matches the
                // shortened line.
                vpc::console_write("\b \b", 3);
            }
            continue;
        }
        // Later in a line Ctrl-Z falls through and is kept as an ordinary character.
        if (c == 0x1A && s.line.empty()) {
            vpc::console_write("^Z\n", 3);
            s.line_eof = true;
            return;
        }
        if (c == 0x1B) continue;
        const char ch = static_cast<char>(c);
        vpc::console_write(&ch, 1);
        s.line += ch;
    }
}

// Hands out the current line across as many reads as it takes, and asks the keyboard for another
// only when pos reaches its end. With "abc" and Enter held, a 1-byte read gives 'a' and leaves pos
// at 1. Returning 0 is how the C library learns of the end of the file.
ssize_t stream_read(void*, char* buf, size_t size) {
    ConsoleState& s = st();
    if (size == 0) return 0;
    if (s.pos >= s.line.size()) {
        if (s.line_eof) {
            s.line_eof = false;
            return 0;
        }
        read_line();
        if (s.line_eof) {
            s.line_eof = false;
            return 0;
        }
    }
    size_t n = s.line.size() - s.pos;
    if (n > size) n = size;
    std::memcpy(buf, s.line.data() + s.pos, n);
    s.pos += n;
    return static_cast<ssize_t>(n);
}

ssize_t stream_write(void*, const char* buf, size_t size) {
    vpc::console_write(buf, size);
    return static_cast<ssize_t>(size);
}

FILE* make_stream(bool input) {
    cookie_io_functions_t io{};
    if (input) io.read = stream_read;
    else io.write = stream_write;
    // The stream is unbuffered, so printf's output reaches the screen in order with cputs and
    // puts, which bypass the stream, and no typed text waits in the library where reset_console
    // could not drop it.
    FILE* f = fopencookie(nullptr, input ? "r" : "w", io);
    if (f) setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

// Text memory through its segment, as the console writes it.
void fill_text(int from, int to, uint8_t attr) {
    vpc::Segment& t = m().text;
    // Each cell is two bytes, character then attribute: row 1, column 0 is cell 80, at offsets 160
    // and 161.
    for (int i = from; i < to; ++i) {
        t.write8(static_cast<uint16_t>(i * 2), ' ');
        t.write8(static_cast<uint16_t>(i * 2 + 1), attr);
    }
}

} // namespace

namespace tv_dosrt {

void reset_console() {
    ConsoleState& s = st();
    s.attr = 0x07;
    s.last_mode = 3;
    s.ungot = -1;
    s.line.clear();
    s.pos = 0;
    s.line_eof = false;
    // Ctrl-Z leaves the end-of-file mark set on the stream. Unless it is cleared, a program
    // started after the reset could find its input already ended.
    for (int i = 0; i < 3; ++i) {
        FILE* f = tv_dos_stream(i);
        if (f) clearerr(f);
    }
}

} // namespace tv_dosrt

namespace {
// The flag exists only for its initialiser, which adds reset_console to the reset hooks during
// static initialisation.
[[maybe_unused]] const bool registered = (vpc::reset_hooks().push_back(&tv_dosrt::reset_console), true);
}

extern "C" {

// The streams are made on the first call: 0 is input, 1 and 2 are output, and any other number
// gives stream 1.
FILE* tv_dos_stream(int which) {
    static FILE* streams[3] = {make_stream(true), make_stream(false), make_stream(false)};
    return streams[which < 0 || which > 2 ? 1 : which];
}

// --- conio ------------------------------------------------------------------------

void textmode(int mode) {
    ConsoleState& s = st();
    const int now = m().vga.mode;
    int want = mode == LASTMODE ? s.last_mode : mode;
    if (want != 7) want = 3;   // one text mode: 80 x 25 in colour
    // Records the mode being left, after want has been taken from the old value, so LASTMODE
    // refers to the mode before this call.
    s.last_mode = now;
    dos::REGS r{};
    r.h.ah = 0x00;
    r.h.al = static_cast<uint8_t>(want);
    dos::int86(0x10, &r, &r);
    // Must come before clrscr, which fills the screen with the current attribute.
    s.attr = 0x07;
    clrscr();
}

void clrscr(void) {
    vpc::Machine& mc = m();
    const uint8_t attr = static_cast<uint8_t>(st().attr);
    if (mc.vga.mode == 0x13) {
        // Graphics have no attribute bytes, so the background bits 4 to 6 become the pixel colour:
        // attribute 1Eh clears all 64,000 pixels to colour 1.
        const uint8_t bg = (attr >> 4) & 0x07;
        for (uint32_t i = 0; i < 64000; ++i) mc.video.write8(static_cast<uint16_t>(i), bg);
    } else {
        fill_text(0, 80 * 25, attr);
    }
    vpc::console_cursor_moved();
    mc.con.col = 0;
    mc.con.row = 0;
}

void clreol(void) {
    vpc::Machine& mc = m();
    vpc::Console& con = mc.con;
    const uint8_t attr = static_cast<uint8_t>(st().attr);
    if (mc.vga.mode == 0x13) {
        const uint8_t bg = (attr >> 4) & 0x07;
        for (int y = con.row * 8; y < con.row * 8 + 8; ++y)
            for (int x = con.col * 8; x < 320; ++x) mc.video.write8(static_cast<uint16_t>(y * 320 + x), bg);
    } else {
        fill_text(con.row * 80 + con.col, con.row * 80 + 80, attr);
    }
}

void gotoxy(int x, int y) { dos::gotoxy(x, y); }
int wherex(void) { return dos::wherex(); }
int wherey(void) { return dos::wherey(); }

// Replaces the low four bits and blink (bit 7) and keeps the background: with 17h set, colour 14
// gives 1Eh.
void textcolor(int color) { st().attr = (st().attr & 0x70) | (color & 0x8F); }
// Replaces only bits 4 to 6: with 1Eh set, background 4 gives 4Eh.
void textbackground(int color) { st().attr = (st().attr & 0x8F) | ((color & 0x07) << 4); }
void textattr(int attribute) { st().attr = attribute & 0xFF; }
void highvideo(void) { st().attr |= 0x08; }
void lowvideo(void) { st().attr &= ~0x08; }
void normvideo(void) { st().attr = 0x07; }

void gettextinfo(struct text_info* info) {
    const int cols = columns();
    // The window is reported as the whole screen, counted from 1.
    info->winleft = 1;
    info->wintop = 1;
    info->winright = static_cast<unsigned char>(cols);
    info->winbottom = 25;
    info->attribute = static_cast<unsigned char>(st().attr);
    info->normattr = 0x07;
    info->currmode = static_cast<unsigned char>(m().vga.mode);
    info->screenheight = 25;
    info->screenwidth = static_cast<unsigned char>(cols);
    info->curx = static_cast<unsigned char>(dos::wherex());
    info->cury = static_cast<unsigned char>(dos::wherey());
}

// Returns the last character written, or 0 for an empty string.
int cputs(const char* s) {
    int last = 0;
    for (; *s; ++s) {
        conio_put(*s);
        last = static_cast<unsigned char>(*s);
    }
    return last;
}

int cprintf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text;
    const int n = vpc::text::vformat(text, format, ap);
    va_end(ap);
    for (char c : text) conio_put(c);
    return n;
}

int putch(int c) {
    conio_put(static_cast<char>(c));
    return c & 0xFF;
}

int getch(void) {
    ConsoleState& s = st();
    if (s.ungot >= 0) {
        const int c = s.ungot;
        s.ungot = -1;
        return c;
    }
    return dos::getch();
}

int getche(void) {
    // Must be worked out before getch, which uses up the pending scan code. The second half of a
    // special key is a code and not a character, so it is not echoed. A pushed-back character is
    // given first and is echoed.
    const bool scan_half = m().kbd.pending_scan >= 0 && st().ungot < 0;
    const int c = getch();
    if (!scan_half && c != 0) putch(c);
    return c;
}

int ungetch(int c) {
    // There is room for one character, so a second ungetch before a getch is refused.
    if (c == EOF || st().ungot >= 0) return EOF;
    st().ungot = c & 0xFF;
    return c;
}

int kbhit(void) { return st().ungot >= 0 ? 1 : dos::kbhit(); }

char* cgets(char* buffer) {
    // The caller puts the most characters wanted in buffer[0]. The count goes to buffer[1], and
    // the text with its closing 0 starts at buffer[2], so a limit of 5 needs 8 bytes. The cast
    // keeps limits above 127 positive.
    const int most = static_cast<unsigned char>(buffer[0]);
    int n = 0;
    for (;;) {
        const int c = getch();
        if (c == 0) {
            getch();
            continue;
        }
        if (c == '\r' || c == '\n') break;
        if (c == '\b') {
            if (n > 0) {
                --n;
                cputs("\b \b");
            }
            continue;
        }
        // Once full, further characters are dropped without echo, and only Backspace or Enter has
        // an effect.
        if (n >= most) continue;
        buffer[2 + n++] = static_cast<char>(c);
        putch(c);
    }
    buffer[1] = static_cast<char>(n);
    buffer[2 + n] = 0;
    return buffer + 2;
}

// --- stdio on the console -------------------------------------------------------------

int tv_dos_vprintf(const char* format, va_list ap) { return std::vfprintf(tv_dos_stream(1), format, ap); }

int tv_dos_printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int n = tv_dos_vprintf(format, ap);
    va_end(ap);
    return n;
}

int tv_dos_puts(const char* s) {
    vpc::console_write(s, std::strlen(s));
    vpc::console_write("\n", 1);
    return 0;
}

int tv_dos_putchar(int c) {
    const char ch = static_cast<char>(c);
    vpc::console_write(&ch, 1);
    return c & 0xFF;
}

int tv_dos_getchar(void) { return std::fgetc(tv_dos_stream(0)); }

char* tv_dos_gets(char* s) {
    int c = 0;
    char* p = s;
    while ((c = std::fgetc(tv_dos_stream(0))) != EOF && c != '\n') *p++ = static_cast<char>(c);
    // An end of file after some characters still returns them as a line; null means nothing was
    // read.
    if (c == EOF && p == s) return nullptr;
    *p = 0;
    return s;
}

int tv_dos_vscanf(const char* format, va_list ap) { return std::vfscanf(tv_dos_stream(0), format, ap); }

int tv_dos_scanf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int n = tv_dos_vscanf(format, ap);
    va_end(ap);
    return n;
}

int flushall(void) {
    std::fflush(nullptr);
    return 0;
}

// --- stdlib -------------------------------------------------------------------------------

void tv_dos_exit(int status) {
    std::fflush(nullptr);
    dos::exit(status);
}

int tv_dos_rand(void) { return dos::rand(); }
void tv_dos_srand(unsigned seed) { dos::srand(seed); }

int tv_dos_random(int num) {
    if (num <= 0) return 0;
    // Scales 0 to 32767 down to 0 to num - 1. For num 6, a draw of 16384 gives 98304 / 32768 = 3,
    // and the largest draw gives 5.
    return static_cast<int>(static_cast<long>(dos::rand()) * num / 32768);
}

void tv_dos_randomize(void) { dos::srand(static_cast<unsigned>(vpc::tick_count())); }

int tv_dos_system(const char* command) {
    if (!command) return 0;
    std::string c(command);
    const size_t b = c.find_first_not_of(" \t");
    const size_t e = c.find_last_not_of(" \t\r\n");
    // Trims the blanks around the command: "  CLS \n" has b = 2 and e = 4, which leaves the three
    // characters "CLS".
    c = b == std::string::npos ? std::string() : c.substr(b, e - b + 1);
    if (c.size() == 3 && strnicmp(c.c_str(), "cls", 3) == 0) {
        clrscr();
        return 0;
    }
    errno = ENOENT;
    return -1;
}

namespace {
// Collects digits from the lowest up, then copies them out in reverse: 255 in radix 16 gives 15
// and 15, "ff". The do loop makes 0 come out as "0". The callers pass values of at most 32 bits,
// so even radix 2 fits in digits. A radix outside 2 to 36 gives an empty string.
char* to_text(unsigned long v, bool negative, char* buffer, int radix) {
    if (radix < 2 || radix > 36) {
        buffer[0] = 0;
        return buffer;
    }
    char digits[40];
    int n = 0;
    do {
        const int d = static_cast<int>(v % static_cast<unsigned long>(radix));
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        v /= static_cast<unsigned long>(radix);
    } while (v != 0);
    char* p = buffer;
    if (negative) *p++ = '-';
    while (n > 0) *p++ = digits[--n];
    *p = 0;
    return buffer;
}
} // namespace

char* itoa(int value, char* buffer, int radix) {
    // An int was 16 bits wide, so 40000 prints as "-25536" in radix 10. Other radices show the bit
    // pattern without a sign: -1 in radix 16 is "ffff".
    const int16_t v = static_cast<int16_t>(value);
    if (radix == 10 && v < 0) return to_text(static_cast<unsigned long>(-static_cast<long>(v)), true, buffer, radix);
    return to_text(static_cast<uint16_t>(value), false, buffer, radix);
}

char* ltoa(long value, char* buffer, int radix) {
    const int32_t v = static_cast<int32_t>(value);
    // The negation is done in 64 bits, because -2147483648 has no positive counterpart in 32.
    if (radix == 10 && v < 0)
        return to_text(static_cast<unsigned long>(-static_cast<int64_t>(v)), true, buffer, radix);
    return to_text(static_cast<uint32_t>(value), false, buffer, radix);
}

char* ultoa(unsigned long value, char* buffer, int radix) {
    return to_text(static_cast<uint32_t>(value), false, buffer, radix);
}

} // extern "C"
