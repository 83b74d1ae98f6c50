// Fuzz target for the canvas loader: every input is written to a canvas file
// in a private working directory, its name is typed at the load prompt, and
// load_file paints it onto the screen.  The canvas must then hold the file's
// first 52,480 bytes, column by column, with 255 past a short file's end, and
// the menu-bar rows above the prompt must be untouched.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "editor/editor.h"
#include "gamelib/graph1.h"
#include "vpc/machine.h"

namespace {

std::string work_dir;

void fail(const char* what) {
    std::perror(what);
    std::abort();
}

void type_name(const char* name) {
    for (const char* p = name; *p; ++p)
        if (!vpc::type_char(*p)) std::abort();
    const uint8_t enter = vpc::scan_code_by_name("Enter");
    vpc::key_down(enter);
    vpc::key_up(enter);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_canvas_XXXXXX";
    if (!mkdtemp(tmpl.data())) fail("mkdtemp");
    work_dir = tmpl;
    if (chdir(work_dir.c_str()) != 0) fail("chdir");
    std::atexit([] {
        std::remove((work_dir + "/FUZZ.NSI").c_str());
        rmdir(work_dir.c_str());
    });
    vpc::set_console_echo(false);
    vpc::reset();
    setvmode(0x13);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* fp = std::fopen("FUZZ.NSI", "wb");
    if (!fp) fail("fopen");
    if (size && std::fwrite(data, 1, size, fp) != size) fail("fwrite");
    if (std::fclose(fp) != 0) fail("fclose");

    fill_screen(0x5A);
    type_name("FUZZ");
    if (load_file() != 1) std::abort();
    if (vpc::keys_waiting() != 0) std::abort();

    for (long k = 0; k < CANVAS_FILE_BYTES; ++k) {
        const int x = static_cast<int>(k / 164), y = CANVAS_TOP + static_cast<int>(k % 164);
        const uint8_t want = static_cast<size_t>(k) < size ? data[k] : 255;
        if (static_cast<uint8_t>(get_pixel(x, y)) != want) std::abort();
    }
    // Rows 0..15 lie above the prompt line; nothing may reach them.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (static_cast<uint8_t>(get_pixel(x, y)) != 0x5A) std::abort();
    return 0;
}
