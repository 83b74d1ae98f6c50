// What the benchmarks of a recorded minute share: a session run for its
// minute of virtual time with the sound recorded (or not), timed.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "vpc/headless.h"
#include "vpc/machine.h"

namespace tvbench {

// Runs `s` for `seconds` of virtual time, its sound recorded to `path` when
// `record`; the real seconds it took, or a negative value once the
// benchmark has been skipped with the recording's error.
inline double record_minute(benchmark::State& state, vpc::Session& s, const std::string& path, bool record,
                            int seconds) {
    std::string error;
    const auto t0 = std::chrono::steady_clock::now();
    if (record && !s.record_wav(path, &error)) {
        state.SkipWithError(error.c_str());
        return -1;
    }
    s.run_ns(static_cast<int64_t>(seconds) * vpc::NS_PER_SECOND);
    if (record && !s.stop_sound_recording(&error)) {
        state.SkipWithError(error.c_str());
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace tvbench
