// Headless sessions: the program runs on its own thread in virtual time and
// strictly alternates with the caller (one mutex, one turn flag), so the
// machine is never touched by both at once.
#include "vpc/headless.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "vpc/gif.h"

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

    // A recording takes the picture at the first wait after a frame began
    // (the program has done its pass), or at the next frame's start when
    // the program did not wait at all.
    GifRecorder recorder;
    bool record_pointer = false;
    bool armed = false;
    std::string record_error;
    Frame picture;

    void capture() {
        armed = false;
        if (!recorder.active() || !display_changed()) return;
        scan_out(picture, record_pointer);
        std::string err;
        if (!recorder.add(picture, frame_count(), &err)) {
            record_error = err;
            std::fprintf(stderr, "recording stopped: %s\n", err.c_str());
        }
    }

    void frame_started() override {
        if (armed) capture();
        armed = true;
    }

    int64_t now_ns() override { return virtual_now_ns(); }

    void idle_until(int64_t t) override {
        if (armed) capture();
        if (t > virtual_now_ns()) set_virtual_now_ns(t);
        if (virtual_now_ns() >= stop_at || (stop_when && stop_when())) park();
    }

    // Where the program would have parked had it slept from edge to edge:
    // the first edge at or after the stop.  Not while a condition is tested
    // at every edge.
    int64_t quiet_until(int64_t edge) override {
        if (stop_when || edge >= stop_at || stop_at == INT64_MAX) return edge;
        return std::max(edge, next_edge_after(stop_at - 1));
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
    if (st_->recorder.active()) stop_recording(nullptr);
    if (!st_->done) {
        request_abort();
        std::unique_lock<std::mutex> lk(st_->mu);
        st_->stop_at = INT64_MAX;
        st_->program_turn = true;
        st_->cv.notify_all();
        st_->cv.wait(lk, [this] { return st_->done; });
    }
    st_->thread.join();
    cancel_abort();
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
    st_->run(virtual_now_ns() + ns, nullptr);
    return !st_->done;
}
bool Session::run_frames(int frames) {
    const int64_t target = frame_time(frame_count() + frames);
    st_->run(target, nullptr);
    return !st_->done;
}
bool Session::run_ticks(int ticks) {
    const int64_t target = tick_time(tick_count() + static_cast<uint32_t>(ticks));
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
bool Session::save_png(const std::string& path, bool pointer, CaptureShape shape) const {
    std::string err;
    return vpc::save_png(screen(pointer), path, shape, &err);
}
uint8_t Session::pixel(int x, int y) const {
    return vga_memory()[static_cast<uint16_t>(y * 320 + x)];
}
const std::string& Session::console() const { return console_log(); }

bool Session::record_gif(const std::string& path, bool pointer, std::string* error, CaptureShape shape) {
    State& s = *st_;
    if (s.recorder.active()) stop_recording(nullptr);
    s.record_error.clear();
    s.record_pointer = pointer;
    scan_out(s.picture, pointer);
    return s.recorder.start(path, s.picture, frame_count(), error, shape);
}

bool Session::stop_recording(std::string* error) {
    State& s = *st_;
    if (!s.recorder.active()) {
        // Ended already when a write failed: say so once.
        const bool ok = s.record_error.empty();
        if (!ok && error) *error = s.record_error;
        s.record_error.clear();
        return ok;
    }
    return s.recorder.finish(frame_count(), error);
}

bool Session::recording() const { return st_->recorder.active(); }

} // namespace vpc
