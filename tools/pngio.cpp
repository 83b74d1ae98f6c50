#include "pngio.h"

#include "pcxwrite.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tvtools {

namespace {

// Largest picture the tools accept; far beyond anything they need, and it
// keeps the buffer sizes well inside memory.
constexpr png_uint_32 MAX_SIDE = 16384;

std::string png_message(const png_image& img, const char* fallback)
{
    return img.message[0] ? std::string(img.message) : std::string(fallback);
}

bool not_png(const std::string& path, std::string* error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return true;
    }
    unsigned char sig[8] = {};
    const size_t n = std::fread(sig, 1, sizeof sig, f);
    std::fclose(f);
    if (n != sizeof sig || png_sig_cmp(sig, 0, sizeof sig) != 0) {
        *error = path + " is not a PNG file";
        return true;
    }
    return false;
}

} // namespace

bool png_load(const std::string& path, png_picture* pic, std::string* error)
{
    if (not_png(path, error)) return false;
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        *error = path + ": " + png_message(img, "unreadable PNG");
        png_image_free(&img);
        return false;
    }
    if (img.width == 0 || img.height == 0 || img.width > MAX_SIDE || img.height > MAX_SIDE) {
        *error = path + ": unsupported size " + std::to_string(img.width) + " x " +
                 std::to_string(img.height);
        png_image_free(&img);
        return false;
    }
    const bool paletted = (img.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    pic->width = static_cast<int>(img.width);
    pic->height = static_cast<int>(img.height);
    const size_t count = static_cast<size_t>(img.width) * img.height;
    pic->paletted = paletted;
    pic->indices.clear();
    pic->palette.clear();
    pic->palette_size = 0;
    if (paletted) {
        // The file's own indices and palette, as stored.
        img.format = PNG_FORMAT_RGBA_COLORMAP;
        pic->indices.assign(count, 0);
        pic->palette.assign(256 * 4, 0);
        if (!png_image_finish_read(&img, nullptr, pic->indices.data(), 0, pic->palette.data())) {
            *error = path + ": " + png_message(img, "broken PNG data");
            png_image_free(&img);
            return false;
        }
        pic->palette_size = static_cast<int>(img.colormap_entries);
        pic->palette.resize(static_cast<size_t>(pic->palette_size) * 4);
        pic->rgba.assign(count * 4, 0);
        for (size_t i = 0; i < count; ++i) {
            const int k = pic->indices[i];
            if (k < pic->palette_size) std::memcpy(&pic->rgba[i * 4], &pic->palette[k * 4], 4);
        }
        return true;
    }
    img.format = PNG_FORMAT_RGBA;
    pic->rgba.assign(count * 4, 0);
    if (!png_image_finish_read(&img, nullptr, pic->rgba.data(), 0, nullptr)) {
        *error = path + ": " + png_message(img, "broken PNG data");
        png_image_free(&img);
        return false;
    }
    return true;
}

namespace {

// Encodes in memory first, so that a failure leaves no file behind and an
// existing file is only replaced by a complete picture.
bool save(const std::string& path, png_image& img, const void* pixels, const void* colormap,
          std::string* error)
{
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, pixels, 0, colormap)) {
        *error = "cannot encode " + path + ": " + png_message(img, "PNG encoding failed");
        return false;
    }
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&img, bytes.data(), &size, 0, pixels, 0, colormap)) {
        *error = "cannot encode " + path + ": " + png_message(img, "PNG encoding failed");
        return false;
    }
    bytes.resize(size);
    return write_file(path, bytes, error);
}

} // namespace

bool png_save_indexed(const std::string& path, int width, int height, const uint8_t* indices,
                      const uint8_t* palette, std::string* error)
{
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(width);
    img.height = static_cast<png_uint_32>(height);
    img.format = PNG_FORMAT_RGB_COLORMAP;
    img.colormap_entries = 256;
    return save(path, img, indices, palette, error);
}

bool png_save_rgba(const std::string& path, int width, int height, const uint8_t* rgba,
                   std::string* error)
{
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(width);
    img.height = static_cast<png_uint_32>(height);
    img.format = PNG_FORMAT_RGBA;
    return save(path, img, rgba, nullptr, error);
}

} // namespace tvtools
