// Sprites drawn into the double buffer: background save and restore, plain
// and clipped drawing with colour 0 transparent, and drawing scaled to a
// square.  None of them changes the sprite record or the screen.

#include "gamelib/graph4.h"
#include "surface.h"

namespace {

using gamelib::surface_offset;

// The frame the drawing routines draw, or null when there is none to draw
// (no buffer, a slot number outside the record, or an empty slot).
vpc::far_ptr<unsigned char> drawable_frame(sprite_ptr sprite) {
    if (!double_buffer) return nullptr;
    if (sprite->curr_frame < 0 || sprite->curr_frame >= MAX_SPRITE_FRAMES) return nullptr;
    return sprite->frames[sprite->curr_frame];
}

} // namespace

void behind_sprite_DB(sprite_ptr sprite) {
    if (!sprite->background || !double_buffer) return;
    gamelib::save_rect(sprite->background, double_buffer, sprite->x, sprite->y, sprite_width, sprite_height);
}

void erase_sprite_DB(sprite_ptr sprite) {
    if (!sprite->background || !double_buffer) return;
    gamelib::restore_rect(sprite->background, double_buffer, sprite->x, sprite->y, sprite_width, sprite_height);
}

void draw_sprite_DB(sprite_ptr sprite) {
    vpc::far_ptr<unsigned char> frame = drawable_frame(sprite);
    if (!frame) return;
    const int w = sprite_width;
    const int h = sprite_height;
    uint16_t offset = surface_offset(sprite->x, sprite->y);
    long src = 0;
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const unsigned char pixel = frame[src + c];
            if (pixel) double_buffer[static_cast<uint16_t>(offset + c)] = pixel;
        }
        src += w;
        offset = static_cast<uint16_t>(offset + 320);
    }
}

// The clipping rectangle holds columns min_x to max_x - 1 and rows min_y to
// max_y - 1.  A sprite that overhangs a rectangle narrower or lower than
// itself on both sides of an axis is cut on both sides, so nothing is ever
// drawn outside the rectangle.
void draw_sprite_clipped_DB(sprite_ptr sprite, int min_x, int min_y, int max_x, int max_y) {
    vpc::far_ptr<unsigned char> frame = drawable_frame(sprite);
    if (!frame) return;

    const long w = sprite_width;
    const long h = sprite_height;
    const long x = sprite->x;
    const long y = sprite->y;
    long xs = x, ys = y;
    long xe = x + w - 1, ye = y + h - 1;

    if (xs >= max_x || ys >= max_y || min_x - w >= xs || min_y - h >= ys) return;

    if (xs < min_x) xs = min_x;
    if (xe >= max_x) xe = max_x - 1L;
    if (ys < min_y) ys = min_y;
    if (ye >= max_y) ye = max_y - 1L;

    const long clip_width = xe - xs + 1;
    const long clip_height = ye - ys + 1;
    if (clip_width <= 0 || clip_height <= 0) return;

    long src = (ys - y) * w + (xs - x);
    uint16_t offset = surface_offset(xs, ys);
    for (long i = 0; i < clip_height; ++i) {
        for (long j = 0; j < clip_width; ++j) {
            const unsigned char pixel = frame[src + j];
            if (pixel) double_buffer[static_cast<uint16_t>(offset + j)] = pixel;
        }
        offset = static_cast<uint16_t>(offset + 320);
        src += w;
    }
}

// `scale` is the side of the drawn square in pixels.  The source indexes
// advance by repeated addition of a 32-bit float step and are truncated.
void scale_sprite_DB(sprite_ptr sprite, float scale) {
    vpc::far_ptr<unsigned char> frame = drawable_frame(sprite);
    if (!frame) return;
    // Below one pixel (including 0) there is nothing to draw; the side must
    // be a number that a 16-bit side can hold.
    if (!(scale >= 1.0f && scale < 32768.0f)) return;

    const int n = static_cast<int>(scale);
    const float y_scale_step = static_cast<float>(sprite_height) / scale;
    const float x_scale_step = static_cast<float>(sprite_width) / scale;
    float y_scale_index = 0.0f;
    uint16_t offset = surface_offset(sprite->x, sprite->y);
    long row_start = 0;

    for (int i = 0; i < n; ++i) {
        float x_scale_index = 0.0f;
        for (int j = 0; j < n; ++j) {
            const unsigned char pixel = frame[row_start + static_cast<long>(x_scale_index)];
            if (pixel) double_buffer[static_cast<uint16_t>(offset + j)] = pixel;
            x_scale_index += x_scale_step;
        }
        y_scale_index += y_scale_step;
        offset = static_cast<uint16_t>(offset + 320);
        row_start = static_cast<long>(y_scale_index) * sprite_width;
    }
}
