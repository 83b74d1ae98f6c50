// The SDL2 window backend: the machine runs in real time, its clock is the
// host's steady clock, and its display is a resizable desktop window.
//
// Everything happens on the program's own thread: the machine calls the
// backend at its polls (poll_hook, frame_started) and when the program spins
// (idle_until), and the backend pumps SDL's events there.  Nothing runs
// between those calls, so an idle program costs almost nothing: idle_until
// sleeps in SDL_WaitEventTimeout, and a frame is only presented when the
// picture or the pointer changed (or the window needs repainting).
//
// The backend's duties (vpc/backend.h), each in a file of this folder:
//   the clock, waits and frames   here
//   input                         input.cpp (keymap.cpp: host keys as PC keys)
//   presenting                    display.cpp (present.cpp: its arithmetic)
//   host keys and captures        here (F10, F11, F12) and captures.cpp
//   sound                         audio.cpp (and its WAV file: captures.cpp)
//   a session written as a script session_record.cpp
//
// A frame is presented as soon as the program has finished its pass over
// it, i.e. at the first idle_until after a new frame began (the program then
// waits for the next retrace), so what it painted shows within the same
// frame; a program that never goes idle during a frame has its picture
// presented at the next frame start instead.  At most one present a frame.
#include "vpc/window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "audio.h"
#include "captures.h"
#include "display.h"
#include "input.h"
#include "session_record.h"
#include "stop_signals.h"
#include "vpc/machine.h"

namespace vpc {

namespace {

// Waits shorter than this sleep without looking at the window system.
constexpr int64_t SHORT_WAIT_NS = 1000000;
// A program that computes without waiting still has its window served this
// often, and the sound device fed.
constexpr int64_t PUMP_NS = 4000000;
constexpr int64_t FEED_NS = 2000000;

class WindowBackend final : public Backend {
public:
    bool open(const WindowOptions& options, std::string* error) {
        captures_.set_shape(options.capture);
        if (!display_.open(options, error)) return false;
        stop_signals_.watch();
        return true;
    }

    // The program's name, for the captures' files and every message.
    void set_name(const std::string& name) {
        name_ = name;
        captures_.set_name(name);
        session_.set_name(name);
    }

    bool open_script(const std::string& path, std::string* error) { return session_.open(path, error); }
    void close_script() { session_.close(); }

    // The file WindowOptions::sound_latency_log names; false with a message.
    bool open_latency_log(const std::string& path, std::string* error) {
        latency_log_ = std::fopen(path.c_str(), "w");
        if (!latency_log_) {
            if (error) *error = "cannot write the sound latency log " + path;
            return false;
        }
        audio_.log_latency(latency_log_);
        return true;
    }

    // Ends what is still going when the program has ended.
    void close() {
        // A recording still on ends with the script, as in the replay: the
        // sound up to the last edge.
        int64_t end = now_ns();
        if (session_.active() && captures_.recording()) {
            end = session_.last_edge();
            captures_.finish(end);
            settle_sound_line();
            session_.writer().stop(end);
        }
        captures_.finish(end);
        audio_.close();
        if (latency_log_) std::fclose(latency_log_);
        latency_log_ = nullptr;
        session_.close();
        input_.close();
        stop_signals_.restore();
        display_.close();
    }

    // Starts the machine's clock at 0.
    void restart_clock() { start_ = std::chrono::steady_clock::now(); }

    int64_t now_ns() override { return session_.active() ? session_.now() : real_ns(); }

    void idle_until(int64_t t) override {
        if (closing_) throw ProgramExit{0};
        feed_sound();
        if (armed_) {
            // The first wait since the frame began: the program has done
            // its pass and waits for the next retrace, so show it now.
            armed_ = false;
            present_if_due();
        }
        if (session_.active()) {
            serve_until(t, false);
            if (session_.advance(t)) at_edge(t);
            return;
        }
        serve_until(t, true);
    }

    void frame_started() override {
        // Still armed: the program has not waited once during the whole
        // last frame (it computes, polling now and then), so its picture is
        // shown at the frame start instead.
        if (armed_) present_if_due();
        armed_ = true;
    }

    void sound(const SoundBlock& block) override {
        const int64_t now = now_ns();
        captures_.sound(block, now);
        // The WAV file beside a recorded session's GIF is made: its line
        // stays in the script.
        if (captures_.take_sound_started() && session_.active()) session_.writer().keep_held(true);
        audio_.play(block, now);
    }

    void poll_hook() override {
        const int64_t now = real_ns();
        if (now - last_feed_ >= FEED_NS) feed_sound();
        if (now - last_pump_ >= PUMP_NS) {
            last_pump_ = now;
            pump();
            if (!session_.active()) deliver();
        }
        if (closing_) throw ProgramExit{0};
    }

private:
    // The machine's sound so far, for the sound device.
    void feed_sound() {
        last_feed_ = real_ns();
        if (sound_playing()) sound_flush();
    }

    int64_t real_ns() const {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
    }

    // Serves the window until the real clock reaches `t`.  With `input`,
    // input due is delivered to the machine and ends the wait; without, it
    // is only queued (a recorded session delivers it at the next edge).
    void serve_until(int64_t t, bool input) {
        for (;;) {
            if (closing_) throw ProgramExit{0};
            if (input && deliver()) return;
            int64_t now = real_ns();
            if (now >= t) return;
            // The sound device needs more before the program would wake
            // (its clock is the real one only outside a recorded session),
            // asked for at most every FEED_NS.
            int64_t until = t;
            if (!session_.active()) {
                if (audio_.feed_by(now) <= now && now - last_feed_ >= FEED_NS) {
                    feed_sound();
                    now = real_ns();
                }
                const int64_t feed = audio_.feed_by(now);
                if (feed < until) until = std::max(feed, last_feed_ + FEED_NS);
            }
            if (until - now < SHORT_WAIT_NS) {
                // The end of a retrace pulse and the like: sleep exactly,
                // without a round through the window system; input waits for
                // the next call at most this long.
                std::this_thread::sleep_for(std::chrono::nanoseconds(until - now));
                continue;
            }
            // Whole milliseconds, rounded up: never a zero timeout, which
            // would make this loop spin.
            const int64_t ms = std::min<int64_t>((until - now + 999999) / 1000000, 1000);
            SDL_Event ev;
            if (SDL_WaitEventTimeout(&ev, static_cast<int>(ms))) {
                handle(ev);
                pump();
            }
            last_pump_ = real_ns();
        }
    }

    bool deliver() {
        return input_.deliver(display_, session_.active() ? &session_.writer() : nullptr, now_ns());
    }

    // A recording has ended: the held line of its WAV file stays if the
    // file was made.
    void settle_sound_line() {
        const bool made = captures_.take_sound_started();
        if (session_.active()) session_.writer().keep_held(made);
    }

    // An edge where a recorded session's input acts, and a requested
    // screenshot is taken and written into the script.
    void at_edge(int64_t t) {
        session_.edge(t);
        if (shot_requested_) {
            shot_requested_ = false;
            const std::string name = captures_.screenshot();
            if (!name.empty()) session_.writer().shot(t, name, false, captures_.shape());
        }
        if (record_requested_) {
            // F10 here, where the replay's record and stop act too.
            record_requested_ = false;
            const bool was_recording = captures_.recording();
            scan_out(frame_, true);
            bool started = false;
            const std::string name = captures_.toggle_now(frame_, t, &started);
            if (started) {
                // The GIF, and the WAV file beside it, whose line stays only
                // if something sounds (and the file is made) before the stop.
                session_.writer().record(t, name, true, captures_.shape());
                if (!captures_.sound_path().empty()) session_.writer().record_held(t, captures_.sound_path());
            } else if (was_recording) {
                settle_sound_line();
                session_.writer().stop(t);
            }
        }
        deliver();
        const std::string failure = session_.take_failure();
        if (!failure.empty()) {
            std::fprintf(stderr, "%s: recording the session stopped: %s\n", name_.c_str(), failure.c_str());
            display_.show_message("session script stopped: " + failure, now_ns() + 6 * NS_PER_SECOND);
        }
    }

    void pump() {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) handle(ev);
    }

    // Window events and host keys act at once; the program's input is queued.
    void handle(const SDL_Event& ev) {
        switch (ev.type) {
        case SDL_QUIT: quit_requested(); break;
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
            case SDL_WINDOWEVENT_CLOSE: closing_ = true; break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_RESIZED:
            case SDL_WINDOWEVENT_SIZE_CHANGED: display_.invalidate(); break;
            default: break;
            }
            break;
        case SDL_KEYDOWN:
            if (!host_key(ev)) input_.queue(ev);
            break;
        case SDL_KEYUP:
            // The break of a host key is the host's too.
            if (host_key_[ev.key.keysym.scancode]) host_key_[ev.key.keysym.scancode] = false;
            else input_.queue(ev);
            break;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: input_.queue(ev); break;
        default: break;
        }
    }

    // SDL's quit: an interrupt or a termination request (a closed window
    // has set closing_ already).  The program ends as when its window is
    // closed, and says which signal ended it and who sent it, since nothing
    // on the screen does.
    void quit_requested() {
        if (!closing_) {
            const std::string why = window::StopSignals::last();
            if (!why.empty()) std::fprintf(stderr, "%s: ended by %s\n", name_.c_str(), why.c_str());
        }
        closing_ = true;
    }

    // F10 records, F11 or Alt+Enter toggles fullscreen, F12 takes a
    // screenshot; false for every other key.
    bool host_key(const SDL_Event& ev) {
        const SDL_Scancode sc = ev.key.keysym.scancode;
        const bool alt_enter =
            (ev.key.keysym.mod & KMOD_ALT) && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER);
        if (sc != SDL_SCANCODE_F10 && sc != SDL_SCANCODE_F11 && sc != SDL_SCANCODE_F12 && !alt_enter) return false;
        host_key_[sc] = true;
        if (ev.key.repeat) return true;
        if (sc == SDL_SCANCODE_F12 && session_.active()) shot_requested_ = true;
        else if (sc == SDL_SCANCODE_F12) captures_.screenshot();
        else if (sc == SDL_SCANCODE_F10 && session_.active()) record_requested_ = !record_requested_;
        else if (sc == SDL_SCANCODE_F10) captures_.toggle_recording(now_ns());
        else display_.toggle_fullscreen();
        return true;
    }

    // Presents the picture unless this frame has had its present already,
    // and hands it to a recording.
    void present_if_due() {
        const int64_t f = frame_count();
        if (f == presented_frame_) return;
        const int64_t now = now_ns();
        display_.expire_message(now);
        if (captures_.requested()) {
            // (The change detection is left to the present that follows: a
            // picture it has not shown yet must still be shown.)
            scan_out(frame_, true);
            captures_.start_if_requested(frame_, now);
        }
        if (display_changed() || display_.needs_repaint()) {
            scan_out(frame_, true);
            captures_.add(frame_, f, now);
            display_.present(frame_);
            presented_frame_ = f;
        }
    }

    std::string name_;
    window::Display display_;
    window::Input input_;
    window::Captures captures_{display_};
    window::Audio audio_;
    std::FILE* latency_log_ = nullptr;
    window::SessionRecording session_;
    window::StopSignals stop_signals_;
    Frame frame_;                      // the frame being presented
    bool armed_ = false;               // a frame began and the program has not waited since
    int64_t presented_frame_ = -1;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    int64_t last_pump_ = 0;
    int64_t last_feed_ = 0;
    bool host_key_[SDL_NUM_SCANCODES] = {};
    bool closing_ = false;
    bool shot_requested_ = false;      // F12 while a session is recorded: at the next edge
    bool record_requested_ = false;    // F10 likewise
};

} // namespace

int run_in_window(const std::function<int()>& program, const WindowOptions& options, std::string* error) {
    WindowBackend backend;
    backend.set_name(options.name.empty() ? window::default_program_name() : options.name);
    set_console_echo(options.console);
    if (!options.record_script.empty() && !backend.open_script(options.record_script, error)) {
        if (error) *error = "cannot write the session script " + *error;
        return -1;
    }
    if (!backend.open(options, error)) {
        backend.close_script();
        return -1;
    }
    if (!options.sound_latency_log.empty() && !backend.open_latency_log(options.sound_latency_log, error)) {
        backend.close();
        return -1;
    }
    backend.restart_clock();
    const int status = run_with_backend(backend, program);
    backend.close();
    return status;
}

bool display_available() {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

namespace {

// A word as a shell reads it back: as it is when it holds nothing the shell
// would take apart, else in single quotes.
std::string shell_word(const std::string& w) {
    const bool plain = !w.empty() && w.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                         "0123456789_./=:,+-@%") == std::string::npos;
    if (plain) return w;
    std::string q = "'";
    for (char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

} // namespace

std::string no_display_message(const std::string& name, const std::string& headless, int argc,
                               const char* const* argv) {
    const std::string command = argc > 0 && argv[0] && *argv[0] ? shell_word(argv[0]) : name;
    std::string typed = command;
    for (int i = 1; i < argc; ++i) typed += " " + shell_word(argv[i] ? argv[i] : "");
    return name + ": no display found ($DISPLAY is not set). To run without a window: " + command +
           " " + headless + "\nTo run the window in a virtual X server: xvfb-run -a " + typed + "\n";
}

} // namespace vpc
