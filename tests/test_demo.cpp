// The library demo, run headless through all of its screens.  The demo's
// screens (demo.cpp, which has no main) are compiled in here, so that the
// test can drive demo::run in a session and look at its insides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gamelib/music.h"
#include "gamelib/timer.h"
#include "soundutil.h"
#include "testutil.h"
#include "vpc/headless.h"
#include "vpc/machine.h"

#include "../demo/demo.cpp"

namespace {

constexpr uint8_t SCAN_CTRL = 0x1D;
constexpr int FRAMES_PER_SCREEN = 600;   // the longest transition takes about 115
// The library's tune as the build makes it (the demo's own main finds the
// copy beside the demo).
const std::string TUNE = std::string(TV_BINARY_DIR) + "/sounds/tune.imf";

class Demo : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        const char* old = std::getenv("BLASTER");
        had_ = old != nullptr;
        if (had_) saved_ = old;
        setenv("BLASTER", "A220 I5 D1 H5", 1);
        demo::tune_file = TUNE;
    }
    void TearDown() override {
        if (had_) setenv("BLASTER", saved_.c_str(), 1);
        else unsetenv("BLASTER");
    }

    // Runs until `screen` is up and has had time to draw.
    static void reach(vpc::Session& s, int screen) {
        ASSERT_TRUE(s.run_until([screen] { return demo::screen_shown == screen; }, FRAMES_PER_SCREEN))
            << "screen " << screen << " never came (at " << demo::screen_shown << ")";
        s.run_frames(30);
    }

    // Counts the pixels of `color` in a screen rectangle (inclusive).
    static int count_color(const vpc::Session& s, int x1, int y1, int x2, int y2, unsigned char color) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += s.pixel(x, y) == color;
        return n;
    }

private:
    bool had_ = false;
    std::string saved_;
};

void check_polygon_screen(const vpc::Session& s) {
    // Both clipped outlines stay inside the window; the boundary is drawn.
    int inside = 0;
    for (int y = 12; y < 156; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const unsigned char p = s.pixel(x, y);
            if (p != demo::STAR_COLOR && p != demo::SQUARE_COLOR) continue;
            const bool in = x >= demo::CLIP_MIN_X && x <= demo::CLIP_MAX_X && y >= demo::CLIP_MIN_Y &&
                            y <= demo::CLIP_MAX_Y;
            EXPECT_TRUE(in) << "outline pixel outside the window at " << x << "," << y;
            inside += in;
        }
    }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(s.pixel(demo::CLIP_MIN_X, demo::CLIP_MIN_Y), demo::BOUNDARY_COLOR);
    EXPECT_EQ(s.pixel(demo::CLIP_MAX_X, demo::CLIP_MAX_Y), demo::BOUNDARY_COLOR);
    EXPECT_EQ(s.pixel(demo::CLIP_MAX_X, (demo::CLIP_MIN_Y + demo::CLIP_MAX_Y) / 2), demo::BOUNDARY_COLOR);
}

void check_bitmap_screen(const vpc::Session& s) {
    // The ring's hues appear only inside one 48 x 48 square: the screen
    // under its earlier positions has been put back each frame.
    int min_x = SCREEN_WIDTH, min_y = SCREEN_HEIGHT, max_x = -1, max_y = -1;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const unsigned char p = s.pixel(x, y);
            if (p < demo::HUE_WHEEL || p >= demo::HUE_WHEEL + demo::HUES) continue;
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
        }
    }
    ASSERT_GE(max_x, 0) << "the ring is not on the screen";
    EXPECT_LE(max_x - min_x, 47);
    EXPECT_LE(max_y - min_y, 47);
}

TEST_F(Demo, WalksThroughEveryScreenAndEndsWithStatusZero) {
    vpc::Session s(demo::run);
    for (int screen = 0; screen < demo::SCREEN_COUNT; ++screen) {
        reach(s, screen);
        if (HasFatalFailure()) return;
        switch (screen) {
        case demo::SCREEN_TITLE:
            EXPECT_EQ(vpc::video_mode(), 0x13);
            EXPECT_TRUE(demo::sprites_ready);
            EXPECT_NE(s.pixel(8, 8), 0) << "the first ball frame is on show";
            break;
        case demo::SCREEN_POLYGONS:
            check_polygon_screen(s);
            s.run_frames(37);   // another angle
            check_polygon_screen(s);
            break;
        case demo::SCREEN_DB_SPRITES:
            EXPECT_GT(count_color(s, 0, 12, 319, 188, demo::HUE_WHEEL + 8), 0) << "no ball on the screen";
            break;
        case demo::SCREEN_BITMAPS:
            check_bitmap_screen(s);
            s.run_frames(50);
            check_bitmap_screen(s);
            break;
        case demo::SCREEN_MODE_Z: {
            const vpc::Frame f = s.screen();
            EXPECT_EQ(f.width, 320);
            EXPECT_EQ(f.height, 400);
            // Neighbouring rows of the stripes differ: 400 rows of their own.
            ASSERT_EQ(f.rgba.size(), 320u * 400u);
            EXPECT_NE(f.rgba[364 * 320 + 10], f.rgba[365 * 320 + 10]);
            break;
        }
        case demo::SCREEN_FIXED:
            EXPECT_NE(s.console().find("mul_fixed(1.5, 2)     = 3.00 (768)"), std::string::npos);
            EXPECT_NE(s.console().find("div_fixed(3, 2)       = 1.50 (384)"), std::string::npos);
            EXPECT_NE(s.console().find("sub_fixed(1.5, 3)     = -1.50 (-384)"), std::string::npos);
            EXPECT_EQ(vpc::video_mode(), 0x13) << "back from mode Z";
            EXPECT_EQ(s.screen().height, 200);
            break;
        case demo::SCREEN_INPUT: {
            const int ctrl_x = demo::FLAG_LABEL_X[2], ctrl_y = demo::FLAG_LABEL_Y[2];
            const int alt_x = demo::FLAG_LABEL_X[3], alt_y = demo::FLAG_LABEL_Y[3];
            EXPECT_EQ(count_color(s, ctrl_x, ctrl_y, ctrl_x + 31, ctrl_y + 7, demo::FLAG_ON), 0);
            s.key_down(SCAN_CTRL);
            s.run_frames(3);
            EXPECT_GT(count_color(s, ctrl_x, ctrl_y, ctrl_x + 31, ctrl_y + 7, demo::FLAG_ON), 0);
            EXPECT_EQ(count_color(s, alt_x, alt_y, alt_x + 23, alt_y + 7, demo::FLAG_ON), 0);
            s.key_up(SCAN_CTRL);
            s.run_frames(3);
            EXPECT_EQ(count_color(s, ctrl_x, ctrl_y, ctrl_x + 31, ctrl_y + 7, demo::FLAG_ON), 0);
            // Other keys are shown, not taken as "go on".
            s.press("Space");
            s.type("xyz");
            s.run_frames(10);
            EXPECT_EQ(demo::screen_shown, demo::SCREEN_INPUT);
            EXPECT_EQ(vpc::keys_waiting(), 0) << "the screen reads every key";
            // A joystick plugged in shows up at once.
            EXPECT_EQ(count_color(s, 4, 98, 160, 105, demo::LIGHT_GREEN), 0);
            vpc::joystick_connect(0, true);
            vpc::joystick_button(0, 0, true);
            s.run_frames(3);
            EXPECT_GT(count_color(s, 4, 98, 160, 105, demo::LIGHT_GREEN), 0);
            EXPECT_GT(count_color(s, 4, 142, 44, 182, demo::LIGHT_RED), 0) << "the dot of a held fire button";
            break;
        }
        case demo::SCREEN_MUSIC:
            EXPECT_EQ(music_playing(), 1) << "the tune plays on arrival";
            EXPECT_EQ(music_looping(), 1);
            EXPECT_NE(timer_divisor(), 0) << "the timer runs at the player's rate";
            break;
        case demo::SCREEN_END:
            EXPECT_EQ(music_playing(), 0) << "the music stops when its screen is left";
            EXPECT_EQ(music_looping(), 0);
            EXPECT_EQ(timer_divisor(), 0) << "the timer is the BIOS's again";
            break;
        case demo::SCREEN_BLASTER:
            EXPECT_NE(s.console().find("detect_settings returned 1"), std::string::npos);
            EXPECT_NE(s.console().find("I/O base address  220h"), std::string::npos);
            EXPECT_NE(s.console().find("Interrupt         5"), std::string::npos);
            EXPECT_NE(s.console().find("16-bit DMA        5"), std::string::npos);
            break;
        default: break;
        }
        ASSERT_FALSE(s.finished()) << "ended early, on screen " << screen;
        s.press("Enter");
    }
    ASSERT_TRUE(s.run_to_end(FRAMES_PER_SCREEN));
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_EQ(vpc::video_mode(), 3);
}

TEST_F(Demo, SoundCardScreenWithoutBlaster) {
    unsetenv("BLASTER");
    vpc::Session s(demo::run);
    for (int screen = 0; screen < demo::SCREEN_BLASTER; ++screen) {
        reach(s, screen);
        if (HasFatalFailure()) return;
        s.press("Enter");
    }
    reach(s, demo::SCREEN_BLASTER);
    if (HasFatalFailure()) return;
    EXPECT_NE(s.console().find("BLASTER is not set"), std::string::npos);
    EXPECT_NE(s.console().find("detect_settings returned 0"), std::string::npos);
    EXPECT_NE(s.console().find("I/O base address  0h"), std::string::npos);
}

// The sound-card screen plays its chime through the card on arrival, again
// with S, and over and over with L until L again: the recording holds the
// chime's samples exactly, each time.
TEST_F(Demo, SoundCardScreenPlaysTheChimeOnArrivalOnSAndInALoop) {
    vpc::Session s(demo::run);
    for (int screen = 0; screen < demo::SCREEN_BLASTER; ++screen) {
        reach(s, screen);
        if (HasFatalFailure()) return;
        s.press("Enter");
    }
    const std::string path = ::testing::TempDir() + "demo_chime.wav";
    std::string error;
    ASSERT_TRUE(s.record_wav(path, &error, "card")) << error;
    reach(s, demo::SCREEN_BLASTER);
    if (HasFatalFailure()) return;
    EXPECT_NE(s.console().find("DSP version 2.01"), std::string::npos);
    s.run_frames(30);   // the chime has played (0.36 s)
    EXPECT_EQ(demo::sound::card.interrupts, 1);
    // The caption counts in words a reader would use.
    auto caption = [&s](const std::string& text) {
        return tvtest::text_at(s, (320 - 8 * static_cast<int>(text.size())) / 2, demo::SOUND_STATUS_Y, text,
                               demo::LIGHT_GREEN, true);
    };
    EXPECT_TRUE(caption("Chime, interrupt 5 came 1 time"));
    s.press("s");
    s.run_frames(40);
    EXPECT_EQ(demo::sound::card.interrupts, 2);
    EXPECT_TRUE(caption("Chime, interrupt 5 came 2 times"));
    s.press("l");
    s.run_frames(70);   // a second: the chime twice more, and under way again
    EXPECT_TRUE(demo::sound::card.looping);
    EXPECT_EQ(demo::sound::card.interrupts, 4);
    s.press("l");       // ends with the chime playing
    s.run_frames(40);
    EXPECT_EQ(demo::sound::card.interrupts, 5);
    ASSERT_TRUE(s.stop_sound_recording(&error)) << error;
    s.press("Enter");
    reach(s, demo::SCREEN_MUSIC);   // the music screen comes next
    s.press("Enter");
    reach(s, demo::SCREEN_END);

    // Five chimes, each whole and exactly as made, silence around them.
    const tvtest::Wav w = tvtest::read_wav(path);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.rate, 11111u);
    std::vector<uint8_t> chime(demo::sound::CHIME_SAMPLES);
    for (uint32_t k = 0; k < chime.size(); ++k) chime[k] = demo::sound::chime_sample(k);
    int chimes = 0;
    size_t i = 0;
    while (i < w.data.size()) {
        if (w.data[i] == 0x80) {
            ++i;
            continue;
        }
        // A chime starts at its first sample that is not 80h.
        size_t first = 0;
        while (chime[first] == 0x80) ++first;
        ASSERT_GE(i, first);
        ASSERT_LE(i - first + chime.size(), w.data.size()) << "chime " << chimes << " cut short";
        EXPECT_TRUE(std::equal(chime.begin(), chime.end(), w.data.begin() + static_cast<long>(i - first)))
            << "chime " << chimes;
        ++chimes;
        i = i - first + chime.size();
    }
    EXPECT_EQ(chimes, 5);
    std::remove(path.c_str());
}

// M on the sound-card screen plays the chime and a low tone at once through
// the library's mixer: the card's recording holds their sum, sample for
// sample (the tone at its volume, the sum clipped to 0..255), silence around
// it; the demo's own count of interrupts is kept, and S plays the chime as
// before afterwards.
TEST_F(Demo, SoundCardScreenMixesTwoEffectsWithM) {
    vpc::Session s(demo::run);
    for (int screen = 0; screen < demo::SCREEN_BLASTER; ++screen) {
        reach(s, screen);
        if (HasFatalFailure()) return;
        s.press("Enter");
    }
    reach(s, demo::SCREEN_BLASTER);
    if (HasFatalFailure()) return;
    s.run_frames(30);   // the arrival's chime has played
    const std::string path = ::testing::TempDir() + "demo_mix.wav";
    std::string error;
    ASSERT_TRUE(s.record_wav(path, &error, "card")) << error;
    s.press("m");
    ASSERT_TRUE(s.run_until([] { return demo::mixes == 1; }, 70 * 3));
    EXPECT_EQ(sound_is_open(), 0);
    EXPECT_EQ(demo::sound::card.interrupts, 1);
    s.run_frames(5);
    ASSERT_TRUE(s.stop_sound_recording(&error)) << error;
    EXPECT_TRUE(tvtest::text_at(s, (320 - 8 * 30) / 2, demo::SOUND_STATUS_Y, "Chime, interrupt 5 came 1 time",
                                demo::LIGHT_GREEN, true));
    s.press("s");
    s.run_frames(40);
    EXPECT_EQ(demo::sound::card.interrupts, 2);
    s.press("Enter");
    reach(s, demo::SCREEN_MUSIC);   // the music screen comes next
    s.press("Enter");
    reach(s, demo::SCREEN_END);

    const tvtest::Wav w = tvtest::read_wav(path);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.rate, 11111u);
    std::vector<uint8_t> expected(demo::DRUM_SAMPLES);
    int clipped = 0;
    for (uint32_t k = 0; k < expected.size(); ++k) {
        const int chime = k < demo::sound::CHIME_SAMPLES ? demo::sound::chime_sample(k) - 128 : 0;
        const int v = 128 + chime + (demo::drum_sample(k) - 128) * demo::DRUM_VOLUME / 255;
        clipped += v < 0 || v > 255;
        expected[k] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    EXPECT_GT(clipped, 0);   // the loudest moments clip
    size_t first = 0;
    while (expected[first] == 0x80) ++first;
    size_t at = 0;
    while (at < w.data.size() && w.data[at] == 0x80) ++at;
    ASSERT_GE(at, first);
    const size_t start = at - first;
    ASSERT_LE(start + expected.size(), w.data.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), w.data.begin() + static_cast<long>(start)));
    EXPECT_EQ(std::count(w.data.begin() + static_cast<long>(start + expected.size()), w.data.end(), 0x80),
              static_cast<long>(w.data.size() - start - expected.size()));
    std::remove(path.c_str());
}

// The music screen plays the library's tune on the FM chip, looping, and
// says so; Space stops it (the chip falls silent), Space starts it again, L
// turns looping off and on, and Enter goes on with the music stopped.
TEST_F(Demo, MusicScreenPlaysTheTuneAndSpaceStopsIt) {
    ASSERT_TRUE(std::filesystem::exists(TUNE)) << TUNE;
    vpc::Session s(demo::run);
    for (int screen = 0; screen < demo::SCREEN_MUSIC; ++screen) {
        reach(s, screen);
        if (HasFatalFailure()) return;
        s.press("Enter");
    }
    reach(s, demo::SCREEN_MUSIC);
    if (HasFatalFailure()) return;
    auto line = [&s](int y, const std::string& text, unsigned char color) {
        return tvtest::text_at(s, (320 - 8 * static_cast<int>(text.size())) / 2, y, text, color, true);
    };
    EXPECT_EQ(music_playing(), 1);
    EXPECT_TRUE(line(demo::MUSIC_STATUS_Y, "Playing", demo::LIGHT_GREEN));
    EXPECT_TRUE(line(demo::MUSIC_LOOP_Y, "Looping: it starts over at its end", demo::YELLOW));

    // 16-bit samples of the chip's output; how many of them are not near 0.
    auto loud_samples = [](const std::string& path, size_t* total) {
        const tvtest::Wav w = tvtest::read_wav(path);
        EXPECT_TRUE(w.ok) << path;
        EXPECT_EQ(w.bits, 16);
        int loud = 0;
        for (size_t i = 0; i + 1 < w.data.size(); i += 2)
            loud += std::abs(static_cast<int16_t>(w.data[i] | (w.data[i + 1] << 8))) > 1000;
        *total = w.data.size() / 2;
        return loud;
    };
    std::string error;
    const std::string playing = ::testing::TempDir() + "demo_music_playing.wav";
    ASSERT_TRUE(s.record_wav(playing, &error, "fm")) << error;
    s.run_frames(140);   // two seconds of the tune
    ASSERT_TRUE(s.stop_sound_recording(&error)) << error;
    size_t total = 0;
    const int loud = loud_samples(playing, &total);
    EXPECT_GT(total, 49716u);
    EXPECT_GT(loud, static_cast<int>(total / 10)) << "the tune sounds while it plays";

    s.press("Space");
    s.run_frames(20);   // the notes' last whisper dies away within a tenth of a second
    EXPECT_EQ(music_playing(), 0);
    EXPECT_EQ(timer_divisor(), 0);
    EXPECT_TRUE(line(demo::MUSIC_STATUS_Y, "Stopped", demo::DARK_GREY));
    const std::string stopped = ::testing::TempDir() + "demo_music_stopped.wav";
    ASSERT_TRUE(s.record_wav(stopped, &error, "fm")) << error;
    s.run_frames(70);
    ASSERT_TRUE(s.stop_sound_recording(&error)) << error;
    {
        // The chip's channel closes once it has been silent a while; a
        // recording of a channel without sound is silence at the card's
        // rate (8-bit, 80h), one of a sounding chip 16-bit zeros.
        const tvtest::Wav w = tvtest::read_wav(stopped);
        ASSERT_TRUE(w.ok);
        ASSERT_TRUE(w.bits == 8 || w.bits == 16) << w.bits;
        const uint8_t quiet = w.bits == 8 ? 0x80 : 0x00;
        EXPECT_GE(w.data.size(), static_cast<size_t>(w.rate) * static_cast<size_t>(w.bits / 8) * 9 / 10)
            << "a second recorded";
        EXPECT_EQ(std::count(w.data.begin(), w.data.end(), quiet), static_cast<long>(w.data.size()))
            << "sound after Space stopped the music";
    }

    s.press("l");
    s.run_frames(3);
    EXPECT_EQ(music_looping(), 0);
    EXPECT_TRUE(line(demo::MUSIC_LOOP_Y, "Once: it stops at its end", demo::DARK_GREY));
    s.press("Space");
    s.run_frames(3);
    EXPECT_EQ(music_playing(), 1) << "Space starts the tune again";
    EXPECT_TRUE(line(demo::MUSIC_STATUS_Y, "Playing", demo::LIGHT_GREEN));
    const std::string again = ::testing::TempDir() + "demo_music_again.wav";
    ASSERT_TRUE(s.record_wav(again, &error, "fm")) << error;
    s.run_frames(70);
    ASSERT_TRUE(s.stop_sound_recording(&error)) << error;
    EXPECT_GT(loud_samples(again, &total), static_cast<int>(total / 10)) << "the tune sounds again";
    s.press("l");
    s.run_frames(3);
    EXPECT_EQ(music_looping(), 1);
    EXPECT_TRUE(line(demo::MUSIC_LOOP_Y, "Looping: it starts over at its end", demo::YELLOW));

    s.press("Enter");
    reach(s, demo::SCREEN_END);
    if (HasFatalFailure()) return;
    EXPECT_EQ(music_playing(), 0);
    EXPECT_EQ(timer_divisor(), 0);
    std::remove(playing.c_str());
    std::remove(stopped.c_str());
    std::remove(again.c_str());
}

// Without its tune the music screen says so, plays nothing, and Enter goes on.
TEST_F(Demo, MusicScreenWithoutTheTune) {
    demo::tune_file = ::testing::TempDir() + "no_such_tune.imf";
    vpc::Session s(demo::run);
    for (int screen = 0; screen < demo::SCREEN_MUSIC; ++screen) {
        reach(s, screen);
        if (HasFatalFailure()) return;
        s.press("Enter");
    }
    reach(s, demo::SCREEN_MUSIC);
    if (HasFatalFailure()) return;
    EXPECT_EQ(music_playing(), 0);
    EXPECT_TRUE(tvtest::text_at(s, (320 - 8 * 30) / 2, demo::MUSIC_STATUS_Y, "No tune: tune.imf is not there",
                                demo::LIGHT_RED, true));
    s.press("Space");
    s.run_frames(3);
    EXPECT_EQ(music_playing(), 0);
    s.press("Enter");
    reach(s, demo::SCREEN_END);
}

} // namespace

// The title's numbers go to the screens it lists, Backspace goes back a
// screen (from the first screens to the title, whose sprite sheet is drawn
// again), Esc leaves the demo from any screen.
TEST_F(Demo, NumbersJumpBackspaceGoesBackEscLeaves) {
    const struct {
        std::vector<const char*> keys;   // pressed in turn, each on a screen that is up
        int screen;                      // then up; -1: the demo has ended
    } cases[] = {
        {{"1"}, demo::SCREEN_TRANSITION_FIRST},
        {{"2"}, demo::SCREEN_POLYGONS},
        {{"3"}, demo::SCREEN_DB_SPRITES},
        {{"4"}, demo::SCREEN_BITMAPS},
        {{"5"}, demo::SCREEN_MODE_Z},
        {{"6"}, demo::SCREEN_FIXED},
        {{"7"}, demo::SCREEN_INPUT},
        {{"8"}, demo::SCREEN_BLASTER},
        {{"9"}, demo::SCREEN_MUSIC},
        {{"Kp5"}, demo::SCREEN_TRANSITION_FIRST},   // no digit without NumLock: a key on
        {{"0"}, demo::SCREEN_TRANSITION_FIRST},
        {{"Backspace", "Enter"}, demo::SCREEN_TRANSITION_FIRST},
        {{"Enter", "Backspace"}, demo::SCREEN_TITLE},
        {{"3", "Backspace"}, demo::SCREEN_POLYGONS},
        {{"4", "Backspace", "Enter"}, demo::SCREEN_BITMAPS},
        {{"5", "Backspace"}, demo::SCREEN_BITMAPS},
        {{"8", "Backspace"}, demo::SCREEN_INPUT},
        {{"9", "Backspace"}, demo::SCREEN_BLASTER},
        {{"9", "Enter", "Backspace"}, demo::SCREEN_MUSIC},
        {{"9", "Enter"}, demo::SCREEN_END},
        {{"Esc"}, -1},
        {{"2", "Esc"}, -1},
        {{"5", "Esc"}, -1},
        {{"7", "Esc"}, -1},
        {{"8", "Esc"}, -1},
        {{"9", "Esc"}, -1},
        {{"9", "Enter", "Enter"}, -1},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const char* k : c.keys) line += std::string(k) + " ";
        SCOPED_TRACE(line);
        vpc::Session s(demo::run);
        reach(s, demo::SCREEN_TITLE);
        if (HasFatalFailure()) return;
        for (const char* k : c.keys) {
            const int before = demo::screen_shown;
            s.press(k);
            // Until the screen changes or the demo ends (a transition's own
            // picture stays up until its key).
            s.run_until([&] { return s.finished() || demo::screen_shown != before; }, FRAMES_PER_SCREEN);
            s.run_frames(30);
        }
        if (c.screen < 0) {
            ASSERT_TRUE(s.run_to_end(FRAMES_PER_SCREEN)) << "the demo did not end, at " << demo::screen_shown;
            EXPECT_EQ(s.exit_status(), 0);
            EXPECT_EQ(vpc::video_mode(), 3);
            continue;
        }
        ASSERT_FALSE(s.finished());
        EXPECT_EQ(demo::screen_shown, c.screen);
        if (c.screen == demo::SCREEN_TITLE) {
            // The sprite sheet's grid is there again, in the top-left corner.
            EXPECT_GT(count_color(s, 0, 0, 136, 34, demo::DARK_GREY), 300);
        }
        // Esc leaves from there too, and the screen puts back what it
        // changed (the polygons' clipping window) on the way out.
        s.press("Esc");
        ASSERT_TRUE(s.run_to_end(FRAMES_PER_SCREEN)) << "Esc did not end the demo, at " << demo::screen_shown;
        EXPECT_EQ(s.exit_status(), 0);
    }
}

// The input screen's count agrees with its noun, "1 key", "2 keys", with
// nothing of a longer caption left behind it ("1 time" on the sound-card
// screen: SoundCardScreenPlaysTheChimeOnArrivalOnSAndInALoop).
TEST_F(Demo, TheInputScreenCountsOneKey) {
    vpc::Session s(demo::run);
    reach(s, demo::SCREEN_TITLE);
    s.press("7");
    reach(s, demo::SCREEN_INPUT);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(tvtest::text_at(s, 4, 82, "last scan code 00h, 0 keys ", demo::WHITE, true));
    const struct {
        const char* key;
        const char* line;   // the caption after it, with the cell after it blank
    } keys[] = {{"x", "last scan code 2Dh, 1 key  "}, {"y", "last scan code 15h, 2 keys "}};
    for (const auto& k : keys) {
        s.press(k.key);
        s.run_frames(5);
        EXPECT_TRUE(tvtest::text_at(s, 4, 82, k.line, demo::WHITE, true)) << k.line;
    }
}
