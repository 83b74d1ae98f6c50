// The library demo as its two front ends start it: main.cpp in a window or
// headless, web_main.cpp in a web page.  The screens themselves are in
// demo.cpp.
#pragma once

#include <string>

namespace demo {

// Runs the demo from its title to its end (or until Esc) and returns its
// exit status, 0.
int run();

// Where the library's tune is, for the music screen: set before run() by
// the front end (beside the demo in a build, installed beside the pictures,
// /pictures in the page); empty: the screen says there is no tune.
extern std::string tune_file;

// The screen being shown, from 0 (the title) to 16 (the end); -1 before the
// demo starts.
extern int screen_shown;

} // namespace demo
