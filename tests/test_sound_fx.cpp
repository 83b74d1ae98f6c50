// Sound effects (gamelib/sound.h): sounds loaded from WAV and VOC files and
// refused when they are not unsigned 8-bit mono, and the mixer heard through
// the card's own recording, sample for sample: two voices summed and
// clipped, volume, loop, stop, resampling, the voices' allocation, and the
// system's start and stop as the machine sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gamelib/graph2.h"
#include "gamelib/sound.h"
#include "sound_files.h"
#include "soundutil.h"
#include "vpc/dos.h"
#include "vpc/headless.h"
#include "vpc/machine.h"

namespace {

// --- a program the test drives ----------------------------------------------------------
// It opens the sound system at `g_rate`, then runs the tasks the test hands
// it, one a frame, until told to quit; then it closes the system.
unsigned g_rate = 22050;
int g_open_result = -1;
std::function<void()> g_task;
bool g_quit = false;

int mixer_program() {
    g_open_result = sound_open(g_rate);
    if (g_open_result != SOUND_OK) return 1;
    while (!g_quit) {
        if (g_task) {
            std::function<void()> t = std::move(g_task);
            g_task = nullptr;
            t();
        }
        vretrace();
    }
    sound_close();
    return 0;
}

// Ends the program when a test leaves (the system is then closed, also
// after a failed assertion).
struct EndProgram {
    vpc::Session& s;
    ~EndProgram() {
        g_quit = true;
        s.run_to_end(70);
    }
};

class SoundFx : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        g_rate = 22050;
        g_open_result = -1;
        g_task = nullptr;
        g_quit = false;
    }
    void TearDown() override { g_task = nullptr; }

    // Runs `f` inside the program and waits until it has, at most `frames`
    // frames.
    static void in_program(vpc::Session& s, const std::function<void()>& f, int frames = 10) {
        bool done = false;
        g_task = [&] {
            f();
            done = true;
        };
        ASSERT_TRUE(s.run_until([&] { return done; }, frames)) << "the program never ran the task";
    }

    // Runs until `halves` more halves of the buffer have been mixed.
    static void run_halves(vpc::Session& s, unsigned long halves) {
        unsigned long until = 0;
        in_program(s, [&] { until = sound_halves_mixed() + halves; });
        ASSERT_TRUE(s.run_until([&] { return sound_halves_mixed() >= until; }, 70 * 10));
    }

    // Runs until the voice has stopped, then two halves more (the last one
    // it was in has played).
    static void run_until_silent(vpc::Session& s, int voice) {
        ASSERT_TRUE(s.run_until([&] { return !voice_playing(voice); }, 70 * 20));
        run_halves(s, 3);
    }

    tvtest::BlasterEnv blaster_{"A220 I5 D1"};
};

std::vector<uint8_t> noise(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return v;
}

size_t le16_at(const std::vector<uint8_t>& b, size_t at) { return static_cast<size_t>(b[at] | (b[at + 1] << 8)); }

Sound as_sound(std::vector<uint8_t>& samples, unsigned rate) {
    Sound s;
    s.data = samples.data();
    s.length = samples.size();
    s.rate = rate;
    return s;
}

int mixed(int a, int volume) { return (a - 128) * volume / 255; }

uint8_t clip(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// The recording holds `expected` exactly once with silence (80h) before and
// after it; `expected` is placed by its first sample that is not silence.
::testing::AssertionResult holds_once(const std::vector<uint8_t>& rec, const std::vector<uint8_t>& expected) {
    size_t first = 0;
    while (first < expected.size() && expected[first] == 0x80) ++first;
    if (first == expected.size()) {
        for (size_t i = 0; i < rec.size(); ++i)
            if (rec[i] != 0x80) return ::testing::AssertionFailure() << "sample " << i << " is not silence";
        return ::testing::AssertionSuccess();
    }
    size_t at = 0;
    while (at < rec.size() && rec[at] == 0x80) ++at;
    if (at == rec.size()) return ::testing::AssertionFailure() << "the recording is silent";
    if (at < first) return ::testing::AssertionFailure() << "the sound starts too early, at " << at;
    const size_t start = at - first;
    if (start + expected.size() > rec.size())
        return ::testing::AssertionFailure() << "the recording ends inside the sound (" << rec.size() << " samples, "
                                             << "sound from " << start << ")";
    for (size_t k = 0; k < expected.size(); ++k)
        if (rec[start + k] != expected[k])
            return ::testing::AssertionFailure() << "sample " << k << " of the sound is " << int(rec[start + k])
                                                 << ", not " << int(expected[k]);
    for (size_t i = start + expected.size(); i < rec.size(); ++i)
        if (rec[i] != 0x80) return ::testing::AssertionFailure() << "sample " << i << " after the sound is not silence";
    return ::testing::AssertionSuccess();
}

tvtest::Wav stop_and_read(vpc::Session& s, const std::string& path) {
    std::string error;
    EXPECT_TRUE(s.stop_sound_recording(&error)) << error;
    return tvtest::read_wav(path);
}

// --- mixing ----------------------------------------------------------------------------------

// Two sounds started together are heard as their sum, sample for sample,
// each at its volume, the sum clipped to 0..255.
TEST_F(SoundFx, TwoVoicesMixSampleForSampleClipped) {
    std::vector<uint8_t> a = noise(3000, 1), b = noise(2000, 2);
    a[0] = 0xF0;   // a first sample that is not silence in the sum
    b[0] = 0xF0;
    const int va = 255, vb = 200;
    std::vector<uint8_t> expected(a.size());
    int low = 0, high = 0;
    for (size_t k = 0; k < a.size(); ++k) {
        const int v = 128 + mixed(a[k], va) + (k < b.size() ? mixed(b[k], vb) : 0);
        low += v < 0;
        high += v > 255;
        expected[k] = clip(v);
    }
    ASSERT_GT(low, 100);    // the sum clips at both ends many times
    ASSERT_GT(high, 100);

    vpc::Session s(mixer_program);

    EndProgram end_program{s};
    const std::string path = ::testing::TempDir() + "sfx_mix.wav";
    std::string error;
    ASSERT_TRUE(s.record_wav(path, &error, "card")) << error;
    int voice_a = -2, voice_b = -2;
    Sound sa, sb;
    in_program(s, [&] {
        ASSERT_EQ(sound_rate(), 22222u);
        sa = as_sound(a, sound_rate());
        sb = as_sound(b, sound_rate());
        voice_a = play_sound(&sa, va, 0);
        voice_b = play_sound(&sb, vb, 0);
    });
    EXPECT_EQ(g_open_result, SOUND_OK);
    EXPECT_EQ(voice_a, 0);
    EXPECT_EQ(voice_b, 1);
    EXPECT_TRUE(voice_playing(0));
    EXPECT_TRUE(voice_playing(1));
    ASSERT_TRUE(s.run_until([] { return !voice_playing(1); }, 70 * 5));
    EXPECT_TRUE(voice_playing(0));   // the longer one plays on
    run_until_silent(s, 0);
    const tvtest::Wav w = stop_and_read(s, path);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.rate, 22222u);
    EXPECT_EQ(w.bits, 8);
    EXPECT_EQ(w.channels, 1);
    EXPECT_TRUE(holds_once(w.data, expected));
    g_quit = true;
    EXPECT_TRUE(s.run_to_end(70));
    EXPECT_EQ(s.exit_status(), 0);
}

// One voice at each volume: every sample scaled by volume / 255, truncated
// towards 0; volumes outside 0..255 are clamped.
TEST_F(SoundFx, VolumeScalesEverySample) {
    struct Case {
        int volume, applied;
    };
    const Case cases[] = {{255, 255}, {200, 200}, {128, 128}, {64, 64}, {1, 1}, {0, 0}, {300, 255}, {-20, 0}};
    std::vector<uint8_t> a = noise(1500, 7);
    a[0] = 0x00;
    a[1] = 0xFF;
    vpc::Session s(mixer_program);
    EndProgram end_program{s};
    Sound sa;
    in_program(s, [&] { sa = as_sound(a, sound_rate()); });
    for (const Case& c : cases) {
        const std::string path = ::testing::TempDir() + "sfx_volume.wav";
        std::string error;
        ASSERT_TRUE(s.record_wav(path, &error, "card")) << error;
        int voice = -2, volume = -2;
        in_program(s, [&] {
            voice = play_sound(&sa, c.volume, 0);
            volume = voice_volume(voice);
        });
        ASSERT_EQ(voice, 0) << c.volume;
        EXPECT_EQ(volume, c.applied) << c.volume;
        run_until_silent(s, voice);
        if (HasFatalFailure()) return;
        std::vector<uint8_t> expected(a.size());
        for (size_t k = 0; k < a.size(); ++k) expected[k] = clip(128 + mixed(a[k], c.applied));
        const tvtest::Wav w = stop_and_read(s, path);
        ASSERT_TRUE(w.ok);
        EXPECT_TRUE(holds_once(w.data, expected)) << "volume " << c.volume;
    }
}

// A volume changed while the voice plays applies from a later half on:
// the recording is the sound at the first volume, then at the second.
TEST_F(SoundFx, VolumeChangesWhilePlaying) {
    std::vector<uint8_t> a = noise(22222, 9);
    a[0] = 0x10;
    vpc::Session s(mixer_program);
    EndProgram end_program{s};
    const std::string path = ::testing::TempDir() + "sfx_volume_change.wav";
    std::string error;
    ASSERT_TRUE(s.record_wav(path, &error, "card")) << error;
    Sound sa;
    int voice = -2;
    long started_at = -1;   // how far it was mixed at once, ahead of the card
    in_program(s, [&] {
        sa = as_sound(a, sound_rate());
        voice = play_sound(&sa, 255, 0);
        started_at = voice_position(voice);
    });
    ASSERT_EQ(voice, 0);
    ASSERT_GT(started_at, 0);
    run_halves(s, 5);
    long at = -1;
    in_program(s, [&] {
        set_voice_volume(voice, 100);
        at = voice_position(voice);
    });
    EXPECT_EQ(voice_volume(voice), 100);
    ASSERT_GT(at, 0);
    EXPECT_EQ((at - started_at) % SOUND_HALF_BYTES, 0);   // the voice is between two halves
    run_until_silent(s, voice);
    std::vector<uint8_t> expected(a.size());
    for (size_t k = 0; k < a.size(); ++k) expected[k] = clip(128 + mixed(a[k], static_cast<long>(k) < at ? 255 : 100));
    const tvtest::Wav w = stop_and_read(s, path);
    ASSERT_TRUE(w.ok);
    EXPECT_TRUE(holds_once(w.data, expected));
}

// A sound is heard SOUND_START_AHEAD samples after play_sound, wherever
// in a half the card is (mixed at once into what is ahead of it, with the
// sums of the voices already there), and its voice plays until the card has
// played its last sample.
TEST_F(SoundFx, StartsAtOnceWhereverTheCardIs) {
    std::vector<uint8_t> a = noise(300, 23), b = noise(4000, 29);
    a[0] = 0xF8;
    b[0] = 0x08;
    // The moments: frames after the recording starts, and a delay that
    // moves the call within the frame (and so within a half).
    struct Case {
        int frames, delay_ms;
    };
    const Case cases[] = {{1, 0}, {2, 3}, {3, 7}, {5, 11}, {7, 13}, {4, 1}};
    vpc::Session s(mixer_program);
    EndProgram end_program{s};
    Sound sa, sb;
    in_program(s, [&] {
        sa = as_sound(a, sound_rate());
        sb = as_sound(b, sound_rate());
    });
    const int64_t period = 1000000000 / 22222;   // the card's 45 microseconds
    for (const Case& c : cases) {
        const std::string path = ::testing::TempDir() + "sfx_start.wav";
        std::string error;
        int64_t recorded_from = -1, called_at = -1;
        int voice = -2;
        bool playing_at_once = false;
        in_program(s, [&] { recorded_from = vpc::now_ns(); });
        ASSERT_TRUE(s.record_wav(path, &error, "card")) << error;
        in_program(s, [&] {
            for (int f = 0; f < c.frames; ++f) vretrace();
            if (c.delay_ms) dos::delay(c.delay_ms);
            called_at = vpc::now_ns();
            voice = play_sound(&sa, 255, 0);
            playing_at_once = voice_playing(voice) != 0;
        });
        ASSERT_EQ(voice, 0);
        EXPECT_TRUE(playing_at_once) << "a voice of 300 samples ended before it was heard";
        // While it plays the card's output holds the sound; once it has
        // ended the whole sound has been played.
        ASSERT_TRUE(s.run_until([&] { return !voice_playing(voice); }, 70 * 2));
        const tvtest::Wav w = stop_and_read(s, path);
        ASSERT_TRUE(w.ok);
        size_t first = 0;
        while (first < w.data.size() && w.data[first] == 0x80) ++first;
        ASSERT_LT(first, w.data.size()) << "silent, case " << c.frames << "/" << c.delay_ms;
        EXPECT_GE(w.data.size(), first + a.size()) << "the voice ended before the card played its sound";
        const int64_t heard_at = recorded_from + static_cast<int64_t>(first) * period;
        // Within a sample of the recording's grid.
        EXPECT_GE(heard_at - called_at, (SOUND_START_AHEAD - 2) * period) << c.frames << "/" << c.delay_ms;
        EXPECT_LE(heard_at - called_at, (SOUND_START_AHEAD + 2) * period) << c.frames << "/" << c.delay_ms;
        run_halves(s, 3);
    }
    // A second voice started on a playing one adds to it sample for sample,
    // clipped as their sum: the second sound begins mid-half.
    const std::string path = ::testing::TempDir() + "sfx_start_on.wav";
    std::string error;
    ASSERT_TRUE(s.record_wav(path, &error, "card")) << error;
    long b_at = -1;
    in_program(s, [&] { play_sound(&sb, 255, 0); });
    in_program(s, [&] {
        dos::delay(9);
        b_at = voice_position(0);
        play_sound(&sa, 220, 0);
    });
    ASSERT_GT(b_at, 0);
    ASSERT_TRUE(s.run_until([&] { return !voice_playing(0) && !voice_playing(1); }, 70 * 2));
    run_halves(s, 2);
    const tvtest::Wav w = stop_and_read(s, path);
    ASSERT_TRUE(w.ok);
    size_t first = 0;
    while (first < w.data.size() && w.data[first] == 0x80) ++first;
    ASSERT_LT(first + b.size(), w.data.size());
    // Where the second sound begins: the first sample that differs from
    // the first sound alone.
    size_t k = 0;
    while (k < b.size() && w.data[first + k] == clip(128 + mixed(b[k], 255))) ++k;
    ASSERT_LT(k, b.size()) << "the second sound is not heard";
    // b_at is how far the first was mixed, ahead of the card: the second
    // begins inside that, not after it.
    ASSERT_LT(k, static_cast<size_t>(b_at)) << "the second sound waited for the next half";
    for (size_t j = 0; j < b.size(); ++j) {
        const int sum = 128 + mixed(b[j], 255) + (j >= k && j - k < a.size() ? mixed(a[j - k], 220) : 0);
        ASSERT_EQ(w.data[first + j], clip(sum)) << "sample " << j << ", the second sound from " << k;
    }
}

// play_sound takes no time of the machine's, whatever the program polled
// before it: its look at the DMA controller's count is not taken for the
// end of a spin (which would sleep to the next edge, a frame later).
TEST_F(SoundFx, StartingTakesNoTimeAfterAnyPolls) {
    std::vector<uint8_t> a = noise(200, 31);
    vpc::Session s(mixer_program);
    EndProgram end_program{s};
    std::vector<int> slept;   // the spins after which play_sound took time
    in_program(s, [&] {
        Sound sa = as_sound(a, sound_rate());
        for (int spins = 0; spins < 80; ++spins) {
            vretrace();
            for (int i = 0; i < spins; ++i) dos::inp(0x3DA);
            const int64_t before = vpc::now_ns();
            const int voice = play_sound(&sa, 255, 0);
            if (vpc::now_ns() != before) slept.push_back(spins);
            stop_voice(voice);
        }
    }, 200);
    EXPECT_TRUE(slept.empty()) << "play_sound slept after " << slept.size() << " of 80 spins, the first of "
                               << (slept.empty() ? 0 : slept.front()) << " polls";
    // A program that waits on the count itself still sleeps from edge to
    // edge (else a headless run would never get on).
    int64_t waited = 0;
    in_program(s, [&] {
        const int64_t from = vpc::now_ns();
        for (int i = 0; i < 2000; ++i) {
            dos::outp(0x0C, 0);
            dos::inp(0x03);
            dos::inp(0x03);
        }
        waited = vpc::now_ns() - from;
    }, 400);
    EXPECT_GT(waited, 1000000) << "2,000 reads of the count took no time";
}

// A looping voice plays its sound over and over, whole each time, until it
// is told to stop looping: then it ends at the sound's last sample.
TEST_F(SoundFx, LoopRepeatsWholeSoundsUntilLoopingEnds) {
    std::vector<uint8_t> a = noise(300, 11);
    a.front() = 0x20;
    a.back() = 0xE0;
    vpc::Session s(mixer_program);
    EndProgram end_program{s};
    const std::string path = ::testing::TempDir() + "sfx_loop.wav";
    std::string error;
    ASSERT_TRUE(s.record_wav(path, &error, "card")) << error;
    Sound sa;
    int voice = -2;
    in_program(s, [&] {
        sa = as_sound(a, sound_rate());
        voice = play_sound(&sa, 255, 1);
    });
    ASSERT_EQ(voice, 0);
    run_halves(s, 8);
    EXPECT_TRUE(voice_playing(voice));
    EXPECT_TRUE(voice_looping(voice));
    in_program(s, [&] { set_voice_loop(voice, 0); });
    EXPECT_TRUE(voice_playing(voice));   // to the end of the time through
    EXPECT_FALSE(voice_looping(voice));
    run_until_silent(s, voice);
    const tvtest::Wav w = stop_and_read(s, path);
    ASSERT_TRUE(w.ok);
    const std::vector<uint8_t>& rec = w.data;
    size_t at = 0;
    while (at < rec.size() && rec[at] == 0x80) ++at;
    size_t times = 0;
    while (at + (times + 1) * a.size() <= rec.size() &&
           std::equal(a.begin(), a.end(), rec.begin() + static_cast<long>(at + times * a.size())))
        ++times;
    // Eight halves of 1,024 samples hold more than 27 times through.
    EXPECT_GE(times, 27u);
    for (size_t i = at + times * a.size(); i < rec.size(); ++i) {
        ASSERT_EQ(rec[i], 0x80) << "sample " << i << " after " << times << " times through";
    }
}

// A stopped voice falls silent at a half's boundary: the recording holds the
// sound's first whole halves and silence after them.
TEST_F(SoundFx, StopEndsAVoiceAtOnce) {
    std::vector<uint8_t> a = noise(40000, 13);
    a[0] = 0x30;
    vpc::Session s(mixer_program);
    EndProgram end_program{s};
    const std::string path = ::testing::TempDir() + "sfx_stop.wav";
    std::string error;
    ASSERT_TRUE(s.record_wav(path, &error, "card")) << error;
    Sound sa;
    int voice = -2;
    in_program(s, [&] {
        sa = as_sound(a, sound_rate());
        voice = play_sound(&sa, 255, 0);
    });
    ASSERT_EQ(voice, 0);
    run_halves(s, 4);
    long at = -1;
    in_program(s, [&] {
        stop_voice(-1);   // out of range: nothing
        stop_voice(SOUND_VOICES);
        at = voice_position(voice);
        stop_voice(voice);
    });
    EXPECT_FALSE(voice_playing(voice));
    EXPECT_EQ(voice_position(voice), -1);
    ASSERT_GT(at, 0);
    ASSERT_LT(at, 40000);
    run_halves(s, 4);
    const tvtest::Wav w = stop_and_read(s, path);
    ASSERT_TRUE(w.ok);
    const std::vector<uint8_t> heard(a.begin(), a.begin() + at);
    EXPECT_TRUE(holds_once(w.data, heard));
}

// A sound at another rate is resampled by the nearest earlier sample: at
// half the mixer's rate each sample twice, at twice it every other one.
TEST_F(SoundFx, OtherRatesAreResampled) {
    std::vector<uint8_t> a = noise(601, 17);
    a[0] = 0x40;
    struct Case {
        unsigned rate;
        std::function<size_t(size_t)> source;   // output sample j plays sound sample source(j)
        size_t length;                          // output samples
    };
    const Case cases[] = {
        {22222, [](size_t j) { return j; }, 601},
        {11111, [](size_t j) { return j / 2; }, 1202},
        {44444, [](size_t j) { return 2 * j; }, 301},
        // step 65536 * 8000 / 22222, truncated: 23,593
        {8000, [](size_t j) { return j * 23593 / 65536; }, (601ul * 65536 + 23592) / 23593},
    };
    vpc::Session s(mixer_program);
    EndProgram end_program{s};
    for (const Case& c : cases) {
        const std::string path = ::testing::TempDir() + "sfx_rate.wav";
        std::string error;
        ASSERT_TRUE(s.record_wav(path, &error, "card")) << error;
        Sound sa = as_sound(a, c.rate);
        int voice = -2;
        in_program(s, [&] { voice = play_sound(&sa, 255, 0); });
        ASSERT_EQ(voice, 0);
        run_until_silent(s, voice);
        if (HasFatalFailure()) return;
        std::vector<uint8_t> expected(c.length);
        for (size_t j = 0; j < c.length; ++j) expected[j] = a[c.source(j)];
        const tvtest::Wav w = stop_and_read(s, path);
        ASSERT_TRUE(w.ok);
        EXPECT_TRUE(holds_once(w.data, expected)) << c.rate << " Hz";
    }
}

// --- voices ------------------------------------------------------------------------------------

TEST_F(SoundFx, VoicesAreGivenLowestFirstAndRunOut) {
    std::vector<uint8_t> a = noise(100, 19);
    std::vector<uint8_t> none;
    vpc::Session s(mixer_program);
    EndProgram end_program{s};
    in_program(s, [&] {
        Sound sa = as_sound(a, 11111);
        Sound empty_sound = as_sound(none, 11111);
        Sound no_rate = as_sound(a, 0);
        EXPECT_EQ(play_sound(nullptr, 255, 0), -1);
        EXPECT_EQ(play_sound(&empty_sound, 255, 0), -1);
        EXPECT_EQ(play_sound(&no_rate, 255, 0), -1);
        for (int v = 0; v < SOUND_VOICES; ++v) EXPECT_EQ(play_sound(&sa, 100 + v, 1), v);
        EXPECT_EQ(play_sound(&sa, 255, 0), -1);   // every voice plays
        for (int v = 0; v < SOUND_VOICES; ++v) {
            EXPECT_TRUE(voice_playing(v));
            EXPECT_EQ(voice_volume(v), 100 + v);
            EXPECT_TRUE(voice_looping(v));
        }
        stop_voice(5);
        stop_voice(2);
        EXPECT_EQ(voice_volume(2), -1);
        EXPECT_FALSE(voice_looping(2));
        set_voice_volume(2, 50);   // a voice that does not play: nothing
        set_voice_loop(2, 1);
        EXPECT_EQ(voice_volume(2), -1);
        EXPECT_EQ(play_sound(&sa, 255, 0), 2);
        EXPECT_EQ(play_sound(&sa, 255, 0), 5);
        EXPECT_EQ(play_sound(&sa, 255, 0), -1);
        stop_all_voices();
        for (int v = 0; v < SOUND_VOICES; ++v) EXPECT_FALSE(voice_playing(v));
    });
    for (int v : {-1, SOUND_VOICES, 1000}) {
        EXPECT_FALSE(voice_playing(v));
        EXPECT_EQ(voice_volume(v), -1);
        EXPECT_FALSE(voice_looping(v));
        EXPECT_EQ(voice_position(v), -1);
    }
    g_quit = true;
    ASSERT_TRUE(s.run_to_end(70));
    // Closed, nothing plays.
    std::vector<uint8_t> b = noise(100, 3);
    Sound sb = as_sound(b, 11111);
    EXPECT_EQ(play_sound(&sb, 255, 0), -1);
    EXPECT_EQ(sound_is_open(), 0);
    EXPECT_EQ(sound_rate(), 0u);
}

// --- starting and stopping the system --------------------------------------------------------

TEST_F(SoundFx, OpenTakesTheRateToOneTheCardPlays) {
    struct Case {
        unsigned asked, rate;
    };
    const Case cases[] = {{22050, 22222}, {11025, 10989}, {11111, 11111}, {8000, 8000}, {22727, 22727},
                          {30000, 22727}, {44100, 22727}, {3907, 3906},   {1000, 3906},   {0, 3906}};
    for (const Case& c : cases) {
        g_rate = c.asked;
        g_quit = false;
        vpc::Session s(mixer_program);
        EndProgram end_program{s};
        const std::string path = ::testing::TempDir() + "sfx_open_rate.wav";
        std::string error;
        ASSERT_TRUE(s.record_wav(path, &error, "card")) << error;
        unsigned rate = 0;
        int again = -1;
        in_program(s, [&] {
            rate = sound_rate();
            again = sound_open(22050);
        });
        EXPECT_EQ(rate, c.rate) << c.asked;
        EXPECT_EQ(again, SOUND_ALREADY_OPEN) << c.asked;
        EXPECT_EQ(sound_rate(), c.rate) << c.asked;   // the second open changed nothing
        run_halves(s, 2);
        const tvtest::Wav w = stop_and_read(s, path);
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.rate, c.rate) << c.asked;
        EXPECT_GE(w.data.size(), 2u * SOUND_HALF_BYTES) << c.asked;
        g_quit = true;
        EXPECT_TRUE(s.run_to_end(70));
    }
}

TEST_F(SoundFx, OpenRefusesWhatItCannotUse) {
    struct Case {
        const char* blaster;   // at the open; the card sits at A220 I5 D1
        int result;
    };
    const Case cases[] = {
        {nullptr, SOUND_NO_SETTINGS},     {"A220 I5", SOUND_NO_SETTINGS},     {"I5 D1", SOUND_NO_SETTINGS},
        {"A220 I10 D1", SOUND_BAD_SETTINGS}, {"A220 I1 D1", SOUND_BAD_SETTINGS}, {"A220 I5 D4", SOUND_BAD_SETTINGS},
        {"A240 I5 D1", SOUND_NO_CARD},    {"A220 I5 D1", SOUND_OK},
    };
    for (const Case& c : cases) {
        int result = -1, open_after = -1;
        unsigned long core_before = 0, core_after = 0;
        vpc::Session s([&] {
            core_before = dos::farcoreleft();
            {
                tvtest::BlasterEnv at_open(c.blaster);
                result = sound_open(22050);
            }
            open_after = sound_is_open();
            if (result != SOUND_OK) core_after = dos::farcoreleft();
            sound_close();
            if (result == SOUND_OK) core_after = dos::farcoreleft();
            return 0;
        });
        ASSERT_TRUE(s.run_to_end(70));
        const std::string what = c.blaster ? c.blaster : "(no BLASTER)";
        EXPECT_EQ(result, c.result) << what;
        EXPECT_EQ(open_after, c.result == SOUND_OK ? 1 : 0) << what;
        EXPECT_EQ(core_after, core_before) << what;
        EXPECT_STRNE(sound_result_text(c.result), "unknown result") << what;
    }
    EXPECT_STREQ(sound_result_text(99), "unknown result");
    EXPECT_STREQ(sound_result_text(SOUND_NOT_8BIT_MONO), "not unsigned 8-bit mono PCM");
}

// The close puts everything back: the vector, the controller's mask, the
// far heap, the speaker off, and a voice that was looping is heard no more.
TEST_F(SoundFx, CloseRestoresTheMachine) {
    struct Seen {
        dos::interrupt_handler vector;
        unsigned char mask;
        unsigned long core;
        int speaker;
    };
    Seen before{}, during{}, after{};
    auto look = [](Seen* seen) {
        seen->vector = dos::getvect(0x0D);
        seen->mask = dos::inp(0x21);
        seen->core = dos::farcoreleft();
        tvtest::dsp_write(0xD8);
        while (!(dos::inp(tvtest::SB_BASE + 0xE) & 0x80)) {
        }
        seen->speaker = dos::inp(tvtest::SB_BASE + 0xA);
    };
    bool closed = false;
    std::vector<uint8_t> tone(64);
    for (size_t k = 0; k < tone.size(); ++k) tone[k] = k < 32 ? 0x10 : 0xF0;
    vpc::Session s([&] {
        look(&before);
        if (sound_open(11025) != SOUND_OK) return 1;
        look(&during);
        Sound loud = as_sound(tone, sound_rate());
        if (play_sound(&loud, 255, 1) != 0) return 2;
        while (sound_halves_mixed() < 6) vretrace();
        sound_close();
        look(&after);
        closed = true;
        for (int i = 0; i < 60; ++i) vretrace();
        return 0;
    });
    ASSERT_TRUE(s.run_until([&] { return closed; }, 70 * 5));
    const std::string path = ::testing::TempDir() + "sfx_closed.wav";
    std::string error;
    ASSERT_TRUE(s.record_wav(path, &error, "card")) << error;
    ASSERT_TRUE(s.run_to_end(120));
    EXPECT_EQ(s.exit_status(), 0);
    const tvtest::Wav w = stop_and_read(s, path);
    ASSERT_TRUE(w.ok);
    // The card's recording goes on at its rate with silence: the looping
    // voice that played at the close is heard no more.
    ASSERT_FALSE(w.data.empty());
    EXPECT_EQ(std::count(w.data.begin(), w.data.end(), 0x80), static_cast<long>(w.data.size()));

    EXPECT_NE(during.vector, before.vector);
    EXPECT_EQ(during.mask & 0x20, 0);                 // IRQ 5 let through
    EXPECT_LT(during.core, before.core);
    EXPECT_EQ(during.speaker, 0xFF);
    EXPECT_EQ(after.vector, before.vector);
    EXPECT_EQ(after.mask, before.mask);
    EXPECT_EQ(after.core, before.core);
    EXPECT_EQ(after.speaker, 0x00);
    EXPECT_EQ(sound_is_open(), 0);
    EXPECT_EQ(sound_halves_mixed(), 0u);
}

// --- files -----------------------------------------------------------------------------------

std::vector<uint8_t> wav_with(unsigned format, unsigned channels, unsigned long rate, unsigned bits,
                              const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f = tvtools::wav_file(data, static_cast<uint32_t>(rate));
    f[20] = static_cast<uint8_t>(format);
    f[22] = static_cast<uint8_t>(channels);
    f[34] = static_cast<uint8_t>(bits);
    return f;
}

TEST_F(SoundFx, ParsesWavAndVocOfTheSample) {
    const std::vector<uint8_t> sample = tvtools::make_sample();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        unsigned rate;
    };
    const Case cases[] = {
        {"wav", tvtools::wav_file(sample, tvtools::SAMPLE_RATE), 11111},
        {"wav at 8000", tvtools::wav_file(sample, 8000), 8000},
        {"voc", tvtools::voc_file(sample, tvtools::SAMPLE_TIME_CONSTANT), 11111},
        {"voc at D4h", tvtools::voc_file(sample, 0xD4), 22727},
    };
    for (const Case& c : cases) {
        Sound s;
        ASSERT_EQ(parse_sound(c.bytes.data(), c.bytes.size(), &s), SOUND_OK) << c.what;
        EXPECT_EQ(s.rate, c.rate) << c.what;
        ASSERT_EQ(s.length, sample.size()) << c.what;
        EXPECT_TRUE(std::equal(sample.begin(), sample.end(), s.data)) << c.what;
        free_sound(&s);
        EXPECT_EQ(s.data, nullptr);
        EXPECT_EQ(s.length, 0u);
    }
}

TEST_F(SoundFx, RefusesWhatIsNotUnsigned8BitMono) {
    const std::vector<uint8_t> data = noise(500, 23);
    std::vector<uint8_t> voc = tvtools::voc_file(data, 0xA6);
    std::vector<uint8_t> packed = voc;
    packed[le16_at(voc, 20) + 5] = 1;   // the block's pack byte: 4-bit ADPCM
    std::vector<uint8_t> no_blocks(voc.begin(), voc.begin() + 26);
    no_blocks.push_back(0);
    std::vector<uint8_t> no_fmt = tvtools::wav_file(data, 11111);
    no_fmt[12] = 'x';   // "xmt ": an unknown chunk, skipped; then data without a format
    std::vector<uint8_t> empty_data = tvtools::wav_file({}, 11111);
    std::vector<uint8_t> short_fmt = tvtools::wav_file(data, 11111);
    short_fmt.resize(30);   // the file ends inside its format chunk
    const std::string text = "This is only text, not a sound file at all.";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int result;
    };
    const Case cases[] = {
        {"nothing", {}, SOUND_NOT_A_SOUND},
        {"text", std::vector<uint8_t>(text.begin(), text.end()), SOUND_NOT_A_SOUND},
        {"16-bit", wav_with(1, 1, 11111, 16, data), SOUND_NOT_8BIT_MONO},
        {"stereo", wav_with(1, 2, 11111, 8, data), SOUND_NOT_8BIT_MONO},
        {"floating point", wav_with(3, 1, 11111, 8, data), SOUND_NOT_8BIT_MONO},
        {"rate 0", wav_with(1, 1, 0, 8, data), SOUND_BAD_RATE},
        {"rate 2 MHz", wav_with(1, 1, 2000000, 8, data), SOUND_BAD_RATE},
        {"no format", no_fmt, SOUND_NO_DATA},
        {"no samples", empty_data, SOUND_NO_DATA},
        {"cut in the format", short_fmt, SOUND_NO_DATA},
        {"packed voc", packed, SOUND_NOT_8BIT_MONO},
        {"voc without blocks", no_blocks, SOUND_NO_DATA},
    };
    for (const Case& c : cases) {
        Sound s;
        s.rate = 99;
        EXPECT_EQ(parse_sound(c.bytes.data(), c.bytes.size(), &s), c.result) << c.what;
        EXPECT_EQ(s.data, nullptr) << c.what;
        EXPECT_EQ(s.length, 0u) << c.what;
        EXPECT_EQ(s.rate, 0u) << c.what;
    }
    // A data chunk that claims more than the file holds gives what is there.
    std::vector<uint8_t> cut = tvtools::wav_file(data, 11111);
    cut.resize(cut.size() - 100);
    Sound s;
    ASSERT_EQ(parse_sound(cut.data(), cut.size(), &s), SOUND_OK);
    ASSERT_EQ(s.length, data.size() - 100);
    EXPECT_TRUE(std::equal(data.begin(), data.end() - 100, s.data));
    free_sound(&s);
}

TEST_F(SoundFx, LoadsFilesTvsoundWrites) {
    const std::vector<uint8_t> sample = tvtools::make_sample();
    for (const char* name : {"sfx_sample.wav", "sfx_sample.voc", "sfx_sample.VOC"}) {
        const std::string path = ::testing::TempDir() + name;
        std::string error;
        ASSERT_TRUE(tvtools::write_sample(path, &error)) << error;
        Sound s;
        ASSERT_EQ(load_sound(path.c_str(), &s), SOUND_OK) << name;
        EXPECT_EQ(s.rate, 11111u) << name;
        ASSERT_EQ(s.length, sample.size()) << name;
        EXPECT_TRUE(std::equal(sample.begin(), sample.end(), s.data)) << name;
        free_sound(&s);
        std::remove(path.c_str());
    }
    Sound s;
    EXPECT_EQ(load_sound((::testing::TempDir() + "sfx_no_such_file.wav").c_str(), &s), SOUND_NO_FILE);
    EXPECT_EQ(load_sound(::testing::TempDir().c_str(), &s), SOUND_NO_FILE);   // a directory
    EXPECT_EQ(s.data, nullptr);
}

} // namespace
