// Tests of first, headless: the program runs in a vpc::Session in virtual
// time; the test presses keys, runs frames and reads pixels back.
#include <gtest/gtest.h>

#include <gamelib/keys.h>
#include <vpc/headless.h>

int first();   // the program, from first.cpp

// Pixels drawn (not colour 0) in a rectangle of the screen.
int drawn(const vpc::Session& s, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += s.pixel(x, y) != 0;
    return n;
}

TEST(First, TheSnakeGoesRightUntilSteered) {
    vpc::Session s(first);
    s.run_frames(10);   // 2 pixels a frame, to the right of (156, 100)
    EXPECT_GT(drawn(s, 160, 100, 180, 101), 20);
    EXPECT_EQ(drawn(s, 100, 90, 155, 110), 0) << "a trail to the left";
    s.press(SCAN_DOWN);
    s.run_frames(10);
    EXPECT_GT(drawn(s, 160, 104, 185, 125), 20) << "no trail downwards";
}

TEST(First, EscQuits) {
    vpc::Session s(first);
    s.run_frames(5);
    s.press(SCAN_ESC);
    ASSERT_TRUE(s.run_to_end(10));
    EXPECT_EQ(s.exit_status(), 0);
}

TEST(First, ARecordingIsMade) {
    vpc::Session s(first);
    std::string error;
    ASSERT_TRUE(s.record_gif("first-test.gif", false, &error)) << error;
    s.run_frames(35);
    EXPECT_TRUE(s.stop_recording(&error)) << error;
    EXPECT_TRUE(s.save_png("first-test.png"));
}
