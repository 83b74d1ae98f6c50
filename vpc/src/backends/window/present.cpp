// The window's presentation arithmetic: viewport, pixel maps, changed
// rectangles, scaling into window pixels.
#include "present.h"

#include <algorithm>
#include <cstring>

namespace vpc {

// Does the arithmetic between frame pixels and window pixels. build_scale_map() fits a 4:3 view
// into the window and tabulates, for both axes, which frame pixels a view pixel shows and where a
// frame pixel lands. find_changed_rects() compares two frames, window_rect_of() carries its
// rectangles over to the window, and scale_into() draws them from the same tables, so what is
// marked as changed and what is drawn agree. The map must be rebuilt when the frame or window size
// changes. Rectangles are half-open, and an empty one has zero width.
PixelRect viewport_in(int w, int h) {
    PixelRect v;
    if (w <= 0 || h <= 0) return v;
    const int64_t W = w, H = h;
    if (W * 3 > H * 4) {
        // Wider than 4:3: bars left and right.
        v.h = h;
        v.w = static_cast<int>(std::max<int64_t>(1, (H * 8 + 3) / 6));   // 4h/3, rounded
        v.x = (w - v.w) / 2;
    } else {
        v.w = w;
        v.h = static_cast<int>(std::max<int64_t>(1, (W * 6 + 4) / 8));   // 3w/4, rounded
        v.y = (h - v.h) / 2;
    }
    return v;
}

namespace {

// dst_n viewport pixels showing src_n frame pixels: the frame pixels each
// shows, and for each frame pixel (and one past the end) the first viewport
// pixel that shows it or a later one, and the first that shows only later
// ones.
void build_axis(int src_n, int dst_n, std::vector<int>& lo, std::vector<int>& hi, std::vector<int>& first,
                std::vector<int>& end) {
    lo.resize(static_cast<size_t>(dst_n));
    hi.resize(static_cast<size_t>(dst_n));
    const int64_t S = src_n, D = dst_n;
    for (int i = 0; i < dst_n; ++i) {
        // Enlarging picks the frame pixel under the centre of the view pixel: 2 pixels over 5 give
        // 0, 0, 1, 1, 1. Shrinking gives adjoining ranges without gaps: 5 pixels over 2 give 0 to
        // 2 and 2 to 5, ends excluded.
        if (src_n <= dst_n) {
            lo[i] = static_cast<int>((2 * i + 1) * S / (2 * D));
            hi[i] = lo[i] + 1;
        } else {
            lo[i] = static_cast<int>(i * S / D);
            hi[i] = static_cast<int>((i + 1) * S / D);
        }
    }
    // lo and hi never decrease.
    first.assign(static_cast<size_t>(src_n) + 1, dst_n);
    end.assign(static_cast<size_t>(src_n) + 1, dst_n);
    int i = 0, j = 0;
    // Since lo and hi never decrease, i and j only move forward and one pass fills both tables.
    // For 2 pixels over 5, first is 0, 2, 5 and end is 0, 2, 5: frame pixel 1 covers view pixels
    // first[1] = 2 up to end[2] = 5.
    for (int s = 0; s <= src_n; ++s) {
        while (i < dst_n && hi[i] <= s) ++i;
        while (j < dst_n && lo[j] < s) ++j;
        first[s] = i;
        end[s] = j;
    }
}

int64_t area(const PixelRect& r) { return static_cast<int64_t>(r.w) * r.h; }

PixelRect bounding(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

// No overlap gives the all-zero rectangle, so callers need to test only the width.
PixelRect clip(const PixelRect& r, const PixelRect& to) {
    const int x0 = std::max(r.x, to.x), y0 = std::max(r.y, to.y);
    const int x1 = std::min(r.x + r.w, to.x + to.w), y1 = std::min(r.y + r.h, to.y + to.h);
    if (x1 <= x0 || y1 <= y0) return PixelRect{};
    return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

} // namespace

void build_scale_map(ScaleMap& map, int src_w, int src_h, int win_w, int win_h) {
    map.src_w = std::max(0, src_w);
    map.src_h = std::max(0, src_h);
    map.win_w = std::max(0, win_w);
    map.win_h = std::max(0, win_h);
    map.view = viewport_in(map.win_w, map.win_h);
    // Must come before the axes are built: an empty frame with a non-empty view would get table
    // entries pointing at pixels that do not exist.
    if (map.src_w == 0 || map.src_h == 0) map.view = PixelRect{};
    build_axis(map.src_w, map.view.w, map.lo_x, map.hi_x, map.first_x, map.end_x);
    build_axis(map.src_h, map.view.h, map.lo_y, map.hi_y, map.first_y, map.end_y);
    // One shrinking axis is enough to switch scale_into() to averaging; the other axis then has
    // ranges of a single pixel.
    map.shrinks = map.view.w < map.src_w || map.view.h < map.src_h;
}

// Gives every window pixel that any part of the frame rectangle contributes to. When 640 columns
// shrink to 320, a change in column 3 alone yields view column 1, which averages columns 2 and 3.
PixelRect window_rect_of(const ScaleMap& map, const PixelRect& src) {
    const PixelRect s = clip(src, PixelRect{0, 0, map.src_w, map.src_h});
    if (s.w == 0) return PixelRect{};
    const int x0 = map.first_x[s.x], x1 = map.end_x[s.x + s.w];
    const int y0 = map.first_y[s.y], y1 = map.end_y[s.y + s.h];
    if (x1 <= x0 || y1 <= y0) return PixelRect{};
    return PixelRect{map.view.x + x0, map.view.y + y0, x1 - x0, y1 - y0};
}

// Both frames must hold w * h pixels. Consecutive changed rows grow one rectangle, widened to the
// outermost differences, and an unchanged row ends it. The result is therefore ordered from top to
// bottom, with no row in two rectangles.
void find_changed_rects(const uint32_t* before, const uint32_t* after, int w, int h, int max_rects,
                        std::vector<PixelRect>& rects) {
    rects.clear();
    if (w <= 0 || h <= 0) return;
    const size_t row_bytes = static_cast<size_t>(w) * sizeof(uint32_t);
    bool open = false;   // the last rectangle still grows row by row
    for (int y = 0; y < h; ++y) {
        const uint32_t* a = before + static_cast<size_t>(y) * w;
        const uint32_t* b = after + static_cast<size_t>(y) * w;
        if (std::memcmp(a, b, row_bytes) == 0) {
            open = false;
            continue;
        }
        // The rows are known to differ, which is what stops the two scans below inside the row.
        int x0 = 0, x1 = w;
        while (a[x0] == b[x0]) ++x0;
        while (a[x1 - 1] == b[x1 - 1]) --x1;
        if (open) {
            PixelRect& r = rects.back();
            const int left = std::min(r.x, x0), right = std::max(r.x + r.w, x1);
            r.x = left;
            r.w = right - left;
            ++r.h;
        } else {
            rects.push_back(PixelRect{x0, y, x1 - x0, 1});
            open = true;
        }
    }
    const size_t limit = static_cast<size_t>(std::max(1, max_rects));
    // Joins the neighbours whose union adds the least unchanged area. Two 10 by 2 rectangles with
    // one row between them cost 50 - 20 - 20 = 10. Rectangles share no rows, so a cost is never
    // negative and -1 can mean none yet.
    while (rects.size() > limit) {
        size_t best = 0;
        int64_t best_cost = -1;
        for (size_t i = 0; i + 1 < rects.size(); ++i) {
            const int64_t cost = area(bounding(rects[i], rects[i + 1])) - area(rects[i]) - area(rects[i + 1]);
            if (best_cost < 0 || cost < best_cost) {
                best_cost = cost;
                best = i;
            }
        }
        rects[best] = bounding(rects[best], rects[best + 1]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
}

void scale_into(const ScaleMap& map, const uint32_t* frame, const PixelRect& dst, void* pixels, int pitch,
                const PixelLayout& layout) {
    // Keeps the table lookups within the view, whatever rectangle is asked for.
    const PixelRect d = clip(dst, map.view);
    if (d.w == 0) return;
    auto* base = static_cast<uint8_t*>(pixels);
    const int cx = d.x - map.view.x;
    const int* lx = map.lo_x.data() + cx;
    const int* hx = map.hi_x.data() + cx;
    // No table entry is -1, so the first row is always drawn and prev_out is set before it is
    // copied from.
    int prev_lo = -1, prev_hi = -1;
    const uint32_t* prev_out = nullptr;
    for (int y = d.y; y < d.y + d.h; ++y) {
        // The pitch is in bytes and may exceed the row's pixels, so the row is found in bytes
        // before the cast.
        uint32_t* out = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y) * pitch) + d.x;
        const int ly = map.lo_y[y - map.view.y], hy = map.hi_y[y - map.view.y];
        if (ly == prev_lo && hy == prev_hi) {
            // A frame row taller than one window row: the row just drawn again.
            std::memcpy(out, prev_out, static_cast<size_t>(d.w) * sizeof(uint32_t));
        } else if (!map.shrinks) {
            const uint32_t* in = frame + static_cast<size_t>(ly) * map.src_w;
            for (int i = 0; i < d.w; ++i) out[i] = window_pixel(in[lx[i]], layout);
        } else {
            // The average of the frame pixels the window pixel covers.
            for (int i = 0; i < d.w; ++i) {
                uint32_t r = 0, g = 0, b = 0;
                for (int sy = ly; sy < hy; ++sy) {
                    const uint32_t* in = frame + static_cast<size_t>(sy) * map.src_w;
                    for (int sx = lx[i]; sx < hx[i]; ++sx) {
                        r += in[sx] & 0xFF;
                        g += (in[sx] >> 8) & 0xFF;
                        b += (in[sx] >> 16) & 0xFF;
                    }
                }
                // At least 1, because hi is above lo on both axes. Adding n / 2 rounds to nearest:
                // 10 and 13 average to (23 + 1) / 2 = 12.
                const uint32_t n = static_cast<uint32_t>((hy - ly) * (hx[i] - lx[i]));
                out[i] = window_pixel(((r + n / 2) / n) | (((g + n / 2) / n) << 8) | (((b + n / 2) / n) << 16),
                                      layout);
            }
        }
        prev_lo = ly;
        prev_hi = hy;
        prev_out = out;
    }
}

// Writes everything outside the view and nothing inside it. The value must already be in the
// window's own pixel format.
void fill_bars(const ScaleMap& map, void* pixels, int pitch, uint32_t value) {
    auto* base = static_cast<uint8_t*>(pixels);
    const PixelRect& v = map.view;
    auto fill = [&](int x0, int x1, int y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y) * pitch);
        std::fill(row + x0, row + x1, value);
    };
    for (int y = 0; y < map.win_h; ++y) {
        // An empty view makes the whole window bar. With bars above and below only, the side fills
        // in the other branch have no width.
        if (v.w == 0 || y < v.y || y >= v.y + v.h) {
            fill(0, map.win_w, y);
        } else {
            fill(0, v.x, y);
            fill(v.x + v.w, map.win_w, y);
        }
    }
}

} // namespace vpc
