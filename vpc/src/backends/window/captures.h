// The window's captures, by host key: F12 writes a PNG screenshot, F10
// starts and stops an animated GIF of what the window shows, and beside it a
// WAV file of the machine's sound over the same time, made once something
// sounds: a recording during which nothing sounded leaves no WAV file.
// Files go to the
// next free "NAME-NNNN.png" / ".gif" and ".wav" of the current directory,
// NAME the program's (WindowOptions::name), which also begins every message.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "display.h"
#include "vpc/capture.h"
#include "vpc/gif.h"
#include "vpc/machine.h"
#include "vpc/wav.h"

namespace vpc::window {

class Captures {
public:
    explicit Captures(Display& display) : display_(display) {}
    // The shape of the screenshots and recordings (the monitor's unless set).
    void set_shape(CaptureShape shape) { shape_ = shape; }
    CaptureShape shape() const { return shape_; }

    // The program's name, for the files and the messages.
    void set_name(const std::string& name) { name_ = name; }
    const std::string& name() const { return name_; }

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
    // A recorded session's F10, at an edge: starts a recording now with
    // `frame` (the picture with the pointer) as its first picture and
    // returns its file's name (empty when none could start), or ends the
    // one that is on (and returns an empty name).
    std::string toggle_now(const Frame& frame, int64_t now_ns, bool* started);
    bool recording() const { return recorder_.active(); }
    // The machine's sound, for the recording's WAV file.
    void sound(const SoundBlock& block, int64_t now_ns);
    // The WAV file being recorded beside the GIF, or to be made there once
    // something sounds; empty when none.
    std::string sound_path() const {
        return sound_waiting_ ? sound_file_ : sound_.active() ? sound_.path() : std::string();
    }
    // Whether the WAV file has been made since the last call (something
    // sounded during the recording); the flag is cleared.
    bool take_sound_started() { return std::exchange(sound_started_, false); }

private:
    void finish_recording(int64_t now_ns);
    void finish_sound(int64_t now_ns);
    void failed(const std::string& error, int64_t now_ns);
    void message(const std::string& text, int64_t now_ns);

    Display& display_;
    std::string name_ = "tintorvanel";
    GifRecorder recorder_;
    WavRecorder sound_;
    CaptureShape shape_ = CaptureShape::Monitor;
    bool requested_ = false;
    bool sound_waiting_ = false;   // the WAV file waits for the first sound
    std::string sound_file_;       // its name
    int64_t sound_start_ns_ = 0;   // where it begins: the recording's start
    bool sound_started_ = false;   // made since take_sound_started
};

// The next free "NAME-NNNN.<ext>" of the current directory, or an empty
// name when all are taken.
std::string free_capture_name(const std::string& name, const char* ext);
// The same for two files of the same number: "NAME-NNNN" such that neither
// ".<a>" nor ".<b>" exists yet.
std::string free_capture_stem(const std::string& name, const char* a, const char* b);

// The program's name when WindowOptions::name is empty: the name its
// executable was started by ("tintorvanel" where none is known).
std::string default_program_name();

} // namespace vpc::window
