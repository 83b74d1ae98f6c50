// The machine side of the C test programs' harness (harness.h).
#include "harness.h"

#include <string>

#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {
// Failed checks add their text here and their number to g_failures. Two different calls empty
// them, so the driver clears both before it runs a table.
std::string g_log;
int g_failures = 0;
}

// Swapping with an empty string hands the text over and leaves g_log empty, so a report is given
// once.
std::string tvt_take_report() {
    std::string r;
    r.swap(g_log);
    return r;
}

extern "C" {

void tvt_fail(const char* file, int line, const char* what, long got, long want) {
    ++g_failures;
    g_log += std::string(file) + ":" + std::to_string(line) + ": " + what + ": got " + std::to_string(got) +
             " (0x" + [](long v) { char b[32]; std::snprintf(b, sizeof b, "%lx", v); return std::string(b); }(got) +
             "), want " + std::to_string(want) + "\n";
}

void tvt_fail_str(const char* file, int line, const char* what, const char* got, const char* want) {
    ++g_failures;
    g_log += std::string(file) + ":" + std::to_string(line) + ": " + what + ": got \"" + got + "\", want \"" +
             want + "\"\n";
}

// Asking sets the count back to 0, so a second call in a row gives 0.
int tvt_failures(void) {
    const int n = g_failures;
    g_failures = 0;
    return n;
}

void tvt_reset(void) {
    vpc::set_console_echo(false);
    vpc::reset();
}

void tvt_type(const char* text) {
    for (; *text; ++text) vpc::type_char(*text);
}

void tvt_press(unsigned scan) {
    vpc::key_down(static_cast<uint8_t>(scan));
    vpc::key_up(static_cast<uint8_t>(scan));
}

void tvt_hold(unsigned scan, int down) {
    if (down) vpc::key_down(static_cast<uint8_t>(scan));
    else vpc::key_up(static_cast<uint8_t>(scan));
}

// The planes' bytes lie interleaved, four to an offset: plane 1 at offset 103 is index 103 * 4 + 1
// = 413. The masks wrap the offset at 64 KiB and the plane at 4.
unsigned tvt_plane_byte(int plane, unsigned off) { return vpc::vga_memory()[(off & 0xFFFF) * 4 + (plane & 3)]; }

unsigned tvt_pixel(int x, int y) {
    // Pixel (9, 3) is byte 969 of the screen, so plane 1 at offset 242.
    const unsigned off = static_cast<unsigned>(y * 320 + x);
    return tvt_plane_byte(static_cast<int>(off % 4), off / 4);
}

unsigned tvt_text_cell(int row, int col) {
    // Text memory is B800h's segment, read as a program's far pointer would.
    vpc::far_ptr<uint8_t> t = dos::MK_FP(0xB800, 0);
    // Row 1, column 3 has its character at byte 166 and its attribute at 167.
    const uint16_t at = static_cast<uint16_t>((row * 80 + col) * 2);
    return static_cast<unsigned>(t[at]) | static_cast<unsigned>(t[static_cast<uint16_t>(at + 1)]) << 8;
}

int tvt_video_mode(void) { return vpc::video_mode(); }

long tvt_dac(int index) {
    uint8_t rgb[3];
    vpc::dac_read(index, rgb);
    return (static_cast<long>(rgb[0]) << 16) | (rgb[1] << 8) | rgb[2];
}

const char* tvt_console_log(void) { return vpc::console_log().c_str(); }
long tvt_now_ms(void) { return static_cast<long>(vpc::now_ns() / 1000000); }
long tvt_ticks(void) { return static_cast<long>(vpc::tick_count()); }

void tvt_set_time_of_day(long seconds) {
    // The source returns the same second however often it is asked.
    vpc::set_time_source([seconds] { return static_cast<int64_t>(seconds); });
}

int tvt_run(void (*body)(void)) {
    // A body that calls exit does not reach the return, so -1000 tells a plain return from a
    // status such as 0.
    return vpc::run_program([body] {
        body();
        return -1000;
    });
}

} // extern "C"
