// Animated GIF recordings of what the monitor shows.
//
// A recording is fed the monitor's picture (scan_out) once a display frame,
// with the number of that frame, and writes a frame to the GIF only when the
// picture changed.  Time is measured in display frames (about 70.086 Hz) and
// written in the GIF's centiseconds by rounding each frame's start time from
// reset, so the delays add up to the true length of the recording however
// long it runs.  A picture that would last less than 2 centiseconds is
// replaced by the one that follows it (browsers show shorter delays as a
// tenth of a second, which would slow the playback down).
//
// Every frame has a colour table of its own with exactly the colours the
// picture shows (the DAC's 6-bit values scaled to 8 bits, as the PNG
// screenshots have them), and only the rectangle that changed since the last
// frame is encoded, its unchanged pixels transparent.  The GIF has the size
// of the first picture; a picture of another size (after a mode change) is
// fitted to it by repeating or skipping whole rows and columns.
//
// The file ends with a valid trailer after every frame: a write that fails
// (a full disk) ends the recording with a message and leaves the frames
// written so far as a GIF that plays.  (A pipe or device gets its trailer
// once, at the end.)
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vpc/machine.h"

namespace vpc {

// Centiseconds from reset to the start of display frame n, rounded to the
// nearest.
int64_t frame_centiseconds(int64_t frame);

class GifRecorder {
public:
    GifRecorder();
    ~GifRecorder();   // finishes a recording that is still open
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;

    // Begins a recording into `path` whose first picture is `first`, shown
    // from display frame `frame` on.  The GIF's start goes to a new file
    // beside the name, renamed over it once written (as dos::replace_file
    // does; an existing file's mode carries over); a pipe or a device is
    // written directly, as a stream.  False with a message in `error` when
    // the file cannot be written (a pipe that nothing reads is said at
    // once): nothing is recording then, and whatever was under the name
    // stays exactly as it was.
    bool start(const std::string& path, const Frame& first, int64_t frame, std::string* error);
    // The picture as of display frame `frame` (never earlier than the last
    // one given).  False when writing failed: the recording has then ended,
    // with a message in `error`, and the file holds the frames before.
    bool add(const Frame& picture, int64_t frame, std::string* error);
    // Writes the last picture, shown until display frame `frame`, and closes
    // the file.  False with a message when writing failed (the file then
    // holds what was written before).
    bool finish(int64_t frame, std::string* error);

    bool active() const;
    const std::string& path() const;
    // The file so far, or as the last recording left it.
    int frames_written() const;      // GIF frames
    uint64_t bytes_written() const;  // bytes

private:
    struct State;
    void end();
    std::unique_ptr<State> st_;
    int last_frames_ = 0;
    uint64_t last_bytes_ = 0;
};

} // namespace vpc
