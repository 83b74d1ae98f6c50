// The test of testing_session: the program run in a vpc::Session, headless
// and in virtual time, so that every run gives the same frames.  The session
// starts the program on a thread of its own and runs it only when asked
// (run_frames, run_to_end); between those calls the test may look at the
// screen (pixel, screen, save_png) and give input (press, key_down).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <gamelib/keys.h>
#include <vpc/headless.h>

int testing_session();   // the program, from testing_session.cpp

namespace {

constexpr unsigned char YELLOW = 14;

// The ball's top-left corner: the first yellow pixel in the box, row by row.
struct Place {
    int x = -1, y = -1;
    bool operator==(const Place&) const = default;
};
Place ball(const vpc::Session& s) {
    for (int y = 20; y < 180; ++y)
        for (int x = 10; x < 310; ++x)
            if (s.pixel(x, y) == YELLOW) return {x, y};
    return {};
}

TEST(TestingSession, TheBallMovesTwoAcrossAndOneDownAFrame) {
    vpc::Session s(testing_session);
    s.run_frames(2);
    const Place a = ball(s);
    ASSERT_NE(a.x, -1) << "no ball on the screen";
    s.run_frames(1);
    const Place b = ball(s);
    EXPECT_EQ(b.x, a.x + 2);
    EXPECT_EQ(b.y, a.y + 1);
    // Only the ball is yellow: an 8 x 8 square.
    int yellow = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) yellow += s.pixel(x, y) == YELLOW;
    EXPECT_EQ(yellow, 64);
}

TEST(TestingSession, TheBallBouncesOffTheRightWall) {
    vpc::Session s(testing_session);
    // From x 20 at 2 a frame it reaches the wall (x 302) in 141 frames.
    ASSERT_TRUE(s.run_until([&] { return ball(s).x >= 300; }, 200));
    const Place at_wall = ball(s);
    // A few frames on it is on its way back: each frame further left.
    s.run_frames(3);
    const Place back = ball(s);
    s.run_frames(1);
    EXPECT_EQ(ball(s).x, back.x - 2);
    EXPECT_LE(back.x + 7, 309) << "the ball went past the wall";
    EXPECT_GT(back.y, at_wall.y) << "and it still goes down";
}

TEST(TestingSession, SpacePausesTheBall) {
    vpc::Session s(testing_session);
    s.run_frames(5);
    s.press(SCAN_SPACE);
    s.run_frames(2);
    const Place paused = ball(s);
    s.run_frames(30);
    EXPECT_EQ(ball(s), paused);
    s.press(SCAN_SPACE);
    s.run_frames(3);
    EXPECT_NE(ball(s), paused);
}

TEST(TestingSession, ARecordingOfTheBallIsAnAnimatedGif) {
    const std::string gif = ::testing::TempDir() + "testing_session_test.gif";
    vpc::Session s(testing_session);
    std::string error;
    ASSERT_TRUE(s.record_gif(gif, false, &error)) << error;
    s.run_frames(70);
    ASSERT_TRUE(s.stop_recording(&error)) << error;
    std::FILE* f = std::fopen(gif.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char head[6] = {};
    EXPECT_EQ(std::fread(head, 1, 6, f), 6u);
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    std::remove(gif.c_str());
    EXPECT_EQ(std::string(head, 6), "GIF89a");
    EXPECT_GT(size, 2000) << "a second of a moving ball is more than a frame or two";
}

TEST(TestingSession, EscEndsTheProgramWithStatus0InTextMode) {
    vpc::Session s(testing_session);
    s.run_frames(3);
    s.press(SCAN_ESC);
    ASSERT_TRUE(s.run_to_end(10));
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_EQ(s.screen().width, 640) << "the program leaves the screen in text mode";
}

} // namespace
