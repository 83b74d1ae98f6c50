// The run-time functions of the DOS facade whose results must not depend on
// the host: strtoul with a 32-bit unsigned long, the 15-bit rand generator and
// its seed, and time through the machine's time-of-day source.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>

#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {

struct StrtoulCase {
    const char* text;
    int base;
    uint32_t value;
    long used;   // characters up to *end
    int err;     // errno afterwards (set to 0 before the call)
};

const StrtoulCase STRTOUL_CASES[] = {
    {"4294967295", 10, 0xFFFFFFFFu, 10, 0},
    {"4294967296", 10, 0xFFFFFFFFu, 10, ERANGE},            // one past: saturates, not 0
    {"123456789012345678901234567890", 10, 0xFFFFFFFFu, 30, ERANGE},
    {"-5", 10, 0xFFFFFFFBu, 2, 0},                          // negated modulo 2^32
    {"-4294967295", 10, 1u, 11, 0},
    {"-4294967296", 10, 0xFFFFFFFFu, 11, ERANGE},
    {"  +12x", 10, 12u, 5, 0},
    {"0x1F", 0, 31u, 4, 0},
    {"0X1f", 16, 31u, 4, 0},
    {"0x100000000", 0, 0xFFFFFFFFu, 11, ERANGE},
    {"FFFFFFFF", 16, 0xFFFFFFFFu, 8, 0},
    {"0xg", 0, 0u, 1, 0},                                   // "0" then an x that starts nothing
    {"010", 0, 8u, 3, 0},
    {"08", 0, 0u, 1, 0},                                    // octal stops at the 8
    {"z", 36, 35u, 1, 0},
    {"", 10, 0u, 0, 0},
    {"-", 10, 0u, 0, 0},
    {"  x", 0, 0u, 0, 0},
    {"5", 1, 0u, 0, EINVAL},
    {"5", 37, 0u, 0, EINVAL},
};

TEST(Runtime, StrtoulHasThe32BitRangeOfTheOriginal) {
    for (const StrtoulCase& c : STRTOUL_CASES) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" base " + std::to_string(c.base));
        char* end = nullptr;
        errno = 0;
        EXPECT_EQ(dos::strtoul(c.text, &end, c.base), c.value);
        EXPECT_EQ(end - c.text, c.used);
        EXPECT_EQ(errno, c.err);
    }
    EXPECT_EQ(dos::strtoul("77", nullptr, 8), 63u) << "a null end pointer is allowed";
}

// The classic generator, seeded with 1 at power-on, starts with these.
TEST(Runtime, RandIsTheFixedFifteenBitGenerator) {
    vpc::reset();
    const int seed_one[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};
    for (int v : seed_one) EXPECT_EQ(dos::rand(), v);
    dos::srand(1);
    for (int v : seed_one) EXPECT_EQ(dos::rand(), v);

    // Any seed: the same sequence again, every number within 0..32767, and
    // the whole range used.
    for (unsigned seed : {0u, 12345u, 0xFFFFFFFFu}) {
        dos::srand(seed);
        int first[8];
        for (int& v : first) v = dos::rand();
        int lo = 32767, hi = 0;
        for (int i = 0; i < 100000; ++i) {
            const int v = dos::rand();
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_GE(lo, 0);
        EXPECT_LE(hi, 32767);
        EXPECT_GT(hi, 32700);
        EXPECT_LT(lo, 100);
        dos::srand(seed);
        for (int v : first) EXPECT_EQ(dos::rand(), v) << "seed " << seed;
    }
    dos::srand(7);
    dos::rand();
    vpc::reset();
    EXPECT_EQ(dos::rand(), 16838) << "reset seeds the generator with 1";
}

TEST(Runtime, TimeComesFromTheMachinesTimeSource) {
    vpc::set_time_source([] { return int64_t{1234567890}; });
    int32_t stored = 0;
    EXPECT_EQ(dos::time(&stored), 1234567890);
    EXPECT_EQ(stored, 1234567890);
    EXPECT_EQ(vpc::time_of_day(), 1234567890);
    vpc::reset();
    EXPECT_EQ(dos::time(nullptr), 1234567890) << "reset keeps the source";

    // The original's time is a 32-bit long.
    vpc::set_time_source([] { return (int64_t{1} << 32) + 5; });
    EXPECT_EQ(dos::time(nullptr), 5);

    // No source: the host's clock.
    vpc::set_time_source(nullptr);
    const int64_t host =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(static_cast<double>(vpc::time_of_day()), static_cast<double>(host), 2.0);
    EXPECT_NEAR(static_cast<double>(dos::time(nullptr)), static_cast<double>(static_cast<int32_t>(host)), 2.0);
}

} // namespace
