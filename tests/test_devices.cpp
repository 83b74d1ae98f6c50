// The machine's devices on their bus: which device answers a port (the
// sound card giving way where BLASTER puts it on the machine's own), and the
// real-time clock and CMOS memory at 70h/71h.
#include <gtest/gtest.h>

#include <string>

#include "soundutil.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {

uint8_t cmos(uint8_t index) {
    dos::outp(0x70, index);
    return dos::inp(0x71);
}
void set_cmos(uint8_t index, uint8_t value) {
    dos::outp(0x70, index);
    dos::outp(0x71, value);
}

// Sunday 3 January 2027, 23:59:58 UTC.
constexpr int64_t SUNDAY_NIGHT = 1799020798;

class RealTimeClock : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        vpc::set_time_source([] { return SUNDAY_NIGHT; });
        vpc::reset();
    }
    void TearDown() override { vpc::set_time_source(vpc::TimeSource()); }
};

TEST_F(RealTimeClock, GivesTheTimeOfDayAndDateInBcdBinaryAnd12Hours) {
    struct Case {
        const char* what;
        uint8_t status_b;
        uint8_t sec, min, hour, weekday, day, month, year, century;
    };
    const Case cases[] = {
        {"BCD, 24 hours (as at reset)", 0x02, 0x58, 0x59, 0x23, 0x01, 0x03, 0x01, 0x27, 0x20},
        {"binary, 24 hours", 0x06, 58, 59, 23, 1, 3, 1, 27, 20},
        {"BCD, 12 hours: 11 PM", 0x00, 0x58, 0x59, 0x91, 0x01, 0x03, 0x01, 0x27, 0x20},
        {"binary, 12 hours: 11 PM", 0x04, 58, 59, 0x8B, 1, 3, 1, 27, 20},
    };
    EXPECT_EQ(cmos(0x0B), 0x02);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_cmos(0x0B, c.status_b);
        EXPECT_EQ(cmos(0x00), c.sec);
        EXPECT_EQ(cmos(0x02), c.min);
        EXPECT_EQ(cmos(0x04), c.hour);
        EXPECT_EQ(cmos(0x06), c.weekday);
        EXPECT_EQ(cmos(0x07), c.day);
        EXPECT_EQ(cmos(0x08), c.month);
        EXPECT_EQ(cmos(0x09), c.year);
        EXPECT_EQ(cmos(0x32), c.century);
    }
    // It follows the one time of day, as dos::time gives it.
    vpc::set_time_source([] { return SUNDAY_NIGHT + 2; });
    set_cmos(0x0B, 0x02);
    EXPECT_EQ(cmos(0x00), 0x00);
    EXPECT_EQ(cmos(0x04), 0x00);
    EXPECT_EQ(cmos(0x06), 0x02);   // Monday
    EXPECT_EQ(cmos(0x07), 0x04);
    EXPECT_EQ(dos::time(nullptr), static_cast<int32_t>(SUNDAY_NIGHT + 2));
}

TEST_F(RealTimeClock, StatusRegistersAndTheUpdateInProgressBit) {
    EXPECT_EQ(cmos(0x0A), 0x26);
    EXPECT_EQ(cmos(0x0C), 0x00);
    EXPECT_EQ(cmos(0x0D), 0x80);   // the battery is good
    // The update bit stands for the 244 us before each whole second.
    struct Case {
        int64_t at;
        bool updating;
    };
    const Case cases[] = {{0, false},
                          {vpc::NS_PER_SECOND / 2, false},
                          {vpc::NS_PER_SECOND - 244001, false},
                          {vpc::NS_PER_SECOND - 244000, true},
                          {vpc::NS_PER_SECOND - 1, true},
                          {vpc::NS_PER_SECOND, false},
                          {5 * vpc::NS_PER_SECOND - 100000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        vpc::set_virtual_now_ns(c.at);
        EXPECT_EQ((cmos(0x0A) & 0x80) != 0, c.updating);
    }
    // The program cannot set the update bit, nor write C and D.
    set_cmos(0x0A, 0xA6);
    set_cmos(0x0D, 0x00);
    vpc::set_virtual_now_ns(0);
    EXPECT_EQ(cmos(0x0A), 0x26);
    EXPECT_EQ(cmos(0x0D), 0x80);
    // The index port keeps the register chosen; bit 7 (the NMI mask) is not
    // part of it.
    dos::outp(0x70, 0x80 | 0x0D);
    EXPECT_EQ(dos::inp(0x71), 0x80);
}

TEST_F(RealTimeClock, SettingTheClockAndTheCmosMemoryLastUntilReset) {
    set_cmos(0x04, 0x08);   // 08:59:58 the same day
    set_cmos(0x09, 0x30);   // in 2030
    EXPECT_EQ(cmos(0x04), 0x08);
    EXPECT_EQ(cmos(0x02), 0x59);
    EXPECT_EQ(cmos(0x09), 0x30);
    EXPECT_EQ(cmos(0x07), 0x03);
    EXPECT_EQ(cmos(0x06), 0x05);   // 3 January 2030 is a Thursday
    // The machine's time of day itself stays as it was.
    EXPECT_EQ(dos::time(nullptr), static_cast<int32_t>(SUNDAY_NIGHT));
    set_cmos(0x40, 0x5A);
    set_cmos(0x7F, 0xA5);
    EXPECT_EQ(cmos(0x40), 0x5A);
    EXPECT_EQ(cmos(0x7F), 0xA5);
    EXPECT_EQ(cmos(0x15) | cmos(0x16) << 8, 640);   // KiB of base memory
    vpc::reset();
    EXPECT_EQ(cmos(0x04), 0x23);
    EXPECT_EQ(cmos(0x09), 0x27);
    EXPECT_EQ(cmos(0x40), 0x00);
}

// A port answers as the device that took it first: the sound card, which
// takes its ports where BLASTER says at reset, never takes one of the
// machine's own devices' ports, and unanswered ports read FFh.
TEST(PortBus, TheSoundCardGivesWayToTheMachinesOwnPorts) {
    vpc::set_console_echo(false);
    vpc::set_time_source([] { return SUNDAY_NIGHT; });
    {
        // 70h-7Fh: the clock keeps 70h and 71h, the card gets 76h-7Fh.
        tvtest::BlasterEnv env("A70 I5 D1");
        vpc::reset();
        EXPECT_EQ(vpc::sound_card().base, 0x70);
        dos::outp(0x76, 1);   // the DSP's reset, at base + 6
        dos::outp(0x76, 0);
        EXPECT_EQ(dos::inp(0x7E) & 0x80, 0x80);
        EXPECT_EQ(dos::inp(0x7A), 0xAA);
        dos::outp(0x70, 0x0D);
        EXPECT_EQ(dos::inp(0x71), 0x80);   // the clock's, not the card's
    }
    {
        tvtest::BlasterEnv env("A220 I5 D1");
        vpc::reset();
        EXPECT_EQ(dos::inp(0x76), 0xFF);   // nobody there now
        EXPECT_EQ(dos::inp(0x22A), 0xFF);  // the DSP has nothing to say yet
        EXPECT_TRUE(tvtest::dsp_reset());
        EXPECT_EQ(dos::inp(0x300), 0xFF);
    }
    vpc::set_time_source(vpc::TimeSource());
}

} // namespace
