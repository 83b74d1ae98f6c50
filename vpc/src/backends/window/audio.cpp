// SDL2 audio for the window (see audio.h).
#include "audio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace vpc::window {

namespace {

// The device: the machine's own output, SOUND_RATE frames a second of one
// 16-bit channel, so that what is queued is the mix itself, with nothing
// converted on the way (SDL converts for the hardware, continuously, if it
// must); a period of 192 frames, 4 ms, a whole number of the milliseconds
// SDL's disk and dummy drivers wait a period.  Those drivers sleep a little
// longer than that each period (a quarter more on a busy host), so every
// length below is in the host's time and the queue's is measured at the pace
// the device really takes its frames (Audio::measure).
constexpr int DEVICE_PERIOD = 192;
constexpr int64_t DEVICE_PERIOD_NS = 4000000;
// Silence laid ahead of a run: enough that a program waking once a display
// frame (14.3 ms) hands the window its samples before the device needs
// them, so that it need not be woken for sound between.  A run's first
// sample leaves the queue between this and a device period later.
constexpr int64_t LEAD_NS = 22000000;
// The queue is fed again before it holds less than a device period and
// this: room for a wake that comes late on a busy host (the lead, not this,
// sets how late a sound is heard).
constexpr int64_t MARGIN_NS = 8000000;
// A frame that would leave the queue later than the lead after its time on
// the machine's clock: the device's clock is behind the machine's (SDL's
// dummy and disk drivers sleep a little longer than a period each period).
// The excess is taken out of the silence within the run, never out of a
// sound: frames of silence past the first QUIET_FRAMES (10 ms) of a stretch of it
// are left out until the frames are back on time.
constexpr int64_t QUIET_FRAMES = SOUND_RATE / 100;
// What silence is taken down to: a little less than the lead, so that what
// the device's pace varies (a late wake of SDL's thread) does not push the
// next sound past the lead.
constexpr int64_t QUIET_LEAD_NS = LEAD_NS - 4000000;
// More than this queued (a sound that has gone on that long ahead of a
// slow device, without a silence to take it from): the block is dropped.
constexpr int64_t MOST_QUEUED_NS = 200000000;
// The device's pace is measured over at least this long.
constexpr int64_t MEASURE_NS = 500000000;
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

int64_t Audio::queued_frames() const {
    return SDL_GetQueuedAudioSize(device_) / static_cast<Uint32>(frame_bytes_);
}

int64_t Audio::queued_ns() const {
    return static_cast<int64_t>(static_cast<double>(queued_frames()) * 1e9 / have_.freq * slow_);
}

int64_t Audio::period_ns() const { return static_cast<int64_t>(static_cast<double>(DEVICE_PERIOD_NS) * slow_); }

void Audio::queue_frames(const void* data, int64_t frames) {
    if (frames <= 0) return;
    SDL_QueueAudio(device_, data, static_cast<Uint32>(frames * frame_bytes_));
    frames_queued_ += frames;
}

void Audio::queue_silence(int64_t ns) {
    if (ns <= 0) return;
    const auto frames = static_cast<int64_t>(static_cast<double>(ns) * have_.freq / 1e9 / slow_);
    std::vector<uint8_t> quiet(static_cast<size_t>(frames * frame_bytes_), have_.silence);
    queue_frames(quiet.data(), frames);
}

void Audio::measure() {
    // How fast the device takes the queue: the host's time over the
    // device's for what it took between two calls, counted only where the
    // queue never ran empty between them (it is fed only here, so it never
    // did when it holds frames now), added up over half a second at least.
    const int64_t host = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    const int64_t queued = queued_frames();
    const int64_t taken = frames_queued_ - queued;
    if (measured_ && queued > 0) {
        host_ns_ += host - last_host_;
        taken_frames_ += taken - last_taken_;
    }
    measured_ = true;
    last_host_ = host;
    last_taken_ = taken;
    if (host_ns_ >= MEASURE_NS && taken_frames_ > 0) {
        const double device_ns = static_cast<double>(taken_frames_) * 1e9 / have_.freq;
        slow_ = std::clamp((slow_ + static_cast<double>(host_ns_) / device_ns) / 2, 0.5, 2.0);
        host_ns_ = taken_frames_ = 0;
    }
}

void Audio::play(const SoundBlock& b, int64_t now_ns) {
    if (!device_) {
        if (tried_ || b.ends) return;
        if (!open()) return;
    }
    measure();
    if (!running_) {
        // A run begins (told at once, by a block of no frames): the lead
        // first, from now.
        queue_silence(LEAD_NS - queued_ns());
        running_ = true;
        quiet_frames_ = 0;   // onsets are counted within the run
        silent_run_ = 0;
        if (log_) {
            // The run's first frame leaves the queue once what is ahead of
            // it has, at the device's next period at the latest.
            std::fprintf(log_, "%.3f\n",
                         static_cast<double>(now_ns + queued_ns() + period_ns() - b.start_ns) / 1e6);
            std::fflush(log_);
        }
    }
    const int64_t end = sound_frame_time(b.first_frame + static_cast<int64_t>(b.count));
    if (b.count > 0 && now_ns - end <= TOO_LATE_NS) {
        const int64_t queued = queued_ns();
        // The queue has (nearly) run dry: the lead again, for the block's
        // first frame (which played on the machine's clock a while ago).
        if (queued < period_ns()) queue_silence(LEAD_NS - queued - std::max<int64_t>(0, now_ns - b.start_ns));
        if (queued <= MOST_QUEUED_NS) queue_block(b, now_ns, queued_ns());
    }
    // The run's last frame stays as it was, and the device plays silence
    // once the queue runs out: nothing is flushed, so nothing clicks.
    if (b.ends) running_ = false;
}

void Audio::queue_block(const SoundBlock& b, int64_t now_ns, int64_t queued) {
    const size_t ch = static_cast<size_t>(b.channels);
    kept_.clear();
    kept_.reserve(b.count * ch);
    // With a log: a sound that begins within a run (a program's card output
    // going on all along, silent between its sounds), its first loud frame
    // after at least 20 ms of quiet, logged as that frame's time on the
    // machine's clock and the latest moment it leaves the queue, in
    // milliseconds.
    constexpr int LOUD = 1024;
    const int64_t quiet_needed = SOUND_RATE / 50;
    for (size_t i = 0; i < b.count; ++i) {
        const int16_t* f = b.frames + i * ch;
        bool silent = true;
        for (size_t c = 0; c < ch; ++c) silent = silent && f[c] == 0;
        silent_run_ = silent ? silent_run_ + 1 : 0;
        const int64_t at = sound_frame_time(b.first_frame + static_cast<int64_t>(i));
        const auto ahead = static_cast<int64_t>(static_cast<double>(kept_.size() / ch) * 1e9 / have_.freq * slow_);
        // Where it would leave the queue against where it should.
        if (silent && silent_run_ > QUIET_FRAMES && now_ns + queued + ahead - at > QUIET_LEAD_NS) continue;
        if (log_) {
            const int v = f[0];
            if (v > -LOUD && v < LOUD) {
                ++quiet_frames_;
            } else {
                if (quiet_frames_ >= quiet_needed) {
                    std::fprintf(log_, "onset %.3f %.3f\n", static_cast<double>(at) / 1e6,
                                 static_cast<double>(now_ns + queued + ahead + period_ns()) / 1e6);
                    std::fflush(log_);
                }
                quiet_frames_ = 0;
            }
        }
        kept_.insert(kept_.end(), f, f + ch);
    }
    queue_frames(kept_.data(), static_cast<int64_t>(kept_.size() / ch));
}

int64_t Audio::feed_by(int64_t now_ns) const {
    if (!device_ || !running_) return INT64_MAX;
    return now_ns + queued_ns() - period_ns() - MARGIN_NS;
}

} // namespace vpc::window
