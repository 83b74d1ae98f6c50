// The title, about and exit screens of the running editor, and the missing
// picture paths.
#include <cstring>
#include <filesystem>

#include "testutil.h"

namespace {

using tvtest::EditorDirTest;

// The canvas behind the eyes: the menu picture.
uint8_t canvas(int x, int y) { return tvtest::menu_pixel(x, y); }

bool closing_texts_shown(const vpc::Session& s) {
    return tvtest::text_at(s, 35, 170, AUTHOR_CREDIT, 55, false) &&
           tvtest::text_at(s, 35, 180, VERSION_TEXT, 57, false) &&
           tvtest::text_at(s, 35, 190, CONTINUE_TEXT, 59, false);
}

// The frame both eyes show, or -1 if they show none or differ.
int eyes_frame(const vpc::Session& s) {
    for (int f = 0; f < 3; ++f)
        if (tvtest::eye_shows(s, 100, f, canvas) && tvtest::eye_shows(s, 170, f, canvas)) return f;
    return -1;
}

TEST(ScreensText, CreditLineFitsOnTheScreen) {
    EXPECT_GT(std::strlen(AUTHOR_CREDIT), 0u);
    EXPECT_LE(std::strlen(AUTHOR_CREDIT), 35u);
}

TEST_F(EditorDirTest, TitleWaitsForAKeyWithoutReadingIt) {
    vpc::reset();
    vpc::Session s(tintorvanel_main);
    s.run_ticks(200);
    ASSERT_FALSE(s.finished());
    EXPECT_EQ(vpc::video_mode(), 0x13);
    EXPECT_FALSE(vpc::mouse_pointer_shown());
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 150; x += 5) ASSERT_EQ(s.pixel(x, y), tvtest::title_pixel(x, y)) << x << "," << y;
    EXPECT_TRUE(tvtest::text_at(s, 150, 180, "Press Any Key", 78, false));
    // Only the strip is held while the title waits; the title's block is freed.
    EXPECT_EQ(vpc::far_blocks_in_use(), 1);

    s.type("1");
    s.run_until([] { return vpc::mouse_pointer_shown(); }, 70 * 5);
    s.run_frames(10);
    EXPECT_EQ(vpc::keys_waiting(), 0) << "the loop took the key";
    // Strip, menu picture, and for each eye its background and three frames.
    EXPECT_EQ(vpc::far_blocks_in_use(), 10);
}

TEST_F(EditorDirTest, AboutScreenWithAKeyWaitingShowsFrameZeroAndEnds) {
    vpc::reset();
    vpc::Session s(tintorvanel_main);
    tvtest::start_editor(s);
    s.mouse_move(10, 8);
    s.mouse_down(0);
    s.type("12");   // "1" is the pass's key; "2" waits when the about screen begins
    ASSERT_TRUE(s.run_until([&] { return closing_texts_shown(s); }, 70 * 2));
    EXPECT_EQ(eyes_frame(s), 0);
    EXPECT_EQ(vpc::video_mode(), 0x13);
    ASSERT_TRUE(s.run_to_end(70 * 2));
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_EQ(vpc::video_mode(), 3);
    EXPECT_EQ(vpc::keys_waiting(), 1) << "the key that ends the about screen is not read";
    EXPECT_EQ(vpc::far_blocks_in_use(), 1) << "menu picture and both sprites freed, the strip kept";
}

TEST_F(EditorDirTest, AboutScreenEyesGlanceUntilAKey) {
    vpc::reset();
    vpc::Session s(tintorvanel_main);
    tvtest::start_editor(s);
    // Paint where the texts go: they are drawn over the picture.
    s.mouse_move(39, 168);
    s.run_frames(2);
    s.mouse_down(1);
    s.run_frames(2);
    s.mouse_up(1);
    s.run_frames(2);
    ASSERT_EQ(s.pixel(37, 167), 0);

    tvtest::click(s, 10, 8);
    ASSERT_TRUE(closing_texts_shown(s));
    EXPECT_EQ(s.pixel(37, 167), 0) << "the canvas is not cleared";
    // Frame 0 comes first, but the animation may already have moved on during
    // the frames the click took (the editor seeds rand from the clock); the
    // first frame alone is checked with a key waiting, above.
    EXPECT_GE(eyes_frame(s), 0);
    // Each tick draws frame 1 or 2 with a chance of 1 in 50; 1000 ticks make
    // missing both practically impossible.
    bool other_frame = false;
    bool always_a_frame = true;
    for (int t = 0; t < 1000 && !other_frame; ++t) {
        s.run_ticks(1);
        const int f = eyes_frame(s);
        always_a_frame = always_a_frame && f >= 0;
        other_frame = f > 0;
    }
    EXPECT_TRUE(other_frame);
    EXPECT_TRUE(always_a_frame);
    EXPECT_EQ(vpc::video_mode(), 0x13);
    EXPECT_FALSE(s.finished());

    s.type("z");
    ASSERT_TRUE(s.run_to_end(70 * 2));
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_EQ(vpc::video_mode(), 3);
    EXPECT_EQ(vpc::keys_waiting(), 1);
}

// The editor seeds the run-time generator with the time of day, read through
// the machine's one time source; nothing else draws from it before the about
// screen, so the next number is the first of that seed's sequence.
TEST_F(EditorDirTest, StartUpSeedsRandWithTheTimeOfDay) {
    for (const int64_t t : {int64_t{1000000000}, int64_t{1766000000}}) {
        vpc::set_time_source([t] { return t; });
        vpc::reset();
        vpc::Session s(tintorvanel_main);
        tvtest::start_editor(s);
        uint32_t next = static_cast<uint32_t>(t);
        next = next * 1103515245u + 12345u;
        EXPECT_EQ(dos::rand(), static_cast<int>((next / 65536u) % 32768u)) << "time " << t;
        s.type("q");
        s.run_to_end(70 * 5);
    }
    vpc::set_time_source(nullptr);
}

TEST_F(EditorDirTest, ExitScreenReadsItsKey) {
    vpc::reset();
    vpc::Session s(tintorvanel_main);
    tvtest::start_editor(s);
    s.mouse_move(150, 100);
    s.run_frames(2);
    s.mouse_down(0);
    s.run_frames(2);
    s.mouse_up(0);
    s.run_frames(2);

    tvtest::command_key(s, "Q");
    s.run_ticks(100);
    ASSERT_FALSE(s.finished());
    EXPECT_TRUE(closing_texts_shown(s));
    EXPECT_EQ(s.pixel(149, 99), 0) << "the picture stays behind the texts";
    EXPECT_EQ(eyes_frame(s), -1) << "no eyes";
    // The menu picture is freed; the eye sprites are left as they are.
    EXPECT_EQ(vpc::far_blocks_in_use(), 9);

    s.type("k");
    ASSERT_TRUE(s.run_to_end(70 * 2));
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_EQ(vpc::video_mode(), 3);
    EXPECT_EQ(vpc::keys_waiting(), 0) << "the key is consumed";
}

TEST_F(EditorDirTest, ExitScreenWithAKeyWaitingClosesAtOnce) {
    vpc::reset();
    vpc::Session s(tintorvanel_main);
    s.type("qx");
    ASSERT_TRUE(s.run_to_end(70 * 3));
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_EQ(vpc::video_mode(), 3);
    EXPECT_EQ(vpc::keys_waiting(), 0);
}

TEST_F(EditorDirTest, MissingPictureEndsTheRunWithAFailure) {
    for (const char* missing : {"TNTitle.pcx", "menu.pcx", "eyes.pcx"}) {
        SCOPED_TRACE(missing);
        ASSERT_TRUE(tvtest::write_test_pictures(dir_));
        std::filesystem::remove(path(missing));
        vpc::reset();
        vpc::Session s(tintorvanel_main);
        s.run_ticks(20);
        s.type("a");   // the title's key, or the loader's
        s.run_ticks(20);
        s.type("b");
        ASSERT_TRUE(s.run_to_end(70 * 5));
        EXPECT_NE(s.exit_status(), 0);
        EXPECT_NE(s.console().find("Couldn't find file!"), std::string::npos);
    }
}

} // namespace
