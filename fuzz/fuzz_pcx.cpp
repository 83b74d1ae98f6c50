// Fuzz target for the PCX reader: every input is written to a file and loaded
// into a picture, with the palette going to the colour registers, then shown.
// The loader must stay inside its 64,001-byte picture block and the host
// memory it owns whatever the file holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "gamelib/graph2.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {

std::string input_path;

void fail(const char* what) {
    std::perror(what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_pcx_XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) fail("mkstemp");
    close(fd);
    input_path = tmpl;
    std::atexit([] { std::remove(input_path.c_str()); });
    vpc::set_console_echo(false);
    vpc::reset();
    setvmode(0x13);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* fp = std::fopen(input_path.c_str(), "wb");
    if (!fp) fail("fopen");
    if (size && std::fwrite(data, 1, size, fp) != size) fail("fwrite");
    if (std::fclose(fp) != 0) fail("fclose");

    pcx_picture picture;
    PCX_init(&picture);
    PCX_load(input_path.c_str(), &picture, 1);
    PCX_show_buffer(&picture);
    PCX_delete(&picture);
    if (vpc::far_blocks_in_use() != 0) std::abort();
    return 0;
}
