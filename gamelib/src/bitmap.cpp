// Bitmaps: rectangles of any size copied out of and back into any buffer
// with the screen's row layout of 320 bytes a row.

#include "gamelib/graph4.h"
#include "surface.h"
#include "vpc/dos.h"

using gamelib::surface_offset;

// The block holds width x height + 1 bytes, a signed 16-bit size: 32,767 to
// 65,535 pixels make it negative or zero and the request fails.  Sizes of
// 65,536 pixels and more, which would wrap round to a small block, fail too.
int bitmap_allocate(bitmap_ptr image, int width, int height) {
    const long long pixels = static_cast<long long>(width) * height;
    const long long size = pixels + 1;
    if (size <= 0 || size > 32767)
        image->buffer = nullptr;
    else
        image->buffer = dos::farmalloc(static_cast<unsigned long>(size));
    return image->buffer ? 1 : 0;
}

void bitmap_delete(bitmap_ptr the_bitmap) {
    if (the_bitmap->buffer) dos::farfree(the_bitmap->buffer);
}

void bitmap_get(bitmap_ptr image, vpc::far_ptr<unsigned char> source) {
    if (!image->buffer || !source || image->width <= 0) return;
    const unsigned long width = static_cast<unsigned long>(image->width);
    uint16_t src = surface_offset(image->x, image->y);
    long dst = 0;
    for (int r = 0; r < image->height; ++r) {
        vpc::far_memcpy(image->buffer + dst, source + src, width);
        src = static_cast<uint16_t>(src + 320);
        dst += image->width;
    }
}

void bitmap_put(bitmap_ptr image, vpc::far_ptr<unsigned char> destination, int transparent) {
    if (!image->buffer || !destination || image->width <= 0) return;
    const int width = image->width;
    uint16_t dst = surface_offset(image->x, image->y);
    long src = 0;
    for (int r = 0; r < image->height; ++r) {
        if (transparent) {
            for (int c = 0; c < width; ++c) {
                const unsigned char pixel = image->buffer[src + c];
                if (pixel) destination[static_cast<uint16_t>(dst + c)] = pixel;
            }
        } else {
            vpc::far_memcpy(destination + dst, image->buffer + src,
                            static_cast<unsigned long>(width));
        }
        dst = static_cast<uint16_t>(dst + 320);
        src += width;
    }
}
