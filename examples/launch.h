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
// vpc::run_in_window, vpc::run_script or vpc::run_in_browser.  A program of
// your own can do the same in a dozen lines: examples/tutorial_first does,
// without this header.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#ifdef __EMSCRIPTEN__
#include <vpc/browser.h>
#else
#include <vpc/headless.h>
#include <vpc/machine.h>
#include <vpc/window.h>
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

// Runs `program` as the command line asks; `name` is the window's title and
// prefixes messages.
inline int launch([[maybe_unused]] int argc, [[maybe_unused]] char** argv, const char* name, int (*program)()) {
#ifdef __EMSCRIPTEN__
    (void)name;
    return vpc::run_in_browser(program);
#else
    if (argc == 3 && !std::strcmp(argv[1], "--script")) {
        // Headless there is no screen to read the program's messages on:
        // its console text goes to standard error too.
        vpc::set_console_echo(true);
        std::string message;
        const int status = vpc::run_script(program, argv[2], &message);
        if (!message.empty()) std::fprintf(stderr, "%s: %s\n", name, message.c_str());
        return status;
    }
    if (argc != 1) {
        std::printf("usage: %s [--script FILE]\n"
                    "In a window; with --script, headless and driven by the script FILE.\n",
                    name);
        return argc == 2 && !std::strcmp(argv[1], "--help") ? 0 : 2;
    }
    if (!vpc::display_available()) {
        std::fputs(vpc::no_display_message(name, "--script FILE", argc, argv).c_str(), stderr);
        return 1;
    }
    vpc::WindowOptions options;
    options.title = name;
    std::string error;
    const int status = vpc::run_in_window(program, options, &error);
    if (status < 0) std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    return status < 0 ? 1 : status;
#endif
}
