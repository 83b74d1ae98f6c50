// The machine's devices and what they plug into: the I/O port bus, the one
// scheduler of timed events, the interrupt lines and the one sound mixer.
//
// A device is one class in a file of its own.  It
//   - takes its ports on the bus (`PortBus::map`), with read and write
//     handlers for bytes and, where it wants them, words;
//   - schedules and cancels its events on the machine's clock
//     (`schedule`, `cancel`), which the scheduler fires in time order at the
//     machine's safe points (`event`);
//   - raises its interrupt line at the interrupt controller (`raise_irq`)
//     and hears when the controller's mask or a vector changes;
//   - resets with the machine (`reset`);
//   - may own sound channels of the mixer (`Mixer::channel`), which it
//     fills with samples at its own rate and format in the machine's time.
// The machine keeps the devices in one list (devices.cpp); nothing else
// names them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vpc {

class Device;

// --- the port bus -------------------------------------------------------------------
// Which device answers each of the 65,536 ports.  A range taken first keeps
// its ports when a later one overlaps it (a device that moves with its
// settings, such as the sound card, takes its ports at reset, after the
// machine's own).  A port nobody answers reads FFh and ignores writes.
enum PortFlags : unsigned {
    // The interrupt service runs before each access, and after each write
    // (what was written may let an interrupt through): every port but the
    // VGA's is such a safe point.
    PORT_SAFE_POINT = 1,
    // Word accesses go to the device's word handlers (otherwise they are
    // two byte accesses, low byte first).
    PORT_WORDS = 2,
};

// Handlers a device may give instead of its virtual ones, for ports read
// and written in drawing loops: called directly, as plain functions, with no
// safe point around them.
struct PortDirect {
    uint8_t (*in)(uint16_t port) = nullptr;
    void (*out)(uint16_t port, uint8_t value) = nullptr;
    void (*out_word)(uint16_t port, uint16_t value) = nullptr;
};

class PortBus {
public:
    PortBus();
    // Gives `device` the ports first..last.
    void map(Device* device, uint16_t first, uint16_t last, unsigned flags) { map(device, first, last, flags, PortDirect{}); }
    void map(Device* device, uint16_t first, uint16_t last, unsigned flags, const PortDirect& direct);
    // Takes every port of `device` away.
    void unmap(Device* device);

    inline uint8_t in(uint16_t port);
    inline void out(uint16_t port, uint8_t value);
    inline uint16_t in_word(uint16_t port);
    inline void out_word(uint16_t port, uint16_t value);

private:
    static constexpr size_t MAX_RANGES = 64;
    struct Range {
        Device* device = nullptr;
        uint16_t first = 0, last = 0;
        unsigned flags = PORT_SAFE_POINT;   // an unanswered port is a safe point too
        PortDirect direct;
        uint64_t rank = 0;                  // when it was taken: the lower keeps a port
    };
    // The range that answers `port` now, or 0.
    uint8_t best_for(uint32_t port) const;
    Range ranges_[MAX_RANGES];    // [0]: nobody; free slots have no device
    uint64_t taken_ = 0;          // ranges taken so far, for their ranks
    uint8_t owner_[65536] = {};   // port -> index into ranges_
};

// --- the scheduler ------------------------------------------------------------------
// Every timed event of every device, on the machine's clock.  The service
// fires them in time order (events at the same time in the order they were
// scheduled) at the safe points, running the interrupt handlers they let
// through between them; `next_after` makes each an edge that no sleep passes.
class Scheduler {
public:
    // Sets (or moves) event `id` of `device` to `at`.
    void schedule(Device* device, int id, int64_t at);
    void cancel(Device* device, int id);
    // When event `id` of `device` is due, or INT64_MAX.
    int64_t when(const Device* device, int id) const;
    // The earliest event, or INT64_MAX.
    int64_t next() const { return next_; }
    // The earliest event after `t`, or INT64_MAX.
    int64_t next_after(int64_t t) const;
    // Fires every event due at or before `t`, in time order; each event is
    // told `t`, the time the machine is being brought to.
    void run_due(int64_t t);
    void clear();

private:
    struct Event {
        int64_t at;
        uint64_t order;
        Device* device;
        int id;
    };
    void update_next();
    std::vector<Event> events_;
    uint64_t order_ = 0;
    int64_t next_ = INT64_MAX;
};

// --- sound channels -----------------------------------------------------------------
// A sound channel: a device's own output, samples at its own rate and format
// in the machine's time.  A run of sound begins at a time with a sample
// period, then each sample put plays for one period after the one before; a
// run ends when the device falls silent.  The mixer takes every channel to
// its one output stream (mixer.cpp).
class SoundChannel {
public:
    SoundChannel(std::string name, int bits, bool is_signed) : name_(std::move(name)), bits_(bits), signed_(is_signed) {}
    const std::string& name() const { return name_; }
    int bits() const { return bits_; }
    bool is_signed() const { return signed_; }

    // A run begins: its first sample plays from `start_ns` for `period_ns`.
    // A run still open ends first.
    void begin(int64_t start_ns, int64_t period_ns);
    // The run's next sample, in the channel's format (8-bit values 0-255 or
    // -128-127, 16-bit -32768-32767).
    void put(int sample);
    // The run ends after its last sample, or at `at` when that comes first
    // (a last sample cut short: it plays up to `at` only).
    void end(int64_t at = INT64_MAX);
    bool open() const { return open_; }
    // Where the channel's output is made up to: the end of its last sample.
    int64_t made_until() const;

private:
    friend class Mixer;
    struct Run {
        int64_t start = 0, period = 0;
        std::vector<int16_t> samples;   // as the device put them, not yet let go
        size_t dropped = 0;             // samples before them, mixed and let go
        size_t tapped = 0;              // samples (of all) handed to the channel's tap
        bool ended = false;
        bool told_end = false;          // the tap has been told it ended
        int64_t cut = INT64_MAX;        // where the run ends, when within its last sample
        int64_t time_of(size_t i) const { return start + static_cast<int64_t>(i) * period; }
        int64_t end_time() const {
            const int64_t end = time_of(dropped + samples.size());
            return cut < end ? cut : end;
        }
    };
    std::string name_;
    int bits_;
    bool signed_;
    bool open_ = false;
    std::vector<Run> runs_;   // not yet mixed away, oldest first
    size_t pending_ = 0;      // samples put since the last hand-over
};

// --- devices ------------------------------------------------------------------------
class Device {
public:
    explicit Device(const char* name) : name_(name) {}
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    const char* name() const { return name_; }

    // Its ports (those it took on the bus).
    virtual uint8_t in(uint16_t port) { (void)port; return 0xFF; }
    virtual void out(uint16_t port, uint8_t value) { (void)port; (void)value; }
    // Word accesses, for ports taken with PORT_WORDS.
    virtual uint16_t in_word(uint16_t port);
    virtual void out_word(uint16_t port, uint16_t value);

    // Resets with the machine (its settings read again): called in the
    // list's order (the interrupt controller, which sets every vector to the
    // BIOS's own, before the devices that install BIOS handlers), after the
    // memory and the clock are reset and every event cancelled.
    virtual void reset() {}
    // Event `id`, scheduled for `at`, is due; the machine is being brought
    // to `now` (>= at).
    virtual void event(int id, int64_t at, int64_t now) { (void)id; (void)at; (void)now; }
    // Before events at `t` fire: a device that makes sound brings its
    // output up to `t` (inside an interrupt handler, the time its
    // interrupt came).
    virtual void advance(int64_t t) { (void)t; }
    // The service ran as many handlers as one safe point allows and gives up
    // at `now`: a device whose events fell behind catches up as its
    // hardware would.
    virtual void overrun(int64_t now) { advance(now); }
    // The interrupt controller's mask register changed, or vector `vector`
    // was set (-1 for a mask change).
    virtual void interrupts_changed(uint8_t old_mask, int vector) { (void)old_mask; (void)vector; }
    // A DMA channel's registers were written (a device that takes its data
    // by DMA may have to wait, or go on).
    virtual void dma_changed() {}
    // The program has ended: whatever it started stops.
    virtual void program_ended() {}

protected:
    // Helpers for the machine's services.
    void schedule(int id, int64_t at);
    void cancel(int id);
    void raise_irq(int irq);
    // While true the machine neither sleeps past edges nor skips the
    // service: the device may interrupt or is making sound.
    void set_live(bool live);
    // A sound channel of this device's in the mixer.
    SoundChannel* sound_channel(const std::string& name, int bits, bool is_signed);
    int64_t now() const;

private:
    friend struct Machine;
    const char* name_;
    uint32_t live_bit_ = 0;
};

// The machine's devices in the order they take their ports and reset
// (devices.cpp).
std::vector<std::unique_ptr<Device>> make_devices();

} // namespace vpc
