// The converters between the paint program's files and PNG:
//   nsi2png IN.NSI OUT.png [--palette PIC.pcx]
//   png2nsi IN.png OUT.NSI [--palette PIC.pcx]
//   pcx2png IN.pcx OUT.png
//   png2pcx IN.png OUT.pcx
// A canvas file (".NSI") is 52,480 palette indices of the 320 x 164 canvas
// (screen rows 36..199), column by column: byte k is pixel
// (k / 164, 36 + k % 164).  It has no palette of its own; its colours are the
// pictures' palette (the one tvpics draws with) unless --palette names a PCX
// file whose palette to use.
#pragma once

#include <cstdint>
#include <string>

namespace tvtools {

constexpr int CANVAS_WIDTH = 320;
constexpr int CANVAS_HEIGHT = 164;
constexpr int CANVAS_TOP = 36;
constexpr int NSI_SIZE = CANVAS_WIDTH * CANVAS_HEIGHT;   // 52,480
// What the editor paints for bytes missing from a short canvas file.
constexpr uint8_t NSI_MISSING = 255;
// What png2nsi pads a small image with: the cleared canvas.
constexpr uint8_t NSI_PAD = 15;

// The palette a conversion uses (768 bytes, 8-bit components): that of the
// PCX file at `pcx_path`, or the pictures' palette when the path is empty.
bool conversion_palette(const std::string& pcx_path, uint8_t* palette8, std::string* error);

// Index of the palette colour nearest to (r, g, b) by squared distance.  Of
// equally near colours `prefer` wins if it is one of them, else the lowest.
int nearest_color(const uint8_t* palette8, int r, int g, int b, int prefer = -1);

// The conversions.  Each checks its input completely before it writes, so on
// failure (false, with the reason in `error`) no output file is touched.
// `note` receives remarks about accepted but unusual input.
bool nsi_to_png(const std::string& in, const std::string& out, const std::string& palette_pcx,
                std::string* error, std::string* note);
bool png_to_nsi(const std::string& in, const std::string& out, const std::string& palette_pcx,
                std::string* error, std::string* note);
bool pcx_to_png(const std::string& in, const std::string& out, std::string* error);
bool png_to_pcx(const std::string& in, const std::string& out, std::string* error,
                std::string* note);

// The command line of converter `tool` ("nsi2png", "png2nsi", "pcx2png" or
// "png2pcx"); argv[0] is the program name.  Returns the exit status: 0 done,
// 1 the conversion failed, 2 a usage error.  What the program would print
// goes to `out` (help text) and `err` (messages).
int converter_main(const std::string& tool, int argc, const char* const* argv, std::string* out,
                   std::string* err);

} // namespace tvtools
