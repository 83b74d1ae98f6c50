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
    const std::string& console() const;    // console text since start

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

// The text format of scripted sessions, one command a line (a line may end in
// LF or CR LF), '#' to end of line a comment, blank lines ignored:
//
//   move X Y              pointer to screen pixel (X, Y): X 0..319, Y 0..199
//   down left|right|middle
//   up left|right|middle
//   click left|right|middle [X Y]   move (if given), press, wait 2 frames, release, wait 2 frames
//   key NAME              press and release a key ("key q", "key Enter", "key PageDown", "key F2")
//   keydown NAME / keyup NAME
//   type TEXT             type the rest of the line ('#' included); every character must have a
//                         key (a carriage return inside it is refused: key Enter types Enter)
//   wait N frames|ticks|ms   N from 0 to a day of virtual time: 6055456 frames, 1573042 ticks,
//                            86400000 ms
//   shot FILE.png         write the screen (as the monitor shows it) to FILE.png
//   shotp FILE.png        the same with the mouse pointer drawn
//   record FILE.gif       record the screen from now on as an animated GIF (see gif.h)
//   recordp FILE.gif      the same with the mouse pointer drawn
//   stop                  end the recording (it also ends with the script)
//   time N                the time of day the program reads (dos::time, which seeds
//                         rand) from now on: N seconds since 1970-01-01 00:00 UTC,
//                         0..2147483647; without it, the host's clock
//   end                   the program must have ended by now
//
// The whole script is read and checked before anything runs: a line that is
// not one of these, a number out of its range, a key or character without a
// key, or a script that cannot be read (or is longer than 16 MiB) is refused
// with the line number and nothing runs.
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

// One checked command of a script.
struct ScriptStep {
    int line = 0;                    // its line in the script, from 1
    std::string command;             // "move", "click", "type", ...
    std::vector<std::string> args;   // the words after it (numbers written plainly);
                                     // for "type", one: the text
    bool operator==(const ScriptStep&) const = default;
};

struct Script {
    std::vector<ScriptStep> steps;
};

// Reads and checks a whole script.  `name` prefixes messages ("NAME:LINE:
// what is wrong").  On a bad line returns false, sets *message and leaves
// *script empty.
bool parse_script(const std::string& text, const std::string& name, Script* script,
                  std::string* message);
// The script as text that parse_script reads back to the same steps.
std::string format_script(const Script& script);
// Reads the file `path` whole (false, with a message, if it cannot be opened
// or read, or is longer than 16 MiB).
bool read_script_file(const std::string& path, std::string* text, std::string* message);

// Runs a checked script; `name` prefixes messages.
int run_script(const std::function<int()>& program, const Script& script, const std::string& name,
               std::string* message);
// Reads, checks and runs the script in the file `script_path`.
int run_script(const std::function<int()>& program, const std::string& script_path,
               std::string* message);

// Writes a session's input as a script of the format above, so that
// run_script replays it exactly: the same input at the same edges of virtual
// time.  Each line is written at a time `at` on the machine's clock (ns),
// which must be the start of a display frame or a timer tick, never earlier
// than the line before; the wait in between is written in frames when `at`
// begins a frame, in ticks otherwise.  Lines go to the file as they come.
class ScriptWriter {
public:
    ScriptWriter() = default;
    ~ScriptWriter();
    ScriptWriter(const ScriptWriter&) = delete;
    ScriptWriter& operator=(const ScriptWriter&) = delete;

    // Creates the file with a comment line at the top; false with a message.
    bool open(const std::string& path, std::string* error);
    bool is_open() const { return file_ != nullptr; }

    void move(int64_t at, int x, int y);              // "move X Y" (mode 13h pixels)
    void button(int64_t at, int button, bool down);   // "down left", "up right", ...
    void key(int64_t at, uint8_t scan, bool down);    // "keydown NAME" / "keyup NAME"
    void time_of_day(int64_t at, int64_t seconds);    // "time N"
    void shot(int64_t at, const std::string& file, bool pointer);
    void wait_until(int64_t at);                      // the wait alone
    // Closes the file.  False with a message when a write failed, now or
    // before (writing stops at the first failure).
    bool close(std::string* error);
    // The first failure's message; empty while all is well.
    const std::string& error() const { return error_; }

private:
    void line(int64_t at, const std::string& text);
    void put(const std::string& text);
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string error_;
    int64_t at_ = 0;
};

} // namespace vpc
