// A window session recorded as a headless script (--record-script).
//
// The machine's clock is then virtual, as in a headless run, and kept with
// the real one: it moves only when the program waits, from edge to edge,
// each edge once the real clock has reached it.  Input reaches the machine
// only at the start of a frame or at a timer tick, where a script's wait can
// end, and each piece of it is written to the script there; so is the time
// of day, the first time the program reads it after such an edge.  The
// headless replay then meets every edge in the same state.  The files the
// program saves and reads are noted as comments where that happens.
#pragma once

#include <cstdint>
#include <string>

#include "vpc/script.h"

namespace vpc::window {

class SessionRecording {
public:
    // Creates the script and takes over the time of day the program reads;
    // false with a message.
    bool open(const std::string& path, std::string* error);
    // Writes the wait to the last edge and closes the script; gives the
    // time of day back to the host's clock.
    void close();
    bool active() const { return active_; }
    // The program's name, which begins the messages.
    void set_name(const std::string& name) { name_ = name; }

    // The machine's clock while recording.
    int64_t now() const { return now_; }
    // The program waited until `t`: the clock moves there.  True when `t` is
    // an edge where input may act (a frame start or a tick).
    bool advance(int64_t t);
    // Input may act at the edge `t`, which the clock has reached.
    void edge(int64_t t);
    int64_t last_edge() const { return last_edge_; }
    ScriptWriter& writer() { return writer_; }
    // A write failure not reported yet; empty when none (reported once).
    std::string take_failure();

private:
    int64_t time_of_day();

    bool active_ = false;
    std::string name_ = "tintorvanel";
    int64_t now_ = 0;
    int64_t last_edge_ = 0;     // the last edge where input could act
    ScriptWriter writer_;
    bool failure_reported_ = false;
    bool time_read_ = false;    // the time of day read since the last edge
    int64_t held_time_ = INT64_MIN;
};

} // namespace vpc::window
