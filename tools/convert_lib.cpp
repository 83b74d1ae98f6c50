/*
 * Moves pictures between canvas files, PCX and PNG by turning each into an array of palette
 * indices plus a 768-byte palette, then handing both to a writer. The command line entry parses
 * the arguments, picks one conversion by the tool's name, and turns its result and message strings
 * into an exit status and text. Canvas conversions also swap between column order in the file and
 * row order in the image. Colours are matched by distance where the target palette is not the
 * image's own; otherwise indices pass through unchanged. The write is the last step of each
 * conversion, so a failed load or palette returns before it.
 */
#include "convert_lib.h"

#include <cstring>
#include <vector>

#include "pcxwrite.h"
#include "pngio.h"
#include "tvpics_draw.h"

namespace tvtools {

namespace {

// An RGBA pixel over a plain background (8-bit components).
void over(const uint8_t* rgba, int bg, int* r, int* g, int* b)
{
    // Adding 127 before dividing by 255 rounds to the nearest value: component 200 at alpha 128
    // over 255 gives (25600 + 32385 + 127) / 255 = 227. Alpha 255 returns the component itself and
    // alpha 0 returns bg exactly.
    const int a = rgba[3];
    *r = (rgba[0] * a + bg * (255 - a) + 127) / 255;
    *g = (rgba[1] * a + bg * (255 - a) + 127) / 255;
    *b = (rgba[2] * a + bg * (255 - a) + 127) / 255;
}

// Palette indices for every pixel of `pic`, matched to `palette8`.  For a
// paletted image each of its colours is matched once, keeping its own index
// where that colour is exactly the same in `palette8`.
std::vector<uint8_t> match_pixels(const png_picture& pic, const uint8_t* palette8, int bg)
{
    const size_t count = static_cast<size_t>(pic.width) * pic.height;
    std::vector<uint8_t> idx(count);
    if (pic.paletted) {
        // Zero-filled, so a pixel whose index lies at or beyond palette_size becomes colour 0.
        // Indices are bytes, so 256 entries cover whatever a pixel can hold.
        uint8_t map[256] = {};
        for (int i = 0; i < pic.palette_size; ++i) {
            int r, g, b;
            over(&pic.palette[i * 4], bg, &r, &g, &b);
            // Passing i as the preferred index keeps duplicates apart: if entries 0 and 40 are
            // both black in both palettes, index 40 stays 40 instead of collapsing to 0.
            map[i] = static_cast<uint8_t>(nearest_color(palette8, r, g, b, i));
        }
        for (size_t k = 0; k < count; ++k) idx[k] = map[pic.indices[k]];
        return idx;
    }
    // Direct colour: remember the last match, pictures come in runs.
    int last_rgb = -1;
    uint8_t last = 0;
    for (size_t k = 0; k < count; ++k) {
        int r, g, b;
        over(&pic.rgba[k * 4], bg, &r, &g, &b);
        // The packed value lies in 0..0xFFFFFF, so the starting -1 differs from it and the first
        // pixel is sure to be matched. It is built after blending, so pixels that differ only in
        // alpha or hidden colour can still share a match.
        const int rgb = (r << 16) | (g << 8) | b;
        if (rgb != last_rgb) {
            last = static_cast<uint8_t>(nearest_color(palette8, r, g, b));
            last_rgb = rgb;
        }
        idx[k] = last;
    }
    return idx;
}

// Falls through to the png2pcx text for a name that none of the tests above it recognise.
const char* help_text(const std::string& tool)
{
    if (tool == "nsi2png")
        return "Usage: nsi2png IN.NSI OUT.png [--palette PIC.pcx]\n"
               "\n"
               "Turns a Tintorvanel canvas file into a 320 x 164 paletted PNG.  The\n"
               "canvas file holds the palette indices of screen rows 36..199 column by\n"
               "column (52,480 bytes).  A shorter file is shown as the editor loads it:\n"
               "the missing pixels are colour 255; bytes beyond 52,480 are ignored.\n"
               "\n"
               "  --palette PIC.pcx  take the colours from this picture's palette\n"
               "                     (default: the palette of the program's pictures)\n"
               "  --help             show this text\n";
    if (tool == "png2nsi")
        return "Usage: png2nsi IN.png OUT.NSI [--palette PIC.pcx]\n"
               "\n"
               "Turns any PNG (grey, RGB, with or without alpha, or paletted) into a\n"
               "Tintorvanel canvas file.  Each pixel becomes the nearest palette colour\n"
               "(smallest squared RGB distance).  The canvas is 320 x 164.  A picture\n"
               "of a whole screen (320 x 200, as the screenshots are) gives its canvas,\n"
               "rows 36..199.  Any other larger image is cropped to its top-left\n"
               "320 x 164 pixels, a smaller one is placed at the top left and padded\n"
               "with white (colour 15, a cleared canvas).  Transparent pixels are laid\n"
               "over white.  Only the rows kept are read; an interlaced PNG of more\n"
               "than 4 megapixels is refused.\n"
               "\n"
               "  --palette PIC.pcx  match against this picture's palette\n"
               "                     (default: the palette of the program's pictures)\n"
               "  --help             show this text\n";
    if (tool == "pcx2png")
        return "Usage: pcx2png IN.pcx OUT.png\n"
               "\n"
               "Turns a 320 x 200 PCX picture of 256 colours into a paletted PNG with\n"
               "the same indices and palette.\n"
               "\n"
               "  --help  show this text\n";
    return "Usage: png2pcx IN.png OUT.pcx\n"
           "\n"
           "Turns a 320 x 200 PNG into a PCX picture as the paint program reads it.\n"
           "A paletted PNG keeps its own indices and palette.  Any other PNG is\n"
           "matched to the palette of the program's pictures (nearest colour by\n"
           "squared RGB distance); transparent pixels are laid over black, so fully\n"
           "transparent ones become colour 0, the transparent colour of sprites.\n"
           "\n"
           "  --help  show this text\n";
}

} // namespace

bool conversion_palette(const std::string& pcx_path, uint8_t* palette8, std::string* error)
{
    if (pcx_path.empty()) {
        pics_palette8(palette8);
        return true;
    }
    // The reader decodes the whole picture, so the pixels need room here although they are
    // dropped. A PCX with damaged rows therefore fails as a palette source too.
    std::vector<uint8_t> pixels(PIC_PIXELS);
    return pcx_read(pcx_path, pixels.data(), palette8, error);
}

int nearest_color(const uint8_t* palette8, int r, int g, int b, int prefer)
{
    int best = 0;
    // Distances are zero or more, so -1 can stand for "none yet" in both variables.
    long best_d = -1;
    long prefer_d = -1;
    for (int i = 0; i < 256; ++i) {
        const long dr = palette8[i * 3] - r, dg = palette8[i * 3 + 1] - g,
                   db = palette8[i * 3 + 2] - b;
        const long d = dr * dr + dg * dg + db * db;
        if (i == prefer) prefer_d = d;
        // The strict comparison keeps the lowest index among equals.
        if (best_d < 0 || d < best_d) {
            best_d = d;
            best = i;
        }
    }
    // With entries 3 and 9 equally near, the result is 3, or 9 when prefer is 9. A prefer outside
    // 0..255 leaves prefer_d at -1 and has no effect.
    return prefer_d >= 0 && prefer_d == best_d ? prefer : best;
}

bool nsi_to_png(const std::string& in, const std::string& out, const std::string& palette_pcx,
                std::string* error, std::string* note)
{
    // Only the canvas's bytes are read, however long the file.
    std::vector<uint8_t> data;
    uint64_t size = 0;
    // data holds at most NSI_SIZE bytes while size reports the file's full length, which is what
    // lets the notes below tell a long file from an exact one.
    if (!read_file(in, &data, error, NSI_SIZE, &size)) return false;
    uint8_t palette[768];
    if (!conversion_palette(palette_pcx, palette, error)) return false;
    if (size < static_cast<uint64_t>(NSI_SIZE))
        *note = in + " has " + std::to_string(size) +
                " bytes, fewer than a canvas (52480): the rest is colour 255, as the editor "
                "loads it";
    else if (size > static_cast<uint64_t>(NSI_SIZE))
        *note = in + " has " + std::to_string(size) +
                " bytes: only the first 52480 are the canvas";
    // Filled in advance, so pixels that the loop does not reach for a short file keep the missing
    // colour.
    std::vector<uint8_t> img(NSI_SIZE, NSI_MISSING);
    for (int k = 0; k < NSI_SIZE && k < static_cast<int>(data.size()); ++k) {
        // Turns column order into row order: byte 165 is x = 1, y = 1 and lands at img[321]. Row 0
        // of the PNG is the canvas's top row, not the screen's.
        const int x = k / CANVAS_HEIGHT, y = k % CANVAS_HEIGHT;
        img[y * CANVAS_WIDTH + x] = data[k];
    }
    return png_save_indexed(out, CANVAS_WIDTH, CANVAS_HEIGHT, img.data(), palette, error);
}

bool png_to_nsi(const std::string& in, const std::string& out, const std::string& palette_pcx,
                std::string* error, std::string* note)
{
    // At most a screen's rows of the top left are read: the rows below them
    // never are.  A whole screen's picture gives its canvas rows; any other
    // picture its top left.
    png_picture pic;
    png_read_options keep;
    keep.keep_width = CANVAS_WIDTH;
    // Whether the picture is a whole screen is known only after loading, so 200 rows are kept
    // instead of 164; a screen's canvas ends at row 199.
    keep.keep_height = PIC_HEIGHT;
    if (!png_load(in, &pic, error, keep)) return false;
    uint8_t palette[768];
    if (!conversion_palette(palette_pcx, palette, error)) return false;
    // Tests the size in the file, not the size kept: a 640 x 480 image cut to the kept area would
    // measure 320 x 200 as well and pass for a screen.
    const bool screen = pic.file_width == PIC_WIDTH && pic.file_height == PIC_HEIGHT;
    const int top = screen ? PIC_HEIGHT - CANVAS_HEIGHT : 0;
    if (screen) {
        *note = in + " is a whole screen (320 x 200): its canvas, rows 36..199, is taken";
    } else if (pic.file_width != CANVAS_WIDTH || pic.file_height != CANVAS_HEIGHT) {
        // Both flags can hold at once: a 400 x 100 image is too wide and too short, so it is
        // cropped and padded.
        const bool big = pic.file_width > CANVAS_WIDTH || pic.file_height > CANVAS_HEIGHT;
        const bool small = pic.file_width < CANVAS_WIDTH || pic.file_height < CANVAS_HEIGHT;
        *note = in + " is " + std::to_string(pic.file_width) + " x " + std::to_string(pic.file_height) +
                ", not 320 x 164: " +
                (big && small ? "cropped and padded with white"
                              : big ? "cropped to its top-left 320 x 164"
                                    : "padded with white");
    }
    const std::vector<uint8_t> idx = match_pixels(pic, palette, 255);
    std::vector<uint8_t> data(NSI_SIZE);
    for (int k = 0; k < NSI_SIZE; ++k) {
        const int x = k / CANVAS_HEIGHT, y = k % CANVAS_HEIGHT;
        // The inverse of the layout step in nsi_to_png, shifted down by top: for a screen, byte
        // 164 is x = 1, y = 0 and comes from idx[36 * 320 + 1]. The bounds test must come before
        // the lookup, since a small image has no pixel there.
        data[k] = (x < pic.width && top + y < pic.height)
                      ? idx[static_cast<size_t>(top + y) * pic.width + x]
                      : NSI_PAD;
    }
    return write_file(out, data, error);
}

// No colour matching takes place, so duplicate palette entries and their indices survive the
// conversion.
bool pcx_to_png(const std::string& in, const std::string& out, std::string* error)
{
    std::vector<uint8_t> pixels(PIC_PIXELS);
    uint8_t palette[768];
    if (!pcx_read(in, pixels.data(), palette, error)) return false;
    return png_save_indexed(out, PIC_WIDTH, PIC_HEIGHT, pixels.data(), palette, error);
}

bool png_to_pcx(const std::string& in, const std::string& out, std::string* error,
                std::string* note)
{
    // A picture of any other size is refused from the header, unread.
    png_picture pic;
    png_read_options exact;
    exact.keep_width = PIC_WIDTH;
    exact.keep_height = PIC_HEIGHT;
    // pcx_encode reads 320 x 200 bytes through a bare pointer without knowing the buffer's length,
    // so the exact size has to be enforced here.
    exact.exact = true;
    if (!png_load(in, &pic, error, exact)) return false;
    uint8_t palette[768] = {};
    std::vector<uint8_t> pixels;
    if (pic.paletted) {
        // Copies three of every four RGBA bytes, dropping alpha. Entries past palette_size stay
        // black from the initialisation.
        for (int i = 0; i < pic.palette_size; ++i) std::memcpy(&palette[i * 3], &pic.palette[i * 4], 3);
        pixels = pic.indices;
    } else {
        pics_palette8(palette);
        // A background of 0 turns a fully transparent pixel into (0, 0, 0) whatever its stored
        // colour, and the lowest index nearest to black is taken.
        pixels = match_pixels(pic, palette, 0);
        *note = in + " has no palette: its colours were matched to the pictures' palette";
    }
    return pcx_write(out, pixels.data(), palette, error);
}

int converter_main(const std::string& tool, int argc, const char* const* argv, std::string* out,
                   std::string* err)
{
    // For the other two tools --palette is not recognised and ends up as an unknown option.
    const bool takes_palette = tool == "nsi2png" || tool == "png2nsi";
    std::vector<std::string> files;
    std::string palette_pcx;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Arguments are handled in order, so help wins over a wrong file count but not over a bad
        // option that stands before it.
        if (a == "--help" || a == "-h") {
            *out += help_text(tool);
            return 0;
        }
        if (takes_palette && a == "--palette") {
            if (i + 1 >= argc) {
                *err += tool + ": --palette needs a PCX file (try --help)\n";
                return 2;
            }
            // The next argument is consumed as the path even if it starts with a dash. When the
            // option is repeated, the last one counts.
            palette_pcx = argv[++i];
            continue;
        }
        // A lone "-" passes as a file name because of the length test.
        if (a.size() > 1 && a[0] == '-') {
            *err += tool + ": unknown option " + a + " (try --help)\n";
            return 2;
        }
        files.push_back(a);
    }
    if (files.size() != 2) {
        *err += tool + ": needs an input and an output file (try --help)\n";
        return 2;
    }
    std::string error, note;
    bool ok = false;
    if (tool == "nsi2png") ok = nsi_to_png(files[0], files[1], palette_pcx, &error, &note);
    else if (tool == "png2nsi") ok = png_to_nsi(files[0], files[1], palette_pcx, &error, &note);
    else if (tool == "pcx2png") ok = pcx_to_png(files[0], files[1], &error);
    else if (tool == "png2pcx") ok = png_to_pcx(files[0], files[1], &error, &note);
    else error = "unknown converter";
    // Printed before the result is checked, so a remark on the input appears even when the write
    // then fails. A note alone leaves the status at 0.
    if (!note.empty()) *err += tool + ": note: " + note + "\n";
    if (!ok) {
        *err += tool + ": " + error + "\n";
        return 1;
    }
    return 0;
}

} // namespace tvtools
