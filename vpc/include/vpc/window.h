/// \file
/// The SDL2 backend: runs a program in real time in a desktop window
/// (`run_in_window`).
///
/// The 320 x 200 (or 320 x 400) screen is shown at the 4:3 shape it had on a
/// monitor, scaled sharply: nearest pixels to the 4:3 viewport (averaged where
/// the window is smaller than the frame), drawn on the CPU into the window
/// surface, and only the rectangles that changed are sent to the display.  A
/// frame is presented as soon as the program has finished its pass (it then
/// waits for the next retrace), at most once a frame.  The window is resizable.
/// Host keys, never seen by the program: F11 or Alt+Enter toggles fullscreen,
/// F12 writes a PNG screenshot ("NAME-NNNN.png" in the current directory,
/// NAME the program's name, `WindowOptions::name`), F10 starts and stops
/// recording the picture, pointer included, as an animated GIF
/// ("NAME-NNNN.gif", see gif.h) and the sound card's output beside it as a
/// WAV file of the same name, start and length ("NAME-NNNN.wav", see wav.h),
/// the pictures at the monitor's 4:3 unless `WindowOptions::capture` asks
/// for the raw frames (capture.h); the title
/// bar says while it records, and shows for a few seconds why a recording
/// could not start or had to stop.  What was saved, and why not, is also
/// said on standard error ("NAME: screenshot saved as ...").  Fullscreen
/// fills the screen where a window manager makes it so, and the window's own
/// size where none does; the picture always fits the window as it really
/// is, and leaving fullscreen gives the window its size back.  The host
/// cursor is hidden over the window; the mouse driver's arrow is drawn by the
/// display on top of the picture.  A held key repeats as the machine's
/// typematic repeats it; the host's own key repeats are ignored.  The sound
/// card plays through SDL2's audio, opened when the card first plays, a
/// short lead behind the machine's clock; without a sound device the
/// program runs silent.  Closing the window ends the program with status 0.
#pragma once

#include <functional>
#include <string>

#include "vpc/capture.h"

namespace vpc {

/// How `run_in_window` opens its window.
struct WindowOptions {
    int scale = 3;             ///< Window size: scale x (320 x 240), 1-8.
    bool fullscreen = false;   ///< Start in fullscreen (F11 toggles it).
    std::string title = "Tintorvanel";   ///< The window's title.
    /// The program's name in the names of its captures ("NAME-0001.png") and
    /// in the messages the window writes ("NAME: screenshot saved as ...");
    /// empty for the name the executable was started by.
    std::string name;
    /// Shows what the program writes to its console on standard error too,
    /// as a terminal shows text (see `vpc::set_console_echo`); off, it is on
    /// the program's screen only.
    bool console = false;
    /// When set, the session's input is written to this file as a headless
    /// script (script.h) that replays it exactly: the program then runs on
    /// a virtual clock kept with the real one, input reaches it at frame
    /// starts and timer ticks only, the time of day it reads is written too,
    /// F12's screenshots become "shot" lines ("shot FILE 4:3" at the
    /// monitor's shape), F10's recordings "recordp" lines for the GIF and
    /// "record" lines for the WAV beside it, and a "stop" line, the
    /// files the program saves and loads comments where it does, and the
    /// pointer moves by whole mode 13h pixels.  Keys are written as a person
    /// would write them (see `ScriptWriter`).  Game controllers are not used
    /// meanwhile.
    std::string record_script;
    /// The shape of F12's screenshots and F10's recordings: as the monitor
    /// shows the screen (`CaptureShape::Monitor`, 640 x 480, the default) or
    /// the frames themselves (`CaptureShape::Raw`, 320 x 200 in mode 13h).
    CaptureShape capture = CaptureShape::Monitor;
    /// When set, a line is written to this file for every run of sound the
    /// window plays (benchmarks measure the sound's delay with it): the
    /// milliseconds from the run's first sample on the machine's clock (the
    /// moment the program's DSP command started it) to the latest moment
    /// that sample leaves SDL's queue for the sound device (when the queue
    /// ahead of it has gone, at the device's next period).  Nothing is
    /// written without a sound device.
    std::string sound_latency_log;
};

/// Resets the machine, opens the window, runs a program in it in real time
/// and returns its exit status.
/// \param program the program: returns its exit status (or ends through
///        `dos::exit`)
/// \param options the window's size, mode, title and recording
/// \param error receives a message when no window can be opened (no
///        display)
/// \return the program's exit status (0 when the window is closed), or -1
///         when no window can be opened
///
/// An interrupt (SIGINT) or a termination request (SIGTERM) ends the program
/// as closing its window does, with status 0, and it says so on standard
/// error: "NAME: ended by SIGTERM from process PID (COMMAND)".  A signal
/// the program's caller ignores (as a shell does SIGINT for a background
/// job) stays ignored.
///
/// Example: share/doc/tintorvanel/examples/launch.h starts every example's program with
/// `vpc::run_in_window(program, options, &error)`.
int run_in_window(const std::function<int()>& program, const WindowOptions& options,
                  std::string* error);

/// Whether the host has a display a window may open on: $DISPLAY or
/// $WAYLAND_DISPLAY is set (whether it answers is found by `run_in_window`).
/// \return true when one of them is set and not empty
bool display_available();

/// What to tell a user who started a windowed program where there is no
/// display: that there is none, how to run it headless, and how to run the
/// window under xvfb-run with the command and the options as they were typed
/// (each shell-quoted where it needs to be).
/// \param name the program's name for the message's start ("tintorvanel")
/// \param headless the options that run it headless ("--headless --script
///        FILE")
/// \param argc the program's argc
/// \param argv the program's argv: argv[0] is the command as typed
/// \return two lines, each ended by a newline
std::string no_display_message(const std::string& name, const std::string& headless, int argc,
                               const char* const* argv);

} // namespace vpc
