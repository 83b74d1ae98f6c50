// Headless runs of a program on the virtual PC, for tests and scripted
// sessions.
//
// A Session runs a program on a thread of its own in virtual time and hands
// control back and forth with the caller: exactly one of the two runs at any
// moment, so the caller may inspect and change the machine freely whenever a
// Session call has returned.  Waits inside the program cost no real time;
// the same program with the same input gives the same result every time.
//
//   vpc::Session s(tintorvanel_main);
//   s.run_until_polling_keys();           // title picture shown
//   s.type("3");                          // large brush
//   s.mouse_move(100, 100); s.mouse_down(0); s.run_frames(2); s.mouse_up(0);
//   s.save_png("shot.png");
//
// The machine is reset when a Session starts.  Only one Session may exist at
// a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vpc/machine.h"
#include "vpc/script.h"

namespace vpc {

class Session {
public:
    // `program` returns the exit status (a C main returning normally gives 0).
    explicit Session(std::function<int()> program);
    // Stops a program that is still running (it is aborted at its next poll).
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // --- input ---------------------------------------------------------------
    void key_down(uint8_t scan);
    void key_up(uint8_t scan);
    // Press and release of one key, by scan code or by name (see
    // scan_code_by_name); a named character key is typed with Shift if needed.
    void press(uint8_t scan);
    bool press(const std::string& name);
    // Types every character of `text` (false if one has no key).
    bool type(const std::string& text);
    // Pointer to mode 13h screen pixel (x, y).
    void mouse_move(int x, int y);
    void mouse_down(int button);   // 0 left, 1 right, 2 middle
    void mouse_up(int button);

    // --- running -------------------------------------------------------------
    // Each returns false once the program has ended (true while it runs).
    bool run_frames(int frames);
    bool run_ticks(int ticks);
    bool run_ns(int64_t ns);
    // Runs until `done` holds (tested at every edge of virtual time) or
    // `max_frames` frames have passed; false if the condition never held.
    bool run_until(const std::function<bool()>& done, int max_frames = 70 * 60);
    // Runs until the program has ended or `max_frames` have passed.
    bool run_to_end(int max_frames = 70 * 60);

    bool finished() const;
    int exit_status() const;        // valid once finished()
    // Frames that have begun since the session started.
    int64_t frames() const;

    // --- output --------------------------------------------------------------
    Frame screen(bool pointer = false) const;
    bool save_png(const std::string& path, bool pointer = false) const;
    uint8_t pixel(int x, int y) const;     // mode 13h screen byte y * 320 + x
    // The console text since start: its last vpc::CONSOLE_LOG_BYTES (64 KiB)
    // once there is more.
    const std::string& console() const;

    // --- recording -----------------------------------------------------------
    // Records the screen (with the pointer if asked) as an animated GIF in
    // virtual time (see gif.h): the picture is taken once a frame, when the
    // program has finished its pass over it.  False with a message in
    // `error` when the file cannot be written; nothing records then.  A
    // recording already on is finished first.
    bool record_gif(const std::string& path, bool pointer, std::string* error);
    // Ends the recording.  False with a message when writing failed, now or
    // earlier (a write that fails ends the recording at once, also with a
    // message on standard error, and the program goes on).
    bool stop_recording(std::string* error);
    bool recording() const;

private:
    struct State;
    std::unique_ptr<State> st_;
};

// Runs a script (script.h) on a Session of `program`: the whole script is
// checked first (nothing runs when a line is bad).  `name` prefixes
// messages.
//
// What a wait costs in real time depends on what the program does meanwhile.
// A program that polls only its input (keyboard, mouse, game port), neither
// the clock nor the retrace, such as the editor at its title picture or at a
// prompt, sleeps to the end of the wait in one step: it ends exactly where
// sleeping from edge to edge would have, at the first tick or retrace edge at
// or after the wait's end.  A program that runs a frame loop runs every
// frame: about 1 microsecond a virtual frame for the editor in a release
// build, so the longest wait allowed, a day, takes some 6 seconds.
//
// After the last command the program gets 10 virtual seconds to end; if it is
// still running then (waiting for input), the run ends with a message and
// status 3.  run_script returns the program's exit status, 3 for that case,
// and 2 for a script that cannot be read or has a bad line (nothing is run),
// or a screenshot that cannot be written.  A recording whose file cannot be
// written is reported on standard error and the run goes on without it.
int run_script(const std::function<int()>& program, const Script& script, const std::string& name,
               std::string* message);
// Reads, checks and runs the script in the file `script_path`.
int run_script(const std::function<int()>& program, const std::string& script_path,
               std::string* message);

} // namespace vpc
