// Sprites drawn straight onto the screen: frames cut from a PCX picture,
// drawn with colour 0 transparent, and a saved copy of the screen beneath.

#include <cstdlib>

#include "gamelib/graph2.h"
#include "surface.h"
#include "vpc/dos.h"

int sprite_width = SPRITE_WIDTH_16;
int sprite_height = SPRITE_HEIGHT_16;

namespace {

using gamelib::surface_offset;

bool slot_in_range(int slot) { return slot >= 0 && slot < MAX_SPRITE_FRAMES; }

// A frame or background block of sprite_width x sprite_height + 1 bytes.  The
// size is a signed 16-bit number: a request of 32,767 bytes or more, or of no
// bytes at all, is refused and gives null (larger sizes are refused too rather
// than wrapped round to a small block).
vpc::far_ptr<unsigned char> sprite_block_alloc() {
    const long size = static_cast<long>(sprite_width) * static_cast<long>(sprite_height) + 1;
    if (size <= 0 || size > 32767) return nullptr;
    return dos::farmalloc(static_cast<unsigned long>(size));
}

} // namespace

void sprite_init(sprite_ptr sprite, int x, int y, int ac, int as, int mc, int ms) {
    sprite->x = sprite->x_old = x;
    sprite->y = sprite->y_old = y;
    sprite->width = sprite_width;
    sprite->height = sprite_height;
    sprite->anim_clock = ac;
    sprite->anim_speed = as;
    sprite->motion_clock = mc;
    sprite->motion_speed = ms;
    sprite->curr_frame = 0;
    sprite->state = SPRITE_DEAD;
    sprite->num_frames = 0;
    sprite->background = sprite_block_alloc();
    for (int i = 0; i < MAX_SPRITE_FRAMES; ++i) sprite->frames[i] = nullptr;
}

void PCX_grab_bitmap(pcx_picture_ptr image, sprite_ptr sprite, int sprite_frame, int grab_x,
                     int grab_y) {
    // The record holds 24 slots; a slot number outside them names no frame.
    if (!slot_in_range(sprite_frame)) return;

    const int w = sprite_width;
    const int h = sprite_height;
    vpc::far_ptr<unsigned char> frame = sprite_block_alloc();
    sprite->frames[sprite_frame] = frame;

    // Cells are framed by one-pixel lines that are never copied.
    const unsigned x_off = (static_cast<unsigned>(w) + 1u) * static_cast<unsigned>(grab_x) + 1u;
    const unsigned top = (static_cast<unsigned>(h) + 1u) * static_cast<unsigned>(grab_y) + 1u;
    uint16_t src = surface_offset(static_cast<int>(x_off), static_cast<int>(top));

    vpc::far_ptr<unsigned char> picture = image->buffer;
    if (frame && picture && w > 0) {
        for (int r = 0; r < h; ++r) {
            vpc::far_memcpy(frame + static_cast<long>(r) * w, picture + src,
                            static_cast<unsigned long>(w));
            src = static_cast<uint16_t>(src + 320);
        }
    }
    ++sprite->num_frames;
}

void sprite_delete(sprite_ptr sprite) {
    dos::farfree(sprite->background);
    for (int i = 0; i < MAX_SPRITE_FRAMES; ++i) dos::farfree(sprite->frames[i]);
}

void draw_sprite(sprite_ptr sprite) {
    if (!slot_in_range(sprite->curr_frame)) return;
    vpc::far_ptr<unsigned char> frame = sprite->frames[sprite->curr_frame];
    if (!frame) return;

    const int w = sprite_width;
    const int h = sprite_height;
    uint16_t offset = surface_offset(sprite->x, sprite->y);
    // Plain memory on both sides (the usual case): work on the host bytes of
    // the two segments, offsets still wrapping at 64 KiB.
    const vpc::far_ptr<unsigned char> screen = video_buffer;
    const uint8_t* fsrc = frame.segment()->rd;
    uint8_t* dst = screen.segment() ? screen.segment()->wr : nullptr;
    const uint16_t fbase = frame.offset(), sbase = screen.offset();
    uint16_t src = 0;
    for (int r = 0; r < h; ++r) {
        const uint16_t fo0 = static_cast<uint16_t>(fbase + src);
        const uint16_t so0 = static_cast<uint16_t>(sbase + offset);
        if (fsrc && dst && w > 0 && fo0 + w <= 65536 && so0 + w <= 65536) {
            // A row inside both segments: a select per pixel, which the
            // compiler turns into vector blends.
            const uint8_t* a = fsrc + fo0;
            uint8_t* b = dst + so0;
            for (int c = 0; c < w; ++c) b[c] = a[c] ? a[c] : b[c];
        } else {
            for (int c = 0; c < w; ++c) {
                const uint16_t fo = static_cast<uint16_t>(fo0 + c);
                const unsigned char pixel = fsrc ? fsrc[fo] : static_cast<unsigned char>(frame.segment()->read8(fo));
                if (!pixel) continue;
                if (dst) dst[static_cast<uint16_t>(so0 + c)] = pixel;
                else screen[static_cast<uint16_t>(offset + c)] = pixel;
            }
        }
        src = static_cast<uint16_t>(src + w);
        offset = static_cast<uint16_t>(offset + 320);
    }
}

void behind_sprite(sprite_ptr sprite) {
    if (!sprite->background) return;
    gamelib::save_rect(sprite->background, video_buffer, sprite->x, sprite->y, sprite_width, sprite_height);
}

void erase_sprite(sprite_ptr sprite) {
    if (!sprite->background) return;
    gamelib::restore_rect(sprite->background, video_buffer, sprite->x, sprite->y, sprite_width, sprite_height);
}

int sprite_collide(sprite_ptr sprite_1, sprite_ptr sprite_2) {
    const long dx = std::labs(static_cast<long>(sprite_1->x) - sprite_2->x);
    const long dy = std::labs(static_cast<long>(sprite_1->y) - sprite_2->y);
    const long limit_x = sprite_width - (sprite_width >> 3);
    const long limit_y = sprite_height - (sprite_height >> 3);
    return (dx < limit_x && dy < limit_y) ? 1 : 0;
}
