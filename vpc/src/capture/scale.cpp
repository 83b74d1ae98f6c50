// Frames scaled to the monitor's shape for captures: one mapping, capture
// pixel (X, Y) of a W x H capture shows frame pixel (X * fw / W, Y * fh / H).
#include <algorithm>
#include <cstring>
#include <vector>

#include "vpc/capture.h"

namespace vpc {

namespace {

// The size is multiplied as size_t, so large dimensions do not overflow an int.
bool whole(const Frame& f) {
    return f.width > 0 && f.height > 0 && f.rgba.size() == static_cast<size_t>(f.width) * f.height;
}

// Rounds down, so for i from 0 to out_size - 1 the result stays below in_size and never decreases.
// With 200 rows shown on 480, rows 0 to 2 give 0 and row 3 gives 600 / 480 = 1. The product is
// 64-bit because it can outgrow an int.
int source_of(int i, int in_size, int out_size) {
    return static_cast<int>(static_cast<int64_t>(i) * in_size / out_size);
}

// Capture rows whose frame row is one of `changed` (all when null) from
// `in` into `out` (already of its size).
void scale_rows(const Frame& in, Frame& out, const std::vector<char>* changed) {
    // Worked out once, so that the pixel loop needs no division.
    std::vector<int> column(static_cast<size_t>(out.width));
    for (int x = 0; x < out.width; ++x) column[x] = source_of(x, in.width, out.width);
    int last_row = -1;
    for (int y = 0; y < out.height; ++y) {
        const int sy = source_of(y, in.height, out.height);
        // The test is by frame row, so capture rows that share one are all skipped or all written.
        // The copy below relies on this: the row above is already up to date.
        if (changed && !(*changed)[static_cast<size_t>(sy)]) continue;
        uint32_t* dst = out.rgba.data() + static_cast<size_t>(y) * out.width;
        if (sy == last_row) {
            // A repeated row: the one above again.
            std::memcpy(dst, dst - out.width, static_cast<size_t>(out.width) * 4);
            continue;
        }
        last_row = sy;
        const uint32_t* src = in.rgba.data() + static_cast<size_t>(sy) * in.width;
        for (int x = 0; x < out.width; ++x) dst[x] = src[column[x]];
    }
}

} // namespace

// `in` must not be `*out`, which is resized before `in` is read. A broken frame or size leaves
// `*out` empty.
void scale_frame(const Frame& in, int width, int height, Frame* out) {
    if (!whole(in) || width <= 0 || height <= 0) {
        out->width = out->height = 0;
        out->rgba.clear();
        return;
    }
    out->width = width;
    out->height = height;
    out->rgba.resize(static_cast<size_t>(width) * height);
    scale_rows(in, *out, nullptr);
}

// `out` is the buffer of the whole width x height capture; only the pixels that show the given
// frame rectangle, clipped to the frame, are written.
CapturePart scale_part(const Frame& in, int x, int y, int w, int h, int width, int height, uint32_t* out) {
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(in.width, x + w), y1 = std::min(in.height, y + h);
    if (!whole(in) || width <= 0 || height <= 0 || x1 <= x0 || y1 <= y0) return CapturePart{};
    // The first capture column (row) whose frame column (row) is at least
    // the one given.
    const auto first_showing = [](int i, int in_size, int out_size) {
        // The division rounds up, the inverse of source_of: for 200 rows on 480, frame row 1
        // starts at (480 + 199) / 200 = 3 and row 2 at 5, so row 1 fills capture rows 3 and 4.
        return static_cast<int>((static_cast<int64_t>(i) * out_size + in_size - 1) / in_size);
    };
    const int cx0 = first_showing(x0, in.width, width), cx1 = std::min(width, first_showing(x1, in.width, width));
    const int cy0 = first_showing(y0, in.height, height), cy1 = std::min(height, first_showing(y1, in.height, height));
    // When the capture is smaller than the frame, a narrow rectangle may fall between the pixels
    // shown.
    if (cx1 <= cx0 || cy1 <= cy0) return CapturePart{};
    // Kept between calls to reuse its memory; every entry is set anew.
    thread_local std::vector<int> column;
    column.resize(static_cast<size_t>(cx1 - cx0));
    for (int cx = cx0; cx < cx1; ++cx) column[static_cast<size_t>(cx - cx0)] = source_of(cx, in.width, width);
    int last_row = -1;
    for (int cy = cy0; cy < cy1; ++cy) {
        uint32_t* dst = out + static_cast<size_t>(cy) * width + cx0;
        const int sy = source_of(cy, in.height, height);
        if (sy == last_row) {
            // A repeated row: the one above again.
            std::memcpy(dst, dst - width, static_cast<size_t>(cx1 - cx0) * 4);
            continue;
        }
        last_row = sy;
        const uint32_t* src = in.rgba.data() + static_cast<size_t>(sy) * in.width;
        for (size_t i = 0; i < column.size(); ++i) dst[i] = src[column[i]];
    }
    // In capture pixels: left, top, width, height.
    return CapturePart{cx0, cy0, cx1 - cx0, cy1 - cy0};
}

// The result refers to `in` or to `*scratch`, so it lasts only as long as they do.
const Frame& shape_frame(const Frame& in, CaptureShape shape, Frame* scratch) {
    if (shape == CaptureShape::Raw) return in;
    scale_frame(in, MONITOR_CAPTURE_WIDTH, MONITOR_CAPTURE_HEIGHT, scratch);
    return *scratch;
}

// `last_` holds the frame that `out_` shows, so only rows that differ from it are scaled again.
// The next call may overwrite the returned frame.
const Frame& MonitorScaler::scale(const Frame& in) {
    if (!whole(in) || !whole(last_) || in.width != last_.width || in.height != last_.height ||
        out_.width != MONITOR_CAPTURE_WIDTH || out_.height != MONITOR_CAPTURE_HEIGHT) {
        scale_frame(in, MONITOR_CAPTURE_WIDTH, MONITOR_CAPTURE_HEIGHT, &out_);
    } else {
        std::vector<char> changed(static_cast<size_t>(in.height), 0);
        bool any = false;
        const size_t row_bytes = static_cast<size_t>(in.width) * 4;
        for (int y = 0; y < in.height; ++y) {
            const size_t o = static_cast<size_t>(y) * in.width;
            if (std::memcmp(in.rgba.data() + o, last_.rgba.data() + o, row_bytes) == 0) continue;
            // Keeps `last_` in step row by row, which spares the full copy made at the end.
            std::memcpy(last_.rgba.data() + o, in.rgba.data() + o, row_bytes);
            changed[static_cast<size_t>(y)] = 1;
            any = true;
        }
        if (any) scale_rows(in, out_, &changed);
        return out_;
    }
    last_ = in;
    return out_;
}

} // namespace vpc
