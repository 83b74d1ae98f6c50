// Frames scaled to the monitor's shape for captures.
#include <cstring>
#include <vector>

#include "vpc/capture.h"

namespace vpc {

void scale_frame(const Frame& in, int width, int height, Frame* out) {
    if (in.width <= 0 || in.height <= 0 || width <= 0 || height <= 0 ||
        in.rgba.size() != static_cast<size_t>(in.width) * in.height) {
        out->width = out->height = 0;
        out->rgba.clear();
        return;
    }
    out->width = width;
    out->height = height;
    out->rgba.resize(static_cast<size_t>(width) * height);
    std::vector<int> column(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) column[x] = static_cast<int>(static_cast<int64_t>(x) * in.width / width);
    int last_row = -1;
    for (int y = 0; y < height; ++y) {
        const int sy = static_cast<int>(static_cast<int64_t>(y) * in.height / height);
        uint32_t* dst = out->rgba.data() + static_cast<size_t>(y) * width;
        if (sy == last_row) {
            // A repeated row: the one above again.
            std::memcpy(dst, dst - width, static_cast<size_t>(width) * 4);
            continue;
        }
        last_row = sy;
        const uint32_t* src = in.rgba.data() + static_cast<size_t>(sy) * in.width;
        for (int x = 0; x < width; ++x) dst[x] = src[column[x]];
    }
}

const Frame& shape_frame(const Frame& in, CaptureShape shape, Frame* scratch) {
    if (shape == CaptureShape::Raw) return in;
    scale_frame(in, MONITOR_CAPTURE_WIDTH, MONITOR_CAPTURE_HEIGHT, scratch);
    return *scratch;
}

} // namespace vpc
