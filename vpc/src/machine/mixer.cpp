// The mixer.  Each channel holds what its device made, in runs of samples
// on the device's own grid; the output is one grid of frames at SOUND_RATE
// (frame n from sound_frame_time(n)), and frame n takes from each channel
// the sample that is playing at the frame's start: a zero-order hold, as a
// DAC of the era held each sample until the next (docs/architecture.md says
// why this and not a filtering resampler).  The channels' values are summed
// in 16 bits and clipped, never wrapped.  Frames are mixed only as far as
// every open channel has made its samples, so nothing is mixed twice or
// before its time; a channel's samples are let go once mixed and handed to
// its tap.
//
// The output has runs as the channels do: one begins when a channel begins
// while all were silent (told to the backend at once, by a block of no
// frames), and ends, after its last frame, when the last open channel ends.
#include "mixer.h"

#include <algorithm>

#include "internal.h"

namespace vpc {

namespace {

constexpr size_t HANDOVER_SAMPLES = 8192;

int to_mix(const SoundChannel& c, int v) {
    if (c.bits() == 8) return c.is_signed() ? v * 256 : (v - 128) * 256;
    return v;
}

} // namespace

// --- channels ------------------------------------------------------------------------
void SoundChannel::begin(int64_t start_ns, int64_t period_ns) {
    if (open_) end();
    Run r;
    r.start = start_ns;
    r.period = period_ns;
    runs_.push_back(std::move(r));
    open_ = true;
    m().mixer.channel_began(start_ns);
}

void SoundChannel::put(int sample) {
    if (!open_) return;
    runs_.back().samples.push_back(static_cast<int16_t>(sample));
    if (++pending_ >= HANDOVER_SAMPLES) m().mixer.hand_over();
}

void SoundChannel::end(int64_t at) {
    if (!open_) return;
    runs_.back().ended = true;
    runs_.back().cut = at;
    open_ = false;
    m().mixer.channel_ended();
}

int64_t SoundChannel::made_until() const { return runs_.empty() ? INT64_MIN : runs_.back().end_time(); }

// --- the mixer -----------------------------------------------------------------------
SoundChannel* Mixer::channel(const std::string& name, int bits, bool is_signed) {
    if (SoundChannel* c = find(name)) return c;
    channels_.push_back(std::make_unique<SoundChannel>(name, bits, is_signed));
    return channels_.back().get();
}

SoundChannel* Mixer::find(const std::string& name) const {
    for (const auto& c : channels_)
        if (c->name() == name) return c.get();
    return nullptr;
}

std::vector<std::string> Mixer::names() const {
    std::vector<std::string> n;
    for (const auto& c : channels_) n.push_back(c->name());
    return n;
}

bool Mixer::set_tap(const std::string& name, SoundTap tap) {
    if (!find(name)) return false;
    taps_.erase(std::remove_if(taps_.begin(), taps_.end(), [&](const Tapped& t) { return t.name == name; }),
                taps_.end());
    if (tap) taps_.push_back(Tapped{name, std::move(tap)});
    return true;
}

void Mixer::channel_began(int64_t start_ns) {
    if (run_open_) return;
    run_open_ = true;
    next_frame_ = sound_frame_at(start_ns);
    send(nullptr, 0, next_frame_, false);
}

void Mixer::channel_ended() {
    for (const auto& c : channels_)
        if (c->open()) return;
    hand_over();
}

void Mixer::reset() {
    for (auto& c : channels_) {
        c->runs_.clear();
        c->open_ = false;
        c->pending_ = 0;
    }
    run_open_ = false;
    next_frame_ = 0;
}

// Each channel's samples that its tap has not had, as the device made them.
void Mixer::tap_channels() {
    for (const auto& c : channels_) {
        const Tapped* tap = nullptr;
        for (const Tapped& t : taps_)
            if (t.name == c->name()) tap = &t;
        for (SoundChannel::Run& r : c->runs_) {
            const size_t total = r.dropped + r.samples.size();
            if (tap && r.tapped < total) {
                ChannelBlock b;
                b.start_ns = r.time_of(r.tapped);
                b.period_ns = r.period;
                b.bits = c->bits();
                b.is_signed = c->is_signed();
                const int16_t* from = r.samples.data() + (r.tapped - r.dropped);
                b.count = total - r.tapped;
                std::vector<uint8_t> bytes;
                if (b.bits == 8) {
                    bytes.resize(b.count);
                    for (size_t i = 0; i < b.count; ++i) bytes[i] = static_cast<uint8_t>(from[i]);
                    b.samples8 = bytes.data();
                } else {
                    b.samples16 = from;
                }
                b.ends = r.ended;
                r.told_end = r.ended;
                tap->tap(b);
            } else if (tap && r.ended && !r.told_end) {
                ChannelBlock b;
                b.start_ns = r.time_of(total);
                b.period_ns = r.period;
                b.bits = c->bits();
                b.is_signed = c->is_signed();
                b.ends = true;
                r.told_end = true;
                tap->tap(b);
            }
            r.tapped = total;
        }
        c->pending_ = 0;
    }
}

void Mixer::send(const int16_t* frames, size_t count, int64_t first, bool ends) {
    Machine& mc = m();
    if (!mc.backend) return;
    SoundBlock b;
    b.first_frame = first;
    b.start_ns = sound_frame_time(first);
    b.frames = frames;
    b.count = count;
    b.ends = ends;
    mc.backend->sound(b);
}

void Mixer::hand_over() {
    tap_channels();
    if (!run_open_) {
        for (auto& c : channels_) c->runs_.clear();
        return;
    }
    // As far as every open channel has made its samples; with none open,
    // to the end of the last.
    bool any_open = false;
    int64_t limit = INT64_MAX, last_end = INT64_MIN;
    for (const auto& c : channels_) {
        if (c->runs_.empty()) continue;
        const int64_t made = c->made_until();
        if (c->open()) {
            any_open = true;
            limit = std::min(limit, made);
        }
        last_end = std::max(last_end, made);
    }
    if (!any_open) limit = last_end;
    const int64_t end_frame = limit == INT64_MIN ? next_frame_ : std::max(next_frame_, sound_frame_at(limit));
    // Frame by frame; each channel's place moves on with the frames.
    struct Place {
        SoundChannel* c;
        size_t run = 0;
    };
    std::vector<Place> places;
    for (const auto& c : channels_)
        if (!c->runs_.empty()) places.push_back(Place{c.get()});
    for (int64_t f = next_frame_; f < end_frame;) {
        const int64_t n = std::min<int64_t>(end_frame - f, static_cast<int64_t>(HANDOVER_SAMPLES));
        out_.assign(static_cast<size_t>(n), 0);
        scratch_.assign(static_cast<size_t>(n), 0);
        for (Place& p : places) {
            auto& runs = p.c->runs_;
            for (int64_t k = 0; k < n; ++k) {
                const int64_t t = sound_frame_time(f + k);
                while (p.run < runs.size() && runs[p.run].end_time() <= t) ++p.run;
                if (p.run == runs.size()) break;
                const SoundChannel::Run& r = runs[p.run];
                if (t < r.time_of(r.dropped)) continue;   // before the run (or mixed away)
                const size_t i = static_cast<size_t>((t - r.start) / r.period) - r.dropped;
                scratch_[static_cast<size_t>(k)] += to_mix(*p.c, r.samples[i]);
            }
        }
        for (int64_t k = 0; k < n; ++k)
            out_[static_cast<size_t>(k)] = static_cast<int16_t>(std::clamp(scratch_[static_cast<size_t>(k)], -32768, 32767));
        send(out_.data(), static_cast<size_t>(n), f, false);
        f += n;
    }
    next_frame_ = end_frame;
    // What no frame to come takes is let go: whole runs that ended before
    // the next frame, and the samples of the others that ended before it.
    const int64_t next_t = sound_frame_time(next_frame_);
    for (const auto& c : channels_) {
        auto& runs = c->runs_;
        size_t gone = 0;
        while (gone < runs.size() && runs[gone].ended && runs[gone].end_time() <= next_t) ++gone;
        runs.erase(runs.begin(), runs.begin() + static_cast<long>(gone));
        for (SoundChannel::Run& r : runs) {
            if (next_t <= r.start) break;
            const size_t before = std::min(static_cast<size_t>((next_t - r.start) / r.period), r.dropped + r.samples.size());
            if (before > r.dropped) {
                r.samples.erase(r.samples.begin(), r.samples.begin() + static_cast<long>(before - r.dropped));
                r.dropped = before;
            }
        }
    }
    if (!any_open) {
        run_open_ = false;
        for (auto& c : channels_) c->runs_.clear();
        send(nullptr, 0, next_frame_, true);
    }
}

} // namespace vpc

namespace vpc {

void sound_flush() {
    Machine& mc = m();
    if (!mc.mixer.playing()) return;
    if (!mc.servicing) {
        const int64_t t = mc.now();
        for (auto& d : mc.devices) d->advance(t);
    }
    mc.mixer.hand_over();
}

bool sound_playing() { return m().mixer.playing(); }

std::vector<std::string> sound_channels() { return m().mixer.names(); }

bool set_sound_tap(const std::string& channel, SoundTap tap) { return m().mixer.set_tap(channel, std::move(tap)); }

} // namespace vpc
