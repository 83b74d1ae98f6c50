// The window's sound: what the sound card plays, through SDL2's audio.
//
// The device is opened when the card first plays (a program that never
// plays costs nothing) and kept open.  Each block the machine hands over is
// converted to the device's rate and format (SDL_AudioStream) and queued
// (SDL_QueueAudio).  A run of sound starts a short lead of silence ahead of
// it in the queue, enough to cover the machine's hand-over interval and the
// device's own period, so that the queue does not run dry between two
// hand-overs; the queue is kept near that lead: when the device's clock and
// the machine's drift apart, samples are dropped or the lead is laid again,
// so the sound keeps pace with the program.  Blocks that come long after
// their time (the program stalled) are dropped rather than played late.
// With nothing queued the device plays silence.
//
// A host without a sound device (or whose SDL has no audio driver that
// works) is said once on standard error when the card first plays; the
// program runs on, silent.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "vpc/backend.h"

namespace vpc::window {

class Audio {
public:
    Audio() = default;
    ~Audio() { close(); }
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // A block of the card's output, handed over at `now_ns` on the
    // machine's clock.
    void play(const SoundBlock& block, int64_t now_ns);
    void close();

private:
    bool open();
    bool stream_for(int64_t period_ns);
    void queue_converted();
    void queue_silence(int64_t ns);
    int64_t queued_ns() const;

    bool tried_ = false;           // the device was asked for (once)
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec have_{};
    int frame_bytes_ = 0;
    SDL_AudioStream* stream_ = nullptr;
    int64_t stream_period_ = 0;
    bool running_ = false;         // a run of sound is being played
};

} // namespace vpc::window
