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
// while the program waits for its next frame.  When the device's clock and
// the machine's drift apart, samples are dropped or the lead is laid again,
// so the sound keeps pace with the program.  Blocks that come long after
// their time (the program stalled) are dropped rather than played late.
// With nothing queued the device plays silence.
//
// A host without a sound device (or whose SDL has no audio driver that
// works) is said once on standard error when the machine first plays; the
// program runs on, silent.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>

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
    void queue_silence(int64_t ns);
    int64_t queued_ns() const;
    void log_onsets(const SoundBlock& block, int64_t ahead_ns);

    bool tried_ = false;           // the device was asked for (once)
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec have_{};
    int frame_bytes_ = 0;
    bool running_ = false;         // a run of sound is being played
    std::FILE* log_ = nullptr;
    int64_t quiet_frames_ = 0;     // with a log: quiet frames in a row, within the run
};

} // namespace vpc::window
