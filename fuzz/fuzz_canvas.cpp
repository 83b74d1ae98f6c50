// Fuzz target for the canvas loader: every input is the canvas file
// FUZZ.NSI in a private working directory, its name is typed at the load
// prompt, and load_file paints it onto the screen.  The canvas must then hold
// the file's first 52,480 bytes, column by column, with 255 past a short
// file's end, and the menu-bar rows above the prompt must be untouched.
//
// The machine is set up once; an input changes the screen (filled afresh
// for each) and the keyboard buffer (emptied by the prompt).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "editor/editor.h"
#include "fuzz_input.h"
#include "gamelib/graph1.h"
#include "vpc/machine.h"

namespace {

fuzzin::InputFile input;

void type_name(const char* name) {
    for (const char* p = name; *p; ++p)
        if (!vpc::type_char(*p)) std::abort();
    static const uint8_t enter = vpc::scan_code_by_name("Enter");
    vpc::key_down(enter);
    vpc::key_up(enter);
}

// The file as the canvas must show it: its first 52,480 bytes, 255 past a
// short file's end.
uint8_t expected[CANVAS_FILE_BYTES];

// The checks below are this harness's own and run without the sanitizers: a
// byte-wise loop over the canvas under them costs more than the loader.
#define UNCHECKED __attribute__((no_sanitize("address", "undefined")))

UNCHECKED inline uint64_t word_at(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Bits of `a` under `mask` shifted up by `shift` change places with those of
// `b` under `mask`.
UNCHECKED inline void swap_bits(uint64_t& a, uint64_t& b, int shift, uint64_t mask) {
    const uint64_t t = ((a >> shift) ^ b) & mask;
    a ^= t << shift;
    b ^= t;
}

// Whether the canvas rows hold `expected` column by column.  In mode 13h
// video memory is the screen, byte y * 320 + x.  The screen is read back in
// tiles of 8 x 8 pixels, each turned from eight rows (little-endian words)
// into eight columns; the last tile of a column overlaps the one before it.
UNCHECKED bool canvas_holds(const uint8_t* screen) {
    constexpr int ROWS = 164;
    constexpr uint64_t M32 = 0x00000000FFFFFFFFull, M16 = 0x0000FFFF0000FFFFull, M8 = 0x00FF00FF00FF00FFull;
    const uint8_t* canvas = screen + CANVAS_TOP * SCREEN_WIDTH;
    for (int x = 0; x < SCREEN_WIDTH; x += 8) {
        for (int tile = 0; tile < ROWS; tile += 8) {
            const int row = tile + 8 <= ROWS ? tile : ROWS - 8;
            const uint8_t* p = canvas + row * SCREEN_WIDTH + x;
            uint64_t r0 = word_at(p), r1 = word_at(p + 320), r2 = word_at(p + 640), r3 = word_at(p + 960),
                     r4 = word_at(p + 1280), r5 = word_at(p + 1600), r6 = word_at(p + 1920), r7 = word_at(p + 2240);
            swap_bits(r0, r4, 32, M32);
            swap_bits(r1, r5, 32, M32);
            swap_bits(r2, r6, 32, M32);
            swap_bits(r3, r7, 32, M32);
            swap_bits(r0, r2, 16, M16);
            swap_bits(r1, r3, 16, M16);
            swap_bits(r4, r6, 16, M16);
            swap_bits(r5, r7, 16, M16);
            swap_bits(r0, r1, 8, M8);
            swap_bits(r2, r3, 8, M8);
            swap_bits(r4, r5, 8, M8);
            swap_bits(r6, r7, 8, M8);
            const uint8_t* want = expected + x * ROWS + row;
            if (r0 != word_at(want) || r1 != word_at(want + ROWS) || r2 != word_at(want + 2 * ROWS) ||
                r3 != word_at(want + 3 * ROWS) || r4 != word_at(want + 4 * ROWS) || r5 != word_at(want + 5 * ROWS) ||
                r6 != word_at(want + 6 * ROWS) || r7 != word_at(want + 7 * ROWS))
                return false;
        }
    }
    return true;
}

// Whether rows 0..15, above the prompt line, still hold the fill.
UNCHECKED bool menu_rows_untouched(const uint8_t* screen) {
    constexpr uint64_t FILL = 0x5A5A5A5A5A5A5A5Aull;
    for (int i = 0; i < 16 * SCREEN_WIDTH; i += 8)
        if (word_at(screen + i) != FILL) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    input.open("fuzz_canvas", "FUZZ.NSI");
    if (chdir(input.dir().c_str()) != 0) fuzzin::fail("chdir");
    vpc::set_console_echo(false);
    vpc::reset();
    setvmode(0x13);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    input.write(data, size);

    fill_screen(0x5A);
    type_name("FUZZ");
    if (load_file() != 1) std::abort();
    if (vpc::keys_waiting() != 0) std::abort();

    const size_t kept = size < sizeof expected ? size : sizeof expected;
    std::memcpy(expected, data, kept);
    std::memset(expected + kept, 255, sizeof expected - kept);
    if (!canvas_holds(vpc::vga_memory())) std::abort();
    // Nothing may reach the rows above the prompt line.
    if (!menu_rows_untouched(vpc::vga_memory())) std::abort();
    return 0;
}
