// Recording a window session as a script that replays it exactly.
#include "session_record.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "vpc/machine.h"

namespace vpc::window {

bool SessionRecording::open(const std::string& path, std::string* error) {
    if (!writer_.open(path, error)) return false;
    active_ = true;
    now_ = 0;
    last_edge_ = 0;
    time_read_ = false;
    set_time_source([this] { return time_of_day(); });
    // The program's saves and loads, as comments where they happen.
    set_file_hook([this](const std::string& name, FileUse use) {
        writer_.comment((use == FileUse::Write ? "the program saves " : "the program loads ") + name);
    });
    return true;
}

void SessionRecording::close() {
    if (!active_) return;
    set_time_source(TimeSource());
    set_file_hook(FileHook());
    writer_.wait_until(last_edge_);
    std::string error;
    if (!writer_.close(&error))
        std::fprintf(stderr, "%s: the session script is incomplete: %s\n", name_.c_str(), error.c_str());
    active_ = false;
}

bool SessionRecording::advance(int64_t t) {
    now_ = std::max(now_, t);
    return t == frame_time(frames_at(t)) || t == tick_time(ticks_at(t));
}

void SessionRecording::edge(int64_t t) {
    last_edge_ = t;
    time_read_ = false;
}

std::string SessionRecording::take_failure() {
    if (failure_reported_ || writer_.error().empty()) return std::string();
    failure_reported_ = true;
    return writer_.error();
}

// The host's time of day, held from one edge to the next once read, so that
// the script can give it back at the same edge.
int64_t SessionRecording::time_of_day() {
    if (!time_read_) {
        const int64_t now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        if (now != held_time_) {
            held_time_ = now;
            writer_.time_of_day(last_edge_, now);
        }
        time_read_ = true;
    }
    return held_time_;
}

} // namespace vpc::window
