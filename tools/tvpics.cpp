// tvpics: draws the paint program's three pictures (and its desktop icon).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pcxwrite.h"
#include "pngio.h"
#include "tvpics_draw.h"
#include "vpc/machine.h"

namespace {

void usage(FILE* f)
{
    std::fprintf(f,
                 "Usage: tvpics --out DIR\n"
                 "       tvpics --icon FILE.png [--size 48|64|128|192|256|512]\n"
                 "\n"
                 "Draws the pictures of the Tintorvanel paint program on the virtual PC\n"
                 "and writes them as 320 x 200 PCX files with one shared 256-colour\n"
                 "palette: TNTitle.pcx (title), menu.pcx (menu bar and blank canvas)\n"
                 "and eyes.pcx (the three eye frames of the about screen) into DIR.\n"
                 "Every run writes the same bytes.\n"
                 "\n"
                 "  --out DIR       directory to write the three pictures into\n"
                 "  --icon FILE     write the desktop icon as a PNG instead\n"
                 "  --size N        icon size in pixels: 64 (default) or 48 as drawn, 128 to\n"
                 "                  512 the 64-pixel icon sharply enlarged (web app icons)\n"
                 "  --help          show this text\n");
}

} // namespace

// Exit codes: 0 for success or help, 1 when a file cannot be written, 2 for a bad command line.
// Nothing is drawn until all arguments have been accepted.
int main(int argc, char** argv)
{
    std::string out_dir, icon;
    int size = 64;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        // An option that ends the command line without a value fails this test and is reported as
        // unexpected below. A repeated option overrides the earlier one. The size is converted
        // only after matching one of the listed strings, so std::stoi cannot throw.
        if ((a == "--out" || a == "--icon" || a == "--size") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--out") out_dir = v;
            else if (a == "--icon") icon = v;
            else if (v == "48" || v == "64" || v == "128" || v == "192" || v == "256" || v == "512") size = std::stoi(v);
            else {
                std::fprintf(stderr, "tvpics: icon size must be 48, 64, 128, 192, 256 or 512, not %s\n", v.c_str());
                return 2;
            }
            continue;
        }
        std::fprintf(stderr, "tvpics: unexpected argument %s (try --help)\n", a.c_str());
        return 2;
    }
    // Equal means that both were given or neither was; exactly one is required.
    if (out_dir.empty() == icon.empty()) {
        std::fprintf(stderr, "tvpics: give either --out DIR or --icon FILE.png (try --help)\n");
        return 2;
    }
    vpc::set_console_echo(false);
    std::string error;
    if (!icon.empty()) {
        std::vector<uint8_t> rgba;
        // The icon is drawn only at 48 or 64 pixels; larger sizes start from the 64-pixel drawing.
        tvtools::make_icon(size == 48 ? 48 : 64, &rgba);
        // The sizes allowed above 64 are multiples of it, which keeps the source index within the
        // drawing: for 512, k is 8 and pixel 511 comes from 511 / 8 = 63. A size such as 100 would
        // give k = 1 and read beyond the 64 columns.
        if (size > 64) {
            // Each pixel of the 64-pixel icon becomes a square of size / 64.
            const int k = size / 64;
            std::vector<uint8_t> big(static_cast<size_t>(size) * size * 4);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    std::memcpy(&big[(static_cast<size_t>(y) * size + x) * 4],
                                &rgba[(static_cast<size_t>(y / k) * 64 + x / k) * 4], 4);
            // From here rgba holds size x size pixels in either case, as the save below expects.
            rgba.swap(big);
        }
        if (!tvtools::png_save_rgba(icon, size, size, rgba.data(), &error)) {
            std::fprintf(stderr, "tvpics: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    // One pixel buffer and one palette serve all the pictures in turn, so each must be written
    // before the next is drawn.
    std::vector<uint8_t> pixels(tvtools::PIC_PIXELS);
    uint8_t palette[768];
    for (int id = 0; id < tvtools::PIC_COUNT; ++id) {
        const auto pic = static_cast<tvtools::pic_id>(id);
        tvtools::make_picture(pic, pixels.data(), palette);
        const std::string path = out_dir + "/" + tvtools::pic_file_name(pic);
        // The first failure ends the run; pictures already written stay in the directory.
        if (!tvtools::pcx_write(path, pixels.data(), palette, &error)) {
            std::fprintf(stderr, "tvpics: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
