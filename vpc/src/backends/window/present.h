// The window's presentation arithmetic, kept free of SDL so that it can be
// checked without a window: where the 4:3 picture sits in the window, which
// frame pixels every window pixel shows (the nearest one, or the average of
// those it covers when the picture is shrunk), what changed between
// two frames, and the scaling of a changed part into 32-bit window pixels.
//
// Coordinates: a frame is src_w x src_h pixels (320 x 200, 320 x 400 or
// 640 x 200); the window is win_w x win_h pixels and the picture fills the
// largest 4:3 rectangle centred in it (the viewport), black bars elsewhere.
#pragma once

#include <cstdint>
#include <vector>

namespace vpc {

// A rectangle of pixels: columns x .. x + w - 1, rows y .. y + h - 1.
struct PixelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

inline bool operator==(const PixelRect& a, const PixelRect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// The largest 4:3 rectangle centred in a w x h window, in whole pixels (at
// least 1 x 1 for a window of at least 1 x 1; empty for an empty window).
PixelRect viewport_in(int w, int h);

// Which frame pixels each viewport pixel shows.  Where the viewport is at
// least as large as the frame (along an axis) that is the nearest frame
// pixel, the one under the viewport pixel's centre: viewport column i shows
// frame column lo_x[i] = floor((i + 1/2) * src_w / view.w), hi_x[i] =
// lo_x[i] + 1.  Where it is smaller (text mode or mode Z in a small window)
// a nearest pixel would drop whole glyph strokes and lines, so it shows the
// average of the frame columns it covers, lo_x[i] = floor(i * src_w / view.w)
// up to hi_x[i] = floor((i + 1) * src_w / view.w), exclusive.  Rows likewise.
// For s = 0 .. src_w, first_x[s] is the first viewport column with
// hi_x > s and end_x[s] the first with lo_x >= s (view.w when none), so the
// columns that show any of frame columns a .. b - 1 are first_x[a] ..
// end_x[b] - 1; first_y and end_y likewise.
struct ScaleMap {
    int src_w = 0;
    int src_h = 0;
    int win_w = 0;
    int win_h = 0;
    PixelRect view;
    std::vector<int> lo_x, hi_x, lo_y, hi_y;
    std::vector<int> first_x, end_x, first_y, end_y;
    bool shrinks = false;   // the viewport is smaller than the frame along some axis
};

// Builds the maps for a frame of src_w x src_h in a window of win_w x win_h
// (any size may be 0: the map is then empty and shows nothing).
void build_scale_map(ScaleMap& map, int src_w, int src_h, int win_w, int win_h);

// The window pixels that show frame rectangle `src` (clipped to the frame);
// empty (w or h 0) when no window pixel shows any of it.
PixelRect window_rect_of(const ScaleMap& map, const PixelRect& src);

// The changed parts of a w x h frame: `before` and `after` compared pixel by
// pixel.  Each run of consecutive changed rows gives one rectangle spanning
// those rows and, across them, the first to the last changed column.  When
// that gives more than `max_rects` rectangles, the two neighbours (in row
// order) whose joint bounding box adds the fewest unchanged pixels are joined,
// until max_rects remain.  Rectangles come in row order and never overlap.
void find_changed_rects(const uint32_t* before, const uint32_t* after, int w, int h, int max_rects,
                        std::vector<PixelRect>& rects);

// How a 32-bit window pixel holds red, green and blue (SDL's masks as shifts
// and losses), and the bits always set (alpha).
struct PixelLayout {
    int r_shift = 16, g_shift = 8, b_shift = 0;
    int r_loss = 0, g_loss = 0, b_loss = 0;
    uint32_t fixed_bits = 0;
};

// A frame pixel (memory order R, G, B, A) as a window pixel.
inline uint32_t window_pixel(uint32_t rgba, const PixelLayout& l) {
    const uint32_t r = rgba & 0xFF, g = (rgba >> 8) & 0xFF, b = (rgba >> 16) & 0xFF;
    return ((r >> l.r_loss) << l.r_shift) | ((g >> l.g_loss) << l.g_shift) | ((b >> l.b_loss) << l.b_shift) |
           l.fixed_bits;
}

// Draws the window pixels `dst` (window coordinates, clipped to the
// viewport) from `frame` (map.src_w x map.src_h) into a 32-bit pixel buffer
// of map.win_w x map.win_h with `pitch` bytes a row.
void scale_into(const ScaleMap& map, const uint32_t* frame, const PixelRect& dst, void* pixels, int pitch,
                const PixelLayout& layout);

// Fills the window outside the viewport with `value` (the black bars).
void fill_bars(const ScaleMap& map, void* pixels, int pitch, uint32_t value);

} // namespace vpc
