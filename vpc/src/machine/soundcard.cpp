// The sound card: the DSP of an 8-bit card of the early 1990s (version
// 2.01) at the base address that BLASTER gives, with its interrupt and DMA
// channel.  Its ports, from the base:
//
//   +6  write   reset: 1 then 0; the DSP then answers AAh at +A
//   +A  read    data from the DSP
//   +C  write   a command or its argument; read: bit 7 clear when the DSP
//               takes a write (always, here)
//   +E  read    bit 7 set when +A has data; reading it acknowledges the
//               8-bit interrupt
//
// The commands: 10h direct output of the next byte; 14h single-cycle DMA
// output of (the next two bytes, low first) + 1 bytes; 1Ch auto-initialised
// DMA output, a block at a time of the size 48h set (two bytes, + 1); 40h the
// time constant (one byte: a sample every 256 - it microseconds, at most
// 22,727 a second, the card's fastest: above D4h it plays as D4h); D0h halt
// and D4h continue the DMA output; D1h and D3h speaker on and off (off: the
// output is silent, the DMA goes on); D8h the speaker's state (FFh on);
// DAh ends auto-initialised output after the block playing; E0h answers the
// complement of its argument; E1h the version, 02h then 01h; F2h raises the
// interrupt.  Anything else is ignored, as by the card.
//
// The output is made in the machine's time: sample k of a run ends at
// origin + (k + 1) x period, and is made once the clock has passed that
// point, taking its byte from the DMA controller then (or the DAC's level
// in direct output).  A DMA block ends, and the card's interrupt is raised,
// at the end of its last sample; the card holds its interrupt line until
// the program reads +E, and the controller sees an interrupt only when the
// line goes up.  A block the DMA controller cannot feed (its channel masked)
// waits, silent.  A run that the program continues at once (the next block
// started from the interrupt handler, at the moment the last one ended)
// goes on without a gap; one that is not continued ends a sample later, and
// direct output ends 200 ms after its last byte: the card is then silent
// and makes no samples.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "internal.h"

namespace vpc {

namespace {

constexpr int64_t DIRECT_HOLD_NS = 200000000;
constexpr uint8_t SILENCE = 0x80;
constexpr uint8_t DSP_VERSION[2] = {0x02, 0x01};

// The card's state.
struct SoundCard {
    // Settings, from BLASTER at reset.
    bool present = true;
    uint16_t base = 0x220;
    int irq = 5;      // -1: no interrupt line the interrupt controller takes
    int dma = 1;      // -1: no DMA channel

    // The DSP.
    bool in_reset = false;
    uint8_t out[16] = {};     // bytes for the program to read at base+A
    int out_head = 0, out_count = 0;
    uint8_t last_read = 0xFF;
    uint8_t cmd = 0;          // command waiting for its argument bytes
    int args_needed = 0, args_have = 0;
    uint8_t args[2] = {};
    uint8_t time_constant = 0xA6;
    bool speaker = false;
    uint8_t level = 0x80;     // the DAC's value in direct output
    uint32_t block_size = 0x800;   // bytes of an auto-initialised block (48h)
    bool irq_line = false;    // asserted until the program reads base+E

    enum Mode { IDLE, DIRECT, SINGLE, AUTO };
    Mode mode = IDLE;
    bool halted = false;
    bool exit_auto = false;   // the auto-initialised output ends with this block
    uint32_t remaining = 0;   // bytes left in the DMA block
    int64_t last_direct = 0;  // time of the last direct output byte

    // The output: a run of samples on a grid from `origin`, sample k ending
    // at origin + (k + 1) * period.  Samples are made once their time has
    // passed (the DMA byte is fetched then), up to `time`, into the card's
    // channel of the mixer.
    int64_t time = 0;         // the card has played up to here
    bool open = false;        // a run is going (also just after its last sample)
    int64_t origin = 0;
    int64_t period = 90000;
    int64_t made = 0;         // samples made in this run
    SoundChannel* channel = nullptr;

    bool playing() const { return mode != IDLE && !halted; }
    int64_t run_end() const { return origin + made * period; }
};

SoundCard card_state;
SoundCard& card() { return card_state; }

void card_advance(int64_t t);
void card_reschedule();

// Where the card sits, from BLASTER: "A" the base in hexadecimal, "I" the
// interrupt and "D" the 8-bit DMA channel in decimal, each field a letter and
// its value, separated by spaces; fields that are missing or unreadable keep
// A220, I5, D1.  No BLASTER at all means those; an empty one, no card.
void read_settings(SoundCard& c) {
    c.present = true;
    c.base = 0x220;
    c.irq = 5;
    c.dma = 1;
    const char* text = std::getenv("BLASTER");
    if (!text) return;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') {
        c.present = false;
        return;
    }
    while (*p) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(*p++)));
        const int radix = letter == 'A' ? 16 : 10;
        long value = 0;
        int digits = 0;
        for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
            const int d = std::isdigit(static_cast<unsigned char>(*p))
                              ? *p - '0'
                              : std::toupper(static_cast<unsigned char>(*p)) - 'A' + 10;
            if (d >= radix) break;
            if (value < 0x100000) value = value * radix + d;
            ++digits;
        }
        const bool whole = digits > 0 && (*p == '\0' || *p == ' ' || *p == '\t');
        while (*p && *p != ' ' && *p != '\t') ++p;
        if (!whole) continue;
        if (letter == 'A' && value <= 0xFFF0) c.base = static_cast<uint16_t>(value);
        if (letter == 'I') c.irq = value == 9 ? 2 : (value >= 2 && value <= 7 ? static_cast<int>(value) : -1);
        if (letter == 'D') c.dma = value <= 3 ? static_cast<int>(value) : -1;
    }
}

// A sample every 256 - TC microseconds, but no faster than the card's 8-bit
// output goes (about 23 kHz): time constants above D4h play as D4h.
constexpr uint8_t FASTEST_TIME_CONSTANT = 0xD4;
int64_t period_of(uint8_t time_constant) {
    return static_cast<int64_t>(256 - std::min(time_constant, FASTEST_TIME_CONSTANT)) * 1000;
}

// The card's own moment: inside a handler the moment its interrupt came
// (the service holds the card there), otherwise now.
int64_t card_clock() {
    Machine& mc = m();
    if (!mc.servicing) card_advance(mc.now());
    return card().time;
}

void answer(SoundCard& c, uint8_t v) {
    if (c.out_count == static_cast<int>(sizeof c.out)) return;   // the DSP's buffer is full
    c.out[(c.out_head + c.out_count) % sizeof c.out] = v;
    ++c.out_count;
}

void raise_interrupt(SoundCard& c) {
    if (c.irq_line) return;   // no new edge until the program acknowledges
    c.irq_line = true;
    if (c.irq >= 0) m().pic.raise(c.irq);
}

void set_open(SoundCard& c, bool open);

void close_run(SoundCard& c) {
    if (!c.open) return;
    c.channel->end();
    set_open(c, false);
}

// Output starts (or goes on) at `t` in `mode`: a run already open at the
// same rate continues on its grid, otherwise a new run begins at `t`.
void start_output(SoundCard& c, SoundCard::Mode mode, int64_t t) {
    const int64_t period = period_of(c.time_constant);
    if (!c.open || c.period != period) {
        close_run(c);
        set_open(c, true);
        c.origin = t;
        c.period = period;
        c.made = 0;
        c.channel->begin(t, period);
    }
    c.mode = mode;
    c.halted = false;
}

void start_dma(SoundCard& c, SoundCard::Mode mode, uint32_t bytes) {
    const int64_t t = card_clock();
    c.remaining = bytes;
    c.exit_auto = false;
    start_output(c, mode, t);
}

void run_command(SoundCard& c) {
    const uint32_t length = static_cast<uint32_t>(c.args[0] | (c.args[1] << 8)) + 1;
    switch (c.cmd) {
    case 0x10: {
        const int64_t t = card_clock();
        c.level = c.args[0];
        c.last_direct = t;
        if (c.mode == SoundCard::IDLE || c.mode == SoundCard::DIRECT || c.halted) start_output(c, SoundCard::DIRECT, t);
        break;
    }
    case 0x14: start_dma(c, SoundCard::SINGLE, length); break;
    case 0x40: {
        const int64_t t = card_clock();
        c.time_constant = c.args[0];
        if (c.open && c.period != period_of(c.time_constant)) {
            const SoundCard::Mode mode = c.mode;
            const bool halted = c.halted;
            close_run(c);
            if (mode != SoundCard::IDLE && !halted) start_output(c, mode, t);
            else c.mode = mode;
            c.halted = halted;
        }
        break;
    }
    case 0x48: c.block_size = length; break;
    case 0xE0: answer(c, static_cast<uint8_t>(~c.args[0])); break;
    default: break;
    }
}

void command(SoundCard& c, uint8_t v) {
    if (c.args_needed > 0) {
        c.args[c.args_have++] = v;
        if (c.args_have == c.args_needed) {
            c.args_needed = 0;
            run_command(c);
        }
        return;
    }
    c.cmd = v;
    c.args_have = 0;
    c.args[0] = c.args[1] = 0;
    switch (v) {
    case 0x10: case 0x40: case 0xE0: c.args_needed = 1; break;
    case 0x14: case 0x48: c.args_needed = 2; break;
    case 0x1C: start_dma(c, SoundCard::AUTO, c.block_size); break;
    case 0xD0:
        card_clock();
        if (c.mode == SoundCard::SINGLE || c.mode == SoundCard::AUTO) c.halted = true;
        break;
    case 0xD4:
        if ((c.mode == SoundCard::SINGLE || c.mode == SoundCard::AUTO) && c.halted) start_output(c, c.mode, card_clock());
        break;
    case 0xD1:
        card_clock();
        c.speaker = true;
        sound_coming();
        break;
    case 0xD3: card_clock(); c.speaker = false; break;
    case 0xD8: answer(c, c.speaker ? 0xFF : 0x00); break;
    case 0xDA:
        card_clock();
        if (c.mode == SoundCard::AUTO) c.exit_auto = true;
        break;
    case 0xE1:
        answer(c, DSP_VERSION[0]);
        answer(c, DSP_VERSION[1]);
        break;
    case 0xF2: card_clock(); raise_interrupt(c); break;
    default: break;
    }
}

// The DSP after a reset: silent, its settings as at power-on, AAh to read.
void dsp_reset(SoundCard& c) {
    close_run(c);
    c.mode = SoundCard::IDLE;
    c.halted = c.exit_auto = false;
    c.remaining = 0;
    c.out_head = c.out_count = 0;
    c.cmd = 0;
    c.args_needed = c.args_have = 0;
    c.time_constant = 0xA6;
    c.speaker = false;
    c.level = SILENCE;
    c.block_size = 0x800;
    c.irq_line = false;
    c.period = period_of(c.time_constant);
}

// One sample of the run: the DMA byte (or the DAC's level) as the speaker
// lets it through; a DMA block that ends raises the interrupt.
uint8_t next_sample(SoundCard& c) {
    if (c.mode == SoundCard::DIRECT) return c.speaker ? c.level : SILENCE;
    uint8_t byte = SILENCE;
    if (c.dma < 0 || !m().dma.transfer(c.dma, &byte)) return SILENCE;   // waits for the DMA
    if (--c.remaining == 0) {
        raise_interrupt(c);
        if (c.mode == SoundCard::SINGLE || c.exit_auto) {
            c.mode = SoundCard::IDLE;
            c.exit_auto = false;
        } else {
            c.remaining = c.block_size;
        }
    }
    return c.speaker ? byte : SILENCE;
}

void card_advance(int64_t t) {
    SoundCard& c = card();
    if (t <= c.time) return;
    while (c.open) {
        if (!c.playing()) {
            // Not continued within a sample of its end: the run is over.
            if (t >= c.run_end() + c.period) close_run(c);
            break;
        }
        const int64_t end = c.origin + (c.made + 1) * c.period;
        if (end > t) break;
        if (c.mode == SoundCard::DIRECT && end - c.last_direct > DIRECT_HOLD_NS) {
            c.mode = SoundCard::IDLE;
            continue;
        }
        const uint8_t sample = next_sample(c);
        ++c.made;
        c.channel->put(sample);
    }
    c.time = t;
}

// The card's next moment of its own: the end of the current DMA block (its
// interrupt), or the end of a run that was not continued.
int64_t card_next_event() {
    const SoundCard& c = card();
    if (!c.open) return INT64_MAX;
    if (!c.playing()) return c.run_end() + c.period;
    if (c.mode == SoundCard::DIRECT) return INT64_MAX;
    if (c.dma < 0 || m().dma.ch[c.dma].masked) return INT64_MAX;   // waits for the program
    return c.origin + (c.made + static_cast<int64_t>(c.remaining)) * c.period;
}

uint8_t card_read(uint16_t port) {
    SoundCard& c = card();
    switch (static_cast<uint16_t>(port - c.base)) {
    case 0x0A:
        if (c.out_count > 0) {
            c.last_read = c.out[c.out_head];
            c.out_head = (c.out_head + 1) % static_cast<int>(sizeof c.out);
            --c.out_count;
        }
        return c.last_read;
    case 0x0C: return 0x7F;   // ready for a write
    case 0x0E:
        c.irq_line = false;
        return c.out_count > 0 ? 0xFF : 0x7F;
    default: return 0xFF;
    }
}

void card_write(uint16_t port, uint8_t v) {
    SoundCard& c = card();
    switch (static_cast<uint16_t>(port - c.base)) {
    case 0x06:
        if (v & 1) {
            c.in_reset = true;
        } else if (c.in_reset) {
            c.in_reset = false;
            card_clock();
            dsp_reset(c);
            answer(c, 0xAA);
            sound_coming();   // a program resets the card before it plays
        }
        break;
    case 0x0C:
        if (!c.in_reset) command(c, v);
        break;
    default: break;
    }
}

constexpr int CARD_EVENT = 0;

// The card on the bus: its sixteen ports where BLASTER puts them but the FM
// music chip's two at +8 and +9, its events, its channel "card" (unsigned
// 8-bit mono at the time constant's rate).
class SoundCardDevice final : public Device {
public:
    SoundCardDevice() : Device("sound card") { card().channel = sound_channel("card", 8, false); }

    void reset() override {
        SoundCard& c = card();
        Machine& mc = m();
        mc.bus.unmap(this);
        SoundChannel* channel = c.channel;
        c = SoundCard{};
        c.channel = channel;
        c.time = mc.now();
        read_settings(c);
        // +8 and +9 are the FM music chip's (fm.cpp), as on the cards of the era.
        if (c.present) {
            mc.bus.map(this, c.base, static_cast<uint16_t>(c.base + 7), PORT_SAFE_POINT);
            mc.bus.map(this, static_cast<uint16_t>(c.base + 10), static_cast<uint16_t>(c.base + 15), PORT_SAFE_POINT);
        }
        dsp_reset(c);
        set_open(c, false);
    }
    uint8_t in(uint16_t port) override {
        const uint8_t v = card_read(port);
        card_reschedule();
        return v;
    }
    void out(uint16_t port, uint8_t v) override {
        card_write(port, v);
        card_reschedule();
    }
    void advance(int64_t t) override {
        card_advance(t);
        card_reschedule();
    }
    void event(int, int64_t at, int64_t) override {
        card_advance(at);
        card_reschedule();
    }
    void dma_changed() override { card_reschedule(); }
    void program_ended() override {
        SoundCard& c = card();
        card_advance(m().now());
        close_run(c);
        c.mode = SoundCard::IDLE;
        c.halted = false;
        card_reschedule();
    }
    void opened(bool open) { set_live(open); }
};

SoundCardDevice* the_device = nullptr;

void set_open(SoundCard& c, bool open) {
    c.open = open;
    if (the_device) the_device->opened(open);
}

void card_reschedule() {
    if (!the_device) return;
    const int64_t at = card_next_event();
    if (at == INT64_MAX) m().sched.cancel(the_device, CARD_EVENT);
    else if (m().sched.when(the_device, CARD_EVENT) != at) m().sched.schedule(the_device, CARD_EVENT, at);
}

} // namespace

std::unique_ptr<Device> make_sound_card() {
    auto d = std::make_unique<SoundCardDevice>();
    the_device = d.get();
    return d;
}

SoundCardSettings sound_card() {
    const SoundCard& c = card();
    return SoundCardSettings{c.present, c.base, c.irq, c.dma};
}

} // namespace vpc
