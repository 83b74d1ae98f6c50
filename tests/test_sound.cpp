// The sound card and what it needs from the machine: the DSP's ports, DMA
// output played sample for sample into a headless WAV recording, the
// interrupt controller and the program's handlers (the card's and the
// timer's), and the WAV recorder itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fsutil.h"
#include "soundutil.h"
#include "vpc/headless.h"
#include "vpc/script.h"
#include "vpc/wav.h"

namespace {

using tvtest::SB_BASE;
using vpc::far_ptr;

constexpr int64_t PERIOD_A6 = 90000;   // time constant A6h: 90 us a sample

std::string temp_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("tv_sound_" + std::to_string(getpid()) + "_" + name)).string();
}

// A sample no stretch of silence can be taken for: a ramp with a twist.
std::vector<uint8_t> known_sample(size_t n) {
    std::vector<uint8_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<uint8_t>((i * 7 + i / 13) & 0xFF);
    return s;
}

// Runs `program` to its end (status 0) with the card's own samples recorded
// to `path`.
void record_to_end(int (*program)(), const std::string& path) {
    vpc::Session s(program);
    std::string error;
    ASSERT_TRUE(s.record_wav(path, &error, "card")) << error;
    ASSERT_TRUE(s.run_to_end(700));
    EXPECT_EQ(s.exit_status(), 0);
    ASSERT_TRUE(s.stop_sound_recording(&error)) << error;
}

// Index of the first WAV sample at or after time t (the recording starts at 0).
size_t index_at(int64_t t, int64_t period) { return static_cast<size_t>((t + period - 1) / period); }

// The card's part of a program: the interrupt times its handler saw.
struct Played {
    std::vector<int64_t> irq_times;
    int64_t command_time = -1;
};
Played g_played;

void ack_and_end() {
    dos::inp(SB_BASE + 0xE);
    dos::outp(0x20, 0x20);
}

// --- settings and ports --------------------------------------------------------------------
TEST(SoundCard, SitsWhereBlasterSaysAndNowhereWithAnEmptyOne) {
    struct Case {
        const char* blaster;
        bool present;
        uint16_t base;
        int irq, dma;
    };
    const Case cases[] = {
        {nullptr, true, 0x220, 5, 1},       {"A240 I7 D3 H5", true, 0x240, 7, 3},
        {"a280 i10 d5", true, 0x280, -1, -1}, {"I9", true, 0x220, 2, 1},
        {"A2Z0 IX D0", true, 0x220, 5, 0},  {"", false, 0, 0, 0},
        {"   ", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blaster ? c.blaster : "(unset)");
        tvtest::BlasterEnv env(c.blaster);
        vpc::set_console_echo(false);
        vpc::reset();
        const vpc::SoundCardSettings s = vpc::sound_card();
        EXPECT_EQ(s.present, c.present);
        if (!c.present) {
            EXPECT_EQ(dos::inp(SB_BASE + 0xE), 0xFF);   // nothing at the usual place
            EXPECT_FALSE(tvtest::dsp_reset());
            continue;
        }
        EXPECT_EQ(s.base, c.base);
        EXPECT_EQ(s.irq, c.irq);
        EXPECT_EQ(s.dma, c.dma);
        EXPECT_TRUE(tvtest::dsp_reset(c.base));
        if (c.base != SB_BASE) {
            EXPECT_FALSE(tvtest::dsp_reset(SB_BASE));
        }
    }
}

TEST(SoundCard, DspAnswersItsResetVersionAndQueriesAsACardDoes) {
    tvtest::BlasterEnv env(nullptr);
    vpc::reset();
    const uint16_t data = SB_BASE + 0xA, write = SB_BASE + 0xC, status = SB_BASE + 0xE;
    EXPECT_EQ(dos::inp(status) & 0x80, 0);             // nothing to read before a reset
    EXPECT_EQ(dos::inp(write) & 0x80, 0);              // ready for a command
    dos::outp(SB_BASE + 6, 0);                         // 0 alone is no reset
    EXPECT_EQ(dos::inp(status) & 0x80, 0);
    dos::outp(SB_BASE + 6, 1);
    dos::outp(SB_BASE + 6, 0);
    EXPECT_EQ(dos::inp(status) & 0x80, 0x80);
    EXPECT_EQ(dos::inp(data), 0xAA);
    EXPECT_EQ(dos::inp(status) & 0x80, 0);
    // Commands and what the DSP answers, in order.
    struct Case {
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> answer;
    };
    const Case cases[] = {
        {{0xE1}, {0x02, 0x01}},             // version 2.01
        {{0xE0, 0x5A}, {0xA5}},             // identification: the complement
        {{0xD8}, {0x00}},                   // speaker off after a reset
        {{0xD1, 0xD8}, {0xFF}},             // on
        {{0xD3, 0xD8}, {0x00}},             // off again
        {{0x41, 0x12, 0x07, 0xE1}, {0x02, 0x01}},   // unknown commands are ignored, bytes and all
    };
    for (const Case& c : cases) {
        for (uint8_t b : c.bytes) tvtest::dsp_write(b);
        std::vector<uint8_t> got;
        while (dos::inp(status) & 0x80) got.push_back(dos::inp(data));
        EXPECT_EQ(got, c.answer) << "command " << std::hex << int(c.bytes[0]);
    }
}

// --- DMA output -----------------------------------------------------------------------------
constexpr uint32_t SINGLE_LEN = 1000;
struct SingleRun {
    bool speaker;
    uint8_t time_constant = 0xA6;
    int64_t count_time = -1;
    uint16_t count = 0;
    bool done = false;
} g_single;

void single_isr() {
    g_played.irq_times.push_back(vpc::now_ns());
    g_single.done = true;
    ack_and_end();
}

// Plays the known sample once by single-cycle DMA on channel 1, IRQ 5, and
// reads the DMA count once on the way.
int single_cycle_program() {
    const std::vector<uint8_t> sample = known_sample(SINGLE_LEN);
    far_ptr<uint8_t> buf = tvtest::dma_buffer(SINGLE_LEN);
    for (uint32_t i = 0; i < SINGLE_LEN; ++i) buf[i] = sample[i];
    if (!tvtest::dsp_reset()) return 1;
    dos::setvect(0x0D, single_isr);
    dos::outp(0x21, static_cast<uint8_t>(dos::inp(0x21) & ~0x20));
    if (g_single.speaker) tvtest::dsp_write(0xD1);
    tvtest::dsp_write(0x40);
    tvtest::dsp_write(g_single.time_constant);
    tvtest::dma_output(1, buf, SINGLE_LEN, false);
    tvtest::dsp_write(0x14);
    tvtest::dsp_write(static_cast<uint8_t>(SINGLE_LEN - 1));
    tvtest::dsp_write(static_cast<uint8_t>((SINGLE_LEN - 1) >> 8));
    g_played.command_time = vpc::now_ns();
    while (!g_single.done) {
        if (g_single.count_time < 0 && vpc::now_ns() >= g_played.command_time + 40000000) {
            g_single.count = tvtest::dma_count(1);
            g_single.count_time = vpc::now_ns();
        }
        dos::kbhit();
    }
    for (const uint16_t t = tvtest::bios_ticks(); static_cast<uint16_t>(tvtest::bios_ticks() - t) < 3;) {
    }
    return 0;
}

TEST(SoundCard, SingleCycleDmaPlaysTheSampleExactlyAndInterruptsOnceAtItsEnd) {
    tvtest::BlasterEnv env(nullptr);
    vpc::set_console_echo(false);
    for (bool speaker : {true, false}) {
        SCOPED_TRACE(speaker ? "speaker on" : "speaker off");
        g_played = Played{};
        g_single = SingleRun{};
        g_single.speaker = speaker;
        const std::string path = temp_path("single.wav");
        ASSERT_NO_FATAL_FAILURE(record_to_end(single_cycle_program, path));
        const int64_t c = g_played.command_time;
        ASSERT_GE(c, 0);
        // One interrupt, at the end of the block's last sample.
        ASSERT_EQ(g_played.irq_times.size(), 1u);
        EXPECT_EQ(g_played.irq_times[0], c + SINGLE_LEN * PERIOD_A6);
        // The count register counts the bytes the card has taken.
        ASSERT_GE(g_single.count_time, 0);
        EXPECT_EQ(g_single.count, SINGLE_LEN - 1 - (g_single.count_time - c) / PERIOD_A6);

        const tvtest::Wav w = tvtest::read_wav(path);
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.rate, 11111u);
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.bits, 8);
        const std::vector<uint8_t> sample = known_sample(SINGLE_LEN);
        const size_t at = index_at(c, PERIOD_A6);
        ASSERT_GE(w.data.size(), at + SINGLE_LEN + 100);
        int wrong = 0, noise = 0;
        for (size_t i = 0; i < w.data.size(); ++i) {
            if (i >= at && i < at + SINGLE_LEN) wrong += w.data[i] != (speaker ? sample[i - at] : 0x80);
            else noise += w.data[i] != 0x80;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(noise, 0);   // silence before and after, not noise
        std::remove(path.c_str());
    }
}

// Auto-initialised output from a buffer of two halves, each refilled from
// the handler with the next part of the sample while the other plays; the
// handler ends the output (DAh) when the last part has been started.
constexpr uint32_t HALF = 500;
constexpr int PARTS = 6;
struct AutoRun {
    far_ptr<uint8_t> buf;
    std::vector<uint8_t> sample;
    int blocks = 0;
    int next_part = 2;
    int depth = 0, deepest = 0;
} g_auto;

void auto_isr() {
    ++g_auto.depth;
    g_auto.deepest = std::max(g_auto.deepest, g_auto.depth);
    g_played.irq_times.push_back(vpc::now_ns());
    dos::inp(SB_BASE + 0xE);
    const uint32_t half = static_cast<uint32_t>(g_auto.blocks % 2) * HALF;
    ++g_auto.blocks;
    if (g_auto.next_part < PARTS) {
        for (uint32_t i = 0; i < HALF; ++i) g_auto.buf[half + i] = g_auto.sample[g_auto.next_part * HALF + i];
        ++g_auto.next_part;
    }
    if (g_auto.blocks == PARTS - 1) tvtest::dsp_write(0xDA);   // the block now playing is the last
    dos::outp(0x20, 0x20);
    --g_auto.depth;
}

int auto_init_program() {
    g_auto.buf = tvtest::dma_buffer(2 * HALF);
    for (uint32_t i = 0; i < 2 * HALF; ++i) g_auto.buf[i] = g_auto.sample[i];
    if (!tvtest::dsp_reset()) return 1;
    dos::setvect(0x0D, auto_isr);
    dos::outp(0x21, static_cast<uint8_t>(dos::inp(0x21) & ~0x20));
    tvtest::dsp_write(0xD1);
    tvtest::dsp_write(0x40);
    tvtest::dsp_write(0xA6);
    tvtest::dma_output(1, g_auto.buf, 2 * HALF, true);
    tvtest::dsp_write(0x48);
    tvtest::dsp_write(static_cast<uint8_t>(HALF - 1));
    tvtest::dsp_write(static_cast<uint8_t>((HALF - 1) >> 8));
    tvtest::dsp_write(0x1C);
    g_played.command_time = vpc::now_ns();
    while (g_auto.blocks < PARTS) dos::inp(0x3DA);
    for (const uint16_t t = tvtest::bios_ticks(); static_cast<uint16_t>(tvtest::bios_ticks() - t) < 3;) {
    }
    return 0;
}

TEST(SoundCard, AutoInitHalvesRefilledFromTheHandlerPlayTheWholeSampleWithoutAGap) {
    tvtest::BlasterEnv env(nullptr);
    vpc::set_console_echo(false);
    g_played = Played{};
    g_auto = AutoRun{};
    g_auto.sample = known_sample(PARTS * HALF);
    const std::string path = temp_path("auto.wav");
    ASSERT_NO_FATAL_FAILURE(record_to_end(auto_init_program, path));
    const int64_t c = g_played.command_time;
    ASSERT_EQ(g_played.irq_times.size(), static_cast<size_t>(PARTS));   // once a block, none after DAh's
    for (int k = 0; k < PARTS; ++k) EXPECT_EQ(g_played.irq_times[k], c + (k + 1) * HALF * PERIOD_A6) << k;
    EXPECT_EQ(g_auto.deepest, 1);

    const tvtest::Wav w = tvtest::read_wav(path);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.rate, 11111u);
    const size_t at = index_at(c, PERIOD_A6);
    ASSERT_GE(w.data.size(), at + PARTS * HALF + 100);
    int wrong = 0, noise = 0;
    for (size_t i = 0; i < w.data.size(); ++i) {
        if (i >= at && i < at + PARTS * HALF) wrong += w.data[i] != g_auto.sample[i - at];
        else noise += w.data[i] != 0x80;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(noise, 0);
    std::remove(path.c_str());
}

// A program that ends while auto-initialised output loops leaves silence.
int endless_program() {
    far_ptr<uint8_t> buf = tvtest::dma_buffer(256);
    for (int i = 0; i < 256; ++i) buf[i] = static_cast<uint8_t>(i | 1);
    tvtest::dsp_reset();
    tvtest::dsp_write(0xD1);
    tvtest::dma_output(1, buf, 256, true);
    tvtest::dsp_write(0x48);
    tvtest::dsp_write(127);
    tvtest::dsp_write(0);
    tvtest::dsp_write(0x1C);
    for (const uint16_t t = tvtest::bios_ticks(); static_cast<uint16_t>(tvtest::bios_ticks() - t) < 5;) {
    }
    return 0;
}

// A backend that plays live: it asks for the sound every 4 ms of its
// waits, and keeps what it is handed, and when.
constexpr int64_t PULL_NS = 4000000;
struct LiveBackend : vpc::Backend {
    struct Call {
        int64_t at;
        vpc::SoundBlock block;
        std::vector<int16_t> frames;
    };
    int64_t t = 0;
    std::vector<Call> calls;
    int64_t now_ns() override { return t; }
    void idle_until(int64_t until) override {
        while (t < until) {
            t = std::min(until, (t / PULL_NS + 1) * PULL_NS);
            vpc::sound_flush();
        }
    }
    void sound(const vpc::SoundBlock& b) override {
        calls.push_back({t, b, std::vector<int16_t>(b.frames, b.frames + b.count)});
    }
};
TEST(SoundCard, ABackendThatPlaysLiveIsToldAtOnceAndGetsTheSoundAsItAsksToTheEnd) {
    tvtest::BlasterEnv env(nullptr);
    vpc::set_console_echo(false);
    LiveBackend live;
    EXPECT_EQ(vpc::run_with_backend(live, endless_program), 0);
    ASSERT_GE(live.calls.size(), 3u);
    // The run is told at once: a block of no frames, handed over at the
    // moment the DSP command started it, on the output's grid.
    const LiveBackend::Call& first = live.calls[0];
    EXPECT_EQ(first.block.count, 0u);
    EXPECT_FALSE(first.block.ends);
    const int64_t origin = first.at;
    EXPECT_EQ(first.block.first_frame, vpc::sound_frame_at(origin));
    EXPECT_EQ(first.block.start_ns, vpc::sound_frame_time(first.block.first_frame));
    int64_t next = first.block.first_frame;
    int wrong = 0;
    for (size_t i = 0; i < live.calls.size(); ++i) {
        const LiveBackend::Call& c = live.calls[i];
        EXPECT_EQ(c.block.first_frame, next) << "block " << i;   // one run, without a gap
        EXPECT_EQ(c.block.start_ns, vpc::sound_frame_time(c.block.first_frame)) << "block " << i;
        EXPECT_EQ(c.block.channels, 1) << "block " << i;
        EXPECT_EQ(c.block.ends, i + 1 == live.calls.size()) << "block " << i;
        // Each frame holds the card's sample playing at its start, and
        // reaches the backend at the first time it asks after that sample
        // has ended.
        for (size_t f = 0; f < c.frames.size(); ++f) {
            const int64_t t = vpc::sound_frame_time(c.block.first_frame + static_cast<int64_t>(f));
            const int64_t k = (t - origin) / PERIOD_A6;
            wrong += c.frames[f] != (static_cast<int>((k % 256) | 1) - 128) * 256;
            if (f == 0) {
                EXPECT_GE(c.at, origin + (k + 1) * PERIOD_A6) << "block " << i;
                EXPECT_LE(c.at - (origin + (k + 1) * PERIOD_A6), PULL_NS) << "block " << i;
            }
        }
        next = c.block.first_frame + static_cast<int64_t>(c.block.count);
    }
    EXPECT_EQ(wrong, 0);
    // It played until the program ended (five ticks of looping), then stopped.
    EXPECT_GE(vpc::sound_frame_time(next), live.t - PERIOD_A6);
    EXPECT_LE(vpc::sound_frame_time(next), live.t + 1000000000LL / vpc::SOUND_RATE);
    EXPECT_GT(next - first.block.first_frame, 3000 * 4);
}

// The card's 8-bit output goes no faster than the card of that version
// plays it, about 23 kHz: a time constant above D4h plays as D4h (a sample
// every 44 us), and its block's interrupt comes no sooner.
TEST(SoundCard, TimeConstantsAboveTheCardsFastestPlayAtItsFastest) {
    tvtest::BlasterEnv env(nullptr);
    vpc::set_console_echo(false);
    const struct {
        uint8_t tc;
        int64_t period;
        uint32_t rate;
    } cases[] = {{0x00, 256000, 3906}, {0xA6, 90000, 11111}, {0xD3, 45000, 22222},
                 {0xD4, 44000, 22727}, {0xD5, 44000, 22727}, {0xFF, 44000, 22727}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tc));
        g_played = Played{};
        g_single = SingleRun{};
        g_single.speaker = true;
        g_single.time_constant = c.tc;
        const std::string path = temp_path("fastest.wav");
        ASSERT_NO_FATAL_FAILURE(record_to_end(single_cycle_program, path));
        ASSERT_EQ(g_played.irq_times.size(), 1u);
        EXPECT_EQ(g_played.irq_times[0], g_played.command_time + SINGLE_LEN * c.period);
        const tvtest::Wav w = tvtest::read_wav(path);
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.rate, c.rate);
        std::remove(path.c_str());
    }
}

// --- interrupts ------------------------------------------------------------------------------
struct TickLog {
    std::vector<uint32_t> ticks_1c;
    std::vector<int64_t> times_1c;
    int calls_08 = 0;
    dos::interrupt_handler old_08 = nullptr;
} g_ticks;

void tick_1c() {
    g_ticks.ticks_1c.push_back(vpc::tick_count());
    g_ticks.times_1c.push_back(vpc::now_ns());
}
void tick_08() {
    ++g_ticks.calls_08;
    g_ticks.old_08();   // the BIOS's: calls 1Ch and ends the interrupt
}

int tick_program() {
    g_ticks.old_08 = dos::getvect(0x08);
    dos::setvect(0x1C, tick_1c);
    dos::setvect(0x08, tick_08);
    while (g_ticks.ticks_1c.size() < 10) dos::kbhit();
    dos::setvect(0x08, g_ticks.old_08);
    dos::setvect(0x1C, nullptr);
    return 0;
}

TEST(Interrupts, TheTimersHandlersRunOnceATickAtTheTick) {
    vpc::set_console_echo(false);
    g_ticks = TickLog{};
    vpc::Session s(tick_program);
    ASSERT_TRUE(s.run_to_end(700));
    ASSERT_EQ(g_ticks.ticks_1c.size(), 10u);
    EXPECT_EQ(g_ticks.calls_08, 10);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(g_ticks.ticks_1c[i], g_ticks.ticks_1c[0] + i);
        EXPECT_EQ(g_ticks.times_1c[i], vpc::tick_time(g_ticks.ticks_1c[i])) << i;
    }
}

// Handlers of the timer and the card, logging when they run and how deep.
struct OrderLog {
    std::vector<std::pair<char, int64_t>> runs;
    int depth = 0, deepest = 0;
    bool card_done = false;
} g_order;

void logged(char who) {
    ++g_order.depth;
    g_order.deepest = std::max(g_order.deepest, g_order.depth);
    g_order.runs.emplace_back(who, vpc::now_ns());
    dos::inp(0x21);   // a safe point inside the handler
    dos::kbhit();
    if (who == 'c') {
        dos::inp(SB_BASE + 0xE);
        g_order.card_done = true;
    }
    dos::outp(0x20, 0x20);
    --g_order.depth;
}
void order_timer() { logged('t'); }
void order_card() { logged('c'); }

// One sample of single-cycle DMA at time constant 0 (256 us).
void play_one_sample(far_ptr<uint8_t> buf) {
    tvtest::dsp_write(0x40);
    tvtest::dsp_write(0x00);
    tvtest::dma_output(1, buf, 1, false);
    tvtest::dsp_write(0x14);
    tvtest::dsp_write(0);
    tvtest::dsp_write(0);
}

int order_program() {
    far_ptr<uint8_t> buf = tvtest::dma_buffer(16);
    tvtest::dsp_reset();
    dos::setvect(0x08, order_timer);
    dos::setvect(0x0D, order_card);
    dos::outp(0x21, static_cast<uint8_t>(dos::inp(0x21) & ~0x20));
    // With interrupts on, each handler runs when its interrupt comes: a
    // tick, then the card's block, started just after the tick.
    const uint16_t t0 = tvtest::bios_ticks();
    while (tvtest::bios_ticks() == t0) {
    }
    play_one_sample(buf);
    while (!g_order.card_done) dos::kbhit();
    // Disabled, both come and wait; enable() runs them one after the other,
    // the timer first (IRQ 0 goes before IRQ 5).
    g_order.card_done = false;
    dos::disable();
    play_one_sample(buf);
    const uint16_t t1 = tvtest::bios_ticks();
    while (static_cast<uint16_t>(tvtest::bios_ticks() - t1) < 2) {
    }
    const size_t before = g_order.runs.size();
    dos::enable();
    if (g_order.runs.size() != before + 2) return 2;
    // Masked at 21h, the card's interrupt waits for its unmasking.
    g_order.card_done = false;
    dos::outp(0x21, static_cast<uint8_t>(dos::inp(0x21) | 0x21));
    play_one_sample(buf);
    for (int64_t until = vpc::now_ns() + 20000000; vpc::now_ns() < until;) dos::kbhit();
    if (g_order.card_done) return 3;
    dos::outp(0x21, static_cast<uint8_t>(dos::inp(0x21) & ~0x20));
    if (!g_order.card_done) return 4;
    dos::setvect(0x08, nullptr);
    return 0;
}

TEST(Interrupts, HandlersRunInTheOrderTheirInterruptsCameOneAtATime) {
    tvtest::BlasterEnv env(nullptr);
    vpc::set_console_echo(false);
    g_order = OrderLog{};
    vpc::Session s(order_program);
    ASSERT_TRUE(s.run_to_end(700));
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_EQ(g_order.deepest, 1);
    ASSERT_GE(g_order.runs.size(), 4u);
    // Times never go back, and the first card block's handler ran 256 us
    // after the tick that came before it.
    for (size_t i = 1; i < g_order.runs.size(); ++i) EXPECT_GE(g_order.runs[i].second, g_order.runs[i - 1].second);
    auto first_card = std::find_if(g_order.runs.begin(), g_order.runs.end(), [](auto& r) { return r.first == 'c'; });
    ASSERT_NE(first_card, g_order.runs.end());
    ASSERT_NE(first_card, g_order.runs.begin());
    EXPECT_EQ(std::prev(first_card)->first, 't');
    EXPECT_EQ(first_card->second - std::prev(first_card)->second, 256000);
}

// --- the recorder ---------------------------------------------------------------------------
TEST(WavRecorder, WritesAChannelsOutputAtItsTimesAndSilenceBetween) {
    const uint8_t a[4] = {1, 2, 3, 4}, b[2] = {9, 8};
    struct Block {
        int64_t start, period;
        const uint8_t* samples;
        size_t count;
    };
    struct Case {
        const char* what;
        int64_t start, end;
        std::vector<Block> blocks;
        uint32_t rate;
        std::vector<uint8_t> expect;
    };
    const Case cases[] = {
        {"nothing played", 0, 450000, {}, 11111, std::vector<uint8_t>(5, 0x80)},
        {"one block after a gap", 0, 900000, {{200000, 100000, a, 4}}, 10000, {0x80, 0x80, 1, 2, 3, 4, 0x80, 0x80, 0x80}},
        {"off the file's grid", 0, 500000, {{50000, 100000, a, 4}}, 10000, {0x80, 1, 2, 3, 4}},
        {"begun before the start", 150000, 550000, {{0, 100000, a, 4}}, 10000, {2, 3, 4, 0x80}},
        {"a second rate is taken at the file's times", 0, 800000,
         {{0, 100000, a, 4}, {400000, 200000, b, 2}}, 10000, {1, 2, 3, 4, 9, 9, 8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = temp_path("rec.wav");
        vpc::WavRecorder r;
        std::string error;
        ASSERT_TRUE(r.start(path, c.start, &error, vpc::WavSource::Channel)) << error;
        for (const Block& bl : c.blocks) {
            vpc::ChannelBlock cb;
            cb.start_ns = bl.start;
            cb.period_ns = bl.period;
            cb.samples8 = bl.samples;
            cb.count = bl.count;
            r.add(cb);
        }
        ASSERT_TRUE(r.finish(c.end, &error)) << error;
        const tvtest::Wav w = tvtest::read_wav(path);
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.rate, c.rate);
        EXPECT_EQ(w.bits, 8);
        EXPECT_EQ(w.data, c.expect);
        std::remove(path.c_str());
    }
    // A file that cannot be written says so.
    vpc::WavRecorder r;
    std::string error;
    EXPECT_FALSE(r.start("/nonexistent-dir/x.wav", 0, &error));
    EXPECT_NE(error.find("/nonexistent-dir/x.wav"), std::string::npos);
    if (std::filesystem::exists("/dev/full")) {
        ASSERT_TRUE(r.start("/dev/full", 0, &error));
        EXPECT_FALSE(r.finish(60 * vpc::NS_PER_SECOND, &error));
        EXPECT_NE(error.find("/dev/full"), std::string::npos);
    }
}

// A disk that fills up part of the way through a write: the file keeps, and
// its header counts, every whole sample that reached it, as the GIF beside it
// keeps its frames.
TEST(WavRecorder, ADiskThatFillsUpKeepsTheSoundWrittenSoFar) {
    const std::string d = temp_path("small");
    ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
    std::string why;
    if (!tvtest::mount_small_fs(d, 48 * 1024, &why)) {
        ::rmdir(d.c_str());
        GTEST_SKIP() << "no small filesystem: " << why;
    }
    for (const int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        const std::string path = d + "/cut.wav";
        vpc::WavRecorder r;
        std::string error;
        ASSERT_TRUE(r.start(path, 0, &error, vpc::WavSource::Channel)) << error;
        // 100,000 samples: more than the disk holds, in pieces that fit the
        // recorder's own, so the cut comes within a write.
        std::vector<uint8_t> s8(100000);
        std::vector<int16_t> s16(100000);
        for (size_t i = 0; i < s8.size(); ++i) {
            s8[i] = static_cast<uint8_t>(i * 7 + 1);
            s16[i] = static_cast<int16_t>(i * 7 + 1);
        }
        vpc::ChannelBlock b;
        b.period_ns = 100000;
        b.bits = bits;
        b.is_signed = bits == 16;
        b.samples8 = s8.data();
        b.samples16 = s16.data();
        b.count = s8.size();
        r.add(b);
        EXPECT_FALSE(r.finish(b.count * b.period_ns, &error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        const tvtest::Wav w = tvtest::read_wav(path);
        ASSERT_TRUE(w.ok) << "the header does not describe the file";
        EXPECT_EQ(w.bits, bits);
        const size_t bytes = static_cast<size_t>(bits / 8);
        EXPECT_GT(w.data.size(), 16u * 1024) << "the sound written before the disk filled up was lost";
        EXPECT_EQ(w.data.size() % bytes, 0u);
        EXPECT_TRUE(bits == 8 ? std::equal(w.data.begin(), w.data.end(), s8.begin())
                              : std::memcmp(w.data.data(), s16.data(), w.data.size()) == 0);
        std::remove(path.c_str());
    }
    ::umount2(d.c_str(), MNT_DETACH);
    ::rmdir(d.c_str());
}

// The mix: 16-bit frames at the output's rate, by their numbers on its grid.
TEST(WavRecorder, WritesTheMixFrameByFrameAndSilenceBetween) {
    const int16_t a[3] = {1000, -2000, 32767};
    const int64_t f0 = vpc::sound_frame_at(1000000);   // the recording starts at 1 ms
    struct Case {
        const char* what;
        int64_t first;   // the block's first frame, from f0
        size_t count;
        int64_t end_frames;   // where it finishes, from f0
        std::vector<int16_t> expect;
    };
    const Case cases[] = {
        {"nothing played", 0, 0, 4, {0, 0, 0, 0}},
        {"after a gap", 2, 3, 6, {0, 0, 1000, -2000, 32767, 0}},
        {"begun before the start", -1, 3, 3, {-2000, 32767, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = temp_path("mix.wav");
        vpc::WavRecorder r;
        std::string error;
        ASSERT_TRUE(r.start(path, 1000000, &error)) << error;
        if (c.count > 0) {
            vpc::SoundBlock b;
            b.first_frame = f0 + c.first;
            b.start_ns = vpc::sound_frame_time(b.first_frame);
            b.frames = a;
            b.count = c.count;
            r.add(b);
        }
        ASSERT_TRUE(r.finish(vpc::sound_frame_time(f0 + c.end_frames), &error)) << error;
        const tvtest::Wav w = tvtest::read_wav(path);
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.rate, static_cast<uint32_t>(vpc::SOUND_RATE));
        EXPECT_EQ(w.bits, 16);
        EXPECT_EQ(w.channels, 1);
        std::vector<int16_t> got(w.data.size() / 2);
        for (size_t i = 0; i < got.size(); ++i) got[i] = static_cast<int16_t>(w.data[2 * i] | (w.data[2 * i + 1] << 8));
        EXPECT_EQ(got, c.expect);
        std::remove(path.c_str());
    }
}

TEST(SoundCard, AScriptRecordsTheSoundByTheFilesExtension) {
    tvtest::BlasterEnv env(nullptr);
    vpc::set_console_echo(false);
    g_played = Played{};
    g_single = SingleRun{};
    g_single.speaker = true;
    const std::string path = temp_path("script.wav");
    vpc::Script script;
    std::string message;
    const std::string mix = temp_path("script-mix.wav");
    ASSERT_TRUE(vpc::parse_script("record " + path + " card\nwait 10 frames\nstop\nwait 10 frames\n", "t", &script,
                                  &message))
        << message;
    EXPECT_EQ(vpc::run_script(single_cycle_program, script, "t", &message), 0) << message;
    const tvtest::Wav w = tvtest::read_wav(path);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.bits, 8);
    EXPECT_EQ(w.data.size(), index_at(vpc::frame_time(10), PERIOD_A6));
    const size_t at = index_at(g_played.command_time, PERIOD_A6);
    const std::vector<uint8_t> sample = known_sample(SINGLE_LEN);
    ASSERT_GE(w.data.size(), at + SINGLE_LEN);
    EXPECT_TRUE(std::equal(sample.begin(), sample.end(), w.data.begin() + static_cast<long>(at)));
    std::remove(path.c_str());
    // The same run recorded as the mix: 16-bit at the output's rate, each
    // frame the card's sample playing at its start.
    g_played = Played{};
    g_single = SingleRun{};
    g_single.speaker = true;
    ASSERT_TRUE(vpc::parse_script("record " + mix + "\nwait 10 frames\nstop\nwait 10 frames\n", "t", &script, &message))
        << message;
    EXPECT_EQ(vpc::run_script(single_cycle_program, script, "t", &message), 0) << message;
    const tvtest::Wav m = tvtest::read_wav(mix);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.bits, 16);
    EXPECT_EQ(m.rate, static_cast<uint32_t>(vpc::SOUND_RATE));
    ASSERT_EQ(m.data.size(), 2 * static_cast<size_t>(vpc::sound_frame_at(vpc::frame_time(10))));
    int wrong = 0;
    for (size_t f = 0; f < m.data.size() / 2; ++f) {
        const int16_t v = static_cast<int16_t>(m.data[2 * f] | (m.data[2 * f + 1] << 8));
        const int64_t t = vpc::sound_frame_time(static_cast<int64_t>(f));
        const int64_t k = t >= g_played.command_time ? (t - g_played.command_time) / PERIOD_A6 : -1;
        const int want = k >= 0 && k < static_cast<int64_t>(SINGLE_LEN) ? (sample[static_cast<size_t>(k)] - 128) * 256 : 0;
        wrong += v != want;
    }
    EXPECT_EQ(wrong, 0);
    std::remove(mix.c_str());
    // The pointer and the monitor's shape belong to a picture, not to a
    // sound, and a sound's channel must be one the machine has (the FM
    // chip's "fm" is one, "midi" none).
    EXPECT_TRUE(vpc::parse_script("record x.wav fm\n", "t", &script, &message)) << message;
    for (const char* line : {"recordp x.wav\n", "record x.WAV 4:3\n", "recordp x.wav 4:3\n", "record x.wav midi\n"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(vpc::parse_script(line, "t", &script, &message));
        EXPECT_NE(message.find("t:1:"), std::string::npos);
    }
}

} // namespace
