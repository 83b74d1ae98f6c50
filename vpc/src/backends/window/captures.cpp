// Screenshots and GIF recordings of the window.
#include "captures.h"

#include <cstdio>
#include <filesystem>

namespace vpc::window {

namespace {

// How long a message stays in the title bar.
constexpr int64_t MESSAGE_NS = 6 * NS_PER_SECOND;

} // namespace

std::string free_capture_name(const char* ext) {
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "tintorvanel-%04d.%s", n, ext);
        std::error_code ec;
        if (std::filesystem::exists(name, ec) || ec) continue;
        return name;
    }
    return std::string();
}

std::string Captures::screenshot() {
    Frame shot;
    scan_out(shot, false);
    const std::string name = free_capture_name("png");
    if (name.empty()) {
        std::fprintf(stderr, "tintorvanel: screenshot not saved: tintorvanel-0001.png to -9999.png all exist\n");
        return name;
    }
    std::string error;
    if (save_png(shot, name, shape_, &error)) {
        std::fprintf(stderr, "tintorvanel: screenshot saved as %s\n", name.c_str());
        return name;
    }
    std::fprintf(stderr, "tintorvanel: screenshot not saved: %s\n", error.c_str());
    return std::string();
}

void Captures::toggle_recording(int64_t now_ns) {
    if (recorder_.active()) finish_recording(now_ns);
    else requested_ = !requested_;
}

void Captures::start_if_requested(const Frame& frame, int64_t now_ns) {
    if (!requested_) return;
    requested_ = false;
    const std::string name = free_capture_name("gif");
    std::string error;
    if (name.empty()) {
        error = "tintorvanel-0001.gif to -9999.gif all exist";
    } else if (recorder_.start(name, frame, frame_count(), &error, shape_)) {
        display_.set_title_suffix("recording " + name);
        std::fprintf(stderr, "tintorvanel: recording to %s (F10 stops)\n", name.c_str());
        return;
    }
    std::fprintf(stderr, "tintorvanel: recording not started: %s\n", error.c_str());
    message("not recording: " + error, now_ns);
}

std::string Captures::toggle_now(const Frame& frame, int64_t now_ns, bool* started) {
    *started = false;
    if (recorder_.active()) {
        finish_recording(now_ns);
        return std::string();
    }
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
    requested_ = false;
}

void Captures::finish_recording(int64_t now_ns) {
    const std::string name = recorder_.path();
    std::string error;
    if (recorder_.finish(frame_count(), &error)) {
        std::fprintf(stderr, "tintorvanel: recording saved as %s (%d frames, %llu bytes)\n", name.c_str(),
                     recorder_.frames_written(), static_cast<unsigned long long>(recorder_.bytes_written()));
        display_.set_title_suffix("");
    } else {
        failed(error, now_ns);
    }
}

void Captures::failed(const std::string& error, int64_t now_ns) {
    std::fprintf(stderr, "tintorvanel: recording stopped: %s\n", error.c_str());
    display_.set_title_suffix("");
    message("recording stopped: " + error, now_ns);
}

void Captures::message(const std::string& text, int64_t now_ns) { display_.show_message(text, now_ns + MESSAGE_NS); }

} // namespace vpc::window
