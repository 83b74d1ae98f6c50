/// \file
/// Headless runs of a program on the virtual PC, for tests and scripted
/// sessions: `Session` and `run_script`.
///
/// A Session runs a program in virtual time as a coroutine on the caller's
/// own thread (a stack of its own, switched to and from in nanoseconds) and
/// hands control back and forth with the caller: exactly one of the two runs
/// at any moment, so the caller may inspect and change the machine freely
/// whenever a Session call has returned.  Waits inside the program cost no
/// real time; the same program with the same input gives the same result
/// every time.  An exception other than the program's end that leaves the
/// program comes out of the Session call that was running it.
///
/// \code
///   vpc::Session s(tintorvanel_main);     // the editor (editor/)
///   s.run_frames(70);                     // a second: the title picture shown
///   s.type("3");                          // a key past the title: large brush
///   s.run_frames(2);
///   s.mouse_move(100, 100); s.mouse_down(0); s.run_frames(2); s.mouse_up(0);
///   s.save_png("shot.png");
/// \endcode
///
/// The machine is reset when a Session starts.  Only one Session may exist at
/// a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vpc/capture.h"
#include "vpc/machine.h"
#include "vpc/script.h"
#include "vpc/wav.h"

namespace vpc {

/// A program running headless in virtual time, driven and inspected by the
/// caller (a test, a script run); see the file's description.
class Session {
public:
    /// Resets the machine and starts the program on a thread of its own; it
    /// runs when a `run_...` call lets it.
    /// \param program returns the exit status (a C main returning normally
    ///        gives 0)
    explicit Session(std::function<int()> program);
    /// Stops a program that is still running (it is aborted at its next
    /// poll).
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // --- input ---------------------------------------------------------------
    /// Presses a key by its scan code (gamelib/keys.h names them).  A key
    /// held until `key_up` repeats as the machine's typematic repeats it
    /// (see `vpc::key_down`), in virtual time.
    /// \param scan the make code
    void key_down(uint8_t scan);
    /// Releases a key by its scan code.
    /// \param scan the make code
    void key_up(uint8_t scan);
    /// Presses and releases one key by its scan code.
    /// \param scan the make code
    void press(uint8_t scan);
    /// Presses and releases one key by name (see `scan_code_by_name`); a
    /// named character key is typed with Shift if needed.
    /// \param name the key's name ("Enter", "F2", "q", "<")
    /// \return false for an unknown name
    bool press(const std::string& name);
    /// Types every character of a text (see `type_char`).
    /// \param text the characters
    /// \return false if one has no key
    bool type(const std::string& text);
    /// Moves the pointer to mode 13h screen pixel (x, y).
    /// \param x column, 0-319
    /// \param y row, 0-199
    void mouse_move(int x, int y);
    /// Presses a mouse button, at once (the window and the page hold a
    /// change while `mouse_button_frames_left` is not 0; a script's `click`
    /// runs the program on for as long after each change).
    /// \param button 0 left, 1 right, 2 middle
    void mouse_down(int button);
    /// Releases a mouse button.
    /// \param button 0 left, 1 right, 2 middle
    void mouse_up(int button);

    // --- running -------------------------------------------------------------
    /// Runs the program for a number of display frames of virtual time.
    /// It stops at the start of a frame, before the program has drawn it:
    /// right after, the screen still shows the previous frame's drawing
    /// (run one frame more to see what the program drew in the last).
    /// \param frames frames to run
    /// \return false once the program has ended (true while it runs)
    bool run_frames(int frames);
    /// Runs the program for a number of timer ticks of virtual time.
    /// \param ticks ticks to run
    /// \return false once the program has ended
    bool run_ticks(int ticks);
    /// Runs the program for a span of virtual time.
    /// \param ns nanoseconds to run
    /// \return false once the program has ended
    bool run_ns(int64_t ns);
    /// Runs until a condition holds, tested at every edge of virtual time
    /// (a frame's start, its retrace's end, a timer tick, a device's event
    /// such as a held key's typematic repeat); it stops at the
    /// edge where the condition first holds, after what the program drew up
    /// to it, so the screen shows the current frame's drawing.
    /// \param done the condition (tested with the program paused)
    /// \param max_frames at most this many frames (default a minute)
    /// \return false if the condition never held
    bool run_until(const std::function<bool()>& done, int max_frames = 70 * 60);
    /// Runs until the program has ended.
    /// \param max_frames at most this many frames (default a minute)
    /// \return true when the program has ended
    bool run_to_end(int max_frames = 70 * 60);

    /// Whether the program has ended.
    /// \return true once it has returned or called `dos::exit`
    bool finished() const;
    /// The program's exit status.
    /// \return the status, valid once `finished()`
    int exit_status() const;
    /// Frames that have begun since the session started.
    /// \return the count
    int64_t frames() const;

    // --- output --------------------------------------------------------------
    /// What the monitor shows now (see `scan_out`).
    /// \param pointer draw the mouse pointer when the driver shows it
    /// \return the picture
    Frame screen(bool pointer = false) const;
    /// Writes what the monitor shows as a PNG file: the frame itself, or as
    /// the monitor shows it (capture.h).
    /// \param path the file
    /// \param pointer draw the mouse pointer when the driver shows it
    /// \param shape `CaptureShape::Raw` for the frame pixel for pixel,
    ///        `CaptureShape::Monitor` for 640 x 480
    /// \return false when the file cannot be written
    bool save_png(const std::string& path, bool pointer = false, CaptureShape shape = CaptureShape::Raw) const;
    /// One byte of the mode 13h screen.
    /// \param x column, 0-319
    /// \param y row, 0-199
    /// \return the colour index at byte y * 320 + x of the video window
    uint8_t pixel(int x, int y) const;
    /// The console text since the session started (`console_log`): its last
    /// `CONSOLE_LOG_BYTES` (64 KiB) once there is more.
    /// \return the text
    const std::string& console() const;

    // --- recording -----------------------------------------------------------
    /// Records the screen as an animated GIF in virtual time (see gif.h), raw
    /// or in the monitor's shape: the picture is taken once a frame, when the
    /// program has finished its pass over it.  A recording already on is
    /// finished first.
    /// \param path the GIF file
    /// \param pointer draw the mouse pointer when the driver shows it
    /// \param error receives a message when the file cannot be written
    /// \param shape `CaptureShape::Raw` for the frames pixel for pixel,
    ///        `CaptureShape::Monitor` for 640 x 480
    /// \return false when the file cannot be written; nothing records then
    bool record_gif(const std::string& path, bool pointer, std::string* error,
                    CaptureShape shape = CaptureShape::Raw);
    /// Ends the recording.
    /// \param error receives a message when writing failed
    /// \return false when writing failed, now or earlier (a write that fails
    ///         ends the recording at once, also with a message on standard
    ///         error, and the program goes on)
    bool stop_recording(std::string* error);
    /// Whether a recording is on.
    /// \return true while recording
    bool recording() const;

    /// Records what the machine plays as a WAV file in virtual time (see
    /// wav.h), from now until `stop_sound_recording` (or the session's end):
    /// the mix of every device, or one channel's own samples.  A sound
    /// recording already on is finished first.
    /// \param path the WAV file
    /// \param error receives a message when the file cannot be made or the
    ///        channel does not exist
    /// \param channel a name `sound_channels` gives ("card": the sound
    ///        card's samples as it played them, "fm": the FM music chip's),
    ///        or empty for the mix
    /// \return false when the file cannot be made; nothing records then
    bool record_wav(const std::string& path, std::string* error, const std::string& channel = std::string());
    /// Ends the sound recording at the present moment of virtual time.
    /// \param error receives a message when writing failed
    /// \return false when writing failed, now or earlier (a write that fails
    ///         ends the recording at once, with a message on standard error;
    ///         the program goes on)
    bool stop_sound_recording(std::string* error);
    /// Whether a sound recording is on.
    /// \return true while recording sound
    bool recording_sound() const;

private:
    struct State;
    std::unique_ptr<State> st_;
};

/// Runs a script (script.h) on a Session of `program`: the whole script is
/// checked first (nothing runs when a line is bad).
///
/// What a wait costs in real time depends on what the program does
/// meanwhile.  A program that polls only its input (keyboard, mouse, game
/// port), neither the clock nor the retrace, such as the editor at its title
/// picture or at a prompt, sleeps to the end of the wait in one step: it ends
/// exactly where sleeping from edge to edge would have, at the first tick or
/// retrace edge at or after the wait's end.  A program that runs a frame loop
/// runs every frame: about 1 microsecond a virtual frame for the editor in a
/// release build, so the longest wait allowed, a day, takes some 6 seconds.
///
/// After the last command the program gets 10 virtual seconds to end; if it
/// is still running then, the run ends with status 3 and a message saying
/// what it is doing (`program_activity` in machine.h: waiting for a key, in a
/// frame or a timed wait, computing) and how many keys it has not read.  A
/// recording whose file cannot be written is reported on standard error and
/// the run goes on without it.
/// \param program the program: returns its exit status
/// \param script the checked script (`parse_script`)
/// \param name prefixes messages ("NAME:LINE: what is wrong")
/// \param message receives why the run ended otherwise than by the program
/// \return the program's exit status; 3 when it was still running at an
///         `end` line or 10 seconds after the last line; 2 for a bad line
///         (nothing is run) or a screenshot that cannot be written
int run_script(const std::function<int()>& program, const Script& script, const std::string& name,
               std::string* message);
/// Reads, checks and runs the script in a file (see the other `run_script`).
/// \param program the program: returns its exit status
/// \param script_path the script file
/// \param message receives why the run ended otherwise than by the program
/// \return as the other `run_script`; also 2 for a file that cannot be read
///
/// Example: share/doc/tintorvanel/examples/launch.h runs an example's `--script FILE` with it
/// (share/doc/tintorvanel/examples/sprites_mouse/script.txt is such a script).
int run_script(const std::function<int()>& program, const std::string& script_path,
               std::string* message);

} // namespace vpc
