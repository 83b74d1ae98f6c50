// The PC speaker and port 61h, the system control port:
//
//   bit 0  write/read   the gate of the timer's channel 2 (pit.cpp)
//   bit 1  write/read   the speaker's data: the speaker is driven by channel
//                       2's output AND this bit
//   bits 2-3            kept as written (the parity and channel checks)
//   bit 4  read         the refresh flip-flop, toggled at each reload of the
//                       timer's channel 1 (every 15.1 us as the BIOS sets it)
//   bit 5  read         channel 2's output
//   bits 6-7 read       0 (no parity or channel errors)
//
// So the speaker sounds channel 2's wave (mode 3: a square wave at
// 1,193,182 / count Hz) while both bits are set, and with the gate off
// (channel 2's output then stays high) it follows bit 1, the one-bit output
// a program makes by toggling the bit itself.  Reads of 61h are polls, and
// the next change of channel 2's output or of the refresh bit is an edge of
// the clock, so a program that times itself by them sleeps without missing one.
//
// The sound is made in the machine's time into the channel "speaker": signed
// 16-bit samples every 20,000 ns (50,000 a second), sample k of a run
// covering [origin + k x 20 us, origin + (k + 1) x 20 us).  The speaker at
// rest (its input low) is 0 and driven 16,000, so a square wave swings
// +-8,000 about its middle, and a run that ends with the speaker at rest
// ends without a step.  A run is open while the speaker plays channel 2's wave,
// and for 200 ms after the speaker's input last changed course (bit 0 or 1
// written, channel 2 reprogrammed while bit 1 is set); turning the wave off
// (bit 1 cleared while it played) ends it at once.  A speaker that no
// program uses makes no samples and costs nothing.
#include <algorithm>

#include "internal.h"
#include "pit.h"

namespace vpc {

namespace {

constexpr int64_t SAMPLE_NS = 20000;
constexpr int64_t DRIVEN = 16000;
constexpr int64_t HOLD_NS = 200000000;
constexpr int64_t NEVER = INT64_MIN / 2;
constexpr int END = 0;

class Speaker final : public Device {
public:
    Speaker() : Device("speaker") {
        m().bus.map(this, 0x61, 0x61, PORT_SAFE_POINT);
        channel_ = sound_channel("speaker", 16, true);
    }

    void reset() override {
        bits_ = 0;
        open_ = false;
        last_change_ = NEVER;
        set_live(false);
    }

    uint8_t in(uint16_t) override {
        Machine& mc = m();
        pit_peek_edge(2, mc.now());
        pit_peek_edge(1, mc.now());
        poll();
        mc.clock_read = mc.ticks_read = true;
        const int64_t t = mc.now();
        return static_cast<uint8_t>(bits_ | (pit_output(2, t) ? 0x20 : 0) | (pit_refresh(t) ? 0x10 : 0));
    }

    void out(uint16_t, uint8_t v) override {
        const int64_t t = pit_clock();
        make(t);
        const uint8_t old = bits_;
        const bool wave = playing_wave();
        bits_ = v & 0x0F;
        if ((old ^ bits_) & 0x01) pit_set_gate(2, (bits_ & 0x01) != 0, t);
        // The speaker's input changes with bit 1, and with the gate while
        // bit 1 is set; with bit 1 clear the channel may run for timing,
        // silent.
        const uint8_t flipped = old ^ bits_;
        if ((flipped & 0x02) || ((flipped & 0x01) && (bits_ & 0x02))) last_change_ = wave && !(bits_ & 0x02) ? NEVER : t;
        look_again(t);
    }

    void changing(int64_t t) { make(t); }
    void changed(int64_t t) {
        if (bits_ & 0x02) last_change_ = t;
        look_again(t);
    }

    void advance(int64_t t) override { make(t); }

    void event(int, int64_t at, int64_t) override {
        make(at);
        look_again(at);
    }

    void program_ended() override {
        const int64_t t = m().now();
        make(t);
        bits_ &= static_cast<uint8_t>(~0x03);
        pit_set_gate(2, false, t);
        last_change_ = NEVER;
        look_again(t);
    }

private:
    bool playing_wave() const { return (bits_ & 0x03) == 0x03 && pit_periodic(2); }
    bool sounding(int64_t t) const { return playing_wave() || t < last_change_ + HOLD_NS; }

    // A sample is the speaker's mean level over its 20 us, the exact time the
    // input is high in it (a box filter).  Point samples of a square wave
    // whose edges fall between them would move each edge to the next sample,
    // making every period a whole number of samples (a 3,000 Hz tone a mix
    // of 16- and 17-sample periods, heard as a buzz beneath it); the mean
    // puts each edge where it falls, in the sample's level, so the period is
    // kept and high tones alias far less.
    void put(int64_t width) {
        channel_->put(static_cast<int>((DRIVEN * acc_ + width / 2) / width));
        ++made_;
        acc_ = 0;
    }

    // Makes the samples due by `t` with the state as it has been since pos_.
    void make(int64_t t) {
        if (!open_) return;
        while (pos_ < t) {
            const int64_t window_end = origin_ + (made_ + 1) * SAMPLE_NS;
            const int64_t until = std::min(t, window_end);
            if (bits_ & 0x02) acc_ += pit_high_time(2, pos_, until);
            pos_ = until;
            if (pos_ == window_end) put(SAMPLE_NS * PIT_HZ);
        }
    }

    void look_again(int64_t t) {
        const bool on = sounding(t);
        if (on && !open_) {
            open_ = true;
            origin_ = pos_ = t;
            made_ = 0;
            acc_ = 0;
            channel_->begin(t, SAMPLE_NS);
            set_live(true);
        } else if (!on && open_) {
            // The sample under way is the mean of what has played of it.
            const int64_t start = origin_ + made_ * SAMPLE_NS;
            if (pos_ > start) put((pos_ - start) * PIT_HZ);
            channel_->end(pos_);
            open_ = false;
            set_live(false);
        }
        if (open_ && !playing_wave()) schedule(END, last_change_ + HOLD_NS);
        else cancel(END);
    }

    SoundChannel* channel_ = nullptr;
    uint8_t bits_ = 0;
    bool open_ = false;
    int64_t origin_ = 0, made_ = 0;
    int64_t pos_ = 0;                // made up to here
    int64_t acc_ = 0;                // the high time of the sample under way (ns x PIT_HZ)
    int64_t last_change_ = NEVER;
};

Speaker* the_speaker = nullptr;

} // namespace

std::unique_ptr<Device> make_speaker() {
    auto d = std::make_unique<Speaker>();
    the_speaker = d.get();
    return d;
}

void speaker_channel2_changing(int64_t t) {
    if (the_speaker) the_speaker->changing(t);
}
void speaker_channel2_changed(int64_t t) {
    if (the_speaker) the_speaker->changed(t);
}

} // namespace vpc
