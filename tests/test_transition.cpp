// Screen transitions: codes without an effect, the palette fades and their end
// values, the swipes, and the two pixel effects with a seeded rand (the
// run-time library's own generator, so the patterns are alike on every host).
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <vector>

#include "gamelib/graph2.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {

using Palette = std::array<std::array<uint8_t, 3>, 256>;

// Copies all 256 registers into a nested array that compares by value, so one EXPECT_EQ can hold
// the palette from before a transition against the one after it.
Palette dac() {
    Palette p;
    for (int i = 0; i < 256; ++i) vpc::dac_read(i, p[i].data());
    return p;
}

// Copies the full 64 KiB window, not just the 64000 bytes shown, so that a test can also see a
// write behind the picture.
std::vector<uint8_t> screen() {
    const uint8_t* v = vpc::vga_memory();
    return std::vector<uint8_t>(v, v + 65536);
}

// The remainder is 0 to 254, so the result is 1 to 255: i = 36 gives 253, i = 37 gives 5. A 0
// found on the screen can therefore only have been put there by the transition.
uint8_t pattern(long i) { return static_cast<uint8_t>(1 + (i * 7) % 255); }   // never 0

class Transition : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        vpc::reset();
        // The mode switch clears the picture, so the pattern has to be stored after it.
        setvmode(0x13);
        for (long i = 0; i < 65536; ++i) video_buffer[i] = pattern(i);
        // Every component value 0..63 appears, in all three positions.
        for (int i = 0; i < 256; ++i) {
            // 5 is odd, so the second component runs through all 64 values in any 64 registers in
            // a row; the third mirrors the first. Register 10 becomes 10, 57, 53.
            const uint8_t rgb[3] = {static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 5 + 7) % 64),
                                    static_cast<uint8_t>(63 - i % 64)};
            vpc::dac_write(i, rgb);
        }
    }
};

TEST_F(Transition, CodesWithoutAnEffectChangeNothing) {
    const Palette pal = dac();
    const auto scr = screen();
    const int64_t frames = vpc::frame_count();
    for (int code : {2, 7, -1, 9, 100, -32768}) {
        screen_transition(code);
        EXPECT_EQ(dac(), pal) << code;
        EXPECT_EQ(screen(), scr) << code;
    }
    // Counted over all the codes together: a code without an effect must not wait for a retrace
    // either.
    EXPECT_EQ(vpc::frame_count(), frames);
}

// 20 passes of "above 4: minus 3, else 0": only 63 and 62 keep something.
uint8_t darkened(uint8_t v) { return v == 63 ? 3 : v == 62 ? 2 : 0; }

TEST_F(Transition, DarknessFadesAllButRegister255) {
    // The three values straddle the limit. After 19 passes they stand at 6, 5 and 4; the last pass
    // takes 3 from the first two, leaving 3 and 2, but 4 is not above 4 and drops to 0.
    const uint8_t start[3] = {63, 62, 61};
    vpc::dac_write(10, start);
    // The same colour as register 10, so the two differ afterwards only if register 255 was left
    // out of the fade.
    vpc::dac_write(255, start);
    const Palette before = dac();
    const auto scr = screen();
    const uint32_t ticks = vpc::tick_count();

    screen_transition(SCREEN_DARKNESS);
    const Palette after = dac();
    for (int i = 0; i < 255; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(after[i][k], darkened(before[i][k])) << i << "/" << k;
    EXPECT_EQ(after[10], (std::array<uint8_t, 3>{3, 2, 0}));
    EXPECT_EQ(after[255], before[255]);
    EXPECT_EQ(screen(), scr);
    EXPECT_EQ(vpc::tick_count() - ticks, 20u);   // one tick a pass
}

TEST_F(Transition, FullScreenDarknessFadesRegister255Too) {
    const uint8_t start[3] = {63, 62, 61};
    vpc::dac_write(255, start);
    const Palette before = dac();
    screen_transition(FULL_SCREEN_DARKNESS);
    const Palette after = dac();
    // Unlike the test above, the loop includes register 255.
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(after[i][k], darkened(before[i][k])) << i << "/" << k;
    EXPECT_EQ(after[255], (std::array<uint8_t, 3>{3, 2, 0}));
}

TEST_F(Transition, WhitenessFadesAllButRegister255ToWhite) {
    const uint8_t black[3] = {0, 0, 0};
    // Black has the longest way to go, while components already at 63 must stay there; both have
    // to end at exactly 63.
    vpc::dac_write(0, black);
    const uint8_t odd[3] = {1, 2, 3};
    vpc::dac_write(255, odd);
    const uint32_t ticks = vpc::tick_count();
    screen_transition(SCREEN_WHITENESS);
    const Palette after = dac();
    for (int i = 0; i < 255; ++i) EXPECT_EQ(after[i], (std::array<uint8_t, 3>{63, 63, 63})) << i;
    EXPECT_EQ(after[255], (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(vpc::tick_count() - ticks, 20u);
}

struct SwipeCase {
    int effect;
    int frames;
};

// The test library uses this to name the parameter in its messages. It finds the operator through
// the argument's type, so it must stay in the same namespace as SwipeCase.
std::ostream& operator<<(std::ostream& os, const SwipeCase& c) {
    return os << "effect " << c.effect;
}

class TransitionSwipe : public Transition, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(TransitionSwipe, EndsWithEveryPixelBlackOneStepPerRetrace) {
    const SwipeCase c = GetParam();
    const Palette pal = dac();
    const int64_t frames = vpc::frame_count();
    screen_transition(c.effect);
    const auto scr = screen();
    // ASSERT stops at the first wrong pixel; EXPECT could report 64000 of them.
    for (long i = 0; i < 64000; ++i) ASSERT_EQ(scr[i], 0) << "pixel " << i;
    for (long i = 64000; i < 65536; ++i) ASSERT_EQ(scr[i], pattern(i)) << "byte " << i;
    EXPECT_EQ(dac(), pal);
    EXPECT_EQ(vpc::frame_count() - frames, c.frames);
}

// Both swipes clear four lines for each retrace on average: 320 columns in 80 steps, 200 rows in
// 50.
INSTANTIATE_TEST_SUITE_P(Swipes, TransitionSwipe,
                         ::testing::Values(SwipeCase{SCREEN_SWIPE_X, 80}, SwipeCase{SCREEN_SWIPE_Y, 50}));

// Works out the expected pixels without touching the screen. The row must be drawn before the
// column: both come from one stream of numbers, and swapping them would mark other pixels. Row 3,
// column 17 is index 977.
std::vector<bool> dissolve_model(unsigned seed) {
    dos::srand(seed);
    std::vector<bool> black(64000, false);
    for (long k = 0; k < 300010; ++k) {
        const int y = dos::rand() % 200;
        const int x = dos::rand() % 320;
        black[static_cast<size_t>(y) * 320 + x] = true;
    }
    return black;
}

TEST_F(Transition, DissolveBlanksTheSamePixelsForTheSameSeed) {
    const std::vector<bool> black = dissolve_model(1234);
    const int64_t frames = vpc::frame_count();
    // The model has used up numbers from the same generator, so it is seeded again to start the
    // effect at the same point.
    dos::srand(1234);
    screen_transition(SCREEN_DISSOLVE);
    EXPECT_EQ(vpc::frame_count(), frames);   // no waiting
    const auto scr = screen();
    long blanked = 0;
    for (long i = 0; i < 64000; ++i) {
        ASSERT_EQ(scr[i], black[i] ? 0 : pattern(i)) << "pixel " << i;
        blanked += black[i];
    }
    // With 300010 draws over 64000 pixels, even chances would leave about 590 untouched, so the
    // count must be high but not complete.
    EXPECT_GT(blanked, 60000);
    EXPECT_LT(blanked, 64000);
    for (long i = 64000; i < 65536; ++i) ASSERT_EQ(scr[i], pattern(i));

    // Again with the same seed on a fresh screen: the same pixels.
    for (long i = 0; i < 65536; ++i) video_buffer[i] = pattern(i);
    dos::srand(1234);
    screen_transition(SCREEN_DISSOLVE);
    EXPECT_EQ(screen(), scr);
}

TEST_F(Transition, SheerBlanksAllButColumnZeroAndRowZero) {
    for (unsigned seed : {1u, 77u, 4242u}) {
        // The pass before left the screen almost entirely black, so each seed needs the pattern
        // afresh.
        for (long i = 0; i < 65536; ++i) video_buffer[i] = pattern(i);
        dos::srand(seed);
        const int64_t frames = vpc::frame_count();
        screen_transition(SHEER);
        EXPECT_EQ(vpc::frame_count(), frames);
        const auto scr = screen();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const long i = y * 320L + x;
                if (x == 0 || y == 0)
                    ASSERT_EQ(scr[i], pattern(i)) << x << "," << y << " seed " << seed;
                else
                    ASSERT_EQ(scr[i], 0) << x << "," << y << " seed " << seed;
            }
    }
}

// The walk's start takes two numbers from rand and the walk no more.
TEST_F(Transition, SheerTakesTwoRandomNumbers) {
    dos::srand(99);
    dos::rand();
    dos::rand();
    // The third number after the seed is what must come next if the effect has taken exactly two.
    const int next = dos::rand();
    dos::srand(99);
    screen_transition(SHEER);
    EXPECT_EQ(dos::rand(), next);
}

} // namespace
