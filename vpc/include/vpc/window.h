// The SDL2 backend: runs a program in real time in a desktop window.
//
// The 320 x 200 (or 320 x 400) screen is shown at the 4:3 shape it had on a
// monitor, scaled sharply: nearest pixels to the 4:3 viewport (averaged where
// the window is smaller than the frame), drawn on the CPU into the window
// surface, and only the rectangles that changed are sent to the display.  A
// frame is presented as soon as the program has finished its pass (it then
// waits for the next retrace), at most once a frame.  The window is resizable.
// Host keys, never seen by the program: F11 or Alt+Enter toggles fullscreen,
// F12 writes a PNG screenshot ("tintorvanel-NNNN.png" in the current
// directory), F10 starts and stops recording the picture, pointer included,
// as an animated GIF ("tintorvanel-NNNN.gif", see gif.h); the title bar says
// while it records, and shows for a few seconds why a recording could not
// start or had to stop (also written to standard error).  The host cursor is
// hidden over the window; the mouse driver's arrow is drawn by the display on
// top of the picture.  Closing the window ends the program with status 0.
#pragma once

#include <functional>
#include <string>

namespace vpc {

struct WindowOptions {
    int scale = 3;             // window size: scale x (320 x 240)
    bool fullscreen = false;
    std::string title = "Tintorvanel";
    // When set, the session's input is written to this file as a headless
    // script (headless.h) that replays it exactly: the program then runs on
    // a virtual clock kept with the real one, input reaches it at frame
    // starts and timer ticks only, the time of day it reads is written too,
    // F12's screenshots become "shot" lines, and the pointer moves by whole
    // mode 13h pixels.  Game controllers are not used meanwhile.
    std::string record_script;
    // When set, a line is written to this file for every run of sound the
    // window plays (benchmarks measure the sound's delay with it): the
    // milliseconds from the run's first sample on the machine's clock (the
    // moment the program's DSP command started it) to the latest moment
    // that sample leaves SDL's queue for the sound device (when the queue
    // ahead of it has gone, at the device's next period).  Nothing is
    // written without a sound device.
    std::string sound_latency_log;
};

// Resets the machine, opens the window, runs `program` and returns its exit
// status.  Returns -1 with a message in `error` when no window can be opened.
int run_in_window(const std::function<int()>& program, const WindowOptions& options,
                  std::string* error);

} // namespace vpc
