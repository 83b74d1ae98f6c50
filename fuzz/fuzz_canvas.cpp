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
    const uint8_t enter = vpc::scan_code_by_name("Enter");
    vpc::key_down(enter);
    vpc::key_up(enter);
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

    // In mode 13h video memory is the screen, byte y * 320 + x.
    const uint8_t* screen = vpc::vga_memory();
    for (long k = 0; k < CANVAS_FILE_BYTES; ++k) {
        const long x = k / 164, y = CANVAS_TOP + k % 164;
        const uint8_t want = static_cast<size_t>(k) < size ? data[k] : 255;
        if (screen[y * SCREEN_WIDTH + x] != want) std::abort();
    }
    // Rows 0..15 lie above the prompt line; nothing may reach them.
    for (int i = 0; i < 16 * SCREEN_WIDTH; ++i)
        if (screen[i] != 0x5A) std::abort();
    return 0;
}
