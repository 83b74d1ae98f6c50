// Headless runs in virtual time: how many virtual seconds a scripted session
// covers per real second while the program mostly waits.  The reference is
// real time itself (one virtual second per second, as in the window).
//
//   headless_vsync   a small program that loops wait_for_vsync()/kbhit()
//   headless_editor  the paint program idling at its editor screen
//   headless_title   the paint program at its title picture, waiting for a
//                    key (it reads only the keyboard, so a wait skips ahead)
//   headless_timer1000  a program that sets the timer's channel 0 to 1,193
//                    (1,000 Hz), hooks 08h with a handler that counts and
//                    chains to the BIOS's handler every 55th call (ending
//                    the interrupt itself otherwise), and waits for the
//                    retrace in its main loop
//   headless_paint   ten seconds of painting (painting.h), the caller moving
//                    the pointer every frame, the process on one CPU
//   headless_paint4  the same on four CPUs
//   headless_paint_procs  four such sessions in four processes at once, one
//                    on each of four CPUs: the slowest one's time; the
//                    reference is the same four processes one after
//                    another, each alone on its CPU (so that both meet the
//                    same CPUs, which need not be equally fast on a shared
//                    machine)
//
// The CPUs are the four least busy of those the process may use, picked once
// for all these figures (the one-CPU figure on each of them in turn); the time
// of a session moves by half between runs on a shared machine (what other
// work does to the caches), so these figures take 15 repetitions.
//
// Each iteration runs SESSION_SECONDS of virtual time; the time reported is
// the real time those took, the counter "virtual_s" says how much virtual
// time that was and "frames" how many virtual frames.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "painting.h"
#include "picture_dir.h"
#include "gamelib/graph1.h"
#include "gamelib/graph4.h"
#include "vpc/dos.h"
#include "vpc/headless.h"

namespace {

constexpr int SESSION_SECONDS = 60;

void count_frames(benchmark::State& state) {
    state.counters["virtual_s"] = SESSION_SECONDS;
    // A frame is 800 x 449 dots at 25.175 MHz: 14368000000 / 1007 ns.
    state.counters["frames"] = static_cast<double>(SESSION_SECONDS * vpc::NS_PER_SECOND * 1007 / 14368000000LL);
}

int vsync_program() {
    setvmode(0x13);
    for (;;) {
        wait_for_vsync();
        if (dos::kbhit()) {
            if (dos::getch() == 'q') break;
        }
    }
    setvmode(0x03);
    return 0;
}

constexpr unsigned FAST_DIVISOR = 1193;   // 1,000 Hz
dos::interrupt_handler g_bios_timer = nullptr;
long g_timer_calls = 0;

void fast_timer() {
    // The BIOS's handler at about its own rate keeps the time of day; it ends
    // the interrupt itself.
    if (++g_timer_calls % 55 == 0) g_bios_timer();
    else dos::outp(0x20, 0x20);
}

int timer1000_program() {
    setvmode(0x13);
    g_timer_calls = 0;
    g_bios_timer = dos::getvect(0x08);
    dos::setvect(0x08, fast_timer);
    dos::outp(0x43, 0x34);
    dos::outp(0x40, FAST_DIVISOR & 0xFF);
    dos::outp(0x40, FAST_DIVISOR >> 8);
    for (;;) {
        wait_for_vsync();
        if (dos::kbhit() && dos::getch() == 'q') break;
    }
    dos::outp(0x43, 0x36);
    dos::outp(0x40, 0);
    dos::outp(0x40, 0);
    dos::setvect(0x08, g_bios_timer);
    setvmode(0x03);
    return 0;
}

double timed_run(vpc::Session& s) {
    const auto t0 = std::chrono::steady_clock::now();
    s.run_ns(static_cast<int64_t>(SESSION_SECONDS) * vpc::NS_PER_SECOND);
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

void BM_headless_vsync_ours(benchmark::State& state) {
    vpc::set_console_echo(false);
    for (auto _ : state) {
        vpc::Session s(vsync_program);
        s.run_frames(2);
        const double seconds = timed_run(s);
        if (s.finished()) {
            state.SkipWithError("the program ended early");
            return;
        }
        state.SetIterationTime(seconds);
    }
    count_frames(state);
}

void BM_headless_timer1000_ours(benchmark::State& state) {
    vpc::set_console_echo(false);
    for (auto _ : state) {
        vpc::Session s(timer1000_program);
        s.run_frames(2);
        const long calls0 = g_timer_calls;
        const double seconds = timed_run(s);
        // 60,000 interrupts in the minute.
        if (s.finished() || g_timer_calls - calls0 < SESSION_SECONDS * 1000 - 2) {
            state.SkipWithError("the handler did not run at 1,000 Hz");
            return;
        }
        state.SetIterationTime(seconds);
    }
    count_frames(state);
}

void BM_headless_editor_ours(benchmark::State& state) {
    vpc::set_console_echo(false);
    PictureDir dir;
    if (!dir.enter("pics")) {
        state.SkipWithError("cannot write the pictures");
        return;
    }
    for (auto _ : state) {
        vpc::Session s(tintorvanel_main);
        s.run_frames(5);
        s.type("2");   // leaves the title; the medium brush is the default anyway
        if (!s.run_until([] { return vpc::mouse_pointer_shown(); }, 70 * 10)) {
            state.SkipWithError("the editor did not reach its frame loop");
            return;
        }
        s.mouse_move(160, 120);
        s.run_frames(10);
        const double seconds = timed_run(s);
        if (s.finished()) {
            state.SkipWithError("the editor ended early");
            return;
        }
        state.SetIterationTime(seconds);
    }
    count_frames(state);
}

void BM_headless_title_ours(benchmark::State& state) {
    vpc::set_console_echo(false);
    PictureDir dir;
    if (!dir.enter("pics")) {
        state.SkipWithError("cannot write the pictures");
        return;
    }
    for (auto _ : state) {
        vpc::Session s(tintorvanel_main);
        s.run_frames(30);
        if (vpc::video_mode() != 0x13 || vpc::mouse_pointer_shown()) {
            state.SkipWithError("the title picture is not shown");
            return;
        }
        const double seconds = timed_run(s);
        if (s.finished()) {
            state.SkipWithError("the editor ended early");
            return;
        }
        state.SetIterationTime(seconds);
    }
    count_frames(state);
}

// Busy time of each CPU so far, from /proc/stat (empty where unreadable).
std::vector<long long> cpu_busy() {
    std::vector<long long> busy;
    std::FILE* f = std::fopen("/proc/stat", "r");
    if (!f) return busy;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        int cpu = -1;
        long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
        if (std::sscanf(line, "cpu%d %lld %lld %lld %lld %lld %lld %lld", &cpu, &user, &nice, &system, &idle, &iowait,
                        &irq, &softirq) == 8 &&
            cpu >= 0) {
            if (static_cast<size_t>(cpu) >= busy.size()) busy.resize(static_cast<size_t>(cpu) + 1, -1);
            busy[static_cast<size_t>(cpu)] = user + nice + system + irq + softirq;
        }
    }
    std::fclose(f);
    return busy;
}

// The four least busy of the CPUs the process may use, over a fifth of a
// second (the machine may be shared), picked once: every figure below runs
// on these or the first of them, so that one CPU and four, and the sessions
// together and alone, meet the same CPUs (which need not be equally fast on
// a shared machine).  Fewer when the process may use fewer.
const std::vector<int>& quiet_cpus() {
    static const std::vector<int> cpus = [] {
        std::vector<int> out;
        cpu_set_t mine;
        if (sched_getaffinity(0, sizeof mine, &mine) != 0) return out;
        const std::vector<long long> before = cpu_busy();
        usleep(200000);
        const std::vector<long long> after = cpu_busy();
        std::vector<std::pair<long long, int>> load;
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (!CPU_ISSET(c, &mine)) continue;
            const size_t i = static_cast<size_t>(c);
            const long long used = i < before.size() && i < after.size() && before[i] >= 0 ? after[i] - before[i] : 0;
            load.emplace_back(used, c);
        }
        std::stable_sort(load.begin(), load.end());
        for (size_t k = 0; k < load.size() && k < 4; ++k) out.push_back(load[k].second);
        return out;
    }();
    return cpus;
}

// The process on `n` of quiet_cpus() from the `first` on, until destroyed;
// false when it may use fewer.
class Pinned {
public:
    bool pin(int n, int first = 0) {
        const std::vector<int>& cpus = quiet_cpus();
        if (first + n > static_cast<int>(cpus.size()) || sched_getaffinity(0, sizeof old_, &old_) != 0) return false;
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int k = first; k < first + n; ++k) CPU_SET(cpus[static_cast<size_t>(k)], &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0) return false;
        pinned_ = true;
        return true;
    }
    ~Pinned() {
        if (pinned_) sched_setaffinity(0, sizeof old_, &old_);
    }

private:
    cpu_set_t old_;
    bool pinned_ = false;
};

// The real time of ten seconds of painting on a session that has reached
// the editor's frame loop; the virtual time it covered in `virtual_s`.
double timed_painting(vpc::Session& s, double* virtual_s) {
    const int64_t v0 = vpc::virtual_now_ns();
    const auto t0 = std::chrono::steady_clock::now();
    paint_ten_seconds(s);
    const auto t1 = std::chrono::steady_clock::now();
    *virtual_s = static_cast<double>(vpc::virtual_now_ns() - v0) / vpc::NS_PER_SECOND;
    return std::chrono::duration<double>(t1 - t0).count();
}

// On one CPU each repetition takes the next of the four in turn, so that
// its fastest is set against four CPUs' with both on the same CPUs.
void paint_on(benchmark::State& state, int cpus) {
    vpc::set_console_echo(false);
    PictureDir dir;
    Pinned pinned;
    if (!dir.enter("paint")) {
        state.SkipWithError("cannot write the pictures");
        return;
    }
    static int turn = 0;
    const int first = cpus == 1 ? turn++ % static_cast<int>(std::max<size_t>(1, quiet_cpus().size())) : 0;
    if (!pinned.pin(cpus, first)) {
        state.SkipWithError("the process may not use that many CPUs");
        return;
    }
    double virtual_s = 0;
    for (auto _ : state) {
        vpc::Session s(tintorvanel_main);
        if (!enter_editor(s)) {
            state.SkipWithError("the editor did not reach its frame loop");
            return;
        }
        state.SetIterationTime(timed_painting(s, &virtual_s));
    }
    state.counters["virtual_s"] = virtual_s;
}

void BM_headless_paint_ours(benchmark::State& state) { paint_on(state, 1); }
void BM_headless_paint4_ours(benchmark::State& state) { paint_on(state, 4); }

// A child process pinned to `cpu`, prepared by `prepare`, then timed
// running `work` once the parent closes the write end of `go`; its real
// time (negative when it failed) and the virtual time `work` covered come
// back through `results`.
pid_t start_child(int cpu, const std::function<void*()>& prepare, const std::function<bool(void*, double*)>& work,
                  int ready, int go_read, int go_write, int results) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    close(go_write);
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
    void* prepared = prepare();
    char c = 1, g;
    if (write(ready, &c, 1) != 1 || read(go_read, &g, 1) != 0) _exit(1);
    double r[2] = {-1, 0};
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = work(prepared, &r[1]);
    const auto t1 = std::chrono::steady_clock::now();
    if (ok) r[0] = std::chrono::duration<double>(t1 - t0).count();
    if (write(results, r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
    _exit(0);   // whatever `prepare` made is left as it is: the process ends here
}

// One child on each CPU the process may use, each prepared by `prepare` and
// timed running `work`: all at once (started together), or one after
// another, each alone.  Returns the slowest child's time, negative when one
// failed; `virtual_s` learns how much virtual time `work` covered.
double slowest_child(bool at_once, const std::function<void*()>& prepare,
                     const std::function<bool(void*, double*)>& work, double* virtual_s) {
    cpu_set_t mine;
    if (sched_getaffinity(0, sizeof mine, &mine) != 0) return -1;
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &mine)) cpus.push_back(c);
    double slowest = 0;
    const size_t rounds = at_once ? 1 : cpus.size();
    for (size_t round = 0; round < rounds && slowest >= 0; ++round) {
        int go[2], ready[2], results[2];
        if (pipe(go) != 0 || pipe(ready) != 0 || pipe(results) != 0) return -1;
        std::vector<pid_t> children;
        for (size_t i = 0; i < cpus.size(); ++i)
            if (at_once || i == round) {
                const pid_t pid = start_child(cpus[i], prepare, work, ready[1], go[0], go[1], results[1]);
                if (pid > 0) children.push_back(pid);
                else slowest = -1;
            }
        close(go[0]);
        close(ready[1]);
        close(results[1]);
        for (size_t i = 0; i < children.size(); ++i) {
            char c;
            if (read(ready[0], &c, 1) != 1) break;
        }
        close(go[1]);   // go
        for (size_t i = 0; i < children.size(); ++i) {
            double r[2];
            if (read(results[0], r, sizeof r) != static_cast<ssize_t>(sizeof r) || r[0] < 0) {
                slowest = -1;
                continue;
            }
            if (slowest >= 0) slowest = std::max(slowest, r[0]);
            if (virtual_s) *virtual_s = r[1];
        }
        for (pid_t pid : children) waitpid(pid, nullptr, 0);
        close(ready[0]);
        close(results[0]);
    }
    return slowest;
}

constexpr int PROCS = 4;

// Four sessions at the editor's frame loop, one on each of four CPUs, paint
// at once (ours) or one after another, each alone (the reference): the
// slowest of each, so that both meet the same CPUs.
void paint_children(benchmark::State& state, bool at_once) {
    vpc::set_console_echo(false);
    PictureDir dir;
    Pinned pinned;
    if (!dir.enter(at_once ? "paint_procs" : "paint_solo")) {
        state.SkipWithError("cannot write the pictures");
        return;
    }
    if (!pinned.pin(PROCS)) {
        state.SkipWithError("the process may not use four CPUs");
        return;
    }
    double virtual_s = 0;
    for (auto _ : state) {
        const double t = slowest_child(
            at_once,
            [] {
                auto* s = new vpc::Session(tintorvanel_main);
                return enter_editor(*s) ? static_cast<void*>(s) : nullptr;
            },
            [](void* s, double* v) {
                if (!s) return false;
                timed_painting(*static_cast<vpc::Session*>(s), v);
                return true;
            },
            &virtual_s);
        if (t < 0) {
            state.SkipWithError("a child process did not paint");
            return;
        }
        state.SetIterationTime(t);
    }
    state.counters["virtual_s"] = virtual_s;
}

void BM_headless_paint_procs_ours(benchmark::State& state) { paint_children(state, true); }
void BM_headless_paint_procs_ref(benchmark::State& state) { paint_children(state, false); }

} // namespace

BENCHMARK(BM_headless_vsync_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_headless_timer1000_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_headless_editor_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_headless_title_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_headless_paint_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(15);
BENCHMARK(BM_headless_paint4_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(15);
BENCHMARK(BM_headless_paint_procs_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(15);
BENCHMARK(BM_headless_paint_procs_ref)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(15);
