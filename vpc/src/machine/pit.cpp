// The 8254 programmable interval timer at 40h-43h, and the BIOS's handler
// of its channel 0 (IRQ 0, vector 08h).
//
//   40h-42h  read and write   channels 0-2: the count to load, and the count
//                             (or what a latch command kept), a byte at a
//                             time as the channel's access mode says
//   43h      write            the control word: bits 7-6 the channel (11b:
//                             the read-back command), bits 5-4 the access
//                             mode (00b: latch the count; 01b low byte, 10b
//                             high byte, 11b low then high), bits 3-1 the
//                             mode (6 and 7 are 2 and 3), bit 0 BCD
//
// The input clock is 1,193,182 Hz.  Modes 0 (interrupt on terminal count),
// 2 (rate generator) and 3 (square wave) are the timer's own; 4 (software
// strobe) is too, and 1 and 5 count from their gate's rising edge as 0 and 4
// do.  A count of 0 is 65,536.  BCD counting is kept in the status byte but
// counts in binary.  A count written takes effect at once: the channel's
// period starts at the write (a PC's waits for the next clock, 838 ns, and
// in modes 2 and 3 for the end of the period under way), and from that
// reference point each moment of the channel (clock c at ref + ceil(c x 10^9
// / 1,193,182) ns) is exact integer arithmetic, so a rate never drifts.
//
// Channel 0's output is IRQ 0.  Channel 1 (the memory refresh, mode 2 with a
// count of 18) only counts.  Channel 2's gate is bit 0 of port 61h and its
// output is the PC speaker's (speaker.cpp).
//
// Channel 0 and the BIOS tick counter.  As long as no program has written
// channel 0 (its control word or its count) since reset, it keeps the
// power-on divisor 65,536 and the tick counter at 0040h:006Ch follows the
// clock (machine.cpp: ticks_at, tick_epoch), exactly as it always has: the
// interrupt is raised as an event only while the program has hooked IRQ 0's
// vector (08h, or wherever the controller puts IRQ 0) or 1Ch and the
// controller lets IRQ 0 through, so an idle program sleeps
// between edges, and a hooked 08h that never chains leaves the counter
// running.  The channel's count then reads as the one whose terminal counts
// are those ticks.  Once a program writes channel 0, the counter is taken
// over as it stands at that moment (the ticks the clock has counted; the
// fraction of the tick under way is dropped) and from then until reset the
// 8254 raises IRQ 0 at every rising edge of its output whenever the
// controller lets it through, and the BIOS's 08h handler adds one to the
// counter at each of its calls, as a PC's does: a program that speeds the
// timer up and calls the old handler at the right fraction of its
// interrupts keeps the time of day; one that never chains stops it.  The
// counter never rolls over at midnight (in neither regime).
//
// Reads of the counts are polls, and their channel's next change of output
// (or reload) becomes an edge of the clock, so a program that waits on
// them in a busy loop sleeps without passing what it waits for.
#include <algorithm>
#include <cstring>

#include "internal.h"
#include "pit.h"

namespace vpc {

namespace {

__extension__ typedef __int128 i128;

constexpr int64_t F = PIT_HZ;
constexpr int64_t Q = NS_PER_SECOND;

struct Counter {
    uint8_t mode = 3;
    uint8_t access = 3;       // 1 low byte, 2 high byte, 3 low then high
    uint8_t control = 0x36;   // bits 5-0 of its last control word
    uint32_t count = 65536;   // the count loaded, 1 to 65,536
    bool loaded = true;       // a count written since the control word
    bool gate = true;
    bool triggered = false;   // modes 1 and 5: the gate rose since the count
    bool running = true;      // counting now
    int64_t ref = 0;          // when the counting began (or resumed)
    int64_t base = 0;         // clocks counted before ref (a pause of the gate)
    bool null_count = false;  // status bit 6: a count written, not yet loaded
    // The program's side.
    bool write_high = false;  // the next byte written is the high one
    uint8_t low_written = 0;
    bool read_high = false;   // the next byte read is the high one
    bool latched = false;
    uint16_t latch = 0;
    bool status_latched = false;
    uint8_t status = 0;

    bool periodic() const { return mode == 2 || mode == 3; }
    bool one_shot_triggered() const { return mode == 1 || mode == 5; }
    // Modes 2 and 3 count at least 2 (1 is not a count they take).
    int64_t n() const { return periodic() ? std::max<int64_t>(count, 2) : count; }

    // Clocks counted by `t`.
    int64_t clocks(int64_t t) const {
        if (!running || t <= ref) return base;
        return base + static_cast<int64_t>(static_cast<i128>(t - ref) * F / Q);
    }
    // The first time the channel has counted `c` clocks (c >= base).
    int64_t time_of(int64_t c) const {
        return ref + static_cast<int64_t>((static_cast<i128>(c - base) * Q + F - 1) / F);
    }
    // The output after `k` clocks of a count.
    bool out_at(int64_t k) const {
        const int64_t N = n();
        switch (mode) {
        case 0: case 1: return k >= N;
        case 2: return k % N != N - 1;
        case 3: return k % N < (N + 1) / 2;
        default: return k != N;   // 4, 5
        }
    }
    bool output(int64_t t) const {
        if (!loaded) return mode != 0;   // mode 0 goes low at its control word
        if (periodic() && !gate) return true;
        if (one_shot_triggered() && !triggered) return true;
        return out_at(clocks(t));
    }
    // The count a read finds at `t`.
    uint16_t value(int64_t t) const {
        const int64_t N = n();
        if (!loaded || (one_shot_triggered() && !triggered)) return static_cast<uint16_t>(count);
        const int64_t k = clocks(t);
        switch (mode) {
        case 2: return static_cast<uint16_t>(N - k % N);
        case 3: {
            // Down by two each clock, reloaded at each half; an odd count
            // loads N - 1 and its first half is one clock longer (it rests
            // a clock at 0).
            const int64_t h = k % N;
            if (N % 2 == 0) return static_cast<uint16_t>(N - 2 * (h % (N / 2)));
            const int64_t first = (N + 1) / 2;
            return static_cast<uint16_t>(N - 1 - 2 * (h < first ? h : h - first));
        }
        default: return static_cast<uint16_t>(static_cast<uint64_t>(N - k));   // wraps on past 0
        }
    }
    // The first clock after `k` at which the output rises; -1 for none.
    int64_t next_rise(int64_t k) const {
        const int64_t N = n();
        if (periodic()) return (k / N + 1) * N;
        const int64_t r = mode == 0 || mode == 1 ? N : N + 1;
        return r > k ? r : -1;
    }
    // The first clock after `k` at which the output changes or the count
    // reloads or wraps.
    int64_t next_change(int64_t k) const {
        const int64_t N = n();
        if (periodic()) {
            const int64_t start = k / N * N;
            const int64_t mid = start + (mode == 3 ? (N + 1) / 2 : N - 1);
            return mid > k ? mid : start + N;
        }
        if (N > k) return N;
        if ((mode == 4 || mode == 5) && N + 1 > k) return N + 1;
        return N + ((k - N) / 65536 + 1) * 65536;
    }
    // How long the output is high up to X (in clocks x 10^9 since the
    // count's start) while it counts.
    i128 high_upto(i128 x) const {
        const i128 N = n();
        switch (mode) {
        case 0: case 1: return std::max<i128>(0, x - N * Q);
        case 2: case 3: {
            const i128 period = N * Q;
            const i128 high = (mode == 3 ? (N + 1) / 2 : N - 1) * Q;
            return x / period * high + std::min(x % period, high);
        }
        default: return x - std::min<i128>(std::max<i128>(x - N * Q, 0), Q);
        }
    }
    i128 position(int64_t t) const {
        return static_cast<i128>(base) * Q + (running && t > ref ? static_cast<i128>(t - ref) * F : 0);
    }
    bool counting() const { return running && loaded && !(one_shot_triggered() && !triggered); }
};

void bios_timer();

constexpr int TICK = 0;   // channel 0's interrupt
constexpr int PEEK = 1;   // the next change a reader of the timer waits for
constexpr int WAKE = 2;   // the end of dos::delay

class IntervalTimer final : public Device {
public:
    IntervalTimer() : Device("interval timer") { m().bus.map(this, 0x40, 0x43, PORT_SAFE_POINT); }

    Counter ch[3];
    int64_t time = 0;   // where the service has brought the devices

    void reset() override {
        Machine& mc = m();
        mc.bios_vectors[0x08] = mc.vectors[0x08] = bios_timer;
        time = mc.now();
        // As the BIOS leaves them: channel 0 square waves of 65,536 (the
        // ticks), channel 1 the refresh, channel 2 the beep's 1,331
        // (896 Hz), its gate closed.
        ch[0] = Counter{};
        ch[0].ref = mc.tick_epoch;
        ch[1] = Counter{};
        ch[1].mode = 2;
        ch[1].control = 0x34;
        ch[1].count = 18;
        ch[1].ref = time;
        ch[2] = Counter{};
        ch[2].control = 0x36;
        ch[2].count = 1331;
        ch[2].gate = false;
        ch[2].running = false;
        ch[2].ref = time;
        update0(true);
    }

    Counter& counter(int i) {
        // Untouched, channel 0 counts the clock's ticks (set_tick_count moves them).
        if (i == 0 && !m().ticks_counted) ch[0].ref = m().tick_epoch;
        return ch[i];
    }

    uint8_t in(uint16_t port) override {
        if (port == 0x43) return 0xFF;   // the control register cannot be read
        const int i = port - 0x40;
        Machine& mc = m();
        peek_edge(i, mc.now());
        poll();
        mc.clock_read = mc.ticks_read = true;
        Counter& c = counter(i);
        if (c.status_latched) {
            c.status_latched = false;
            return c.status;
        }
        const uint16_t v = c.latched ? c.latch : c.value(mc.now());
        switch (c.access) {
        case 1: c.latched = false; return static_cast<uint8_t>(v);
        case 2: c.latched = false; return static_cast<uint8_t>(v >> 8);
        default:
            if (!c.read_high) {
                c.read_high = true;
                return static_cast<uint8_t>(v);
            }
            c.read_high = false;
            c.latched = false;
            return static_cast<uint8_t>(v >> 8);
        }
    }

    void out(uint16_t port, uint8_t v) override {
        const int64_t t = pit_clock();
        if (port == 0x43) {
            control(v, t);
            return;
        }
        const int i = port - 0x40;
        Counter& c = counter(i);
        uint32_t value = 0;
        switch (c.access) {
        case 1: value = v; break;
        case 2: value = static_cast<uint32_t>(v) << 8; break;
        default:
            if (!c.write_high) {
                c.write_high = true;
                c.low_written = v;
                return;
            }
            c.write_high = false;
            value = c.low_written | static_cast<uint32_t>(v) << 8;
            break;
        }
        if (i == 0) take_over(t);
        if (i == 2) speaker_channel2_changing(t);
        c.count = value == 0 ? 65536 : value;
        c.loaded = true;
        c.null_count = false;
        c.triggered = false;
        c.ref = t;
        c.base = 0;
        c.running = c.one_shot_triggered() ? false : c.gate;
        if (i == 0) update0(true);
        if (i == 2) speaker_channel2_changed(t);
    }

    void advance(int64_t t) override { time = t; }

    void event(int id, int64_t at, int64_t) override {
        if (id != TICK) return;   // PEEK and WAKE are edges only
        raise_irq(0);
        if (!m().ticks_counted) {
            schedule(TICK, next_tick_after(at));
            return;
        }
        const Counter& c = counter(0);
        const int64_t r = c.next_rise(c.clocks(at));
        if (r >= 0) schedule(TICK, c.time_of(r));
        else set_live(false);   // a one-shot that has fired
    }

    // Catching up after a stall: the interrupts missed make one, the last
    // that has passed.
    void overrun(int64_t now) override {
        time = now;
        int64_t last = 0;
        if (!m().ticks_counted) {
            last = tick_time(ticks_at(now));
        } else {
            const Counter& c = counter(0);
            if (!c.periodic() || !c.counting()) return;
            last = c.time_of(c.clocks(now) / c.n() * c.n());
        }
        const int64_t next = m().sched.when(this, TICK);
        if (next != INT64_MAX && next < last) schedule(TICK, last);
    }

    void interrupts_changed(uint8_t old_mask, int vector) override {
        const bool line_opened = vector < 0 && (old_mask & 0x01) && !(m().pic.imr & 0x01);
        const int irq0 = m().pic.vector_base;
        if (!m().ticks_counted) update0(vector == irq0 || vector == 0x1C || line_opened);
        else update0(line_opened);
    }

    void set_gate(int i, bool gate, int64_t t) {
        Counter& c = counter(i);
        if (c.gate == gate) return;
        c.gate = gate;
        if (!c.loaded) return;
        if (!gate) {
            // Modes 0 and 4 pause, 2 and 3 stop with their output high; a
            // triggered one-shot goes on.
            if (c.one_shot_triggered()) return;
            c.base = c.clocks(t);
            c.running = false;
        } else {
            // 0 and 4 go on; 2 and 3 start their count again; 1 and 5 are
            // triggered.
            if (c.one_shot_triggered() || c.periodic()) c.base = 0;
            if (c.one_shot_triggered()) c.triggered = true;
            c.ref = t;
            c.running = true;
        }
        if (i == 0) update0(true);
    }

    // One edge for the readers: the earliest change still to come.
    void peek_edge(int i, int64_t t) {
        const Counter& c = counter(i);
        if (!c.counting()) return;
        const int64_t at = c.time_of(c.next_change(c.clocks(t)));
        const int64_t pending = m().sched.when(this, PEEK);
        if (pending > t && pending <= at) return;
        schedule(PEEK, at);
    }

    void wake_at(int64_t t) {
        if (t == INT64_MAX) cancel(WAKE);
        else schedule(WAKE, t);
    }

private:
    static int64_t next_tick_after(int64_t t) { return tick_time(ticks_at(t) + 1); }

    void control(uint8_t v, int64_t t) {
        const int sel = v >> 6;
        const int rw = (v >> 4) & 3;
        if (sel == 3) {
            // Read-back: bit 5 clear latches the counts, bit 4 clear the
            // status, of the channels bits 1-3 name.
            for (int i = 0; i < 3; ++i) {
                if (!(v & (2 << i))) continue;
                Counter& c = counter(i);
                if (!(v & 0x10) && !c.status_latched) {
                    c.status = static_cast<uint8_t>((c.output(t) ? 0x80 : 0) | (c.null_count ? 0x40 : 0) | c.control);
                    c.status_latched = true;
                }
                if (!(v & 0x20)) latch(c, t);
            }
            return;
        }
        Counter& c = counter(sel);
        if (rw == 0) {
            latch(c, t);
            return;
        }
        if (sel == 0) take_over(t);
        if (sel == 2) speaker_channel2_changing(t);
        int mode = (v >> 1) & 7;
        if (mode > 5) mode -= 4;
        c.mode = static_cast<uint8_t>(mode);
        c.access = static_cast<uint8_t>(rw);
        c.control = static_cast<uint8_t>(v & 0x3F);
        c.loaded = false;
        c.running = false;
        c.triggered = false;
        c.null_count = true;
        c.write_high = c.read_high = false;
        c.latched = c.status_latched = false;
        c.base = 0;
        c.ref = t;
        if (sel == 0) update0(true);
        if (sel == 2) speaker_channel2_changed(t);
    }

    // The counter latch command: the count now, kept until it is read (a
    // second latch before then changes nothing).
    static void latch(Counter& c, int64_t t) {
        if (c.latched) return;
        c.latch = c.value(t);
        c.latched = true;
    }

    // The first write to channel 0: the tick counter goes on from what the
    // clock has counted, and is counted by the BIOS's handler from now on.
    static void take_over(int64_t t) {
        Machine& mc = m();
        if (mc.ticks_counted) return;
        const uint32_t ticks = ticks_at(mc, t);
        std::memcpy(mc.lowmem + 0x46C, &ticks, 4);
        mc.ticks_counted = true;
    }

    // Channel 0's interrupt as an event.  Untouched, only while the program
    // hooks 08h or 1Ch and the line is open (`recount`: from the next tick
    // after now); once written, whenever the line is open.
    void update0(bool recount) {
        const Machine& mc = m();
        const bool open = !(mc.pic.imr & 0x01);
        if (!mc.ticks_counted) {
            // Hooked: the handler the controller runs for IRQ 0 (wherever its
            // vectors are) is not the BIOS's timer, or 1Ch is the program's.
            const bool hooked = mc.vectors[mc.pic.vector_base] != mc.bios_vectors[0x08] ||
                                mc.vectors[0x1C] != mc.bios_vectors[0x1C];
            const bool live = hooked && open;
            set_live(live);
            if (!live) cancel(TICK);
            else if (recount || mc.sched.when(this, TICK) == INT64_MAX) schedule(TICK, next_tick_after(now()));
            return;
        }
        const Counter& c = counter(0);
        const int64_t t = pit_clock();
        const int64_t r = c.counting() ? c.next_rise(c.clocks(t)) : -1;
        const bool live = open && r >= 0;
        set_live(live);
        if (!live) cancel(TICK);
        else if (recount || mc.sched.when(this, TICK) == INT64_MAX) schedule(TICK, c.time_of(r));
    }
};

IntervalTimer* the_timer = nullptr;

// The BIOS's 08h: counts the tick (once the 8254 drives it), calls the
// user's tick hook (1Ch) and ends the interrupt.
void bios_timer() {
    Machine& mc = m();
    if (mc.ticks_counted) {
        uint32_t ticks;
        std::memcpy(&ticks, mc.lowmem + 0x46C, 4);
        ++ticks;
        std::memcpy(mc.lowmem + 0x46C, &ticks, 4);
    }
    mc.vectors[0x1C]();
    mc.pic.write(0x20, 0x20);
}

} // namespace

std::unique_ptr<Device> make_interval_timer() {
    auto d = std::make_unique<IntervalTimer>();
    the_timer = d.get();
    return d;
}

int64_t pit_clock() {
    Machine& mc = m();
    return mc.servicing && the_timer ? the_timer->time : mc.now();
}

bool pit_output(int ch, int64_t t) { return the_timer->counter(ch).output(t); }

int64_t pit_high_time(int ch, int64_t a, int64_t b) {
    if (b <= a) return 0;
    const Counter& c = the_timer->counter(ch);
    if (!c.counting() || (c.periodic() && !c.gate)) return c.output(a) ? (b - a) * F : 0;
    return static_cast<int64_t>(c.high_upto(c.position(b)) - c.high_upto(c.position(a)));
}

bool pit_periodic(int ch) {
    const Counter& c = the_timer->counter(ch);
    return c.periodic() && c.counting();
}

bool pit_refresh(int64_t t) {
    const Counter& c = the_timer->counter(1);
    return c.loaded && (c.clocks(t) / c.n()) % 2 == 1;
}

void pit_set_gate(int ch, bool gate, int64_t t) { the_timer->set_gate(ch, gate, t); }

void pit_peek_edge(int ch, int64_t t) { the_timer->peek_edge(ch, t); }

void pit_wake_at(int64_t t) { the_timer->wake_at(t); }

} // namespace vpc
