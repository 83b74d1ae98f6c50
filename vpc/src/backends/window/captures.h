// The window's captures, by host key: F12 writes a PNG screenshot, F10
// starts and stops an animated GIF of what the window shows, and beside it a
// WAV file of what the sound card plays over the same time.  Files go to
// the next free "tintorvanel-NNNN.png" / ".gif" and ".wav" of the current
// directory.
#pragma once

#include <cstdint>
#include <string>

#include "display.h"
#include "vpc/gif.h"
#include "vpc/machine.h"
#include "vpc/wav.h"

namespace vpc::window {

class Captures {
public:
    explicit Captures(Display& display) : display_(display) {}

    // The screen as the program drew it (without the pointer).  Returns the
    // file's name, or an empty one when none was written (said on standard
    // error).
    std::string screenshot();

    // F10: a recording starts with the next picture the program finishes
    // (start_if_requested), or ends now.
    void toggle_recording(int64_t now_ns);
    bool requested() const { return requested_; }
    // Starts a recording asked for, with `frame` (the picture with the
    // pointer) as its first picture.
    void start_if_requested(const Frame& frame, int64_t now_ns);
    // Hands a presented picture of display frame `frame_number` to the
    // recording, if one is on.
    void add(const Frame& frame, int64_t frame_number, int64_t now_ns);
    // Ends a recording still on (the program has ended).
    void finish(int64_t now_ns);
    // The sound card's output, for the recording's WAV file.
    void sound(const SoundBlock& block, int64_t now_ns);
    bool recording() const { return recorder_.active(); }
    const std::string& gif_path() const { return recorder_.path(); }
    // The WAV file being recorded beside the GIF; empty when none.
    std::string sound_path() const { return sound_.active() ? sound_.path() : std::string(); }

private:
    void finish_recording(int64_t now_ns);
    void finish_sound(int64_t now_ns);
    void failed(const std::string& error, int64_t now_ns);
    void message(const std::string& text, int64_t now_ns);

    Display& display_;
    GifRecorder recorder_;
    WavRecorder sound_;
    bool requested_ = false;
};

// The next free "tintorvanel-NNNN.<ext>" of the current directory, or an
// empty name when all are taken.
std::string free_capture_name(const char* ext);
// The same for two files of the same number: "tintorvanel-NNNN" such that
// neither ".<a>" nor ".<b>" exists yet.
std::string free_capture_stem(const char* a, const char* b);

} // namespace vpc::window
