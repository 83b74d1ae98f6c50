// PNG reading and writing for the tools, through libpng's simplified API.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvtools {

struct png_picture {
    int width = 0;
    int height = 0;
    // Every pixel as red, green, blue, alpha (8 bits each), rows top to bottom.
    std::vector<uint8_t> rgba;
    // For a paletted file also its own indices (one byte a pixel) and its
    // palette (palette_size entries of red, green, blue, alpha).
    bool paletted = false;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> palette;
    int palette_size = 0;
};

// Reads any PNG (grey, grey+alpha, RGB, RGBA, paletted; any bit depth).
bool png_load(const std::string& path, png_picture* pic, std::string* error);

// Writes an 8-bit paletted PNG: `indices` width * height bytes, `palette`
// 256 entries of red, green, blue.  On failure nothing is left behind.
bool png_save_indexed(const std::string& path, int width, int height, const uint8_t* indices,
                      const uint8_t* palette, std::string* error);

// Writes an RGBA PNG (width * height * 4 bytes).
bool png_save_rgba(const std::string& path, int width, int height, const uint8_t* rgba,
                   std::string* error);

} // namespace tvtools
