// Recorded sessions written as headless scripts.  A replay parks the
// program exactly at the end of each wait when that end is an edge of
// virtual time: a wait of N frames ends at a frame's start, a wait of N
// ticks at a tick, so every line written at such an edge is replayed there.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "script/commands.h"
#include "vpc/machine.h"

namespace vpc {

using script::WAIT_FRAMES;
using script::WAIT_TICKS;

ScriptWriter::~ScriptWriter() { close(nullptr); }

bool ScriptWriter::open(const std::string& path, std::string* error) {
    close(nullptr);
    error_.clear();
    at_ = 0;
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    put("# A session recorded in a window: the same input at the same moments of the\n"
        "# virtual PC's time.  Replay it with: tintorvanel --headless --script FILE\n");
    if (!error_.empty()) {
        if (error) *error = error_;
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    return true;
}

void ScriptWriter::put(const std::string& text) {
    if (!file_ || !error_.empty()) return;
    if (std::fputs(text.c_str(), file_) < 0 || std::fflush(file_) != 0)
        error_ = path_ + ": " + std::strerror(errno);
}

void ScriptWriter::wait_until(int64_t at) {
    if (!file_ || at <= at_) return;
    const int64_t f = frames_at(at);
    if (frame_time(f) == at) {
        for (int64_t n = f - frames_at(at_); n > 0;) {
            const int64_t step = std::min(n, WAIT_FRAMES.most);
            put(format_step({0, "wait", {std::to_string(step), WAIT_FRAMES.name}}) + "\n");
            n -= step;
        }
    } else {
        // A tick (the only other edge a caller may name); anything else goes
        // on to the tick at or after it.
        uint32_t t = ticks_at(at);
        if (tick_time(t) != at) ++t;
        for (int64_t n = static_cast<uint32_t>(t - ticks_at(at_)); n > 0;) {
            const int64_t step = std::min(n, WAIT_TICKS.most);
            put(format_step({0, "wait", {std::to_string(step), WAIT_TICKS.name}}) + "\n");
            n -= step;
        }
    }
    at_ = at;
}

void ScriptWriter::step(int64_t at, ScriptStep s) {
    if (!file_) return;
    wait_until(at);
    put(format_step(s) + "\n");
}

void ScriptWriter::move(int64_t at, int x, int y) { step(at, {0, "move", {std::to_string(x), std::to_string(y)}}); }

void ScriptWriter::button(int64_t at, int button, bool down) {
    if (button < 0 || button > 2) return;
    step(at, {0, down ? "down" : "up", {script::BUTTON_NAMES[button]}});
}

void ScriptWriter::key(int64_t at, uint8_t scan, bool down) {
    const std::string name = scan_code_name(scan);
    if (name.empty()) return;
    step(at, {0, down ? "keydown" : "keyup", {name}});
}

void ScriptWriter::time_of_day(int64_t at, int64_t seconds) { step(at, {0, "time", {std::to_string(seconds)}}); }

void ScriptWriter::shot(int64_t at, const std::string& file, bool pointer, CaptureShape shape) {
    ScriptStep s{0, pointer ? "shotp" : "shot", {file}};
    if (shape == CaptureShape::Monitor) s.args.push_back(script::MONITOR_WORD);
    step(at, s);
}

bool ScriptWriter::close(std::string* error) {
    if (!file_) {
        if (error) *error = error_;
        return error_.empty();
    }
    if (std::fclose(file_) != 0 && error_.empty()) error_ = path_ + ": " + std::strerror(errno);
    file_ = nullptr;
    if (error) *error = error_;
    return error_.empty();
}

} // namespace vpc
