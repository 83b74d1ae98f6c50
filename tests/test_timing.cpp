// Waiting for BIOS ticks (with the tick counter's 16-bit wrap and backward
// jumps) and for the start of the vertical retrace.  All on the machine's
// virtual clock: no wait here costs real time.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "gamelib/graph1.h"
#include "gamelib/graph2.h"
#include "gamelib/graph4.h"
#include "vpc/dos.h"
#include "vpc/headless.h"
#include "vpc/machine.h"

namespace {

constexpr double TICK_NS = 1e9 / vpc::TICK_HZ;
constexpr double FRAME_NS = 1e9 / vpc::RETRACE_HZ;

class Timing : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        vpc::reset();
    }
};

TEST_F(Timing, SleepOfZeroOrLessReturnsAtOnce) {
    for (int clicks : {0, -1, -100, INT_MIN}) {
        vpc::reset();
        const int64_t t0 = vpc::now_ns();
        sleep(clicks);
        EXPECT_EQ(vpc::now_ns(), t0) << clicks;
        EXPECT_EQ(vpc::tick_count(), 0u) << clicks;
    }
}

TEST_F(Timing, SleepEndsAtTheNthTickAfterEntry) {
    for (int n : {1, 2, 5, 18}) {
        SCOPED_TRACE("sleep(" + std::to_string(n) + ")");
        vpc::reset();
        vretrace();   // somewhere inside the first tick
        const int64_t t0 = vpc::now_ns();
        const uint32_t c0 = vpc::tick_count();
        sleep(n);
        EXPECT_EQ(vpc::tick_count(), c0 + n);
        const double elapsed = static_cast<double>(vpc::now_ns() - t0);
        EXPECT_GT(elapsed, (n - 1) * TICK_NS);
        EXPECT_LE(elapsed, n * TICK_NS + 1);
    }
}

TEST_F(Timing, SleepCountsAcrossTheSixteenBitWrap) {
    struct Case {
        uint32_t start;
        int clicks;
    };
    const Case cases[] = {
        {0xFFFE, 3},       // 0xFFFE -> 0x0001
        {0xFFFF, 1},       // 0xFFFF -> 0x0000
        {0x00FE, 3},       // a carry into the high byte: 0x00FF -> 0x0100
        {0x1FFF0, 40},     // only the low word counts
        {0x7FFF, 2},       // across the sign of a 16-bit difference
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("start " + std::to_string(c.start) + " clicks " + std::to_string(c.clicks));
        vpc::reset();
        vpc::set_tick_count(c.start);
        sleep(c.clicks);
        EXPECT_EQ(vpc::tick_count(), c.start + static_cast<uint32_t>(c.clicks));
    }
}

// A program whose sleep is interrupted by the counter jumping back, as it does
// at midnight.  `jump_to` is where the counter goes after three ticks.
struct BackwardJump {
    uint32_t jump_to;
    int clicks;
    uint32_t ticks_when_done = 0;

    bool run() {
        vpc::Session s([this] {
            sleep(clicks);
            ticks_when_done = vpc::tick_count();
            return 0;
        });
        vpc::set_tick_count(1000);
        s.run_ticks(3);
        if (s.finished()) return false;
        vpc::set_tick_count(jump_to);
        return s.run_to_end(70 * 10);
    }
};

TEST_F(Timing, BackwardJumpOfTheCounterEndsTheWait) {
    BackwardJump j{0, 10};
    ASSERT_TRUE(j.run());
    EXPECT_EQ(j.ticks_when_done, 0u);   // at once, on the first read after the jump
}

TEST_F(Timing, SmallBackwardJumpCountsItsDistance) {
    // Back to 995: five ticks away from 1000, less than the ten asked for,
    // so the wait goes on until 1010.
    BackwardJump j{995, 10};
    ASSERT_TRUE(j.run());
    EXPECT_EQ(j.ticks_when_done, 1010u);
}

struct RetraceWait {
    const char* name;
    void (*wait)();
};
const RetraceWait retrace_waits[] = {{"vretrace", vretrace}, {"wait_for_vsync", wait_for_vsync}};

TEST_F(Timing, RetraceWaitReturnsAtTheStartOfTheNextRetrace) {
    for (const RetraceWait& w : retrace_waits) {
        SCOPED_TRACE(w.name);
        vpc::reset();
        w.wait();
        EXPECT_EQ(vpc::frame_count(), 1);
        EXPECT_GE(static_cast<double>(vpc::now_ns()), FRAME_NS - 1);
        EXPECT_LT(static_cast<double>(vpc::now_ns()), FRAME_NS + vpc::RETRACE_PULSE_NS);
    }
}

TEST_F(Timing, SuccessiveRetraceWaitsAreOneFrameApart) {
    for (const RetraceWait& w : retrace_waits) {
        SCOPED_TRACE(w.name);
        vpc::reset();
        w.wait();
        int64_t frame = vpc::frame_count();
        int64_t t = vpc::now_ns();
        for (int k = 0; k < 5; ++k) {
            w.wait();
            EXPECT_EQ(vpc::frame_count(), frame + 1);
            EXPECT_NEAR(static_cast<double>(vpc::now_ns() - t), FRAME_NS, 2.0);
            frame = vpc::frame_count();
            t = vpc::now_ns();
        }
    }
}

TEST_F(Timing, WaitStartedDuringARetraceWaitsForTheNextOne) {
    for (const RetraceWait& w : retrace_waits) {
        SCOPED_TRACE(w.name);
        vpc::reset();
        vretrace();
        ASSERT_TRUE(dos::inp(VGA_INPUT_STATUS_1) & VGA_VRETRACE_MASK);   // still in the pulse
        const int64_t frame = vpc::frame_count();
        w.wait();
        EXPECT_EQ(vpc::frame_count(), frame + 1);
    }
}

} // namespace
