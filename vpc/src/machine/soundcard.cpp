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
// time constant (one byte: a sample every 256 - it microseconds); D0h halt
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
constexpr size_t HANDOVER_SAMPLES = 8192;
constexpr uint8_t SILENCE = 0x80;
constexpr uint8_t DSP_VERSION[2] = {0x02, 0x01};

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

int64_t period_of(uint8_t time_constant) { return static_cast<int64_t>(256 - time_constant) * 1000; }

// The card's own moment: inside a handler the moment its interrupt came
// (the service holds the card there), otherwise now.
int64_t card_clock() {
    Machine& mc = m();
    if (!mc.servicing) card_advance(mc.now());
    return mc.card.time;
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

// A new run is told to the backend at once (a block of no samples at its
// start), so that one that plays live can lay its lead from then.
void announce_run() {
    Machine& mc = m();
    if (!mc.backend) return;
    SoundBlock b;
    b.start_ns = mc.card.origin;
    b.period_ns = mc.card.period;
    b.samples = mc.card.buffer.data();
    mc.backend->sound(b);
}

void close_run(SoundCard& c) {
    if (!c.open) return;
    card_handover(true);
    c.open = false;
}

// Output starts (or goes on) at `t` in `mode`: a run already open at the
// same rate continues on its grid, otherwise a new run begins at `t`.
void start_output(SoundCard& c, SoundCard::Mode mode, int64_t t) {
    const int64_t period = period_of(c.time_constant);
    if (!c.open || c.period != period) {
        close_run(c);
        c.open = true;
        c.origin = t;
        c.period = period;
        c.made = 0;
        c.buffer.clear();
        c.buffer_start = t;
        announce_run();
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
    case 0xD1: card_clock(); c.speaker = true; break;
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

} // namespace

void card_advance(int64_t t) {
    SoundCard& c = m().card;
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
        c.buffer.push_back(next_sample(c));
        ++c.made;
        if (c.buffer.size() >= HANDOVER_SAMPLES) card_handover(false);
    }
    c.time = t;
}

int64_t card_next_event() {
    const Machine& mc = m();
    const SoundCard& c = mc.card;
    if (!c.open || !c.playing() || c.mode == SoundCard::DIRECT) return INT64_MAX;
    if (c.dma < 0 || mc.dma.ch[c.dma].masked) return INT64_MAX;   // waits for the program
    return c.origin + (c.made + static_cast<int64_t>(c.remaining)) * c.period;
}

void card_handover(bool ends) {
    Machine& mc = m();
    SoundCard& c = mc.card;
    if (c.buffer.empty() && !ends) return;
    if (mc.backend) {
        SoundBlock b;
        b.start_ns = c.buffer_start;
        b.period_ns = c.period;
        b.samples = c.buffer.data();
        b.count = c.buffer.size();
        b.ends = ends;
        mc.backend->sound(b);
    }
    c.buffer_start += static_cast<int64_t>(c.buffer.size()) * c.period;
    c.buffer.clear();
}

void card_silence() {
    SoundCard& c = m().card;
    card_advance(m().now());
    close_run(c);
    c.mode = SoundCard::IDLE;
    c.halted = false;
}

void card_reset(bool power_on) {
    SoundCard& c = m().card;
    if (power_on) {
        c.open = false;
        c.buffer.clear();
        c.in_reset = false;
        c.last_read = 0xFF;
        c.time = m().now();
        read_settings(c);
    }
    dsp_reset(c);
}

bool card_port(uint16_t port) {
    const SoundCard& c = m().card;
    return c.present && static_cast<uint16_t>(port - c.base) < 16;
}

uint8_t card_read(uint16_t port) {
    SoundCard& c = m().card;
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
    SoundCard& c = m().card;
    switch (static_cast<uint16_t>(port - c.base)) {
    case 0x06:
        if (v & 1) {
            c.in_reset = true;
        } else if (c.in_reset) {
            c.in_reset = false;
            card_clock();
            dsp_reset(c);
            answer(c, 0xAA);
        }
        break;
    case 0x0C:
        if (!c.in_reset) command(c, v);
        break;
    default: break;
    }
}

// Called by backends and between the program's steps: no handler runs
// here; an interrupt the card raises waits at the controller for the
// program's next safe point.
void sound_flush() {
    Machine& mc = m();
    if (!mc.card.open) return;
    if (!mc.servicing) card_advance(mc.now());
    card_handover(false);
}

bool sound_playing() { return m().card.open; }

SoundCardSettings sound_card() {
    const SoundCard& c = m().card;
    return SoundCardSettings{c.present, c.base, c.irq, c.dma};
}

} // namespace vpc
