// The script language of sessions: a program's input, its waits and its
// captures written as text, one command a line.  Headless runs read it
// (run_script in headless.h), the window writes it (--record-script, through
// ScriptWriter), and both take every command, its arguments and their ranges
// from one table: script_reference() prints that table as the README lists it.
//
// The format: one command a line (a line may end in LF or CR LF), its words
// separated by blanks; '#' to the end of the line is a comment, blank lines
// are ignored.  The commands: move, down, up, click, key, keydown, keyup,
// type, wait, shot, shotp, record, recordp, stop, time and end; their
// arguments, ranges and meaning are listed by script_reference() (and in the
// README, from the same table).
//
// The whole script is read and checked before anything runs: a line that is
// not one of these, a number out of its range, a key or character without a
// key, or a script that cannot be read (or is longer than 16 MiB) is refused
// with the line number and nothing runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "vpc/capture.h"

namespace vpc {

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
// Checks the steps of a script built by hand as parse_script checks a line
// (numbers are rewritten plainly); false with "NAME:LINE: what is wrong".
bool check_script(Script* script, const std::string& name, std::string* message);
// The script as text that parse_script reads back to the same steps.
std::string format_script(const Script& script);
// One step as its line, without the line end.
std::string format_step(const ScriptStep& step);
// Reads the file `path` whole (false, with a message, if it cannot be opened
// or read, or is longer than 16 MiB).
bool read_script_file(const std::string& path, std::string* text, std::string* message);

// The commands and the key names as the README lists them: one command a
// line with its arguments, ranges and meaning, then every key name.
std::string script_reference();

// What a script drives: a program running on the virtual PC, its input, its
// clock and its captures.  A headless session is one (headless.h).
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    virtual void mouse_move(int x, int y) = 0;        // mode 13h pixel
    virtual void mouse_button(int button, bool down) = 0;   // 0 left, 1 right, 2 middle
    virtual void key(uint8_t scan, bool down) = 0;    // make or break by scan code
    virtual bool press(const std::string& name) = 0;  // press and release a named key
    virtual bool type(const std::string& text) = 0;   // false if a character has no key
    // Runs the program on for the given time of the virtual PC.
    virtual void run_frames(int64_t frames) = 0;
    virtual void run_ticks(int64_t ticks) = 0;
    virtual void run_ns(int64_t ns) = 0;
    virtual bool finished() const = 0;
    // Captures, raw or in the monitor's shape (capture.h); each false with
    // a message in *error when the file cannot be written.
    virtual bool shot(const std::string& path, bool pointer, CaptureShape shape, std::string* error) = 0;
    virtual bool record(const std::string& path, bool pointer, CaptureShape shape, std::string* error) = 0;
    virtual bool stop_recording(std::string* error) = 0;
    virtual bool recording() const = 0;
};

// Runs checked steps on `host`; `name` prefixes messages.  After the last
// step the program gets 10 virtual seconds to end.  Returns -1 when the
// program has ended (its status is the host's to give), 2 for a screenshot
// that cannot be written, 3 when the program is still running at an `end`
// or after those 10 seconds; *message says why: what the program is doing
// and the keys it has not read, and for an `end` how many frames later it
// takes those keys and ends (it is run on for up to 10 virtual seconds to
// see, a recording still on being closed first).  A `time` line replaces the
// time of day the program reads until the run is over.
int run_steps(ScriptHost& host, const Script& script, const std::string& name, std::string* message);

// Writes a session's input as a script of the format above, so that
// run_script replays it exactly: the same input at the same edges of virtual
// time.  Each line is written at a time `at` on the machine's clock (ns),
// which must be the start of a display frame or a timer tick, never earlier
// than the line before; the wait in between is written in frames when `at`
// begins a frame, in ticks otherwise, one wait for all the time between two
// lines.
//
// The keys are written as a person would write them, wherever the program
// cannot tell the difference (the writer asks the machine what it has read,
// machine.h):
//   - a character key pressed and let go before it repeats is "type C": its
//     release is invisible to the program; a Shift held around such keys,
//     and nothing else, is left out (type presses Shift where needed) when
//     the program has not read the shift state meanwhile;
//   - characters typed one after another while the program read neither the
//     clock nor anything else that changed (a name typed at a prompt) make
//     one "type TEXT" line, unless a recording is on;
//   - another key pressed and let go before it repeats is "key NAME";
//   - everything else as it happened: "keydown NAME" ... "keyup NAME".
// A line is therefore written once what follows can no longer change it (a
// key's release, at most half a second later while the key does not
// repeat), and the rest at close.
class ScriptWriter {
public:
    ScriptWriter();
    ~ScriptWriter();
    ScriptWriter(const ScriptWriter&) = delete;
    ScriptWriter& operator=(const ScriptWriter&) = delete;

    // Creates the file with a comment line at the top; false with a message.
    bool open(const std::string& path, std::string* error);
    bool is_open() const { return file_ != nullptr; }

    void move(int64_t at, int x, int y);              // "move X Y" (mode 13h pixels)
    void button(int64_t at, int button, bool down);   // "down left", "up right", ...
    // A key's make or break, already delivered to the machine (its shift
    // state is read here): written as described above.
    void key(int64_t at, uint8_t scan, bool down);
    void time_of_day(int64_t at, int64_t seconds);    // "time N"
    void shot(int64_t at, const std::string& file, bool pointer, CaptureShape shape);
    // "record FILE" / "recordp FILE" (with 4:3 for the monitor's shape), "stop".
    void record(int64_t at, const std::string& file, bool pointer, CaptureShape shape);
    void stop(int64_t at);
    // A comment line ("# TEXT") in its place among the lines, taking no time.
    void comment(const std::string& text);
    // Writes what is still held back and the wait to `at`.
    void wait_until(int64_t at);
    // Closes the file.  False with a message when a write failed, now or
    // before (writing stops at the first failure).
    bool close(std::string* error);
    // The first failure's message; empty while all is well.
    const std::string& error() const { return error_; }

private:
    struct Keys;
    void step(int64_t at, ScriptStep s);
    void flush(bool all);
    void write_step(int64_t at, const ScriptStep& s);
    void write_comment(const std::string& text);
    void write_typed(int64_t at, char c, uint64_t clock_reads);
    void end_typed();
    void wait_to(int64_t at);
    void put(const std::string& text);
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string error_;
    int64_t at_ = 0;
    std::unique_ptr<Keys> keys_;   // key events held back until their form is known
    // The "type" line being gathered: its time, its text, the clock reads
    // at its last character.
    bool typing_ = false;
    int64_t typed_at_ = 0;
    std::string typed_;
    uint64_t typed_clock_reads_ = 0;
    bool recording_ = false;       // a "record" line is on (typed text is not gathered)
};

} // namespace vpc
