// Fuzz target for the converters' PNG reader.  The first byte of an input
// chooses how the rest, the file, is read:
//   0  any PNG, kept whole (what the tools accept at all)
//   1  as png2nsi reads it: only the top-left 320 x 164 kept
//   2  as png2pcx reads it: exactly 320 x 200 or refused from the header
//   3  as png2nsi reads it, from a file (libpng reading the stream), and
//      compared with the same bytes read from memory
// Each must stay inside the memory it owns, within libFuzzer's limit on any
// one allocation, and give a picture whose parts agree with one another.
// The PCX reader has a target of its own (fuzz_convert_pcx).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "pngio.h"

namespace {

fuzzin::InputFile input;

void check_png(const tvtools::png_picture& p, const tvtools::png_read_options& o) {
    if (p.width < 1 || p.height < 1 || p.width > o.keep_width || p.height > o.keep_height) std::abort();
    if (p.width > p.file_width || p.height > p.file_height) std::abort();
    if (o.exact && (p.file_width != o.keep_width || p.file_height != o.keep_height)) std::abort();
    // Kept whole where the picture fits, its top-left part otherwise.
    if (p.width != std::min(p.file_width, o.keep_width) || p.height != std::min(p.file_height, o.keep_height))
        std::abort();
    const size_t pixels = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
    if (static_cast<long>(pixels) > tvtools::PNG_MAX_KEPT_PIXELS) std::abort();
    if (p.rgba.size() != pixels * 4) std::abort();
    if (p.paletted) {
        if (p.indices.size() != pixels) std::abort();
        if (p.palette_size < 1 || p.palette_size > 256) std::abort();
        if (p.palette.size() != static_cast<size_t>(p.palette_size) * 4) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    input.open("fuzz_convert_png", "input.png");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* file = data + 1;
    const size_t n = size - 1;
    std::string error;
    switch (data[0]) {
    case 0:
    case 1:
    case 2: {
        tvtools::png_read_options o;
        if (data[0] == 1) {
            o.keep_width = 320;
            o.keep_height = 164;
        } else if (data[0] == 2) {
            o.keep_width = 320;
            o.keep_height = 200;
            o.exact = true;
        }
        tvtools::png_picture p;
        if (tvtools::png_decode(file, n, &p, &error, o)) check_png(p, o);
        else if (error.empty()) std::abort();
        break;
    }
    case 3: {
        input.write(file, n);
        tvtools::png_read_options o;
        o.keep_width = 320;
        o.keep_height = 164;
        tvtools::png_picture from_file, from_memory;
        std::string memory_error;
        const bool ok = tvtools::png_load(input.path(), &from_file, &error, o);
        // The same bytes read from memory give the same answer.
        if (ok != tvtools::png_decode(file, n, &from_memory, &memory_error, o)) std::abort();
        if (ok) {
            check_png(from_file, o);
            if (from_file.rgba != from_memory.rgba || from_file.indices != from_memory.indices) std::abort();
        } else if (error.find(input.path()) == std::string::npos) {
            std::abort();
        }
        break;
    }
    default: break;
    }
    return 0;
}
