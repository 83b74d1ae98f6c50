// PNG output of frames, through libpng.  A frame of at most 256 colours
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
#include <png.h>

#include <cerrno>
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

} // namespace

bool save_png(const Frame& frame, const std::string& path, std::string* error) {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.rgba.size() != static_cast<size_t>(frame.width) * frame.height) {
        if (error) *error = "no picture to save";
        return false;
    }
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
