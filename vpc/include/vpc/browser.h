/// \file
/// The browser backend: runs a program in real time in a web page, built to
/// WebAssembly with emscripten (`run_in_browser`).
///
/// The screen is a `<canvas>` of the frame's own size (320 x 200, 320 x 400 or
/// 640 x 200) that the page scales sharply to the monitor's 4:3 shape; the
/// mouse driver's arrow is drawn by the display on top of the picture and the
/// host's cursor is hidden over it.  Busy-wait loops sleep in the browser's
/// event loop until the next edge of the clock or the next input event, so a
/// waiting program costs the browser almost nothing and the tab never
/// freezes.  Keys reach the program as PC scan codes taken from
/// KeyboardEvent.code (a PC keyboard's layout whatever the host's), the mouse
/// buttons as the int 33h driver reports them, and gamepads in the standard
/// mapping (left stick and buttons A and B) as joysticks 1 and 2.
///
/// Touch and pen are the mouse (a contact holds the left button; a pen's
/// barrel button or eraser, a second finger or the page's toggle the right
/// one); the page's on-screen keys and the device's own keyboard reach the
/// program as a PC keyboard's keys.  Gamepads are listened for only once the
/// program has used the game port.  The program's environment (`getenv`)
/// comes from the page's address (`?NAME=value`); `run_in_browser` sets
/// BLASTER to `vpc::default_blaster` (options.h) unless the address gives
/// one.
///
/// The sound card plays through Web Audio, a short lead behind the machine's
/// clock, once the user has pressed a key, tapped or clicked (browsers allow
/// sound only then); what the program plays before is not heard.
///
/// Host keys, never seen by the program: F11 or Alt+Enter toggles fullscreen
/// and F12 downloads a PNG screenshot of the screen without the pointer, at
/// the monitor's 640 x 480 (the page's option `capture=raw`: the frame's own
/// size).
///
/// With a storage folder the program's files in that folder persist in the
/// browser's storage (IndexedDB) across visits: they are read in before the
/// program starts and written out by dos::commit_files.  The program starts in
/// that folder.
///
/// The page around the canvas (web/page.js) shows the exit status when the
/// program ends and offers to start it again.
#pragma once

#include <functional>
#include <string>

namespace vpc {

/// How `run_in_browser` runs its program in the page.
struct BrowserOptions {
    std::string canvas = "#screen";   ///< CSS selector of the page's `<canvas>`.
    std::string storage_dir;          ///< A folder kept in the browser's storage, such as "/canvases"; empty: none.
    /// Shows what the program writes to its console in the browser's
    /// developer console too, a line for each row written on (see
    /// `vpc::set_console_echo`); off, it is on the program's screen only.
    bool console = true;
};

/// Resets the machine, runs a program in the page and returns its exit
/// status (which the page is told as well).
/// \param program the program: returns its exit status (or ends through
///        `dos::exit`)
/// \param options the canvas, the storage folder and the console's echo
/// \return the program's exit status
///
/// Example: share/doc/tintorvanel/examples/launch.h, built with emcmake, calls
/// `vpc::run_in_browser(program)` for every example.
int run_in_browser(const std::function<int()>& program, const BrowserOptions& options = {});

} // namespace vpc
