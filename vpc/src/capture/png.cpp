// PNG output of frames, through libpng.
#include <png.h>

#include <cstring>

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
    if (!png_image_write_to_file(&img, path.c_str(), 0, frame.rgba.data(), 0, nullptr)) {
        if (error) *error = path + ": " + img.message;
        png_image_free(&img);
        return false;
    }
    return true;
}

} // namespace vpc
