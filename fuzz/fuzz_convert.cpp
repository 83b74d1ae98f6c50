// Fuzz target for the converters' readers.  The first byte of an input
// chooses the reader, the rest is the file:
//   0  any PNG, kept whole (what the tools accept at all)
//   1  a PNG as png2nsi reads it: only the top-left 320 x 164 kept
//   2  a PNG as png2pcx reads it: exactly 320 x 200 or refused from the header
//   3  a PCX picture as pcx2png reads it (and nsi2png its --palette)
//   4  a PNG as png2nsi reads it, from a file (libpng reading the stream)
//   5  a PCX picture from a file (the tools' whole-file read)
// Each must stay inside the memory it owns, within libFuzzer's limit on any
// one allocation, and give a picture whose parts agree with one another; a
// decoded PCX picture encoded again decodes to the same picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "pcxwrite.h"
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
    input.open("fuzz_convert", "input");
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
        static std::vector<uint8_t> bytes, pixels(tvtools::PIC_PIXELS), again(tvtools::PIC_PIXELS);
        static uint8_t palette[tvtools::PCX_PALETTE_SIZE], palette_again[tvtools::PCX_PALETTE_SIZE];
        bytes.assign(file, file + n);
        if (!tvtools::pcx_decode(bytes, pixels.data(), palette, &error)) {
            if (error.empty()) std::abort();
            break;
        }
        const std::vector<uint8_t> coded = tvtools::pcx_encode(pixels.data(), palette);
        if (!tvtools::pcx_decode(coded, again.data(), palette_again, &error)) std::abort();
        if (again != pixels || std::memcmp(palette, palette_again, sizeof palette) != 0) std::abort();
        break;
    }
    case 4: {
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
    case 5: {
        input.write(file, n);
        static std::vector<uint8_t> pixels(tvtools::PIC_PIXELS);
        static uint8_t palette[tvtools::PCX_PALETTE_SIZE];
        if (!tvtools::pcx_read(input.path(), pixels.data(), palette, &error) && error.empty()) std::abort();
        break;
    }
    default: break;
    }
    return 0;
}
