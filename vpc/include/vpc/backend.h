/// \file
/// What every backend of the virtual PC provides: the `Backend` interface.
///
/// A backend is the host the machine runs on: it owns the clock, the display
/// and the input devices.  Three exist, one folder each: the desktop window
/// (SDL2, real time; window.h), headless sessions (virtual time, driven by
/// tests and scripts; headless.h) and the browser page (WebAssembly, real
/// time, drawn into a `<canvas>`; browser.h).  The library and the programs
/// never know which one runs them: they reach the hardware through the DOS
/// facade (dos.h), and the machine calls the backend through this interface.
/// A backend in turn touches only the machine's public side (machine.h): it
/// never reaches into the library or the program.
///
/// A backend is installed with `set_backend` by its runner (`run_in_window`,
/// `Session`, `run_in_browser`), which resets the machine, runs the program
/// with `run_program` and detaches the backend again however the program
/// ends.  A program on the library never implements one.
///
/// The duties, each of them a virtual below or a rule for the runner:
///
/// - <b>Clock.</b> `now_ns()` is the machine's time; ticks and retraces
///   follow it.  It never goes backwards.
/// - <b>Waiting.</b> `idle_until(t)` is called when the program spins in a
///   busy loop: nothing can change before t except input.  Block (or yield
///   to the host's event loop) until the clock reaches t or input has been
///   delivered, whichever is first.  Never return early without either: the
///   machine would spin.  When the program reads nothing but its input,
///   `quiet_until()` may let it sleep past the clock's edges until input
///   comes; when it reads the retrace but not the ticks, `retrace_until()`
///   may let it sleep past tick edges.
/// - <b>Input.</b> Deliver the host's input through machine.h (`key_down` and
///   `key_up` by PC scan code, `mouse_move_fraction` and `mouse_button`,
///   `joystick_axis` and the others), then call `input_arrived()` so that a
///   sleeping program wakes.  Deliver in `idle_until` and `poll_hook` only, on
///   the program's own thread.  Mouse button changes are spaced at least two
///   frames apart, so that a press and release that arrive together still
///   show up in a once-a-frame reading.
/// - <b>Frames.</b> `frame_started()` marks a new display frame.  A backend
///   with a screen presents the monitor's picture (`scan_out` with the
///   pointer) at most once a frame, when the program has finished its pass
///   (its first wait after the frame began) or at the next frame start, and
///   only when `display_changed()` says so or the host needs a repaint.  The
///   screen keeps the monitor's 4:3 shape, scaled sharply.
/// - <b>Host keys.</b> Keys that belong to the display (F11 fullscreen, F12 a
///   PNG screenshot of `scan_out` without the pointer; in the window also
///   F10, a GIF recording) are acted on by the backend and never delivered to
///   the program, neither their make nor their break.
/// - <b>Sound.</b> `sound()` receives the machine's sound output, the mix of
///   every device that sounds, as the machine's clock passes it: blocks of
///   16-bit signed frames at `SOUND_RATE` (`channels` samples a frame, 0 is
///   silence), frame n playing from `sound_frame_time(n)`, in time order,
///   never overlapping.  Between one block's end and the next one's start the
///   machine is silent, and a block marked `ends` is the last before such a
///   silence.  A backend that plays sound keeps pace with its own clock
///   (frames that come late are dropped, not played slower), plays silence
///   when nothing comes, and treats a host without a sound device as a quiet
///   one, never as an error; a backend that records writes the frames at
///   their times.  A run of sound is told at once, by a block of no frames
///   at the run's start; its frames come in blocks of up to 8192 when the
///   machine next stops, and whenever the backend asks with `sound_flush()`
///   (machine.h): a backend that plays live asks as often as it needs to keep
///   its output fed (at its polls, and waking itself from a wait while
///   `sound_playing()`).  The machine never wakes for sound, so a program
///   meets the same moments whichever backend runs it.  Backends never know
///   which devices sound.
/// - <b>Game port.</b> `game_port_used()` tells the first use of the game
///   port since reset; controllers need not be watched before.
/// - <b>Files.</b> `commit_files()` makes every file the program has written
///   so far durable in the host's storage.  It returns false when the
///   storage refused them; the files then read again as the storage holds
///   them, so nothing written earlier is lost.
/// - <b>Exit.</b> The program ends by returning or through `dos::exit` (the
///   `ProgramExit` exception, which `run_program` turns into the status).  A
///   backend whose host is being closed throws `ProgramExit{0}` from
///   `idle_until` or `poll_hook`.  The runner reports the status to the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vpc {

/// Frames a second of the machine's sound output (`Backend::sound`), the mix
/// of every device's channels.
inline constexpr int SOUND_RATE = 48000;

/// When frame `n` of the sound output begins, in nanoseconds on the
/// machine's clock: ceil(n x 10^9 / SOUND_RATE), so that frames never drift.
/// \param n the frame's number, 0 or more
/// \return its start
constexpr int64_t sound_frame_time(int64_t n) { return (n * 1000000000LL + SOUND_RATE - 1) / SOUND_RATE; }

/// The first frame of the sound output that begins at or after `t`.
/// \param t nanoseconds on the machine's clock, 0 or more
/// \return the frame's number
constexpr int64_t sound_frame_at(int64_t t) { return t <= 0 ? 0 : (t - 1) * SOUND_RATE / 1000000000LL + 1; }

/// A run of the machine's sound output (see the sound duty with the file):
/// `count` frames of 16-bit signed samples, frame i playing from
/// `sound_frame_time(first_frame + i)`.
struct SoundBlock {
    /// When the first frame starts, in nanoseconds on the machine's clock
    /// (`sound_frame_time(first_frame)`).
    int64_t start_ns = 0;
    /// The first frame's number on the output's grid.
    int64_t first_frame = 0;
    /// The frames, `channels` samples each, -32768 to 32767 (0 is silence);
    /// valid during the call only.
    const int16_t* frames = nullptr;
    /// Number of frames; 0 in a block that only opens a run or says it ends.
    size_t count = 0;
    /// Samples a frame: 1 (mono; every device of the machine is mono) or 2.
    int channels = 1;
    /// Silence follows this block.
    bool ends = false;
};

/// The host the machine runs on: its clock, its waits, its input, its
/// display and its storage (the duties are listed with the file).
class Backend {
public:
    /// Destroys the backend (after its runner has detached it).
    virtual ~Backend() = default;

    /// The machine's clock.
    /// \return nanoseconds since the backend's start; never goes backwards
    virtual int64_t now_ns() = 0;

    /// Waits while nothing but input can change: returns once the clock has
    /// reached `t` or input has been delivered to the machine.
    /// \param t the time to wait to, in nanoseconds
    virtual void idle_until(int64_t t) = 0;

    /// A new display frame has begun (a retrace start has passed).
    virtual void frame_started() {}

    /// Called at every poll of the program: a chance to deliver input that is
    /// due and to keep the host responsive while the program computes.
    virtual void poll_hook() {}

    /// The program spins reading only its input (keyboard, mouse, game
    /// port), neither the clock nor the retrace: nothing it reads can change
    /// before input arrives, so it may sleep through any number of edges.
    /// \param edge the next edge of the clock, in nanoseconds
    /// \return the time to sleep to (the default: `edge`)
    virtual int64_t quiet_until(int64_t edge) { return edge; }

    /// The program spins reading the retrace (and its input) but not the tick
    /// counter: it cannot see a tick pass, so it may sleep past tick edges to
    /// the next retrace edge.
    /// \param edge the next edge of the clock, in nanoseconds
    /// \param retrace_edge the next retrace start or end (at or after
    ///        `edge`)
    /// \return the time to sleep to (the default: `edge`)
    virtual int64_t retrace_until(int64_t edge, int64_t retrace_edge) {
        (void)retrace_edge;
        return edge;
    }

    /// Receives the machine's sound output, in time order (see the sound
    /// duty with the file).  The default drops it: a backend without sound.
    /// \param block the samples and their times
    virtual void sound(const SoundBlock& block) { (void)block; }

    /// Tells that sound may soon follow though none plays yet: the program
    /// has reset the sound card's DSP or turned its speaker on.  A backend
    /// whose output takes a while to wake (a host audio device put to
    /// sleep during silence) may start waking it now, so that the sound
    /// itself does not wait for it.  Only a hint: nothing need follow it,
    /// and the output's runs are still told by `sound()`.  Called on the
    /// program's thread; the default does nothing.
    virtual void sound_coming() {}

    /// Makes the files written so far durable in the host's storage.
    /// \return false when the storage refused them (they then read as the
    ///         storage still holds them); the default keeps them, true
    virtual bool commit_files() { return true; }

    /// Tells that the program has used the game port (port 201h or the BIOS
    /// joystick service) for the first time since the machine's reset: a
    /// backend may wait until then to watch the host's controllers, which can
    /// cost the host something even while nobody plays.  Called once per
    /// reset, on the program's thread; the default does nothing.
    virtual void game_port_used() {}

    /// Shows a line the program says to whoever watches it from outside
    /// (`console_note`), where this backend has a place for it besides
    /// standard error: the web page shows it on its status line.  Called on
    /// the program's thread; the default does nothing.
    /// \param text the line, without its newline
    virtual void note(const std::string& text) { (void)text; }
};

} // namespace vpc
