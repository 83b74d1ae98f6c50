// PNG output of frames, through libpng.
//
// The picture is encoded in memory and written as saves write a file
// (dos::replace_file): an older file of that name is replaced only by the
// whole picture, and a name that cannot be written is left as it was.
#include <png.h>

#include <cstring>
#include <vector>

#include "vpc/dos.h"
#include "vpc/files.h"
#include "vpc/machine.h"

namespace vpc {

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
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    std::vector<unsigned char> bytes;
    bool ok = png_image_write_to_memory(&img, nullptr, &size, 0, frame.rgba.data(), 0, nullptr) != 0;
    if (ok) {
        bytes.resize(size);
        ok = png_image_write_to_memory(&img, bytes.data(), &size, 0, frame.rgba.data(), 0, nullptr) != 0;
    }
    if (!ok) {
        if (error) *error = path + ": " + img.message;
        png_image_free(&img);
        return false;
    }
    if (const int err = dos::replace_file(path.c_str(), bytes.data(), size)) {
        if (error) *error = path + ": " + file_error_text(err, true);
        return false;
    }
    return true;
}

} // namespace vpc
