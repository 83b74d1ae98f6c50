// Headless sessions: the program runs as a coroutine on the caller's own
// thread (a Boost.Context fiber with a stack of its own) in virtual time, and
// strictly alternates with the caller: a Session call resumes the program,
// and the program's wait hands control back.  The machine is never touched
// by both at once, and a hand-off is a switch of stacks, not of threads.
//
// Built with emscripten the coroutine is one of emscripten's fibers instead
// (a C stack of its own and an Asyncify stack that keeps its WebAssembly
// frames while it is switched out); a program linking sessions is linked
// with -sASYNCIFY (the web package's Tintorvanel::headless says so).
#include "vpc/headless.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten/fiber.h>
#else
#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#endif

#include "vpc/gif.h"

#if defined(__SANITIZE_ADDRESS__)
#define TV_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_ASAN_FIBERS 1
#endif
#endif
#ifdef TV_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif

namespace vpc {

namespace {

#ifndef __EMSCRIPTEN__
namespace ctx = boost::context;

// The program's stack: as large as a thread's, its pages taken only as they
// are used, a guard page below it.
constexpr size_t PROGRAM_STACK = 8u << 20;

// AddressSanitizer keeps track of the stack it is on: every switch is
// announced before it is made (with the stack it goes to) and confirmed after
// (learning the stack it came from), as Boost.Context's own sanitizer support
// does.  A side that will never run again announces its last switch without
// a place to keep its fake stack.
struct StackSwitch {
    const void* bottom = nullptr;
    size_t size = 0;
};

inline void switch_starting(void** fake_stack, const StackSwitch& to) {
#ifdef TV_ASAN_FIBERS
    __sanitizer_start_switch_fiber(fake_stack, to.bottom, to.size);
#else
    (void)fake_stack;
    (void)to;
#endif
}

inline void switch_done(void* fake_stack, StackSwitch* from) {
#ifdef TV_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(fake_stack, from ? &from->bottom : nullptr, from ? &from->size : nullptr);
#else
    (void)fake_stack;
    (void)from;
#endif
}

// The fiber's stack allocator, telling the session where the stack lies.
class ProgramStack {
public:
    explicit ProgramStack(StackSwitch* where) : where_(where) {}
    ctx::stack_context allocate() {
        ctx::stack_context sc = stacks_.allocate();
        where_->bottom = static_cast<const char*>(sc.sp) - sc.size;
        where_->size = sc.size;
        return sc;
    }
    void deallocate(ctx::stack_context& sc) noexcept { stacks_.deallocate(sc); }

private:
    ctx::protected_fixedsize_stack stacks_{PROGRAM_STACK};
    StackSwitch* where_;
};
#else
// The program's C stack (for its locals in memory) and its Asyncify stack
// (its WebAssembly frames while switched out; the caller's, while it runs,
// in an Asyncify stack of its own).
constexpr size_t PROGRAM_C_STACK = 1u << 20;
constexpr size_t ASYNCIFY_STACK = 1u << 20;
#endif

} // namespace

struct Session::State : Backend {
    std::function<int()> program;
#ifdef __EMSCRIPTEN__
    emscripten_fiber_t program_side{}, caller_side{};
    std::vector<char> program_c_stack, program_async_stack, caller_async_stack;
#else
    ctx::fiber program_side;   // the program, while the caller runs
    ctx::fiber caller_side;    // the caller, while the program runs
    StackSwitch program_stack, caller_stack;
#endif
    std::exception_ptr failure;   // what escaped the program, for the caller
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

    // The machine's sound goes to the sound recording (below).
    WavRecorder wav;
    std::string wav_error;
    std::string wav_channel;   // the channel recorded, or empty for the mix
    void sound(const SoundBlock& block) override;
    void sound_written(int64_t at);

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

#ifdef __EMSCRIPTEN__
    static void program_entry(void* arg) {
        State* self = static_cast<State*>(arg);
        try {
            self->status = run_program(self->program);
        } catch (...) {
            self->failure = std::current_exception();
            self->status = 1;
        }
        self->done = true;
        // An emscripten fiber must never return: the caller takes the turn
        // for good (the fiber is never resumed once done).
        for (;;) emscripten_fiber_swap(&self->program_side, &self->caller_side);
    }

    void start() {
        program_c_stack.assign(PROGRAM_C_STACK, 0);
        program_async_stack.assign(ASYNCIFY_STACK, 0);
        caller_async_stack.assign(ASYNCIFY_STACK, 0);
        emscripten_fiber_init_from_current_context(&caller_side, caller_async_stack.data(), caller_async_stack.size());
        emscripten_fiber_init(&program_side, &State::program_entry, this, program_c_stack.data(), program_c_stack.size(),
                              program_async_stack.data(), program_async_stack.size());
    }

    // Program side: give the turn back and wait for it again.
    void park() { emscripten_fiber_swap(&program_side, &caller_side); }

    // Caller side: let the program run until it parks or ends.
    void resume_program() { emscripten_fiber_swap(&caller_side, &program_side); }
#else
    void start() {
        program_side = ctx::fiber(std::allocator_arg, ProgramStack(&program_stack), [this](ctx::fiber&& caller) {
            switch_done(nullptr, &caller_stack);
            caller_side = std::move(caller);
            try {
                status = run_program(program);
            } catch (const ctx::detail::forced_unwind&) {
                throw;   // the fiber's own unwinding: let it through
            } catch (...) {
                failure = std::current_exception();
                status = 1;
            }
            done = true;
            switch_starting(nullptr, caller_stack);
            return std::move(caller_side);
        });
    }

    // Program side: give the turn back and wait for it again.
    void park() {
        void* fake = nullptr;
        switch_starting(&fake, caller_stack);
        caller_side = std::move(caller_side).resume();
        switch_done(fake, &caller_stack);
    }

    // Caller side: let the program run until it parks or ends.
    void resume_program() {
        void* fake = nullptr;
        switch_starting(&fake, program_stack);
        program_side = std::move(program_side).resume();
        switch_done(fake, nullptr);
    }
#endif

    void run(int64_t until, std::function<bool()> when) {
        if (done) return;
        stop_at = until;
        stop_when = std::move(when);
        resume_program();
        stop_when = nullptr;
        if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    }
};

Session::Session(std::function<int()> program) : st_(std::make_unique<State>()) {
    st_->program = std::move(program);
    set_backend(st_.get());
    reset();
    st_->start_frame = frame_count();
    st_->start();
}

Session::~Session() {
    if (st_->recorder.active()) stop_recording(nullptr);
    if (st_->wav.active()) stop_sound_recording(nullptr);
    if (!st_->done) {
        // The program is aborted at its next poll, so that its stack unwinds
        // before it is freed.
        request_abort();
        st_->stop_at = INT64_MAX;
        st_->stop_when = nullptr;
        while (!st_->done) st_->resume_program();
    }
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

// --- sound recording --------------------------------------------------------------
// A write that failed has ended the recording: say so now and once more to
// whoever stops it.
void Session::State::sound_written(int64_t at) {
    if (wav.active()) return;
    wav.finish(at, &wav_error);
    std::fprintf(stderr, "sound recording stopped: %s\n", wav_error.c_str());
    if (!wav_channel.empty()) set_sound_tap(wav_channel, SoundTap());
    wav_channel.clear();
}

void Session::State::sound(const SoundBlock& block) {
    if (!wav.active() || !wav_channel.empty()) return;
    wav.add(block);
    sound_written(block.start_ns);
}

bool Session::record_wav(const std::string& path, std::string* error, const std::string& channel) {
    State& s = *st_;
    if (s.wav.active()) stop_sound_recording(nullptr);
    s.wav_error.clear();
    if (!channel.empty()) {
        const std::vector<std::string> names = sound_channels();
        if (std::find(names.begin(), names.end(), channel) == names.end()) {
            if (error) *error = "there is no sound channel '" + channel + "'";
            return false;
        }
    }
    if (!s.wav.start(path, virtual_now_ns(), error, channel.empty() ? WavSource::Mix : WavSource::Channel))
        return false;
    s.wav_channel = channel;
    if (!channel.empty()) {
        State* st = &s;
        set_sound_tap(channel, [st](const ChannelBlock& b) {
            if (!st->wav.active()) return;
            st->wav.add(b);
            st->sound_written(b.start_ns);
        });
    }
    return true;
}

bool Session::stop_sound_recording(std::string* error) {
    State& s = *st_;
    if (!s.wav.active()) {
        const bool ok = s.wav_error.empty();
        if (!ok && error) *error = s.wav_error;
        s.wav_error.clear();
        return ok;
    }
    sound_flush();
    if (!s.wav.active()) return stop_sound_recording(error);   // failed in the flush
    if (!s.wav_channel.empty()) set_sound_tap(s.wav_channel, SoundTap());
    s.wav_channel.clear();
    return s.wav.finish(virtual_now_ns(), error);
}

bool Session::recording_sound() const { return st_->wav.active(); }

} // namespace vpc
