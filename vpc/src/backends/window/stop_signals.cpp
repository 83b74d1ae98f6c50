// SIGINT and SIGTERM noted before SDL sees them (see stop_signals.h).
#include "stop_signals.h"

#include <signal.h>

#include <csignal>
#include <fstream>

namespace vpc::window {

namespace {

constexpr int WATCHED[] = {SIGINT, SIGTERM};

// What the handler writes; read on the program's own thread once SDL's
// quit event has come through its event queue, after the handler ran.
volatile std::sig_atomic_t last_signal = 0;
volatile std::sig_atomic_t last_sender = 0;
// SDL's handlers, to hand each signal on to.
struct sigaction sdl_action[2];
bool watching = false;

int slot_of(int sig) { return sig == SIGINT ? 0 : 1; }

void note_and_pass(int sig, siginfo_t* info, void* context) {
    last_signal = sig;
    last_sender = info ? static_cast<std::sig_atomic_t>(info->si_pid) : 0;
    const struct sigaction& sdl = sdl_action[slot_of(sig)];
    if (sdl.sa_flags & SA_SIGINFO) sdl.sa_sigaction(sig, info, context);
    else if (sdl.sa_handler != SIG_DFL && sdl.sa_handler != SIG_IGN) sdl.sa_handler(sig);
}

bool is_plain_handler(const struct sigaction& a) {
    return (a.sa_flags & SA_SIGINFO) ? a.sa_sigaction != nullptr : (a.sa_handler != SIG_DFL && a.sa_handler != SIG_IGN);
}

} // namespace

void StopSignals::watch() {
    if (watching) return;
    last_signal = 0;
    last_sender = 0;
    for (int sig : WATCHED) {
        struct sigaction current {};
        sigaction(sig, nullptr, &current);
        struct sigaction& saved = sdl_action[slot_of(sig)];
        saved = current;
        if (!is_plain_handler(current)) continue;   // not SDL's: left alone
        struct sigaction ours {};
        ours.sa_sigaction = note_and_pass;
        ours.sa_flags = SA_SIGINFO | (current.sa_flags & SA_RESTART);
        ours.sa_mask = current.sa_mask;
        sigaction(sig, &ours, nullptr);
    }
    watching = true;
    active_ = true;
}

void StopSignals::restore() {
    if (!active_) return;
    for (int sig : WATCHED) {
        struct sigaction current {};
        sigaction(sig, nullptr, &current);
        // SDL's handler puts itself back when it runs: only ours is undone.
        if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == note_and_pass)
            sigaction(sig, &sdl_action[slot_of(sig)], nullptr);
    }
    watching = false;
    active_ = false;
}

std::string StopSignals::last() {
    const int sig = last_signal;
    if (sig == 0) return "";
    std::string what = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "signal " + std::to_string(sig);
    const int sender = last_sender;
    if (sender > 0) {
        what += " from process " + std::to_string(sender);
        std::ifstream comm("/proc/" + std::to_string(sender) + "/comm");
        std::string name;
        if (std::getline(comm, name) && !name.empty()) what += " (" + name + ")";
    } else if (sender == 0) {
        what += " from the kernel or a process of another namespace";
    }
    return what;
}

} // namespace vpc::window
