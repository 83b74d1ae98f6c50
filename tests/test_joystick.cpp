// Joysticks on the game port and through the BIOS: buttons, axis counts,
// presence, and the interactive calibration (run in a headless session, or
// with its fire button and key ready in advance).
#include <gtest/gtest.h>

#include <string>

#include "gamelib/graph5.h"
#include "vpc/dos.h"
#include "vpc/headless.h"
#include "vpc/machine.h"

namespace {

// Each test sets up sticks on a virtual PC, calls the library's joystick functions and compares
// what they return with the virtual PC's own axis counts. Button and axis tests put the same
// question to the port reader and the BIOS reader and expect one answer. Calibration leaves its
// results in global variables, so those tests fill the globals with a known value first and read
// them back afterwards. It also waits for fire and a key, which either a session supplies while
// calibration runs or the test queues before the call.
const std::string CALIBRATING_1 = "\nCalibrating Joystick #1: Swirl stick then release and press fire";
const std::string CALIBRATING_2 = "\nCalibrating Joystick #2: Swirl stick then release and press fire";
const std::string COMPLETE = "\nCalibration Complete...hit any key to continue.";

class Joystick : public ::testing::Test {
protected:
    // The tests count on what the reset leaves: no stick connected, no key waiting and an empty
    // console log.
    void SetUp() override {
        vpc::set_console_echo(false);
        vpc::reset();
    }
};

struct ButtonCase {
    bool held[4];   // stick 1 button 1, 2, stick 2 button 1, 2
    // Selects the bits to report: 10h and 20h are stick 1's buttons, 40h and 80h stick 2's. A held
    // button reads as 1, so buttons 1 and 2 held under mask 20h give 20h.
    unsigned char mask;
    unsigned char expected;
};

const ButtonCase BUTTON_CASES[] = {
    {{false, false, false, false}, 0x10, 0x00},
    {{true, false, false, false}, 0x10, 0x10},
    {{true, false, false, false}, 0x30, 0x10},
    {{false, true, false, false}, 0x30, 0x20},
    {{true, true, false, false}, 0x30, 0x30},
    {{true, true, false, false}, 0x20, 0x20},
    {{true, true, true, true}, 0xC0, 0xC0},
    {{false, false, true, false}, 0x30, 0x00},   // stick 2's button under stick 1's mask
    {{false, false, false, true}, 0xF0, 0x80},
};

TEST_F(Joystick, ButtonsFromPortAndBios) {
    for (const ButtonCase& c : BUTTON_CASES) {
        vpc::reset();
        vpc::joystick_connect(0, true);
        vpc::joystick_connect(1, true);
        // Index i splits into stick i / 2 and button i % 2, both counted from 0: i = 3 is the
        // second button of the second stick, bit 80h.
        for (int i = 0; i < 4; ++i) vpc::joystick_button(i / 2, i % 2, c.held[i]);
        EXPECT_EQ(buttons(c.mask), c.expected) << "mask " << int(c.mask);
        EXPECT_EQ(buttons_bios(c.mask), c.expected) << "mask " << int(c.mask);
    }
}

TEST_F(Joystick, UnpluggedStickReadsNothing) {
    EXPECT_EQ(buttons(0xF0), 0);
    EXPECT_EQ(buttons_bios(0xF0), 0);
    // The axis bit never clears: the counter goes all the way round.
    EXPECT_EQ(joystick(JOYSTICK_1_X), 0u);
    EXPECT_EQ(joystick(JOYSTICK_2_Y), 0u);
    EXPECT_EQ(joystick_bios(JOYSTICK_1_X), 0u);
    EXPECT_EQ(joystick_available(1), 0);
    EXPECT_EQ(joystick_available(2), 0);
}

TEST_F(Joystick, PortCountMatchesTheAxisTimer) {
    vpc::joystick_connect(0, true);
    vpc::joystick_connect(1, true);
    const double positions[] = {-1.0, -0.3, 0.0, 0.7, 1.0};
    const unsigned char masks[] = {JOYSTICK_1_X, JOYSTICK_1_Y, JOYSTICK_2_X, JOYSTICK_2_Y};
    for (double p : positions) {
        for (int axis = 0; axis < 4; ++axis) {
            vpc::joystick_axis(axis / 2, axis % 2, p);
            // Read after the axis is moved, because the count depends on the position. Port and
            // BIOS must both match it exactly, with no tolerance.
            const unsigned expected = vpc::joystick_count(axis / 2, axis % 2);
            EXPECT_EQ(joystick(masks[axis]), expected) << "axis " << axis << " at " << p;
            EXPECT_EQ(joystick_bios(masks[axis]), expected) << "axis " << axis << " at " << p;
        }
    }
}

TEST_F(Joystick, BitClearAtTheFirstReadCountsOne) {
    vpc::joystick_connect(0, true);
    vpc::joystick_axis(0, 0, -1.0);
    // Makes sure the far end of the axis really gives the shortest count, otherwise the next check
    // would not exercise a bit that is clear at once.
    ASSERT_EQ(vpc::joystick_count(0, 0), 1u);
    EXPECT_EQ(joystick(JOYSTICK_1_X), 1u);
    EXPECT_EQ(joystick(0), 1u) << "no bit selected: the first read ends the loop";
}

TEST_F(Joystick, BiosReadingOfNoSingleAxisIsZero) {
    vpc::joystick_connect(0, true);
    vpc::joystick_connect(1, true);
    vpc::joystick_axis(0, 0, 0.5);
    vpc::joystick_axis(0, 1, 0.5);
    // Proves that a plugged-in, off-centre stick does give a reading, so the zeros below come from
    // the mask: two bits together, no bit, or a button's bit.
    ASSERT_NE(joystick_bios(JOYSTICK_1_X), 0u);
    EXPECT_EQ(joystick_bios(3), 0u);
    EXPECT_EQ(joystick_bios(0), 0u);
    EXPECT_EQ(joystick_bios(0x10), 0u);
}

TEST_F(Joystick, AvailableSumsTheChosenStick) {
    vpc::joystick_connect(1, true);   // only joystick 2
    vpc::joystick_axis(1, 0, 0.2);
    vpc::joystick_axis(1, 1, -0.4);
    // The result is the x count plus the y count, so it is nonzero for a connected stick and 0 for
    // an absent one.
    const int sum2 = static_cast<int>(vpc::joystick_count(1, 0) + vpc::joystick_count(1, 1));
    EXPECT_EQ(joystick_available(1), 0);
    EXPECT_EQ(joystick_available(2), sum2);
    EXPECT_EQ(joystick_available(7), sum2) << "anything but 1 means joystick 2";
    EXPECT_EQ(joystick_available(0), sum2);

    // The reset unplugs joystick 2. With only joystick 1 present, 7 must now give 0, which shows
    // that it selects joystick 2 and not whichever stick is connected.
    vpc::reset();
    vpc::joystick_connect(0, true);   // only joystick 1
    const int sum1 = static_cast<int>(vpc::joystick_count(0, 0) + vpc::joystick_count(0, 1));
    EXPECT_EQ(joystick_available(1), sum1);
    EXPECT_EQ(joystick_available(7), 0);
}

// Gives all twelve calibration results one recognisable value, so a test can tell which of them a
// calibration wrote. Callers that leave a nonzero value behind set 0 again at their end.
void set_all_globals(unsigned v) {
    for (unsigned* g : {&joy_1_max_x, &joy_1_max_y, &joy_1_min_x, &joy_1_min_y, &joy_1_cx, &joy_1_cy,
                        &joy_2_max_x, &joy_2_max_y, &joy_2_min_x, &joy_2_min_y, &joy_2_cx, &joy_2_cy})
        *g = v;
}

TEST_F(Joystick, CalibratingNoStickOnlyPrintsAndWaitsForAKey) {
    set_all_globals(777);
    // The call below runs directly in the test, so nobody could type a key once it is waiting.
    vpc::type_char('x');   // the key it waits for, queued in advance
    vpc::type_char('y');
    joystick_calibrate(3);
    EXPECT_EQ(vpc::console_log(), COMPLETE);
    EXPECT_EQ(vpc::keys_waiting(), 1) << "exactly one key is taken";
    for (unsigned g : {joy_1_max_x, joy_1_max_y, joy_1_min_x, joy_1_min_y, joy_1_cx, joy_1_cy, joy_2_max_x,
                       joy_2_max_y, joy_2_min_x, joy_2_min_y, joy_2_cx, joy_2_cy})
        EXPECT_EQ(g, 777u);
    set_all_globals(0);
}

// Runs a calibration in a session: the stick goes through `positions` (x and y
// the same), a while at each, then fire is pressed and a key typed.
struct Calibration {
    // The order matters: the results are filled in by position from the globals.
    unsigned max_x, max_y, min_x, min_y, cx, cy;
};

// Expects stick to be 1 or 2; the virtual PC counts sticks from 0, hence port_stick. Fire is
// pressed only after the last position, so that position becomes the centre.
Calibration calibrate_in_session(int stick, const std::vector<double>& positions) {
    set_all_globals(0);
    vpc::Session s([stick] {
        joystick_calibrate(stick);
        return 0;
    });
    const int port_stick = stick - 1;
    vpc::joystick_connect(port_stick, true);
    for (double p : positions) {
        vpc::joystick_axis(port_stick, 0, p);
        vpc::joystick_axis(port_stick, 1, p);
        // Lets the calibration loop run and take readings before the stick moves on.
        s.run_frames(3);
    }
    EXPECT_FALSE(s.finished()) << "calibration ended before fire was pressed";
    // Uses the second button; the test with fire already held uses the first, so between them both
    // are covered as fire.
    vpc::joystick_button(port_stick, 1, true);
    s.run_frames(3);
    EXPECT_FALSE(s.finished()) << "calibration must wait for a key";
    vpc::joystick_button(port_stick, 1, false);
    s.press("Space");
    EXPECT_TRUE(s.run_to_end(700));
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_EQ(s.console(), (stick == 1 ? CALIBRATING_1 : CALIBRATING_2) + COMPLETE);
    if (stick == 1) return {joy_1_max_x, joy_1_max_y, joy_1_min_x, joy_1_min_y, joy_1_cx, joy_1_cy};
    return {joy_2_max_x, joy_2_max_y, joy_2_min_x, joy_2_min_y, joy_2_cx, joy_2_cy};
}

// Resets the machine, so call it before setting up anything else. The count from joystick 1's x
// axis also serves as the expected value for y and for joystick 2.
unsigned count_at(double p) {
    vpc::reset();
    vpc::joystick_connect(0, true);
    vpc::joystick_axis(0, 0, p);
    return vpc::joystick_count(0, 0);
}

TEST_F(Joystick, CalibrationWithTheStickNeverMoved) {
    const unsigned r = count_at(0.1);
    const Calibration one = calibrate_in_session(1, {0.1});
    EXPECT_EQ(one.max_x, r);
    EXPECT_EQ(one.max_y, r);
    EXPECT_EQ(one.min_x, r);
    EXPECT_EQ(one.min_y, r);
    EXPECT_EQ(one.cx, r);
    EXPECT_EQ(one.cy, r);
    EXPECT_EQ(joy_2_max_x, 0u) << "calibrating joystick 1 leaves joystick 2 alone";

    // Joystick 2: a reading that sets the maximum is not tried as a minimum.
    const Calibration two = calibrate_in_session(2, {0.1});
    EXPECT_EQ(two.max_x, r);
    EXPECT_EQ(two.max_y, r);
    // 10000 is the value the minimum starts from, so it shows that no reading was stored there.
    EXPECT_EQ(two.min_x, 10000u);
    EXPECT_EQ(two.min_y, 10000u);
    EXPECT_EQ(two.cx, r);
    EXPECT_EQ(two.cy, r);
    EXPECT_EQ(joy_1_max_x, 0u);
}

TEST_F(Joystick, CalibrationFollowsASwirl) {
    const unsigned low = count_at(-0.5), high = count_at(0.5), rest = count_at(0.0);
    // Ends at rest because the centre is taken where the stick stands when fire is pressed.
    const std::vector<double> swirl = {-0.5, 0.5, 0.0};

    const Calibration one = calibrate_in_session(1, swirl);
    EXPECT_EQ(one.min_x, low);
    EXPECT_EQ(one.max_x, high);
    EXPECT_EQ(one.min_y, low);
    EXPECT_EQ(one.max_y, high);
    EXPECT_EQ(one.cx, rest);
    EXPECT_EQ(one.cy, rest);

    // The first reading (low) only sets joystick 2's maximum; the minimum is
    // the lowest reading below the maximum seen afterwards, here the rest.
    const Calibration two = calibrate_in_session(2, swirl);
    EXPECT_EQ(two.max_x, high);
    EXPECT_EQ(two.min_x, rest);
    EXPECT_EQ(two.max_y, high);
    EXPECT_EQ(two.min_y, rest);
    EXPECT_EQ(two.cx, rest);
    EXPECT_EQ(two.cy, rest);
}

// The buttons are tested before the stick is read: with fire already held
// the range stays as set up, and the centre is one reading of where the
// stick is.
TEST_F(Joystick, FireAlreadyHeldLeavesTheRangeAndReadsTheCentre) {
    for (int stick = 1; stick <= 2; ++stick) {
        SCOPED_TRACE("joystick " + std::to_string(stick));
        vpc::reset();
        // Since 777 is neither 0 nor 10000, finding those two values later proves that calibration
        // set up the range itself.
        set_all_globals(777);
        const int port_stick = stick - 1;
        vpc::joystick_connect(port_stick, true);
        // Different x and y positions make a mix-up of the two axes visible in the centre.
        vpc::joystick_axis(port_stick, 0, -0.25);
        vpc::joystick_axis(port_stick, 1, 0.75);
        vpc::joystick_button(port_stick, 0, true);
        vpc::type_char('k');
        joystick_calibrate(stick);
        const unsigned x = vpc::joystick_count(port_stick, 0), y = vpc::joystick_count(port_stick, 1);
        const Calibration got = stick == 1 ? Calibration{joy_1_max_x, joy_1_max_y, joy_1_min_x, joy_1_min_y,
                                                         joy_1_cx, joy_1_cy}
                                           : Calibration{joy_2_max_x, joy_2_max_y, joy_2_min_x, joy_2_min_y,
                                                         joy_2_cx, joy_2_cy};
        EXPECT_EQ(got.max_x, 0u);
        EXPECT_EQ(got.max_y, 0u);
        EXPECT_EQ(got.min_x, 10000u);
        EXPECT_EQ(got.min_y, 10000u);
        EXPECT_EQ(got.cx, x);
        EXPECT_EQ(got.cy, y);
        // The one queued key has been used up by the final wait.
        EXPECT_EQ(vpc::keys_waiting(), 0);
        EXPECT_EQ(vpc::console_log(), (stick == 1 ? CALIBRATING_1 : CALIBRATING_2) + COMPLETE);
    }
    set_all_globals(0);
}

} // namespace
