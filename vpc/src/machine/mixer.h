// The one mixer: every sound channel of every device, taken to one output
// stream of 16-bit signed frames at SOUND_RATE on the machine's clock, and
// handed to the backend (Backend::sound).  mixer.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device.h"
#include "vpc/machine.h"

namespace vpc {

class Mixer {
public:
    // The channel of that name, made the first time it is asked for.
    SoundChannel* channel(const std::string& name, int bits, bool is_signed);
    SoundChannel* find(const std::string& name) const;
    std::vector<std::string> names() const;
    bool set_tap(const std::string& name, SoundTap tap);

    // Mixes every frame that every open channel has made, hands the frames
    // to the backend and each channel's new samples to its tap; with no
    // channel open, the output's run ends there.
    void hand_over();
    // A run of the output is open (some channel sounds, or did a moment ago).
    bool playing() const { return run_open_; }
    // A channel's run began (the output's run with it, told at once) or ended.
    void channel_began(int64_t start_ns);
    void channel_ended();
    // The machine starts: every channel silent, nothing held.
    void reset();

private:
    struct Tapped {
        std::string name;
        SoundTap tap;
    };
    void tap_channels();
    void send(const int16_t* frames, size_t count, int64_t first, bool ends);
    std::vector<std::unique_ptr<SoundChannel>> channels_;
    std::vector<Tapped> taps_;
    bool run_open_ = false;
    int64_t next_frame_ = 0;     // the output's next frame to mix
    std::vector<int16_t> out_;   // frames being handed over
    std::vector<int> scratch_;
};

} // namespace vpc
