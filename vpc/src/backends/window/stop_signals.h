// Who asked the program in the window to stop.
//
// SDL turns SIGINT and SIGTERM into its quit event, and the window's program
// then ends as when its window is closed, with status 0 and no word.  That
// is what an interrupt and a termination request should do; but a program
// that ends at once for no reason the user can see needs its reason said.
// StopSignals sits in front of SDL's own handlers of those two signals,
// notes the signal and the process that sent it, and hands the signal on to
// SDL unchanged, so that the quit event can be told apart from a closed
// window and the program can say what ended it.
#pragma once

#include <string>

namespace vpc::window {

class StopSignals {
public:
    // Wraps the handlers SDL installed for SIGINT and SIGTERM (after
    // SDL_Init).  A signal whose handler is not SDL's (the default, ignored,
    // or the program's own) is left as it is.  Only one watcher is active at
    // a time; a second watch() while one is active does nothing.
    void watch();
    // Puts SDL's handlers back (before SDL_Quit, which takes down only its
    // own).  Harmless when nothing is watched.
    void restore();
    // The last watched signal that arrived, as a sentence for the program's
    // message ("SIGTERM from process 123 (bash)"), or "" when none did.
    // The sender's command is read from /proc where there is one; a sender
    // that has ended by then is named by its number alone.
    static std::string last();

private:
    bool active_ = false;
};

} // namespace vpc::window
