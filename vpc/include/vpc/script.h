/// \file
/// The script language of sessions (`parse_script`, `run_steps`,
/// `ScriptWriter`): a program's input, its waits and its
/// captures written as text, one command a line.  Headless runs read it
/// (run_script in headless.h), the window writes it (--record-script, through
/// ScriptWriter), and both take every command, its arguments and their ranges
/// from one table: script_reference() prints that table as docs/scripts.md lists it.
///
/// The format: one command a line (a line may end in LF or CR LF), its words
/// separated by blanks; '#' to the end of the line is a comment, blank lines
/// are ignored.  The commands: move, down, up, click, key, keydown, keyup,
/// type, wait, shot, shotp, record, recordp, stop, joystick, joybutton, time
/// and end; their
/// arguments, ranges and meaning are listed by script_reference() (and in the
/// docs/scripts.md, from the same table).
///
/// The whole script is read and checked before anything runs: a line that is
/// not one of these, a number out of its range, a key or character without a
/// key, or a script that cannot be read (or is longer than 16 MiB) is refused
/// with the line number and nothing runs.
///
/// Example: share/doc/tintorvanel/examples/sprites_mouse/script.txt; share/doc/tintorvanel/scripts/full_run.txt drives
/// the editor from start to end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "vpc/capture.h"

namespace vpc {

/// One checked command of a script.
struct ScriptStep {
    int line = 0;                    ///< Its line in the script, from 1.
    std::string command;             ///< "move", "click", "type", ...
    /// The words after it (numbers written plainly); for "type", one: the
    /// text.
    std::vector<std::string> args;
    /// Steps are equal when line, command and words are.
    /// \return whether they are equal
    bool operator==(const ScriptStep&) const = default;
};

/// A whole script: its checked commands in order.
struct Script {
    std::vector<ScriptStep> steps;   ///< The commands, in the script's order.
};

/// Reads and checks a whole script.
/// \param text the script's text
/// \param name prefixes messages ("NAME:LINE: what is wrong")
/// \param script receives the steps; left empty on a bad line
/// \param message receives what is wrong
/// \return false on a bad line
bool parse_script(const std::string& text, const std::string& name, Script* script,
                  std::string* message);
/// Checks the steps of a script built by hand as `parse_script` checks a
/// line (numbers are rewritten plainly).
/// \param script the steps, rewritten in place
/// \param name prefixes messages
/// \param message receives "NAME:LINE: what is wrong"
/// \return false on a bad step
bool check_script(Script* script, const std::string& name, std::string* message);
/// The script as text that `parse_script` reads back to the same steps.
/// \param script the script
/// \return its text, one line a step
std::string format_script(const Script& script);
/// One step as its line, without the line end.
/// \param step the step
/// \return the line
std::string format_step(const ScriptStep& step);
/// Reads a script file whole.
/// \param path the file
/// \param text receives the text
/// \param message receives why it could not be read
/// \return false if it cannot be opened or read, or is longer than 16 MiB
bool read_script_file(const std::string& path, std::string* text, std::string* message);

/// The commands and the key names as docs/scripts.md lists them: one command a
/// line with its arguments, ranges and meaning, then every key name.
/// \return the reference text
std::string script_reference();

/// What a script drives: a program running on the virtual PC, its input, its
/// clock and its captures.  A headless session is one (headless.h).
class ScriptHost {
public:
    /// Destroys the host.
    virtual ~ScriptHost() = default;
    /// Moves the pointer to a mode 13h pixel.
    /// \param x column, 0-319
    /// \param y row, 0-199
    virtual void mouse_move(int x, int y) = 0;
    /// Presses or releases a mouse button.
    /// \param button 0 left, 1 right, 2 middle
    /// \param down true to press
    virtual void mouse_button(int button, bool down) = 0;
    /// Make or break of a key by scan code.
    /// \param scan the make code
    /// \param down true for the make
    virtual void key(uint8_t scan, bool down) = 0;
    /// Presses and releases a named key.
    /// \param name the key's name (`scan_code_by_name`)
    /// \return false for an unknown name
    virtual bool press(const std::string& name) = 0;
    /// Types a text.
    /// \param text the characters
    /// \return false if a character has no key
    virtual bool type(const std::string& text) = 0;
    /// Runs the program on for display frames of virtual time.
    /// \param frames frames to run
    virtual void run_frames(int64_t frames) = 0;
    /// Runs the program on for timer ticks of virtual time.
    /// \param ticks ticks to run
    virtual void run_ticks(int64_t ticks) = 0;
    /// Runs the program on for a span of virtual time.
    /// \param ns nanoseconds to run
    virtual void run_ns(int64_t ns) = 0;
    /// Whether the program has ended.
    /// \return true once it has
    virtual bool finished() const = 0;
    /// Writes a screenshot.
    /// \param path the PNG file
    /// \param pointer with the mouse pointer
    /// \param shape `CaptureShape::Raw` for the frame itself,
    ///        `CaptureShape::Monitor` for the monitor's 640 x 480 (capture.h)
    /// \param error receives a message when the file cannot be written
    /// \return false when it cannot be written
    virtual bool shot(const std::string& path, bool pointer, CaptureShape shape, std::string* error) = 0;
    /// Starts recording an animated GIF.
    /// \param path the GIF file
    /// \param pointer with the mouse pointer
    /// \param shape `CaptureShape::Raw` for the frames themselves,
    ///        `CaptureShape::Monitor` for the monitor's 640 x 480 (capture.h)
    /// \param error receives a message when the file cannot be written
    /// \return false when it cannot be written
    virtual bool record(const std::string& path, bool pointer, CaptureShape shape, std::string* error) = 0;
    /// Starts a WAV recording of the machine's sound (a `record FILE.wav`,
    /// the mix; `record FILE.wav CHANNEL`, one channel's own samples).
    /// \param path the WAV file
    /// \param channel a name `sound_channels` gives, or empty for the mix
    /// \param error receives a message when the file cannot be written
    /// \return false when it cannot be written
    virtual bool record_sound(const std::string& path, const std::string& channel, std::string* error) = 0;
    /// Ends the recordings that are on, picture and sound.
    /// \param error receives a message when writing failed
    /// \return false when writing failed
    virtual bool stop_recording(std::string* error) = 0;
    /// Whether a recording, picture or sound, is on.
    /// \return true while recording
    virtual bool recording() const = 0;
};

/// Runs checked steps on a host.  After the last step the program gets 10
/// virtual seconds to end.  A `time` line replaces the time of day the
/// program reads until the run is over.
/// \param host what the steps drive
/// \param script the checked steps
/// \param name prefixes messages
/// \param message receives why the run ended as it did: for a program still
///        running, what it is doing and the keys it has not read, and for an
///        `end` how many frames later it takes those keys and ends (it is run
///        on for up to 10 virtual seconds to see, a recording still on being
///        closed first)
/// \return -1 when the program has ended (its status is the host's to
///         give), 2 for a screenshot that cannot be written, 3 when the
///         program is still running at an `end` or after those 10 seconds
int run_steps(ScriptHost& host, const Script& script, const std::string& name, std::string* message);

/// Writes a session's input as a script of the format above, so that
/// `run_script` replays it exactly: the same input at the same edges of
/// virtual time.
///
/// Each line is written at a time `at` on the machine's clock (ns), which
/// must be the start of a display frame or a timer tick, never earlier than
/// the line before; the wait in between is written in frames when `at`
/// begins a frame, in ticks otherwise, one wait for all the time between two
/// lines.
///
/// The keys are written as a person would write them, wherever the program
/// cannot tell the difference (the writer asks the machine what it has read,
/// machine.h):
///   - a character key pressed and let go before it repeats is "type C": its
///     release is invisible to the program; a Shift held around such keys,
///     and nothing else, is left out (type presses Shift where needed) when
///     the program has not read the shift state meanwhile;
///   - characters typed one after another while the program read neither the
///     clock nor anything else that changed (a name typed at a prompt) make
///     one "type TEXT" line, unless a recording is on;
///   - another key pressed and let go before it repeats is "key NAME";
///   - everything else as it happened: "keydown NAME" ... "keyup NAME".
///
/// A line is therefore written once what follows can no longer change it (a
/// key's release, at most half a second later while the key does not
/// repeat), and the rest at close.
class ScriptWriter {
public:
    /// A writer with no file open.
    ScriptWriter();
    /// Closes the file if it is open.
    ~ScriptWriter();
    ScriptWriter(const ScriptWriter&) = delete;
    ScriptWriter& operator=(const ScriptWriter&) = delete;

    /// Creates the file with a comment line at the top.
    /// \param path the script file
    /// \param error receives a message when it cannot be created
    /// \return false when it cannot be created
    bool open(const std::string& path, std::string* error);
    /// Whether a file is open.
    /// \return true between `open` and `close`
    bool is_open() const { return file_ != nullptr; }

    /// Writes "move X Y".
    /// \param at the time, ns (a frame start or a tick)
    /// \param x column in mode 13h pixels
    /// \param y row
    void move(int64_t at, int x, int y);
    /// Writes "down BUTTON" or "up BUTTON" ("down left", "up right", ...).
    /// \param at the time, ns
    /// \param button 0 left, 1 right, 2 middle
    /// \param down true for a press
    void button(int64_t at, int button, bool down);
    /// A key's make or break, already delivered to the machine (its shift
    /// state is read here): written as "type C", "key NAME" or "keydown
    /// NAME" ... "keyup NAME", as described above.
    /// \param at the time, ns
    /// \param scan the key's scan code
    /// \param down true for the make
    void key(int64_t at, uint8_t scan, bool down);
    /// Writes "time N".
    /// \param at the time, ns
    /// \param seconds the time of day, seconds since 1970 (UTC)
    void time_of_day(int64_t at, int64_t seconds);
    /// Writes "shot FILE" or "shotp FILE", with "4:3" for the monitor's
    /// shape.
    /// \param at the time, ns
    /// \param file the PNG file named in the line
    /// \param pointer true for "shotp" (with the pointer)
    /// \param shape `CaptureShape::Monitor` adds "4:3"
    void shot(int64_t at, const std::string& file, bool pointer, CaptureShape shape);
    /// Writes "record FILE" or "recordp FILE", with "4:3" for the monitor's
    /// shape ("record FILE.wav" records the sound, and has no shape).
    /// \param at the time, ns
    /// \param file the GIF or WAV file named in the line
    /// \param pointer true for "recordp" (with the pointer)
    /// \param shape `CaptureShape::Monitor` adds "4:3"
    void record(int64_t at, const std::string& file, bool pointer, CaptureShape shape);
    /// Writes "stop", the end of the recordings that are on.
    /// \param at the time, ns
    void stop(int64_t at);
    /// Writes "record FILE" for a recording that may yet leave no file (a
    /// WAV file made only once something sounds): the line, and every line
    /// after it, is held in memory until `keep_held` says whether it stays.
    /// One such line at a time: one still held is left out first.
    /// \param at the time, ns
    /// \param file the file named in the line
    void record_held(int64_t at, const std::string& file);
    /// Settles the line `record_held` wrote: kept, it is written in its
    /// place; left out, the lines after it are written without it (they
    /// take the same time either way).  Nothing when no line is held;
    /// `close` leaves a held line out.
    /// \param keep true: the line stays
    void keep_held(bool keep);
    /// Whether a line of `record_held` waits for `keep_held`.
    /// \return true while it waits
    bool holding() const;
    /// Writes a comment line ("# TEXT") in its place among the lines, taking
    /// no time.
    /// \param text the comment, one line
    void comment(const std::string& text);
    /// Writes what is still held back and the wait up to `at`.
    /// \param at the time, ns
    void wait_until(int64_t at);
    /// Closes the file.
    /// \param error receives the message of a failed write
    /// \return false when a write failed, now or before (writing stops at
    ///         the first failure)
    bool close(std::string* error);
    /// The first failure's message.
    /// \return the message; empty while all is well
    const std::string& error() const { return error_; }

private:
    struct Keys;
    void step(int64_t at, ScriptStep s);
    void flush(bool all);
    void write_step(int64_t at, const ScriptStep& s, bool held = false);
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
    bool held_waiting_ = false;    // a record_held line waits for keep_held
    bool holding_ = false;         // it has been written: the text goes to held_text_
    std::string held_text_;        // the held line and what came after it
    size_t held_line_ = 0;         // where the held line ends in held_text_
};

} // namespace vpc
