// PNG output of frames, through libpng (the web build, which has no libpng,
// writes the same pictures itself with stored deflate blocks: larger files,
// the same pixels).  A frame of at most 256 colours
// (every picture the machine shows: the DAC has 256 entries, and the pointer
// is drawn in two of them or in black and white) is written with a palette,
// a quarter of the size of RGBA for the same pixels.
//
// The picture is encoded in memory and written as the host's own file
// (vpc::replace_host_file, on which the program's saves are built too):
// beside its name and renamed over it once whole, or straight into a pipe or
// device; it is not the program's, so the machine's file hook never hears of
// it.  An older file of that name is replaced
// only by the whole picture, and a name that cannot be written is left as it
// was.
#ifndef __EMSCRIPTEN__
#include <png.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "vpc/capture.h"
#include "vpc/files.h"

namespace vpc {

namespace {

// The palette and indices of `frame`; false when it has more than 256
// colours.
bool palette_of(const Frame& frame, std::vector<uint8_t>* palette, std::vector<uint8_t>* indices) {
    std::unordered_map<uint32_t, uint8_t> index;
    palette->clear();
    indices->resize(frame.rgba.size());
    uint32_t last = 0;
    int last_index = -1;
    for (size_t i = 0; i < frame.rgba.size(); ++i) {
        const uint32_t c = frame.rgba[i];
        if (c != last || last_index < 0) {
            auto it = index.find(c);
            if (it == index.end()) {
                if (index.size() == 256) return false;
                it = index.emplace(c, static_cast<uint8_t>(index.size())).first;
                palette->push_back(static_cast<uint8_t>(c & 0xFF));
                palette->push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
                palette->push_back(static_cast<uint8_t>((c >> 16) & 0xFF));
            }
            last = c;
            last_index = it->second;
        }
        (*indices)[i] = static_cast<uint8_t>(last_index);
    }
    return true;
}

#ifdef __EMSCRIPTEN__
uint32_t crc32_of(const uint8_t* p, size_t n, uint32_t crc = 0) {
    static uint32_t table[256];
    if (!table[1]) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    }
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    const size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32_of(out.data() + at, out.size() - at));
}

// The rows (each after its filter byte, 0: none) as a zlib stream of stored
// blocks.
std::vector<uint8_t> stored_zlib(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n & 0xFF));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n & 0xFF));
        z.push_back(static_cast<uint8_t>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (const uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, b << 16 | a);
    return z;
}

// The frame as a PNG file: with a palette when it has at most 256 colours,
// else as RGBA.
std::vector<uint8_t> encode_png(const Frame& frame) {
    std::vector<uint8_t> palette, indices;
    const bool paletted = palette_of(frame, &palette, &indices);
    const size_t w = static_cast<size_t>(frame.width), h = static_cast<size_t>(frame.height);
    const size_t row = paletted ? w : 4 * w;
    std::vector<uint8_t> raw;
    raw.reserve((row + 1) * h);
    for (size_t y = 0; y < h; ++y) {
        raw.push_back(0);
        for (size_t x = 0; x < w; ++x) {
            if (paletted) {
                raw.push_back(indices[y * w + x]);
            } else {
                const uint32_t c = frame.rgba[y * w + x];
                for (int k = 0; k < 4; ++k) raw.push_back(static_cast<uint8_t>(c >> (8 * k)));
            }
        }
    }
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, static_cast<uint32_t>(w));
    put32(ihdr, static_cast<uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(paletted ? 3 : 6), 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    if (paletted) chunk(out, "PLTE", palette);
    chunk(out, "IDAT", stored_zlib(raw));
    chunk(out, "IEND", {});
    return out;
}
#endif

} // namespace

bool save_png(const Frame& frame, const std::string& path, std::string* error) {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.rgba.size() != static_cast<size_t>(frame.width) * frame.height) {
        if (error) *error = "no picture to save";
        return false;
    }
#ifdef __EMSCRIPTEN__
    const std::vector<uint8_t> bytes = encode_png(frame);
    const size_t size = bytes.size();
#else
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(frame.width);
    img.height = static_cast<png_uint_32>(frame.height);
    std::vector<uint8_t> palette, indices;
    const void* pixels = frame.rgba.data();
    const void* colormap = nullptr;
    if (palette_of(frame, &palette, &indices)) {
        img.format = PNG_FORMAT_RGB_COLORMAP;
        img.colormap_entries = static_cast<png_uint_32>(palette.size() / 3);
        pixels = indices.data();
        colormap = palette.data();
    } else {
        img.format = PNG_FORMAT_RGBA;
    }
    png_alloc_size_t size = 0;
    std::vector<uint8_t> bytes;
    bool encoded = png_image_write_get_memory_size(img, size, 0, pixels, 0, colormap) != 0;
    if (encoded) {
        bytes.resize(size);
        encoded = png_image_write_to_memory(&img, bytes.data(), &size, 0, pixels, 0, colormap) != 0;
    }
    if (!encoded) {
        if (error) *error = path + ": " + img.message;
        png_image_free(&img);
        return false;
    }
#endif
    if (const int err = replace_host_file(path, bytes.data(), static_cast<size_t>(size))) {
        if (error) *error = path + ": " + file_error_text(err, true);
        return false;
    }
    return true;
}

bool save_png(const Frame& frame, const std::string& path, CaptureShape shape, std::string* error) {
    Frame scaled;
    return save_png(shape_frame(frame, shape, &scaled), path, error);
}

} // namespace vpc
