// Headless sessions: the program runs on its own thread in virtual time and
// strictly alternates with the caller (one mutex, one turn flag), so the
// machine is never touched by both at once.
#include "vpc/headless.h"

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "internal.h"

namespace vpc {

struct Session::State : Backend {
    std::function<int()> program;
    std::thread thread;
    std::mutex mu;
    std::condition_variable cv;
    bool program_turn = false;
    bool done = false;
    int status = 0;
    int64_t stop_at = 0;
    std::function<bool()> stop_when;
    int64_t start_frame = 0;

    int64_t now_ns() override { return m().virtual_now; }

    void idle_until(int64_t t) override {
        Machine& mc = m();
        if (t > mc.virtual_now) mc.virtual_now = t;
        if (mc.virtual_now >= stop_at || (stop_when && stop_when())) park();
    }

    // Program side: give the turn back and wait for it again.
    void park() {
        std::unique_lock<std::mutex> lk(mu);
        program_turn = false;
        cv.notify_all();
        cv.wait(lk, [this] { return program_turn; });
    }

    // Caller side: let the program run until it parks or ends.
    void run(int64_t until, std::function<bool()> when) {
        std::unique_lock<std::mutex> lk(mu);
        if (done) return;
        stop_at = until;
        stop_when = std::move(when);
        program_turn = true;
        cv.notify_all();
        cv.wait(lk, [this] { return !program_turn; });
        stop_when = nullptr;
    }

    void body() {
        {
            std::unique_lock<std::mutex> lk(mu);
            cv.wait(lk, [this] { return program_turn; });
        }
        const int st = run_program(program);
        std::unique_lock<std::mutex> lk(mu);
        status = st;
        done = true;
        program_turn = false;
        cv.notify_all();
    }
};

Session::Session(std::function<int()> program) : st_(std::make_unique<State>()) {
    st_->program = std::move(program);
    set_backend(st_.get());
    reset();
    st_->start_frame = frame_count();
    st_->thread = std::thread([s = st_.get()] { s->body(); });
}

Session::~Session() {
    if (!st_->done) {
        request_abort();
        std::unique_lock<std::mutex> lk(st_->mu);
        st_->stop_at = INT64_MAX;
        st_->program_turn = true;
        st_->cv.notify_all();
        st_->cv.wait(lk, [this] { return st_->done; });
    }
    st_->thread.join();
    m().abort_requested = false;
    set_backend(nullptr);
}

void Session::key_down(uint8_t scan) { vpc::key_down(scan); }
void Session::key_up(uint8_t scan) { vpc::key_up(scan); }
void Session::press(uint8_t scan) {
    vpc::key_down(scan);
    vpc::key_up(scan);
}
bool Session::press(const std::string& name) {
    const uint8_t scan = scan_code_by_name(name);
    if (!scan) return false;
    if (name.size() == 1) return type_char(name[0]);
    press(scan);
    return true;
}
bool Session::type(const std::string& text) {
    for (char c : text)
        if (!type_char(c)) return false;
    return true;
}
void Session::mouse_move(int x, int y) { mouse_move_pixel(x, y); }
void Session::mouse_down(int button) { mouse_button(button, true); }
void Session::mouse_up(int button) { mouse_button(button, false); }

bool Session::run_ns(int64_t ns) {
    st_->run(m().virtual_now + ns, nullptr);
    return !st_->done;
}
bool Session::run_frames(int frames) {
    const int64_t target = frame_time(frame_count() + frames);
    st_->run(target, nullptr);
    return !st_->done;
}
bool Session::run_ticks(int ticks) {
    const int64_t target = tick_time(m(), tick_count() + static_cast<uint32_t>(ticks));
    st_->run(target, nullptr);
    return !st_->done;
}
bool Session::run_until(const std::function<bool()>& done, int max_frames) {
    if (done()) return true;
    const int64_t target = frame_time(frame_count() + max_frames);
    bool hit = false;
    st_->run(target, [&] { return hit = done(); });
    return hit || done();
}
bool Session::run_to_end(int max_frames) {
    const int64_t target = frame_time(frame_count() + max_frames);
    st_->run(target, nullptr);
    return st_->done;
}

bool Session::finished() const { return st_->done; }
int Session::exit_status() const { return st_->status; }
int64_t Session::frames() const { return frame_count() - st_->start_frame; }

Frame Session::screen(bool pointer) const {
    Frame f;
    scan_out(f, pointer);
    return f;
}
bool Session::save_png(const std::string& path, bool pointer) const {
    std::string err;
    return vpc::save_png(screen(pointer), path, &err);
}
uint8_t Session::pixel(int x, int y) const {
    return vga_memory()[static_cast<uint16_t>(y * 320 + x)];
}
const std::string& Session::console() const { return console_log(); }

// --- scripts ---------------------------------------------------------------------------
namespace {

struct Cmd {
    int line;
    std::string op;
    std::vector<std::string> args;
    std::string rest;
};

int button_of(const std::string& s) {
    if (s == "left") return 0;
    if (s == "right") return 1;
    if (s == "middle") return 2;
    return -1;
}

bool to_int(const std::string& s, long* v) {
    try {
        size_t pos = 0;
        *v = std::stol(s, &pos);
        return pos == s.size();
    } catch (...) {
        return false;
    }
}

} // namespace

int run_script(const std::function<int()>& program, const std::string& script_path,
               std::string* message) {
    std::ifstream in(script_path);
    if (!in) {
        if (message) *message = script_path + ": cannot open the script";
        return 2;
    }
    std::vector<Cmd> cmds;
    std::string raw;
    int lineno = 0;
    auto bad = [&](const std::string& why) {
        if (message) *message = script_path + ":" + std::to_string(lineno) + ": " + why;
        return 2;
    };
    while (std::getline(in, raw)) {
        ++lineno;
        std::string line = raw;
        Cmd c;
        c.line = lineno;
        std::istringstream ls(line);
        if (!(ls >> c.op) || c.op[0] == '#') continue;
        if (c.op == "type") {
            const size_t p = line.find("type") + 4;
            c.rest = p < line.size() ? line.substr(p + 1) : std::string();
            cmds.push_back(c);
            continue;
        }
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line = line.substr(0, hash);
        std::istringstream ws(line);
        ws >> c.op;
        for (std::string a; ws >> a;) c.args.push_back(a);
        const size_t n = c.args.size();
        long v = 0;
        if (c.op == "move") {
            if (n != 2 || !to_int(c.args[0], &v) || !to_int(c.args[1], &v)) return bad("move takes X Y");
        } else if (c.op == "down" || c.op == "up") {
            if (n != 1 || button_of(c.args[0]) < 0) return bad(c.op + " takes left, right or middle");
        } else if (c.op == "click") {
            if ((n != 1 && n != 3) || button_of(c.args[0]) < 0) return bad("click takes a button and optionally X Y");
            if (n == 3 && (!to_int(c.args[1], &v) || !to_int(c.args[2], &v))) return bad("click takes a button and optionally X Y");
        } else if (c.op == "key" || c.op == "keydown" || c.op == "keyup") {
            if (n != 1 || scan_code_by_name(c.args[0]) == 0) return bad("unknown key '" + (n ? c.args[0] : std::string()) + "'");
        } else if (c.op == "wait") {
            if (n != 2 || !to_int(c.args[0], &v) || v < 0 ||
                (c.args[1] != "frames" && c.args[1] != "ticks" && c.args[1] != "ms"))
                return bad("wait takes N frames|ticks|ms");
        } else if (c.op == "shot" || c.op == "shotp") {
            if (n != 1) return bad(c.op + " takes a file name");
        } else if (c.op == "end") {
            if (n != 0) return bad("end takes nothing");
        } else {
            return bad("unknown command '" + c.op + "'");
        }
        cmds.push_back(c);
    }

    Session s(program);
    for (const Cmd& c : cmds) {
        long a = 0, b = 0;
        if (c.op == "move") {
            to_int(c.args[0], &a);
            to_int(c.args[1], &b);
            s.mouse_move(static_cast<int>(a), static_cast<int>(b));
        } else if (c.op == "down") {
            s.mouse_down(button_of(c.args[0]));
        } else if (c.op == "up") {
            s.mouse_up(button_of(c.args[0]));
        } else if (c.op == "click") {
            if (c.args.size() == 3) {
                to_int(c.args[1], &a);
                to_int(c.args[2], &b);
                s.mouse_move(static_cast<int>(a), static_cast<int>(b));
            }
            s.mouse_down(button_of(c.args[0]));
            s.run_frames(2);
            s.mouse_up(button_of(c.args[0]));
            s.run_frames(2);
        } else if (c.op == "key") {
            s.press(c.args[0]);
        } else if (c.op == "keydown") {
            s.key_down(scan_code_by_name(c.args[0]));
        } else if (c.op == "keyup") {
            s.key_up(scan_code_by_name(c.args[0]));
        } else if (c.op == "type") {
            if (!s.type(c.rest)) {
                if (message) *message = script_path + ":" + std::to_string(c.line) + ": a character of '" + c.rest + "' has no key";
                return 2;
            }
        } else if (c.op == "wait") {
            to_int(c.args[0], &a);
            if (c.args[1] == "frames") s.run_frames(static_cast<int>(a));
            else if (c.args[1] == "ticks") s.run_ticks(static_cast<int>(a));
            else s.run_ns(a * 1000000);
        } else if (c.op == "shot" || c.op == "shotp") {
            if (!s.save_png(c.args[0], c.op == "shotp")) {
                if (message) *message = c.args[0] + ": cannot write the screenshot";
                return 2;
            }
        } else if (c.op == "end") {
            if (!s.finished()) {
                if (message) *message = script_path + ":" + std::to_string(c.line) + ": the program is still running (waiting for input)";
                return 3;
            }
        }
    }
    if (!s.finished()) s.run_ns(10 * NS_PER_SECOND);
    if (!s.finished()) {
        if (message) *message = script_path + ": the script ended while the program was still running (waiting for input)";
        return 3;
    }
    if (message) message->clear();
    return s.exit_status();
}

} // namespace vpc
