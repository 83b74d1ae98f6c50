// Scripts run on a headless session: the script language's host is the
// session itself.
#include <utility>

#include "vpc/headless.h"

namespace vpc {

namespace {

// Adapts the script interface to one Session: input calls pass straight through, and the run calls
// are what give the program its turns. What those return is dropped, so a script learns that the
// program has ended from finished().
class SessionHost final : public ScriptHost {
public:
    explicit SessionHost(Session& s) : s_(s) {}
    void mouse_move(int x, int y) override { s_.mouse_move(x, y); }
    void mouse_button(int button, bool down) override {
        if (down) s_.mouse_down(button);
        else s_.mouse_up(button);
    }
    void key(uint8_t scan, bool down) override {
        if (down) s_.key_down(scan);
        else s_.key_up(scan);
    }
    bool press(const std::string& name) override { return s_.press(name); }
    // Stops at the first character that can't be typed; those before it have already been sent.
    bool type(const std::string& text) override { return s_.type(text); }
    void run_frames(int64_t frames) override { s_.run_frames(static_cast<int>(frames)); }
    void run_ticks(int64_t ticks) override { s_.run_ticks(static_cast<int>(ticks)); }
    void run_ns(int64_t ns) override { s_.run_ns(ns); }
    bool finished() const override { return s_.finished(); }
    bool shot(const std::string& path, bool pointer, CaptureShape shape, std::string* error) override {
        return save_png(s_.screen(pointer), path, shape, error);
    }
    bool record(const std::string& path, bool pointer, CaptureShape shape, std::string* error) override {
        // Session takes the error pointer before the shape, the reverse of this interface.
        return s_.record_gif(path, pointer, error, shape);
    }
    bool record_sound(const std::string& path, const std::string& channel, std::string* error) override {
        return s_.record_wav(path, error, channel);
    }
    bool stop_recording(std::string* error) override {
        // Both are ended; the first failure is the one said.
        std::string picture_error, sound_error;
        // Two statements, since a short-circuiting && would leave the sound recording running
        // after a picture failure. With nothing active, each still reports an earlier write
        // failure once.
        const bool picture = s_.stop_recording(&picture_error);
        const bool sound = s_.stop_sound_recording(&sound_error);
        // Success of both leaves an empty string here.
        if (error) *error = !picture ? picture_error : sound_error;
        return picture && sound;
    }
    bool recording() const override { return s_.recording() || s_.recording_sound(); }

private:
    Session& s_;
};

} // namespace

int run_script(const std::function<int()>& program, const Script& script, const std::string& name,
               std::string* message) {
    // A script built by hand is checked as a parsed one is, before anything runs.
    Script checked = script;
    if (!check_script(&checked, name, message)) return 2;
    // The program's code doesn't start until the first run call.
    Session s(program);
    SessionHost host(s);
    const int status = run_steps(host, checked, name, message);
    // A negative status defers to the program: -1 gives 3 if it returned 3, or 0 if it is still
    // unfinished.
    return status >= 0 ? status : s.exit_status();
}

// An unreadable or unparsable script returns 2 before any session exists.
int run_script(const std::function<int()>& program, const std::string& script_path, std::string* message) {
    std::string text;
    if (!read_script_file(script_path, &text, message)) return 2;
    Script script;
    if (!parse_script(text, script_path, &script, message)) return 2;
    return run_script(program, script, script_path, message);
}

} // namespace vpc
