// GIF recordings.
//
//   gif_encode   one frame of a recording: a 320 x 200 picture in which a
//                16 x 16 sprite has moved, handed to GifRecorder::add and
//                written (the changed rectangle, its colours, the
//                recorder's LZW coding, the file).  Reference: a PNG screenshot of the same
//                picture (save_png), the other way of capturing a frame.
//   gif_monitor  the same frame in a recording at the monitor's 4:3
//                (scaled to 640 x 480 first, as F10 records by default).
//                Reference: the raw recording of gif_encode.
//   gif_session  the GIF of a scripted 10-second painting session in the
//                editor, pointer included: counters "gif_bytes" and
//                "gif_frames", and "raw_bytes" for the same frames as bare
//                320 x 200 bytes.  The time is that of the whole headless
//                run.  gif_session43: the same session recorded at 4:3.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <unistd.h>

#include "editor/editor.h"
#include "painting.h"
#include "picture_dir.h"
#include "vpc/capture.h"
#include "vpc/gif.h"
#include "vpc/headless.h"
#include "vpc/machine.h"

namespace {

std::string scratch(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    return (std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
            ("tv_bench_" + std::to_string(static_cast<long>(::getpid())) + "_" + name))
        .string();
}

// A picture like the editor's: a menu bar of many colours over a plain
// canvas with a stroke, and a sprite at `x`.
vpc::Frame picture(int x) {
    vpc::Frame f;
    f.width = 320;
    f.height = 200;
    f.rgba.resize(320 * 200);
    auto colour = [](int i) {
        return 0xFF000000u | static_cast<uint32_t>((i * 37) & 0xFC) | static_cast<uint32_t>((i * 91) & 0xFC) << 8 |
               static_cast<uint32_t>((i * 13) & 0xFC) << 16;
    };
    for (int y = 0; y < 200; ++y)
        for (int c = 0; c < 320; ++c)
            f.rgba[y * 320 + c] = y < 36 ? colour((c / 3 + y) % 256) : (std::abs(y - 120 - c / 8) < 2 ? colour(5) : colour(200));
    for (int y = 0; y < 16; ++y)
        for (int c = 0; c < 16; ++c)
            if ((c - 8) * (c - 8) + (y - 8) * (y - 8) < 60)
                f.rgba[(100 + y) * 320 + ((x + c) % 320)] = colour(60 + (c + y) % 8);
    return f;
}

void encode(benchmark::State& state, vpc::CaptureShape shape) {
    const std::string path = scratch("encode.gif");
    std::vector<vpc::Frame> frames;
    for (int i = 0; i < 64; ++i) frames.push_back(picture(i * 3));
    vpc::GifRecorder rec;
    std::string error;
    if (!rec.start(path, frames[0], 0, &error, shape)) {
        state.SkipWithError(error.c_str());
        return;
    }
    int64_t frame = 0;
    size_t i = 1;
    for (auto _ : state) {
        frame += 3;   // a change every third display frame: each one written
        if (!rec.add(frames[i], frame, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        i = (i + 1) % frames.size();
        // A recording restarted now and then keeps the file small.
        if (frame % 30000 == 0) {
            state.PauseTiming();
            rec.finish(frame, nullptr);
            rec.start(path, frames[i], frame, &error, shape);
            state.ResumeTiming();
        }
    }
    rec.finish(frame + 3, nullptr);
    std::remove(path.c_str());
}

void BM_gif_encode_ours(benchmark::State& state) { encode(state, vpc::CaptureShape::Raw); }
void BM_gif_monitor_ours(benchmark::State& state) { encode(state, vpc::CaptureShape::Monitor); }
void BM_gif_monitor_ref(benchmark::State& state) { encode(state, vpc::CaptureShape::Raw); }

void BM_gif_encode_ref(benchmark::State& state) {
    const std::string path = scratch("encode.png");
    const vpc::Frame f = picture(40);
    std::string error;
    for (auto _ : state) {
        if (!vpc::save_png(f, path, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::remove(path.c_str());
}

// Ten seconds of painting (painting.h), recorded raw or in the monitor's
// shape.
void session(benchmark::State& state, vpc::CaptureShape shape) {
    vpc::set_console_echo(false);
    PictureDir dir;
    if (!dir.enter("gif")) {
        state.SkipWithError("cannot write the pictures");
        return;
    }
    const std::string path = "session.gif";
    double bytes = 0, frames = 0, raw = 0;
    for (auto _ : state) {
        vpc::Session s(tintorvanel_main);
        if (!enter_editor(s)) {
            state.SkipWithError("the editor did not reach its frame loop");
            return;
        }
        std::string error;
        if (!s.record_gif(path, true, &error, shape)) {
            state.SkipWithError(error.c_str());
            return;
        }
        paint_ten_seconds(s);
        if (!s.stop_recording(&error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::error_code ec;
        bytes = static_cast<double>(std::filesystem::file_size(path, ec));
        int err = 0;
        GifFileType* g = DGifOpenFileName(path.c_str(), &err);
        frames = g && DGifSlurp(g) == GIF_OK ? g->ImageCount : 0;
        if (g) DGifCloseFile(g, &err);
        raw = frames * 64000.0;
    }
    state.counters["gif_bytes"] = bytes;
    state.counters["gif_frames"] = frames;
    state.counters["raw_bytes"] = raw;
}

void BM_gif_session_ours(benchmark::State& state) { session(state, vpc::CaptureShape::Raw); }
void BM_gif_session43_ours(benchmark::State& state) { session(state, vpc::CaptureShape::Monitor); }

} // namespace

BENCHMARK(BM_gif_encode_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gif_encode_ref)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gif_monitor_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gif_monitor_ref)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gif_session_ours)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_gif_session43_ours)->Unit(benchmark::kMillisecond)->Iterations(1);
