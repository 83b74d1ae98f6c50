// The machine's waits as a backend sees them: a program that spins on the
// retrace but never reads the tick counter cannot see a tick pass, so a
// backend may let it sleep from retrace edge to retrace edge; one that reads
// the ticks is woken at every tick edge whatever its backend says.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {

struct Recorder : vpc::Backend {
    bool skip_ticks = false;
    int64_t now = 0;
    std::vector<int64_t> waits;
    int64_t now_ns() override { return now; }
    void idle_until(int64_t t) override {
        waits.push_back(t);
        if (t > now) now = t;
    }
    int64_t retrace_until(int64_t edge, int64_t retrace_edge) override {
        return skip_ticks ? retrace_edge : edge;
    }
};

// Frames of "wait until the retrace ends, then until it begins", reading the
// tick counter in the loop too when asked.
void wait_frames(int frames, bool read_ticks) {
    const auto ticks = dos::MK_FP(0x0040, 0x006C);
    volatile uint8_t sink = 0;
    for (int i = 0; i < frames; ++i) {
        while (dos::inp(0x3DA) & 8)
            if (read_ticks) sink = sink + static_cast<uint8_t>(vpc::far_ptr<uint8_t>(ticks)[0]);
        while (!(dos::inp(0x3DA) & 8))
            if (read_ticks) sink = sink + static_cast<uint8_t>(vpc::far_ptr<uint8_t>(ticks)[0]);
    }
}

struct Count {
    int retrace = 0;
    int tick = 0;
};
Count kinds(const std::vector<int64_t>& waits) {
    Count c;
    for (int64_t t : waits) {
        if (vpc::next_retrace_edge_after(t - 1) == t) ++c.retrace;
        else if (vpc::next_edge_after(t - 1) == t) ++c.tick;
    }
    return c;
}

TEST(BackendWaits, RetraceOnlySpinsMaySleepPastTicks) {
    struct Case {
        bool skip_ticks, read_ticks;
        bool expect_tick_waits;
    };
    for (const Case& k : {Case{false, false, true}, Case{true, false, false}, Case{true, true, true}}) {
        Recorder r;
        r.skip_ticks = k.skip_ticks;
        vpc::set_backend(&r);
        vpc::reset();
        wait_frames(140, k.read_ticks);   // two seconds: about 36 ticks
        vpc::set_backend(nullptr);
        const Count c = kinds(r.waits);
        SCOPED_TRACE(testing::Message() << "skip " << k.skip_ticks << " read ticks " << k.read_ticks);
        EXPECT_GE(c.retrace, 140);
        if (k.expect_tick_waits) EXPECT_GE(c.tick, 30);
        else EXPECT_EQ(c.tick, 0);
        EXPECT_EQ(c.retrace + c.tick, static_cast<int>(r.waits.size())) << "a wait that is no edge";
    }
}

// The backend hears of the game port once, at its first use since reset,
// whichever way the program reads it; a program that never touches it never
// has the backend watch for controllers.
TEST(BackendWaits, GamePortUseIsToldOnceAfterReset) {
    struct Watcher : Recorder {
        int told = 0;
        void game_port_used() override { ++told; }
    };
    struct Case {
        const char* what;
        void (*use)();
    };
    const Case cases[] = {
        {"nothing", [] { wait_frames(3, true); }},
        {"port read", [] { (void)dos::inp(0x201); }},
        {"port write and reads", [] {
             dos::outp(0x201, 0);
             for (int i = 0; i < 10; ++i) (void)dos::inp(0x201);
         }},
        {"BIOS service", [] {
             dos::REGS r{};
             r.h.ah = 0x84;
             r.x.dx = 1;
             dos::int86(0x15, &r, &r);
             dos::int86(0x15, &r, &r);
         }},
    };
    for (const Case& k : cases) {
        Watcher w;
        vpc::set_backend(&w);
        vpc::reset();
        k.use();
        k.use();
        const int first = w.told;
        vpc::reset();
        k.use();
        vpc::set_backend(nullptr);
        const int expected = k.use == cases[0].use ? 0 : 1;
        EXPECT_EQ(first, expected) << k.what;
        EXPECT_EQ(w.told, 2 * expected) << k.what << ": not told again after a reset";
    }
}

// The backend hears that sound may soon follow when the program resets the
// sound card's DSP or turns its speaker on, and at nothing else: not at the
// machine's reset, not at other commands, not from a card that is not there.
TEST(BackendWaits, SoundComingIsToldAtDspResetAndSpeakerOn) {
    struct Listener : Recorder {
        int told = 0;
        void sound_coming() override { ++told; }
    };
    struct Case {
        const char* what;
        const char* blaster;
        std::vector<uint8_t> commands;   // DSP commands after the reset
        bool reset_dsp;
        int expected;
    };
    const Case cases[] = {
        {"the machine's reset only", "A220 I5 D1", {}, false, 0},
        {"a DSP reset", "A220 I5 D1", {}, true, 1},
        {"a reset, then the speaker on", "A220 I5 D1", {0xD1}, true, 2},
        {"a reset, the speaker off, the version asked", "A220 I5 D1", {0xD3, 0xE1}, true, 1},
        {"a card elsewhere", "A240 I7 D3", {0xD1}, true, 2},
        {"no card", "", {0xD1}, true, 0},
    };
    const char* was = std::getenv("BLASTER");
    const std::string saved = was ? was : "";
    for (const Case& k : cases) {
        const uint16_t base = k.blaster[0] ? static_cast<uint16_t>(std::strtol(k.blaster + 1, nullptr, 16)) : 0x220;
        setenv("BLASTER", k.blaster, 1);
        Listener l;
        vpc::set_backend(&l);
        vpc::reset();
        if (k.reset_dsp) {
            dos::outp(static_cast<uint16_t>(base + 6), 1);
            dos::outp(static_cast<uint16_t>(base + 6), 0);
        }
        for (uint8_t c : k.commands) dos::outp(static_cast<uint16_t>(base + 0xC), c);
        vpc::set_backend(nullptr);
        EXPECT_EQ(l.told, k.expected) << k.what;
    }
    if (was) setenv("BLASTER", saved.c_str(), 1);
    else unsetenv("BLASTER");
}

} // namespace
