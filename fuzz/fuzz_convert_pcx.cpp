// Fuzz target for the converters' PCX reader (pcx2png, and nsi2png's
// --palette).  Every input is a file's bytes, decoded as the tools decode the
// file they have read (the whole-file read before it does the same whatever
// the file holds, and has tests of its own).  The decoder must stay inside
// the memory it owns and either refuse the file with a reason or give a
// 320 x 200 picture and a palette.  A picture it gives is written again by
// the converters' PCX writer, whose file must code exactly that picture and
// palette, row by row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pcxwrite.h"

namespace {

// Whether `file` is a plain PCX file of `pixels` and `palette` as the writer
// promises it: the header of a 320 x 200 picture of one 8-bit plane, each
// row coded on its own (runs of 1 to 63, values of 192 and up always as a
// run), the marker, the palette.  The harness's own walk through the codes,
// run without the sanitizers.
__attribute__((no_sanitize("address", "undefined"))) bool codes_picture(const std::vector<uint8_t>& file,
                                                                        const uint8_t* pixels,
                                                                        const uint8_t* palette) {
    using namespace tvtools;
    const size_t size = file.size();
    const uint8_t* f = file.data();
    if (size < PCX_HEADER_SIZE + 1 + PCX_PALETTE_SIZE) return false;
    const auto word = [f](int at) { return f[at] | f[at + 1] << 8; };
    if (f[0] != 10 || f[2] != 1 || f[3] != 8 || f[65] != 1 || word(4) != 0 || word(6) != 0 ||
        word(8) != PIC_WIDTH - 1 || word(10) != PIC_HEIGHT - 1 || word(66) != PIC_WIDTH)
        return false;
    size_t pos = PCX_HEADER_SIZE;
    const size_t end = size - PCX_PALETTE_SIZE - 1;
    for (int y = 0; y < PIC_HEIGHT; ++y) {
        const uint8_t* row = pixels + y * PIC_WIDTH;
        int x = 0;
        while (x < PIC_WIDTH) {
            if (pos >= end) return false;
            int count = 1;
            uint8_t v = f[pos++];
            if (v >= 192) {
                count = v - 192;
                if (count < 1 || pos >= end) return false;
                v = f[pos++];
            }
            if (count > PIC_WIDTH - x) return false;   // a run into the next row
            for (int i = 0; i < count; ++i)
                if (row[x + i] != v) return false;
            x += count;
        }
    }
    return pos == end && f[end] == PCX_PALETTE_MARKER && std::memcmp(f + end + 1, palette, PCX_PALETTE_SIZE) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> bytes, pixels(tvtools::PIC_PIXELS);
    static uint8_t palette[tvtools::PCX_PALETTE_SIZE];
    std::string error;
    bytes.assign(data, data + size);
    if (!tvtools::pcx_decode(bytes, pixels.data(), palette, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (!codes_picture(tvtools::pcx_encode(pixels.data(), palette), pixels.data(), palette)) std::abort();
    return 0;
}
