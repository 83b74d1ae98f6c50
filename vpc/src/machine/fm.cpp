// The FM music chip: a YM3812 (OPL2) at ports 388h and 389h, and at the
// sound card's base + 8 and + 9 as the cards of the era had it (where BLASTER
// puts the card at reset; both pairs reach the one chip, and each gives way
// where another device's ports already are).
//
//   388h / base+8  write  the register index; read  the status
//   389h / base+9  write  the data for the indexed register
//
// The registers are the chip's own.  The status: bit 7 set when either
// timer has overflowed (unmasked), bit 6 timer 1, bit 5 timer 2; its low
// bits read 06h, as the YM3812's do.  Timer 1 counts in 80 us units and
// timer 2 in 320 us units from the values of registers 02h and 03h up to
// 256, where it overflows and reloads.  Register 04h: bit 7 resets both
// flags (the other bits are then ignored); otherwise bits 6 and 5 mask
// timers 1 and 2 (a masked timer sets no flag) and bits 0 and 1 start
// (set) or stop (clear) them.
//
// Time.  On the ISA bus every port access took about a microsecond, and
// programs of the era wait for the chip by reading its status: the
// detection sequence starts timer 1 at FFh (80 us) and reads the status a
// hundred times before it looks for the overflow.  The machine's clock does
// not move for a port access (its programs keep every frame and result they
// have), so the chip keeps its own clock: the machine's clock, or, when the
// chip's is ahead, its own, and each access to its ports moves it on by
// ACCESS_NS.  So a program that reads the status a hundred times sees 100 us
// pass on the chip, and nothing else in the machine sees any.  What it costs:
// within a burst of accesses the chip's timers run ahead of the machine's
// clock, and the lead dissolves as soon as the machine's clock passes it; the
// timers measure accesses, not the time the program computes between them.
// The sound keeps to the machine's clock: its samples are made only as far
// as the machine has come, and a write takes effect at the machine's moment,
// so the mixer is never handed sound from the machine's future.  Inside an
// interrupt handler the chip stays at the moment the interrupt came (as the
// sound card does), so a music player driven by the timer interrupt writes
// its notes at the ticks.
//
// Sound.  Nuked OPL3 (libadplug's emulator, in the OPL2 mode an OPL3 starts
// in) makes the chip's samples at its own rate, 49,716 Hz, so it never
// resamples.  The chip's sample clock runs free from the machine's reset:
// sample k plays from k x SAMPLE_NS (20,114 ns, the nearest whole number of
// nanoseconds to the chip's period of 14.318 MHz / 288) and is made once the
// machine's clock has passed its end, into the mixer's channel "fm" (16-bit
// signed mono); a register write takes effect from the sample after those
// that ended by its moment.  The channel is open only while the chip sounds:
// a run begins at a key-on (a channel's B0h-B8h bit 5, or a drum of BDh in
// rhythm mode) with the sample playing then, and ends once no key is on and
// every operator's envelope has been at its full attenuation, the chip
// silent, for QUIET_SAMPLES (100 ms).  While no run is open the emulator
// makes nothing and stands still, so a program that never plays a note
// costs nothing and sounds as it did without the chip.
#include <algorithm>
#include <memory>

extern "C" {
#include <adplug/nukedopl.h>
}

#include "internal.h"

namespace vpc {

namespace {

constexpr int64_t ACCESS_NS = 1000;                      // one ISA bus cycle, about
constexpr int64_t SAMPLE_NS = 20114;                     // 1 / 49,716 Hz, to the nanosecond
constexpr uint32_t CHIP_RATE = 49716;                    // the emulator's own rate: no resampling
constexpr int64_t QUIET_SAMPLES = 4972;                  // 100 ms at rest after the last key-off
constexpr int64_t TIMER_UNIT_NS[2] = {80000, 320000};    // timer 1, timer 2
constexpr uint8_t STATUS_LOW_BITS = 0x06;

struct Timer {
    bool running = false;
    bool masked = false;
    bool flag = false;
    int64_t next = 0;   // its next overflow, while running
};

class FmChip final : public Device {
public:
    FmChip() : Device("FM music chip"), opl_(std::make_unique<opl3_chip>()) {
        channel_ = sound_channel("fm", 16, true);
        OPL3_Reset(opl_.get(), CHIP_RATE);
    }

    void reset() override {
        Machine& mc = m();
        mc.bus.unmap(this);
        mc.bus.map(this, 0x388, 0x389, PORT_SAFE_POINT);
        const SoundCardSettings card = sound_card();
        if (card.present && card.base <= 0xFFF0)
            mc.bus.map(this, static_cast<uint16_t>(card.base + 8), static_cast<uint16_t>(card.base + 9), PORT_SAFE_POINT);
        silence(mc.now());   // the mixer has closed every channel
    }

    uint8_t in(uint16_t port) override {
        const int64_t t = access();
        if (port & 1) return 0xFF;   // the data port is write-only
        update_timers(t);
        uint8_t s = STATUS_LOW_BITS;
        if (timer_[0].flag) s |= 0x40;
        if (timer_[1].flag) s |= 0x20;
        if (s & 0x60) s |= 0x80;
        return s;
    }

    void out(uint16_t port, uint8_t v) override {
        const int64_t t = access();
        if (!(port & 1)) {
            index_ = v;
            return;
        }
        regs_[index_] = v;
        switch (index_) {
        case 0x02: case 0x03: update_timers(t); break;   // the count: from the next overflow
        case 0x04: timer_control(t, v); break;
        default: break;
        }
        OPL3_WriteReg(opl_.get(), index_, v);
        if (!channel_->open() && keyed()) begin_run(sound_time(t));
    }

    void advance(int64_t t) override {
        if (t > clock_) clock_ = t;
        advanced_ = t;
        make_until(t);
    }

    void program_ended() override {
        Machine& mc = m();
        advance(mc.now());
        end_run();
        silence(clock_);
    }

private:
    // The chip as at power-on: every register zero, the timers stopped,
    // no run, its clock at `t`.
    void silence(int64_t t) {
        OPL3_Reset(opl_.get(), CHIP_RATE);
        for (uint8_t& r : regs_) r = 0;
        index_ = 0;
        timer_[0] = timer_[1] = Timer{};
        clock_ = advanced_ = t;
        set_live(false);
    }

    // The chip's moment for a port access: its clock brought to the
    // machine's (but held at the interrupt's moment inside a handler), the
    // samples due by then made; the access then takes its time.
    int64_t access() {
        Machine& mc = m();
        if (!mc.servicing) {
            const int64_t now = mc.now();
            advanced_ = now;
            if (now > clock_) clock_ = now;
        }
        const int64_t t = clock_;
        make_until(sound_time(t));
        clock_ += ACCESS_NS;
        return t;
    }

    // The sound, though, keeps to the machine's clock (the moment the
    // machine was last brought to), never ahead of it: what is handed on is
    // what has played by then, whatever the chip's timers have counted.
    int64_t sound_time(int64_t t) const { return std::min(t, advanced_); }

    bool keyed() const {
        for (int c = 0; c < 9; ++c)
            if (regs_[0xB0 + c] & 0x20) return true;
        return (regs_[0xBD] & 0x20) && (regs_[0xBD] & 0x1F);
    }

    // Every operator of the nine channels fully attenuated: the chip makes
    // no sound (its output then stands at 0 or -1, the ones' complement of
    // zero on a negative half-wave, as the chip's own does).
    bool at_rest() const {
        for (int i = 0; i < 18; ++i)
            if (opl_->slot[i].eg_out < 0x1FF) return false;
        return true;
    }

    void begin_run(int64_t t) {
        next_sample_ = t / SAMPLE_NS;   // the sample playing at the key-on
        quiet_ = 0;
        channel_->begin(next_sample_ * SAMPLE_NS, SAMPLE_NS);
        set_live(true);
    }

    void end_run() {
        if (!channel_->open()) return;
        channel_->end();
        set_live(false);
    }

    // Makes the samples of the open run that end by `t`.
    void make_until(int64_t t) {
        while (channel_->open() && (next_sample_ + 1) * SAMPLE_NS <= t) {
            int16_t lr[2] = {0, 0};
            OPL3_Generate(opl_.get(), lr);   // both sides alike in the OPL2 mode
            channel_->put(lr[0]);
            ++next_sample_;
            quiet_ = at_rest() ? quiet_ + 1 : 0;
            if (quiet_ >= QUIET_SAMPLES && !keyed()) end_run();
        }
    }

    static int64_t period(int i, uint8_t count) {
        return static_cast<int64_t>(256 - count) * TIMER_UNIT_NS[i];
    }

    // The overflows up to `t`.
    void update_timers(int64_t t) {
        for (int i = 0; i < 2; ++i) {
            Timer& tm = timer_[i];
            if (!tm.running || tm.next > t) continue;
            const int64_t p = period(i, regs_[0x02 + i]);
            tm.next += ((t - tm.next) / p + 1) * p;
            if (!tm.masked) tm.flag = true;
        }
    }

    void timer_control(int64_t t, uint8_t v) {
        update_timers(t);
        if (v & 0x80) {
            timer_[0].flag = timer_[1].flag = false;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            Timer& tm = timer_[i];
            tm.masked = (v & (0x40 >> i)) != 0;
            const bool start = (v & (1 << i)) != 0;
            if (start && !tm.running) tm.next = t + period(i, regs_[0x02 + i]);
            tm.running = start;
        }
    }

    std::unique_ptr<opl3_chip> opl_;
    SoundChannel* channel_ = nullptr;
    uint8_t regs_[256] = {};
    uint8_t index_ = 0;
    Timer timer_[2];
    int64_t clock_ = 0;          // the chip's clock (at or ahead of the machine's)
    int64_t advanced_ = 0;       // the machine's moment the chip was last brought to
    int64_t next_sample_ = 0;    // the next sample of the run to make
    int64_t quiet_ = 0;          // zeros made in a row
};

} // namespace

std::unique_ptr<Device> make_fm_chip() { return std::make_unique<FmChip>(); }

} // namespace vpc
