// PCX pictures as the paint program reads them: 320 x 200, 8 bits per pixel
// in one plane, run-length coded row by row, the 256-colour palette in the
// last 768 bytes behind the marker byte 12.
//
// Palettes here are 256 entries of red, green, blue with 8-bit components, as
// the file holds them.  The VGA's 6-bit components become 8-bit by
// pal6_to_8 (v << 2 | v >> 4, so 63 gives 255 and 0 gives 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvtools {

constexpr int PIC_WIDTH = 320;
constexpr int PIC_HEIGHT = 200;
constexpr int PIC_PIXELS = PIC_WIDTH * PIC_HEIGHT;
constexpr int PCX_HEADER_SIZE = 128;
constexpr int PCX_PALETTE_SIZE = 768;
constexpr uint8_t PCX_PALETTE_MARKER = 12;

constexpr uint8_t pal6_to_8(uint8_t v)
{
    return static_cast<uint8_t>(((v & 63) << 2) | ((v & 63) >> 4));
}

// The whole file for `pixels` (PIC_PIXELS bytes, rows top to bottom) and
// `palette` (768 bytes).
std::vector<uint8_t> pcx_encode(const uint8_t* pixels, const uint8_t* palette);

// Writes pcx_encode's bytes to `path` (as write_file does).  On failure
// returns false and says why in `error`.
bool pcx_write(const std::string& path, const uint8_t* pixels, const uint8_t* palette,
               std::string* error);

// Decodes a PCX file held in `data`: it must be a 320 x 200 picture of 8 bits
// in one plane with the 256-colour palette at its end.  Fills `pixels`
// (PIC_PIXELS bytes) and `palette` (768 bytes); false with a reason in
// `error` for anything else.
bool pcx_decode(const std::vector<uint8_t>& data, uint8_t* pixels, uint8_t* palette,
                std::string* error);

// Reads and decodes the file at `path`; a file larger than PCX_MAX_FILE is
// refused unread.
bool pcx_read(const std::string& path, uint8_t* pixels, uint8_t* palette, std::string* error);

// The largest file pcx_read reads: a 320 x 200 picture coded in the widest
// rows the header can give (32,767 bytes) at two bytes a pixel is smaller.
constexpr size_t PCX_MAX_FILE = 16u << 20;

// Whole-file helpers shared by the tools.  read_file reads at most `limit`
// bytes of the file into `data`; `size`, when given, receives the file's
// whole size (for what is not a plain file: what could be read, up to
// `limit` + 1).  write_file replaces `path` only with a complete file and
// only where the user may write it (a link is written through); on failure
// every file stays as it was (see vpc::replace_host_file).
bool read_file(const std::string& path, std::vector<uint8_t>* data, std::string* error,
               size_t limit = SIZE_MAX, uint64_t* size = nullptr);
bool write_file(const std::string& path, const std::vector<uint8_t>& data, std::string* error);

} // namespace tvtools
