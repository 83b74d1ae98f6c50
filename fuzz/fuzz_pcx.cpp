// Fuzz target for the PCX reader: every input is written to a file and loaded
// into a picture, with the palette going to the colour registers, then shown.
// The loader must stay inside its 64,001-byte picture block and the host
// memory it owns whatever the file holds, and give the block back.  Where the
// converters' own decoder (tools/) accepts the file as a plain 320 x 200
// picture, both must read the same pixels and the same palette.
//
// The machine is set up once.  An input changes only what the next one
// overwrites: the picture block (taken and given back), the colour
// registers and video memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "gamelib/graph1.h"
#include "gamelib/graph2.h"
#include "pcxwrite.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {

fuzzin::InputFile input;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    input.open("fuzz_pcx", "input.pcx");
    vpc::set_console_echo(false);
    vpc::reset();
    setvmode(0x13);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    input.write(data, size);

    pcx_picture picture;
    PCX_init(&picture);
    PCX_load(input.path().c_str(), &picture, 1);
    PCX_show_buffer(&picture);

    // Rows of exactly 320 bytes: the layout both readers share.
    if (size > 68 && (data[66] | data[67] << 8) == 320) {
        static std::vector<uint8_t> bytes, pixels(tvtools::PIC_PIXELS);
        static uint8_t palette[tvtools::PCX_PALETTE_SIZE];
        static std::string why;
        bytes.assign(data, data + size);
        if (tvtools::pcx_decode(bytes, pixels.data(), palette, &why)) {
            if (std::memcmp(vpc::vga_memory(), pixels.data(), pixels.size()) != 0) std::abort();
            for (int i = 0; i < 256; ++i) {
                if (picture.palette[i].red != palette[i * 3] >> 2 || picture.palette[i].green != palette[i * 3 + 1] >> 2 ||
                    picture.palette[i].blue != palette[i * 3 + 2] >> 2)
                    std::abort();
            }
        }
    }
    PCX_delete(&picture);
    if (vpc::far_blocks_in_use() != 0) std::abort();
    return 0;
}
