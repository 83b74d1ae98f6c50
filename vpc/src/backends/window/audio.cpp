// SDL2 audio for the window (see audio.h).
#include "audio.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vpc::window {

namespace {

// The device: the machine's own output, SOUND_RATE frames a second of one
// 16-bit channel, so that what is queued is the mix itself, with nothing
// converted on the way (SDL converts for the hardware, continuously, if it
// must); a period of 192 frames, 4 ms: SDL's disk driver waits whole
// milliseconds a period, so this keeps it at the true rate.
constexpr int DEVICE_PERIOD = 192;
constexpr int64_t DEVICE_PERIOD_NS = 4000000;
// Silence laid ahead of a run: enough that a program waking once a display
// frame (14.3 ms) hands the window its samples before the device needs
// them, so that it need not be woken for sound between.  A run's first
// sample leaves the queue between this and a device period later.
constexpr int64_t LEAD_NS = 22000000;
// The queue is fed again before it holds less than a device period and this.
constexpr int64_t MARGIN_NS = 1000000;
// More than this queued: the device's clock is behind the machine's; the
// excess is dropped.
constexpr int64_t MOST_QUEUED_NS = LEAD_NS + 40000000;
// A block handed over this long after it ended is not played.
constexpr int64_t TOO_LATE_NS = 100000000;

} // namespace

bool Audio::open() {
    tried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "tintorvanel: no sound (%s); the program runs silent\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = SOUND_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = DEVICE_PERIOD;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have_, 0);
    if (device_ == 0) {
        std::fprintf(stderr, "tintorvanel: no sound device (%s); the program runs silent\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    frame_bytes_ = static_cast<int>(SDL_AUDIO_BITSIZE(have_.format) / 8) * have_.channels;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void Audio::close() {
    if (device_) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    device_ = 0;
    running_ = false;
}

int64_t Audio::queued_ns() const {
    const int64_t frames = SDL_GetQueuedAudioSize(device_) / static_cast<Uint32>(frame_bytes_);
    return frames * 1000000000LL / have_.freq;
}

void Audio::queue_silence(int64_t ns) {
    if (ns <= 0) return;
    const int64_t frames = ns * have_.freq / 1000000000LL;
    std::vector<uint8_t> quiet(static_cast<size_t>(frames * frame_bytes_), have_.silence);
    if (!quiet.empty()) SDL_QueueAudio(device_, quiet.data(), static_cast<Uint32>(quiet.size()));
}

void Audio::play(const SoundBlock& b, int64_t now_ns) {
    if (!device_) {
        if (tried_ || b.ends) return;
        if (!open()) return;
    }
    if (!running_) {
        // A run begins (told at once, by a block of no frames): the lead
        // first, from now.
        queue_silence(LEAD_NS - queued_ns());
        running_ = true;
        quiet_frames_ = 0;   // onsets are counted within the run
        if (log_) {
            // The run's first frame leaves the queue once what is ahead of
            // it has, at the device's next period at the latest.
            std::fprintf(log_, "%.3f\n",
                         static_cast<double>(now_ns + queued_ns() + DEVICE_PERIOD_NS - b.start_ns) / 1e6);
            std::fflush(log_);
        }
    }
    const int64_t end = sound_frame_time(b.first_frame + static_cast<int64_t>(b.count));
    if (b.count > 0 && now_ns - end <= TOO_LATE_NS) {
        const int64_t queued = queued_ns();
        // The queue has (nearly) run dry: the lead again.
        if (queued < DEVICE_PERIOD_NS) queue_silence(LEAD_NS - queued);
        if (queued <= MOST_QUEUED_NS) {
            if (log_) log_onsets(b, now_ns + queued_ns());
            SDL_QueueAudio(device_, b.frames, static_cast<Uint32>(b.count * static_cast<size_t>(b.channels) * 2));
        }
    }
    // The run's last frame stays as it was, and the device plays silence
    // once the queue runs out: nothing is flushed, so nothing clicks.
    if (b.ends) running_ = false;
}

void Audio::log_onsets(const SoundBlock& b, int64_t ahead_ns) {
    // A sound that begins within a run (a program's card output going on
    // all along, silent between its sounds): its first loud frame after at
    // least 20 ms of quiet, logged as that frame's time on the machine's
    // clock and the latest moment it leaves the queue, in milliseconds.
    constexpr int LOUD = 1024;
    const int64_t quiet_needed = SOUND_RATE / 50;
    for (size_t i = 0; i < b.count; ++i) {
        const int v = b.frames[i * static_cast<size_t>(b.channels)];
        if (v > -LOUD && v < LOUD) {
            ++quiet_frames_;
            continue;
        }
        if (quiet_frames_ >= quiet_needed) {
            const int64_t at = sound_frame_time(b.first_frame + static_cast<int64_t>(i));
            std::fprintf(log_, "onset %.3f %.3f\n", static_cast<double>(at) / 1e6,
                         static_cast<double>(ahead_ns + (at - b.start_ns) + DEVICE_PERIOD_NS) / 1e6);
            std::fflush(log_);
        }
        quiet_frames_ = 0;
    }
}

int64_t Audio::feed_by(int64_t now_ns) const {
    if (!device_ || !running_) return INT64_MAX;
    return now_ns + queued_ns() - DEVICE_PERIOD_NS - MARGIN_NS;
}

} // namespace vpc::window
