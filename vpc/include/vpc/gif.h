/// \file
/// Animated GIF recordings of what the monitor shows: `GifRecorder`.
///
/// A recording is fed the monitor's picture (scan_out) once a display frame,
/// with the number of that frame, and writes a frame to the GIF only when the
/// picture changed.  Time is measured in display frames (about 70.086 Hz) and
/// written in the GIF's centiseconds by rounding each frame's start time from
/// reset, so the delays add up to the true length of the recording however
/// long it runs.  A picture that would last less than 2 centiseconds is
/// replaced by the one that follows it (browsers show shorter delays as a
/// tenth of a second, which would slow the playback down).
///
/// The colours are exactly those the picture shows (the DAC's 6-bit values
/// scaled to 8 bits, as the PNG screenshots have them).  They come from one
/// global colour table while the palette stays as it was: the first
/// picture's colours, and later ones in the entries it left free, written
/// into the file's header when a frame first uses them; a frame whose
/// colours do not fit there has a table of its own.  Only the rectangle that
/// changed since the last frame is encoded, written the smallest of several
/// ways (every pixel opaque, or runs of unchanged pixels transparent) with
/// the table that costs least, and LZW-coded by a coder that may keep a full
/// code table while it pays.  A recording in the monitor's shape (capture.h)
/// is 640 x 480 whatever the mode: the frames are compared as they are
/// given, and only the part that changed is scaled again before a picture is
/// encoded; a raw one has the size of the first picture, and a picture of
/// another size (after a mode change) is fitted to it by repeating or
/// skipping whole rows and columns.
///
/// The file ends with a valid trailer after every frame: a write that fails
/// (a full disk) ends the recording with a message and leaves the frames
/// written so far as a GIF that plays.  (A pipe or device gets its trailer
/// once, at the end.)
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vpc/capture.h"
#include "vpc/machine.h"

namespace vpc {

/// Centiseconds from reset to the start of display frame n, rounded to the
/// nearest: the time base of the recordings' delays.
/// \param frame the display frame number
/// \return centiseconds
int64_t frame_centiseconds(int64_t frame);

/// An animated GIF recording of the monitor's pictures (the file's structure
/// written by giflib, each frame's pixels by the recorder's own LZW coder),
/// as the window's F10 and `Session::record_gif` make them.
class GifRecorder {
public:
    /// A recorder that records nothing yet.
    GifRecorder();
    /// Finishes a recording that is still open.
    ~GifRecorder();
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;

    /// Creates the file and begins a recording.
    ///
    /// The GIF's start goes to a new file beside the name, renamed over it
    /// once written (as `dos::replace_file` does; an existing file's mode
    /// carries over); a pipe or a device is written directly, as a stream.
    /// Whatever was under the name stays exactly as it was when the file
    /// cannot be written.
    /// \param path the GIF file
    /// \param first the first picture (a raw GIF has its size)
    /// \param frame the display frame it is shown from
    /// \param error receives a message when the file cannot be written (a
    ///        pipe that nothing reads is said at once)
    /// \param shape every picture as it is (`CaptureShape::Raw`) or scaled
    ///        to the monitor's 640 x 480 (`CaptureShape::Monitor`)
    /// \return true when recording; false leaves nothing recording
    bool start(const std::string& path, const Frame& first, int64_t frame, std::string* error,
               CaptureShape shape = CaptureShape::Raw);
    /// Gives the picture as of a display frame; a frame is written to the
    /// file only when the picture changed.
    /// \param picture the picture
    /// \param frame its display frame (never earlier than the last one given)
    /// \param error receives a message when writing failed
    /// \return false when writing failed: the recording has then ended, and
    ///         the file holds the frames before
    bool add(const Frame& picture, int64_t frame, std::string* error);
    /// Writes the last picture and closes the file.
    /// \param frame the display frame the last picture is shown until
    /// \param error receives a message when writing failed
    /// \return false when writing failed (the file then holds what was
    ///         written before)
    bool finish(int64_t frame, std::string* error);

    /// Whether a recording is open.
    /// \return true between `start` and `finish` (or a failed write)
    bool active() const;
    /// The file being recorded, or the last one.
    /// \return its path
    const std::string& path() const;
    /// GIF frames in the file so far, or as the last recording left it.
    /// \return the number of frames
    int frames_written() const;
    /// Bytes of the file so far, or as the last recording left it.
    /// \return the size in bytes
    uint64_t bytes_written() const;

private:
    struct State;
    void end();
    std::unique_ptr<State> st_;
    CaptureShape shape_ = CaptureShape::Raw;
    int last_frames_ = 0;
    uint64_t last_bytes_ = 0;
};

} // namespace vpc
