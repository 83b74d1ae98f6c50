// The window's sound: the machine's output (every device mixed), through
// SDL2's audio.
//
// The device is opened when the machine first plays (a program that never
// plays costs nothing) and kept open, in the machine's own output format
// (16-bit mono at SOUND_RATE), so each block the machine hands over is
// queued as it is (SDL_QueueAudio).  A run of sound, told the moment the program starts it,
// lays a lead of silence in the queue; its samples follow as the window asks
// for them (sound_flush: at the program's polls and waits, and by waking
// when the queue would run low, feed_by), so the queue does not run dry
// while the program waits for its next frame.  When the device's clock
// falls behind the machine's (the queue grows past the lead), silence within
// the run is left out until it is back, so no sound loses a frame; only a
// sound that runs far ahead of a device much too slow (200 ms) loses blocks.
// When the device runs ahead and the queue runs dry, the lead is laid again.
// Blocks that come long after their time (the program stalled) are dropped
// rather than played late.
// With nothing queued the device plays silence.
//
// A host without a sound device (or whose SDL has no audio driver that
// works) is said once on standard error when the machine first plays; the
// program runs on, silent.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "vpc/backend.h"

namespace vpc::window {

class Audio {
public:
    Audio() = default;
    ~Audio() { close(); }
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // A block of the machine's output, handed over at `now_ns` on the
    // machine's clock.
    void play(const SoundBlock& block, int64_t now_ns);
    void close();
    // While a run plays: the time on the machine's clock by which the queue
    // needs more samples (sound_flush); INT64_MAX when it needs none.
    int64_t feed_by(int64_t now_ns) const;
    // Writes each run's delay to `log` (see WindowOptions::sound_latency_log),
    // and an "onset" line for each loud frame after silence within a run.
    void log_latency(std::FILE* log) { log_ = log; }

private:
    bool open();
    // Silence for `ns` of the host's time.
    void queue_silence(int64_t ns);
    void queue_frames(const void* data, int64_t frames);
    // What the queue holds, in frames and in the host's time (the device's
    // frames at the pace it takes them).
    int64_t queued_frames() const;
    int64_t queued_ns() const;
    // A period of the device, in the host's time.
    int64_t period_ns() const;
    // Measures the pace at which the device takes its frames (slow_).
    void measure();
    // Queues a block's frames, `queued` ns already queued, taking out
    // silence while the queue is longer than it should be.
    void queue_block(const SoundBlock& block, int64_t now_ns, int64_t queued);

    bool tried_ = false;           // the device was asked for (once)
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec have_{};
    int frame_bytes_ = 0;
    bool running_ = false;         // a run of sound is being played
    std::FILE* log_ = nullptr;
    int64_t quiet_frames_ = 0;     // with a log: quiet frames in a row, within the run
    int64_t silent_run_ = 0;       // frames of silence (0) in a row, within the run
    std::vector<int16_t> kept_;    // the frames of a block that are queued
    double slow_ = 1.0;            // the host's ns a device's ns takes, as measured
    int64_t frames_queued_ = 0;    // every frame queued since the device opened
    bool measured_ = false;        // last_host_ and last_taken_ are set
    int64_t last_host_ = 0;        // the host's clock at the last measure
    int64_t last_taken_ = 0;       // the frames the device had taken then
    int64_t host_ns_ = 0;          // the host's time and the frames taken in it, added up
    int64_t taken_frames_ = 0;
};

} // namespace vpc::window
