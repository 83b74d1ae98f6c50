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
// as an animated GIF ("tintorvanel-NNNN.gif", see gif.h), both at the
// monitor's 4:3 unless WindowOptions::capture asks for the raw frames
// (capture.h); the title bar says
// while it records, and shows for a few seconds why a recording could not
// start or had to stop (also written to standard error).  The host cursor is
// hidden over the window; the mouse driver's arrow is drawn by the display on
// top of the picture.  Closing the window ends the program with status 0.
#pragma once

#include <functional>
#include <string>

#include "vpc/capture.h"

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
    // The shape of F12's screenshots and F10's recordings: as the monitor
    // shows the screen (640 x 480, the default) or the frames themselves
    // (320 x 200 in mode 13h).
    CaptureShape capture = CaptureShape::Monitor;
};

// Resets the machine, opens the window, runs `program` and returns its exit
// status.  Returns -1 with a message in `error` when no window can be opened.
int run_in_window(const std::function<int()>& program, const WindowOptions& options,
                  std::string* error);

} // namespace vpc
