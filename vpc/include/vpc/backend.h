// What every backend of the virtual PC provides.
//
// A backend is the host the machine runs on: it owns the clock, the display
// and the input devices.  Three exist, one file each: the desktop window
// (window.cpp, SDL2, real time), headless sessions (headless.cpp, virtual
// time, driven by tests and scripts) and the browser page (browser.cpp,
// WebAssembly, real time, drawn into a <canvas>).  The library and the
// programs never know which one runs them: they reach the hardware through
// the DOS facade (dos.h), and the machine calls the backend through this
// interface.  A backend in turn touches only the machine's public side
// (machine.h): it never reaches into the library or the program.
//
// A backend is installed with set_backend() by its runner (run_in_window,
// Session, run_in_browser), which resets the machine, runs the program with
// run_program() and detaches the backend again however the program ends.
//
// The duties, each of them a virtual below or a rule for the runner:
//
//   Clock        now_ns() is the machine's time; ticks and retraces follow it.
//                It never goes backwards.
//   Waiting      idle_until(t) is called when the program spins in a busy
//                loop: nothing can change before t except input.  Block (or
//                yield to the host's event loop) until the clock reaches t or
//                input has been delivered, whichever is first.  Never return
//                early without either: the machine would spin.  When the
//                program reads nothing but its input, quiet_until() may let
//                it sleep past the clock's edges until input comes; when it
//                reads the retrace but not the ticks, retrace_until() may
//                let it sleep past tick edges.
//   Input        Deliver the host's input through machine.h (key_down/key_up
//                by PC scan code, mouse_move_fraction/mouse_button,
//                joystick_*), then call input_arrived() so that a sleeping
//                program wakes.  Deliver in idle_until and poll_hook only, on
//                the program's own thread.  Mouse button changes are spaced
//                at least two frames apart, so that a press and release that
//                arrive together still show up in a once-a-frame reading.
//   Frames       frame_started() marks a new display frame.  A backend with a
//                screen presents the monitor's picture (scan_out with the
//                pointer) at most once a frame, when the program has finished
//                its pass (its first wait after the frame began) or at the
//                next frame start, and only when display_changed() says so or
//                the host needs a repaint.  The screen keeps the monitor's
//                4:3 shape, scaled sharply.
//   Host keys    Keys that belong to the display (F11 fullscreen, F12 a PNG
//                screenshot of scan_out without the pointer; in the window
//                also F10, a GIF recording) are acted on by the backend and
//                never delivered to the program, neither their make nor
//                their break.
//   Game port    game_port_used() tells the first use of the game port since
//                reset; controllers need not be watched before.
//   Files        commit_files() makes every file the program has written so
//                far durable in the host's storage.  It returns false when
//                the storage refused them; the files then read again as the
//                storage holds them, so nothing written earlier is lost.
//   Exit         The program ends by returning or through dos::exit (the
//                ProgramExit exception, which run_program turns into the
//                status).  A backend whose host is being closed throws
//                ProgramExit{0} from idle_until or poll_hook.  The runner
//                reports the status to the host.
#pragma once

#include <cstdint>

namespace vpc {

class Backend {
public:
    virtual ~Backend() = default;

    // The machine's clock, in nanoseconds since the backend's start.
    virtual int64_t now_ns() = 0;

    // Nothing but input can change before `t`: return once the clock has
    // reached `t` or input has been delivered to the machine.
    virtual void idle_until(int64_t t) = 0;

    // A new display frame has begun (a retrace start has passed).
    virtual void frame_started() {}

    // Called at every poll of the program: a chance to deliver input that is
    // due and to keep the host responsive while the program computes.
    virtual void poll_hook() {}

    // The program spins reading only its input (keyboard, mouse, game port),
    // neither the clock nor the retrace, and the next edge is `edge`: nothing
    // it reads can change before input arrives, so it may sleep through any
    // number of edges.  Returns the time to sleep to (the default: `edge`).
    virtual int64_t quiet_until(int64_t edge) { return edge; }

    // The program spins reading the retrace (and its input) but not the tick
    // counter: it cannot see a tick pass, so it may sleep past tick edges to
    // `retrace_edge`, the next retrace start or end (at or after `edge`).
    // Returns the time to sleep to (the default: `edge`).
    virtual int64_t retrace_until(int64_t edge, int64_t retrace_edge) {
        (void)retrace_edge;
        return edge;
    }

    // Makes the files written so far durable; false when the host's storage
    // refused them (they then read as the storage still holds them).
    virtual bool commit_files() { return true; }

    // The program has used the game port (port 201h or the BIOS joystick
    // service) for the first time since the machine's reset: a backend may
    // wait until then to watch the host's controllers, which can cost the
    // host something even while nobody plays.
    virtual void game_port_used() {}
};

} // namespace vpc
