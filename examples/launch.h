// The launcher every example of the gallery shares, so that each example's
// file holds only what it shows.  One program runs three ways:
//
//   NAME                  in a window (closing the window ends it too)
//   NAME --script FILE    headless in virtual time, driven by a script
//                         (see vpc/script.h; each example's script.txt),
//                         its console text shown on standard error
//   NAME.html             in a web page (built with emcmake)
//
// A program is a function returning its exit status; launch() hands it to
// vpc::launch (which reads the command line every program takes and runs it
// in a window or headless) or to vpc::run_in_browser.  A program of
// your own can do the same in a dozen lines: examples/tutorial_first does,
// without this header.
#pragma once

#include <string>

#include <vpc/options.h>
#ifdef __EMSCRIPTEN__
#include <vpc/browser.h>
#endif

// Where the editor's pictures are: the folder the library installs them in
// (share/tintorvanel, given by the build as EXAMPLE_PICTURES), or in a web
// page the folder the page carries them in.
#ifndef EXAMPLE_PICTURES
#define EXAMPLE_PICTURES "/pictures"
#endif

// The path of one of the editor's pictures: "TNTitle.pcx", "menu.pcx" or
// "eyes.pcx".
inline std::string example_picture(const char* name) { return std::string(EXAMPLE_PICTURES) + "/" + name; }

// The path of the sound the library installs beside its pictures (made by
// tvsound): "sample.wav".
inline std::string example_sound(const char* name) { return std::string(EXAMPLE_PICTURES) + "/" + name; }

// Runs `program` as the command line asks (the options every program on the
// virtual PC takes, vpc/options.h: --script FILE, --scale N, --help ...);
// `name` is the window's title and prefixes messages.
inline int launch([[maybe_unused]] int argc, [[maybe_unused]] char** argv, const char* name, int (*program)()) {
#ifdef __EMSCRIPTEN__
    (void)name;
    return vpc::run_in_browser(program);
#else
    vpc::ProgramInfo info;
    info.name = name;
    info.summary = std::string("One of the Tintorvanel gallery's examples: in a window, or with\n"
                               "--script FILE headless in virtual time, driven by the script.");
    // Headless there is no screen to read the program's messages on: its
    // console text goes to standard error too.
    info.echo_console_headless = true;
    return vpc::launch(info, argc, argv, program);
#endif
}
