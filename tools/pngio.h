// PNG reading and writing for the tools, through libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvtools {

// Limits every PNG read holds to, whatever the file claims; they keep a read
// within a few megabytes and milliseconds:
//   - width and height at most PNG_MAX_SIDE (libpng's own user limits), and
//     ancillary chunks (text, colour profiles) are skipped, not decoded;
//   - at most PNG_MAX_KEPT_PIXELS pixels are held: the top-left part that
//     the read keeps (see png_read_options);
//   - rows are decoded only as far as the kept part reaches; an interlaced
//     picture spreads every row over the whole file, so one of more than
//     PNG_MAX_INTERLACED_PIXELS pixels (or whose full-width kept rows exceed
//     PNG_MAX_KEPT_PIXELS) is refused from its header.
constexpr int PNG_MAX_SIDE = 16384;
constexpr long PNG_MAX_KEPT_PIXELS = 1L << 20;
constexpr long PNG_MAX_INTERLACED_PIXELS = 1L << 22;

struct png_picture {
    // The pixels held: the top-left width x height of the file's picture.
    int width = 0;
    int height = 0;
    // The picture's size as its header gives it (set as soon as the header
    // is read, also when the read then fails).
    int file_width = 0;
    int file_height = 0;
    // Every pixel held as red, green, blue, alpha (8 bits each), rows top to
    // bottom, `width` pixels a row.
    std::vector<uint8_t> rgba;
    // For a paletted file also its own indices (one byte a pixel, same
    // layout) and its palette (palette_size entries of red, green, blue,
    // alpha).
    bool paletted = false;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> palette;
    int palette_size = 0;
};

// What a read keeps of the picture and what it accepts.
struct png_read_options {
    // The top-left keep_width x keep_height pixels are kept (all of a picture
    // no larger); the defaults keep any picture whole.
    int keep_width = PNG_MAX_SIDE;
    int keep_height = PNG_MAX_SIDE;
    // Refuse, from the header and before decoding, a picture whose size is
    // not exactly keep_width x keep_height.
    bool exact = false;
};

// Reads any PNG (grey, grey+alpha, RGB, RGBA, paletted; any bit depth;
// interlaced or not): false with the reason in `error` ("PATH: ...") for a
// file that is not a PNG, is damaged, is cut short within the kept rows or
// breaks the limits above.  16-bit components are scaled to 8 bits; gamma
// and colour-profile chunks are not applied (the values are taken as they
// stand).
bool png_load(const std::string& path, png_picture* pic, std::string* error,
              const png_read_options& options = {});

// The same for a PNG file held in memory (`size` bytes at `data`); the
// reason in `error` has no path.
bool png_decode(const uint8_t* data, size_t size, png_picture* pic, std::string* error,
                const png_read_options& options = {});

// Writes an 8-bit paletted PNG: `indices` width * height bytes, `palette`
// 256 entries of red, green, blue.  On failure nothing is left behind.
bool png_save_indexed(const std::string& path, int width, int height, const uint8_t* indices,
                      const uint8_t* palette, std::string* error);

// Writes an RGBA PNG (width * height * 4 bytes).
bool png_save_rgba(const std::string& path, int width, int height, const uint8_t* rgba,
                   std::string* error);

} // namespace tvtools
