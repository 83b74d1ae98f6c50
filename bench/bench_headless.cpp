// Headless runs in virtual time: how many virtual seconds a scripted session
// covers per real second while the program mostly waits.  The reference is
// real time itself (one virtual second per second, as in the window).
//
//   headless_vsync   a small program that loops wait_for_vsync()/kbhit()
//   headless_editor  the paint program idling at its editor screen
//   headless_title   the paint program at its title picture, waiting for a
//                    key (it reads only the keyboard, so a wait skips ahead)
//
// Each iteration runs SESSION_SECONDS of virtual time; the time reported is
// the real time those took, the counter "virtual_s" says how much virtual
// time that was and "frames" how many virtual frames.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>


#include "editor/editor.h"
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

} // namespace

BENCHMARK(BM_headless_vsync_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_headless_editor_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_headless_title_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
