// SDL2 audio for the window (see audio.h).
#include "audio.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vpc::window {

namespace {

// The device: 32 kHz (above twice anything the card plays at its usual
// rates), one channel of 16 bits, a period of 256 samples, 8 ms.  SDL's dummy
// and disk drivers wait whole milliseconds a period and take only powers of
// two, so this keeps them at the true rate.
constexpr int DEVICE_RATE = 32000;
constexpr int DEVICE_PERIOD = 256;
// Silence laid ahead of a run: the machine hands samples over every 4 ms,
// up to a millisecond late, and the device takes 8 ms at a time.
constexpr int64_t LEAD_NS = 14000000;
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
    want.freq = DEVICE_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = DEVICE_PERIOD;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have_, SDL_AUDIO_ALLOW_ANY_CHANGE);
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
    if (stream_) SDL_FreeAudioStream(stream_);
    stream_ = nullptr;
    if (device_) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    device_ = 0;
    running_ = false;
}

// A converter from the card's rate (rounded to whole hertz) to the device.
bool Audio::stream_for(int64_t period_ns) {
    if (stream_ && stream_period_ == period_ns) return true;
    if (stream_) SDL_FreeAudioStream(stream_);
    const int rate = static_cast<int>((1000000000LL + period_ns / 2) / period_ns);
    stream_ = SDL_NewAudioStream(AUDIO_U8, 1, rate, have_.format, have_.channels, have_.freq);
    stream_period_ = period_ns;
    return stream_ != nullptr;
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

void Audio::queue_converted() {
    uint8_t buf[8192];
    for (int n; (n = SDL_AudioStreamGet(stream_, buf, sizeof buf)) > 0;)
        SDL_QueueAudio(device_, buf, static_cast<Uint32>(n));
}

void Audio::play(const SoundBlock& b, int64_t now_ns) {
    if (!device_ && (tried_ || b.count == 0)) return;
    if (!device_ && !open()) return;
    const int64_t end = b.start_ns + static_cast<int64_t>(b.count) * b.period_ns;
    if (b.count > 0 && now_ns - end <= TOO_LATE_NS && stream_for(b.period_ns)) {
        const int64_t queued = queued_ns();
        if (!running_ || queued < LEAD_NS / 4) {
            // A run begins, or the queue has (nearly) run dry: the lead first.
            if (!running_) SDL_AudioStreamClear(stream_);
            queue_silence(LEAD_NS - queued);
        }
        running_ = true;
        if (queued <= MOST_QUEUED_NS) {
            SDL_AudioStreamPut(stream_, b.samples, static_cast<int>(b.count));
            queue_converted();
        }
    }
    if (b.ends && running_) {
        if (stream_) {
            SDL_AudioStreamFlush(stream_);
            queue_converted();
            SDL_AudioStreamClear(stream_);
        }
        running_ = false;
    }
}

} // namespace vpc::window
