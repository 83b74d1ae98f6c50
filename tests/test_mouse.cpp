// The mouse routine: each command is one driver call, its answers come back
// through exactly the ints its command names, and the others stay untouched
// (null in most cases here, so a stray access would crash).
#include <gtest/gtest.h>

#include "gamelib/graph5.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {

constexpr int UNTOUCHED = 12345;

class Mouse : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        vpc::reset();
    }
};

// Which of x, y and buttons a command uses (the others are passed as null)
// and which of those it writes.  Bits: 1 x, 2 y, 4 buttons.
struct PointerUse {
    int command;
    int uses;
    int writes;
    int result;   // with the virtual driver present
};

const PointerUse POINTER_USE[] = {
    {0, 4, 4, -1},   // reset: button count at buttons, AX FFFFh
    {1, 0, 0, 1},
    {2, 0, 0, 1},
    {3, 7, 7, 1},
    {4, 0, 0, 1},    // not a command of ours
    {5, 4, 0, 0},    // button 0 (from the int at buttons): no presses yet
    {6, 4, 0, 0},
    {7, 0, 0, 1},
    {10, 0, 0, 1},
    {11, 3, 3, 1},
    {26, 7, 0, 1},
    {-1, 0, 0, 1},
};

TEST_F(Mouse, EachCommandUsesOnlyItsOwnPointers) {
    for (const PointerUse& c : POINTER_USE) {
        vpc::reset();
        int x = UNTOUCHED, y = UNTOUCHED, b = c.command == 5 || c.command == 6 ? 0 : UNTOUCHED;
        const int b_before = b;
        const int result = squeeze_mouse(c.command, (c.uses & 1) ? &x : nullptr, (c.uses & 2) ? &y : nullptr,
                                         (c.uses & 4) ? &b : nullptr);
        EXPECT_EQ(result, c.result) << "command " << c.command;
        EXPECT_EQ(x != UNTOUCHED, (c.writes & 1) != 0) << "command " << c.command;
        EXPECT_EQ(y != UNTOUCHED, (c.writes & 2) != 0) << "command " << c.command;
        EXPECT_EQ(b != b_before, (c.writes & 4) != 0) << "command " << c.command;
    }
}

TEST_F(Mouse, ResetWritesTheButtonCountAndHidesThePointer) {
    squeeze_mouse(1, nullptr, nullptr, nullptr);
    ASSERT_TRUE(vpc::mouse_pointer_shown());
    int count = UNTOUCHED;
    EXPECT_EQ(squeeze_mouse(0, nullptr, nullptr, &count), -1);
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(vpc::mouse_pointer_shown());
}

TEST_F(Mouse, ShowAndHideReachTheDriver) {
    EXPECT_FALSE(vpc::mouse_pointer_shown());
    EXPECT_EQ(squeeze_mouse(1, nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(vpc::mouse_pointer_shown());
    EXPECT_EQ(squeeze_mouse(2, nullptr, nullptr, nullptr), 1);
    EXPECT_FALSE(vpc::mouse_pointer_shown());
}

TEST_F(Mouse, ReadStateWritesAllThreeOnEveryCall) {
    vpc::mouse_move_pixel(100, 150);
    vpc::mouse_button(0, true);
    vpc::mouse_button(2, true);
    for (int pass = 0; pass < 2; ++pass) {   // the second call sees no change
        int x = UNTOUCHED, y = UNTOUCHED, b = UNTOUCHED;
        EXPECT_EQ(squeeze_mouse(3, &x, &y, &b), 1);
        EXPECT_EQ(x, 200) << "driver coordinates, not halved";
        EXPECT_EQ(y, 150);
        EXPECT_EQ(b, 5);
    }
    vpc::mouse_button(0, false);
    vpc::mouse_button(2, false);
    vpc::mouse_button(1, true);
    int x = UNTOUCHED, y = UNTOUCHED, b = UNTOUCHED;
    squeeze_mouse(3, &x, &y, &b);
    EXPECT_EQ(b, 2);
}

TEST_F(Mouse, PressAndReleaseCountsOfTheButtonAsked) {
    for (int i = 0; i < 3; ++i) {
        vpc::mouse_button(1, true);
        vpc::mouse_button(1, false);
    }
    vpc::mouse_button(0, true);
    int x = UNTOUCHED, y = UNTOUCHED, which = 1;
    EXPECT_EQ(squeeze_mouse(5, &x, &y, &which), 3);
    EXPECT_EQ(x, UNTOUCHED);
    EXPECT_EQ(y, UNTOUCHED);
    EXPECT_EQ(which, 1);
    EXPECT_EQ(squeeze_mouse(5, &x, &y, &which), 0) << "the driver counts from the last asking";
    EXPECT_EQ(squeeze_mouse(6, nullptr, nullptr, &which), 3);
    which = 0;
    EXPECT_EQ(squeeze_mouse(5, nullptr, nullptr, &which), 1);
    EXPECT_EQ(squeeze_mouse(6, nullptr, nullptr, &which), 0);
}

// --- what the backends hand the driver ---------------------------------------

// The machine's clock (the built-in virtual one here) at the start of a
// display frame, or at its last nanosecond.
void at_frame(int64_t n, bool last_ns = false) {
    vpc::set_virtual_now_ns(last_ns ? vpc::frame_time(n + 1) - 1 : vpc::frame_time(n));
    ASSERT_EQ(vpc::frame_count(), n);
}

TEST_F(Mouse, ButtonChangesAreHeldTwoFramesApart) {
    static_assert(vpc::MOUSE_BUTTON_FRAMES == 2);
    EXPECT_EQ(vpc::mouse_button_frames_left(), 0) << "no change since reset";
    at_frame(10, true);
    vpc::mouse_button(0, true);
    // When a change may follow, at each moment after it: the frame it was in
    // counts from its start, however late in it the change came.
    const struct {
        int64_t frame;
        bool last_ns;
        int64_t left;
    } after[] = {
        {10, true, 2}, {11, false, 1}, {11, true, 1}, {12, false, 0}, {12, true, 0}, {40, false, 0},
    };
    for (const auto& a : after) {
        at_frame(a.frame, a.last_ns);
        EXPECT_EQ(vpc::mouse_button_frames_left(), a.left)
            << "frame " << a.frame << (a.last_ns ? ", its last nanosecond" : ", its start");
    }
    // The release at frame 40 holds the next change again, whichever button.
    vpc::mouse_button(0, false);
    EXPECT_EQ(vpc::mouse_button_frames_left(), 2);
    at_frame(41);
    EXPECT_EQ(vpc::mouse_button_frames_left(), 1);
    vpc::mouse_button(2, true);
    EXPECT_EQ(vpc::mouse_button_frames_left(), 2) << "a change of another button counts";
    at_frame(43);
    EXPECT_EQ(vpc::mouse_button_frames_left(), 0);
}

// Frames passing are not enough for a program that reads the mouse: the
// next change waits until it has read the buttons since the last one (a
// host waking frames late could otherwise hand it a press and its release
// between two of its looks).  A program that reads no mouse is not waited on.
TEST_F(Mouse, ButtonChangeWaitsForAMouseReadersLook) {
    int x = 0, y = 0, b = 0;
    EXPECT_TRUE(vpc::mouse_button_change_read()) << "no change since reset";
    at_frame(10);
    vpc::mouse_button(0, true);
    EXPECT_TRUE(vpc::mouse_button_change_read()) << "the program has read no mouse";
    ASSERT_EQ(squeeze_mouse(3, &x, &y, &b), 1);
    EXPECT_EQ(b, 1);
    EXPECT_TRUE(vpc::mouse_button_change_read()) << "the press was read";
    vpc::mouse_button(0, false);
    EXPECT_FALSE(vpc::mouse_button_change_read()) << "a mouse reader has not seen the release";
    at_frame(40);
    EXPECT_EQ(vpc::mouse_button_frames_left(), 0);
    EXPECT_FALSE(vpc::mouse_button_change_read()) << "frames passed while the program did not run";
    // Each way of reading the buttons is a look at them.
    for (const int command : {3, 5, 6}) {
        vpc::mouse_button(0, command != 5);
        ASSERT_FALSE(vpc::mouse_button_change_read()) << "command " << command;
        int which = 0;
        squeeze_mouse(command, command == 3 ? &x : nullptr, command == 3 ? &y : nullptr, command == 3 ? &b : &which);
        EXPECT_TRUE(vpc::mouse_button_change_read()) << "command " << command << " reads the buttons";
    }
    // A program that stops reading the mouse: once two frames have begun
    // while it runs without a read, it is a mouse reader no longer.
    vpc::mouse_button(0, true);
    EXPECT_FALSE(vpc::mouse_button_change_read());
    for (int64_t f = 41; f <= 43; ++f) {
        at_frame(f);
        dos::inp(0x3DA);
    }
    EXPECT_TRUE(vpc::mouse_button_change_read()) << "the program reads no mouse lately";
}

TEST_F(Mouse, EveryButtonCallCountsAsAChangeButOthersDoNot) {
    at_frame(5);
    vpc::mouse_button(1, true);
    at_frame(7);
    ASSERT_EQ(vpc::mouse_button_frames_left(), 0);
    vpc::mouse_button(1, true);   // held already: nothing changes for the program
    EXPECT_EQ(vpc::mouse_buttons(), 2);
    EXPECT_EQ(vpc::mouse_button_frames_left(), 2);
    at_frame(9);
    for (int b : {-1, 3, 7}) {
        vpc::mouse_button(b, true);
        EXPECT_EQ(vpc::mouse_button_frames_left(), 0) << "button " << b << " is no button";
    }
    // Motion, keys and the driver's own reset leave the hold alone.
    vpc::mouse_button(1, false);
    vpc::mouse_move_pixel(10, 10);
    vpc::type_char('x');
    int buttons = 0;
    squeeze_mouse(0, nullptr, nullptr, &buttons);
    EXPECT_EQ(vpc::mouse_button_frames_left(), 2) << "the driver's reset is the program's, not the host's";
    vpc::reset();
    EXPECT_EQ(vpc::mouse_button_frames_left(), 0) << "the machine's reset forgets the last change";
}

// The pixel a recorded session moves to is the one under the driver
// position the fraction gives, edges and beyond included.
TEST_F(Mouse, PixelAtFractionIsUnderTheDriversPosition) {
    const struct {
        double fx, fy;
        int px, py;
    } cases[] = {
        {0.0, 0.0, 0, 0},         {1.0, 1.0, 319, 199},     {0.5, 0.5, 160, 100},
        {-0.5, 1.5, 0, 199},      {0.999, 0.999, 319, 199}, {0.0031, 0.0049, 0, 0},
        {0.00313, 0.0051, 1, 1},  {0.25, 0.1, 80, 20},      {0.75, 0.333, 240, 66},
    };
    for (const auto& c : cases) {
        int px = -1, py = -1;
        vpc::mouse_pixel_at_fraction(c.fx, c.fy, &px, &py);
        EXPECT_EQ(px, c.px) << c.fx;
        EXPECT_EQ(py, c.py) << c.fy;
        vpc::mouse_move_fraction(c.fx, c.fy);
        int x = -1, y = -1;
        vpc::mouse_position(&x, &y);
        EXPECT_EQ(x / 2, px) << c.fx;
        EXPECT_EQ(y, py) << c.fy;
    }
}

TEST_F(Mouse, MotionCountersComeBackSigned) {
    vpc::mouse_move_pixel(100, 100);
    int dx = UNTOUCHED, dy = UNTOUCHED, b = UNTOUCHED;
    squeeze_mouse(11, &dx, &dy, &b);   // start counting from here
    vpc::mouse_move_pixel(50, 110);
    EXPECT_EQ(squeeze_mouse(11, &dx, &dy, &b), 1);
    EXPECT_EQ(dx, -100) << "FFxxh must read as a negative int";
    EXPECT_EQ(dy, 20);
    EXPECT_EQ(b, UNTOUCHED);
    squeeze_mouse(11, &dx, &dy, nullptr);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

TEST_F(Mouse, SensitivityReadsThreeIntsAndWritesNone) {
    int sx = 30, sy = -1, threshold = 64;
    EXPECT_EQ(squeeze_mouse(26, &sx, &sy, &threshold), 1);
    EXPECT_EQ(sx, 30);
    EXPECT_EQ(sy, -1);
    EXPECT_EQ(threshold, 64);
    dos::REGS r{};
    r.x.ax = 0x1B;   // ask the driver what it was given
    dos::int86(0x33, &r, &r);
    EXPECT_EQ(r.x.bx, 30);
    EXPECT_EQ(r.x.cx, 0xFFFF);
    EXPECT_EQ(r.x.dx, 64);
}

TEST_F(Mouse, UnhandledCommandCallsNothing) {
    vpc::mouse_move_pixel(100, 50);
    int x = 0, y = 0, b = 0;   // what a call of driver function 04h would load
    EXPECT_EQ(squeeze_mouse(4, &x, &y, &b), 1);
    int px = -1, py = -1;
    vpc::mouse_position(&px, &py);
    EXPECT_EQ(px, 200);
    EXPECT_EQ(py, 50);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(b, 0);
}

} // namespace
