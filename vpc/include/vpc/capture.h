// Captures of the screen (PNG screenshots, GIF recordings) in the shape the
// monitor shows it.
//
// The machine scans out 320 x 200 in mode 13h, 320 x 400 in mode Z and
// 640 x 200 in text mode; a monitor showed each of them on the same 4:3
// screen.  A capture in the monitor's shape is 640 x 480 whatever the mode,
// scaled sharply by nearest pixels: capture pixel (X, Y) of a W x H capture
// shows frame pixel (X * fw / W, Y * fh / H), rounded down, for a frame of
// fw x fh.  So a 320 x 200 frame has its columns doubled and row y of the
// capture shows frame row y * 200 / 480 (rows repeated twice or three
// times, as the window repeats them).  A raw capture is the frame itself,
// pixel for pixel.
#pragma once

#include <string>

#include "vpc/machine.h"

namespace vpc {

enum class CaptureShape {
    Monitor,   // 4:3 as the monitor shows it: 640 x 480
    Raw,       // the frame as the machine scans it out
};

constexpr int MONITOR_CAPTURE_WIDTH = 640;
constexpr int MONITOR_CAPTURE_HEIGHT = 480;

// `in` scaled to width x height by nearest pixels, as above.  An empty
// frame (or a size under 1) gives an empty one.
void scale_frame(const Frame& in, int width, int height, Frame* out);

// The frame as a capture of `shape` shows it: `in` itself when raw, else
// `scratch` filled with the 640 x 480 picture.
const Frame& shape_frame(const Frame& in, CaptureShape shape, Frame* scratch);

// Frames scaled to the monitor's shape one after another, as a recording
// takes them: only the rows whose frame rows changed since the last frame
// are scaled again (the same pictures as scale_frame, at a fraction of the
// cost when little changes).
class MonitorScaler {
public:
    const Frame& scale(const Frame& in);

private:
    Frame last_;   // the frame scaled last
    Frame out_;
};

// Writes `frame` as a PNG in `shape` (save_png in machine.h writes it raw).
// False with a message in `error` on failure.
bool save_png(const Frame& frame, const std::string& path, CaptureShape shape, std::string* error);

} // namespace vpc
