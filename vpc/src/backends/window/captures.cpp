// Screenshots, GIF recordings and their WAV files of the window.
#include "captures.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace vpc::window {

namespace {

// How long a message stays in the title bar.
constexpr int64_t MESSAGE_NS = 6 * NS_PER_SECOND;

} // namespace

// Tries -0001 to -9999 in order and returns the first name not yet on disk, so a gap left by a
// deleted file is filled again: with demo-0001.png and demo-0003.png there, the answer is
// demo-0002.png. The name is only looked up, not reserved; the file comes into being when the
// caller writes it.
std::string free_capture_name(const std::string& name, const char* ext) {
    for (int n = 1; n <= 9999; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "-%04d.", n);
        const std::string file = name + number + ext;
        std::error_code ec;
        // This form of exists() does not throw. A missing file leaves ec clear, so a set ec means
        // the name could not be checked, and it then counts as taken.
        if (std::filesystem::exists(file, ec) || ec) continue;
        return file;
    }
    return std::string();
}

// One number has to be free for both extensions, so that the two files of a recording pair up: if
// demo-0001.gif and demo-0002.wav exist, the result is demo-0003. The stem has no dot; the caller
// adds the extension.
std::string free_capture_stem(const std::string& name, const char* a, const char* b) {
    for (int n = 1; n <= 9999; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "-%04d", n);
        const std::string stem = name + number;
        std::error_code ec, ec2;
        if (std::filesystem::exists(stem + "." + a, ec) || ec || std::filesystem::exists(stem + "." + b, ec2) || ec2)
            continue;
        return stem;
    }
    return std::string();
}

// The C library's short name is the last part of the path the program was started by; a null or
// empty one gives the fixed name.
std::string default_program_name() {
    const char* started_as = program_invocation_short_name;
    return started_as && *started_as ? started_as : "tintorvanel";
}

std::string Captures::screenshot() {
    Frame shot;
    scan_out(shot, false);
    const std::string file = free_capture_name(name_, "png");
    if (file.empty()) {
        std::fprintf(stderr, "%s: screenshot not saved: %s-0001.png to -9999.png all exist\n", name_.c_str(),
                     name_.c_str());
        return file;
    }
    std::string error;
    if (save_png(shot, file, shape_, &error)) {
        std::fprintf(stderr, "%s: screenshot saved as %s\n", name_.c_str(), file.c_str());
        return file;
    }
    std::fprintf(stderr, "%s: screenshot not saved: %s\n", name_.c_str(), error.c_str());
    return std::string();
}

// With no recording on, this only flips the request, and start_if_requested() acts on it at the
// next picture. A second press before that picture therefore cancels the first.
void Captures::toggle_recording(int64_t now_ns) {
    if (recorder_.active()) finish_recording(now_ns);
    else requested_ = !requested_;
}

void Captures::start_if_requested(const Frame& frame, int64_t now_ns) {
    if (!requested_) return;
    // Cleared before the attempt, so that a start that fails is reported once and not tried again
    // with each picture.
    requested_ = false;
    const std::string stem = free_capture_stem(name_, "gif", "wav");
    const std::string file = stem + ".gif";
    std::string error;
    if (stem.empty()) {
        error = name_ + "-0001.gif to -9999.gif all exist";
    } else if (recorder_.start(file, frame, frame_count(), &error, shape_)) {
        display_.set_title_suffix("recording " + file);
        std::fprintf(stderr, "%s: recording to %s (F10 stops)\n", name_.c_str(), file.c_str());
        // The sound over the same time, beside it, once something sounds
        // (a recording during which nothing sounded leaves no WAV file); a
        // WAV file that cannot be made leaves the GIF recording.
        sound_waiting_ = true;
        sound_file_ = stem + ".wav";
        // sound() measures blocks against this moment and begins the WAV file there, however late
        // the first sound comes, which keeps it in step with the GIF.
        sound_start_ns_ = now_ns;
        return;
    }
    // Reached only when no name was free or the recorder did not start; the successful branch has
    // returned.
    std::fprintf(stderr, "%s: recording not started: %s\n", name_.c_str(), error.c_str());
    message("not recording: " + error, now_ns);
}

std::string Captures::toggle_now(const Frame& frame, int64_t now_ns, bool* started) {
    *started = false;
    if (recorder_.active()) {
        finish_recording(now_ns);
        return std::string();
    }
    // Set rather than flipped, so that a request still pending from toggle_recording() is carried
    // out here instead of cancelled.
    requested_ = true;
    start_if_requested(frame, now_ns);
    *started = recorder_.active();
    return *started ? recorder_.path() : std::string();
}

void Captures::add(const Frame& frame, int64_t frame_number, int64_t now_ns) {
    if (!recorder_.active()) return;
    std::string error;
    if (!recorder_.add(frame, frame_number, &error)) failed(error, now_ns);
}

void Captures::finish(int64_t now_ns) {
    if (recorder_.active()) finish_recording(now_ns);
    // A request that no picture has answered yet is dropped too.
    requested_ = false;
}

// Works in two stages: while sound_waiting_ is set, blocks are only searched for a sample other
// than 0; the block that has one opens the WAV file and is then added to it whole, as are those
// after it.
void Captures::sound(const SoundBlock& block, int64_t now_ns) {
    if (sound_waiting_) {
        // A frame that is not silence, from the recording's start on.
        bool sounds = false;
        const auto channels = static_cast<size_t>(block.channels);
        for (size_t i = 0; i < block.count && !sounds; ++i) {
            // Compares the time of the following frame, so a frame is passed over only if it was
            // finished by the recording's start; one that straddles the start still counts.
            if (sound_frame_time(block.first_frame + static_cast<int64_t>(i) + 1) <= sound_start_ns_) continue;
            // Samples are interleaved by channel: with two channels, frame 3 is at indices 6 and
            // 7.
            for (size_t c = 0; c < channels; ++c) sounds = sounds || block.frames[i * channels + c] != 0;
        }
        if (!sounds) return;
        // Cleared before start(), so a WAV file that cannot be made is tried once and not again
        // for every later block.
        sound_waiting_ = false;
        std::string error;
        // From the recording's start: the silence before this block is
        // written as such.
        if (sound_.start(sound_file_, sound_start_ns_, &error)) {
            sound_started_ = true;
        } else {
            std::fprintf(stderr, "%s: the sound is not recorded: %s\n", name_.c_str(), error.c_str());
        }
    }
    if (!sound_.active()) return;
    sound_.add(block);
    // The recorder was active before add(), so being inactive now means that the write ended it;
    // finish() is called for the error text.
    if (!sound_.active()) {
        std::string error;
        sound_.finish(now_ns, &error);
        std::fprintf(stderr, "%s: the sound recording stopped: %s\n", name_.c_str(), error.c_str());
    }
}

// The WAV file ends with the GIF, with everything played up to now.
void Captures::finish_sound(int64_t now_ns) {
    // The flush can lead back into sound(), which may find the first sound and clear
    // sound_waiting_; that is why the flag is tested again afterwards.
    if (sound_waiting_) sound_flush();   // what has played may sound yet
    if (sound_waiting_) {
        sound_waiting_ = false;
        std::fprintf(stderr, "%s: nothing sounded, so no %s\n", name_.c_str(), sound_file_.c_str());
        return;
    }
    if (!sound_.active()) return;
    // Brings in the samples played up to now before the file is closed; without it the end of the
    // sound would be missing.
    sound_flush();
    if (!sound_.active()) return;   // a write failed in the flush (said in sound())
    std::string error;
    if (sound_.finish(now_ns, &error))
        std::fprintf(stderr, "%s: sound saved as %s\n", name_.c_str(), sound_.path().c_str());
    else
        std::fprintf(stderr, "%s: the sound recording failed: %s\n", name_.c_str(), error.c_str());
}

// The sound is ended first, then the GIF. A GIF that cannot be completed goes through failed(),
// which resets the title and shows the reason there.
void Captures::finish_recording(int64_t now_ns) {
    finish_sound(now_ns);
    const std::string file = recorder_.path();
    std::string error;
    if (recorder_.finish(frame_count(), &error)) {
        std::fprintf(stderr, "%s: recording saved as %s (%d frames, %llu bytes)\n", name_.c_str(), file.c_str(),
                     recorder_.frames_written(), static_cast<unsigned long long>(recorder_.bytes_written()));
        display_.set_title_suffix("");
    } else {
        failed(error, now_ns);
    }
}

// The order matters at the end: set_title_suffix() also clears any message, so the message has to
// be set after it to be seen.
void Captures::failed(const std::string& error, int64_t now_ns) {
    finish_sound(now_ns);
    std::fprintf(stderr, "%s: recording stopped: %s\n", name_.c_str(), error.c_str());
    display_.set_title_suffix("");
    message("recording stopped: " + error, now_ns);
}

// The display wants an end time, not a duration: a message shown at 10 s on the machine's clock
// stays until 16 s.
void Captures::message(const std::string& text, int64_t now_ns) { display_.show_message(text, now_ns + MESSAGE_NS); }

} // namespace vpc::window
