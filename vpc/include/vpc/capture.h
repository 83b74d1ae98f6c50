/// \file
/// Captures of the screen (PNG screenshots, GIF recordings) in the shape the
/// monitor shows it: `CaptureShape`, `scale_frame`, `MonitorScaler`.
///
/// The machine scans out 320 x 200 in mode 13h, 320 x 400 in mode Z and
/// 640 x 200 in text mode; a monitor showed each of them on the same 4:3
/// screen.  A capture in the monitor's shape is 640 x 480 whatever the mode,
/// scaled sharply by nearest pixels: capture pixel (X, Y) of a W x H capture
/// shows frame pixel (X * fw / W, Y * fh / H), rounded down, for a frame of
/// fw x fh.  So a 320 x 200 frame has its columns doubled and row y of the
/// capture shows frame row y * 200 / 480 (rows repeated twice or three
/// times, as the window repeats them).  A raw capture is the frame itself,
/// pixel for pixel.
///
/// The window's F12 and F10 capture in the monitor's shape unless
/// `WindowOptions::capture` says otherwise; a script's shot and record lines
/// capture raw unless given "4:3".
#pragma once

#include <string>

#include "vpc/machine.h"

namespace vpc {

/// The shape of a capture.
enum class CaptureShape {
    Monitor,   ///< 4:3 as the monitor shows it: 640 x 480.
    Raw,       ///< The frame as the machine scans it out.
};

/// Width of a capture in the monitor's shape, in pixels.
constexpr int MONITOR_CAPTURE_WIDTH = 640;
/// Height of a capture in the monitor's shape, in pixels.
constexpr int MONITOR_CAPTURE_HEIGHT = 480;

/// Scales a frame by nearest pixels, as above.
/// \param in the frame
/// \param width the width wanted, in pixels
/// \param height the height wanted, in pixels
/// \param out receives the scaled frame; an empty one for an empty frame or
///        a size under 1
void scale_frame(const Frame& in, int width, int height, Frame* out);

/// A part of a capture, in capture pixels.
struct CapturePart {
    int x = 0;   ///< left column
    int y = 0;   ///< top row
    int w = 0;   ///< width (0: nothing)
    int h = 0;   ///< height
};

/// Scales again the part of a capture that shows a part of the frame, as
/// `scale_frame` scales all of it: the capture pixels whose frame pixels lie
/// in columns [x, x + w) and rows [y, y + h).
/// \param in the frame (its part is clipped to it)
/// \param x left column of the part of the frame
/// \param y top row of it
/// \param w its width
/// \param h its height
/// \param width the capture's width
/// \param height the capture's height
/// \param out the capture's pixels, width x height, row after row
/// \return the part of the capture scaled again (empty for none)
CapturePart scale_part(const Frame& in, int x, int y, int w, int h, int width, int height, uint32_t* out);

/// The frame as a capture of a shape shows it.
/// \param in the frame
/// \param shape the capture's shape
/// \param scratch receives the 640 x 480 picture for `CaptureShape::Monitor`
/// \return `in` itself when raw, else `scratch`
const Frame& shape_frame(const Frame& in, CaptureShape shape, Frame* scratch);

/// Frames scaled to the monitor's shape one after another, as a recording
/// takes them: only the rows whose frame rows changed since the last frame
/// are scaled again (the same pictures as `scale_frame`, at a fraction of
/// the cost when little changes).
class MonitorScaler {
public:
    /// Scales the next frame to 640 x 480.
    /// \param in the frame
    /// \return the scaled picture, valid until the next call
    const Frame& scale(const Frame& in);

private:
    Frame last_;   // the frame scaled last
    Frame out_;
};

/// Writes a frame as a PNG file in a shape (the other `save_png`, in
/// machine.h, writes it raw), as the host's own file
/// (`vpc::replace_host_file`: as safely as a save, and never reported to the
/// machine's file hook).
/// \param frame the picture
/// \param path the file
/// \param shape `CaptureShape::Raw` for the frame itself,
///        `CaptureShape::Monitor` for 640 x 480
/// \param error receives a message on failure
/// \return true when written
bool save_png(const Frame& frame, const std::string& path, CaptureShape shape, std::string* error);

} // namespace vpc
