// Fixed-point numbers with 8 fraction bits: conversion, arithmetic with its
// wrap and rounding, and printing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "gamelib/graph6.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {

TEST(Fixed, AssignInteger) {
    struct Case {
        long in;
        fixed out;
    };
    const Case cases[] = {
        {1, 256}, {-3, -768}, {0, 0}, {8388607, 0x7FFFFF00},
        {8388608, INT32_MIN},   // the top bits are lost
        {-8388608, INT32_MIN}, {8388609, INT32_MIN + 256},
    };
    for (const Case& c : cases) EXPECT_EQ(assign_integer(c.in), c.out) << c.in;
}

TEST(Fixed, AssignFloatTruncatesTowardZero) {
    struct Case {
        float in;
        fixed out;
    };
    const Case cases[] = {
        {1.5f, 384}, {-1.5f, -384}, {0.999f, 255}, {-0.999f, -255}, {0.0f, 0},
        {0.00390625f, 1}, {0.0039f, 0}, {-0.0039f, 0}, {3.14159f, 804}, {-8388608.0f, INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(assign_float(c.in), c.out) << c.in;
}

TEST(Fixed, AssignFloatOutOfRangeGivesTheIndefiniteValue) {
    // A product the 32 bits cannot hold converts as the processor does.
    EXPECT_EQ(assign_float(8388608.0f), INT32_MIN);
    EXPECT_EQ(assign_float(1e20f), INT32_MIN);
    EXPECT_EQ(assign_float(-1e20f), INT32_MIN);
}

TEST(Fixed, MulFixed) {
    struct Case {
        fixed a, b, out;
    };
    const Case cases[] = {
        {384, 512, 768},        // 1.5 * 2 = 3
        {1, -1, -1},            // the shift rounds towards minus infinity
        {-1, 1, -1},
        {1, 1, 0},
        {-384, 512, -768},
        {-384, -512, 768},
        {128, 128, 64},         // 0.5 * 0.5 = 0.25
        {3, 100, 1},            // 300 / 256, rounded down
        {-3, 100, -2},
        // 200 * 200 = 40000: beyond 32768 the 32-bit product wraps.
        {200 * 256, 200 * 256, -6537216},
        {65536, 65536, 0},      // 256 * 256: the product is 2^32, low 32 bits 0
    };
    for (const Case& c : cases) EXPECT_EQ(mul_fixed(c.a, c.b), c.out) << c.a << " * " << c.b;
}

TEST(Fixed, DivFixed) {
    struct Case {
        fixed a, b, out;
    };
    const Case cases[] = {
        {768, 512, 384},        // 3 / 2 = 1.5
        {-1, 512, 0},           // the quotient is truncated towards zero
        {-768, 512, -384},
        {256, 3, 21845},        // (256 << 8) / 3
        {-256, 3, -21845},
        {1, 3, 85},
        {-1, 3, -85},
        {256, 256, 256},
        // 40000 << 8 loses its top bits: 10240000 << 8 wraps to -1673527296.
        {40000 * 256, 256, -6537216},
        // 0x800000 << 8 is INT32_MIN; divided by -1 the quotient 2^31 wraps.
        {0x800000, -1, INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(div_fixed(c.a, c.b), c.out) << c.a << " / " << c.b;
}

TEST(Fixed, DivisionByZeroSaturates) {
    // Dividing by zero must not stop the program.
    EXPECT_EQ(div_fixed(256, 0), INT32_MAX);
    EXPECT_EQ(div_fixed(-256, 0), INT32_MIN);
    EXPECT_EQ(div_fixed(0, 0), 0);
    EXPECT_EQ(div_fixed(0x800000, 0), INT32_MIN);   // the shifted dividend is negative
}

TEST(Fixed, AddAndSubWrap) {
    EXPECT_EQ(add_fixed(384, 256), 640);
    EXPECT_EQ(add_fixed(-384, 256), -128);
    EXPECT_EQ(sub_fixed(384, 512), -128);
    EXPECT_EQ(add_fixed(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(sub_fixed(INT32_MIN, 1), INT32_MAX);
}

TEST(Fixed, PrintFixed) {
    vpc::set_console_echo(false);
    struct Case {
        fixed in;
        const char* out;
    };
    const Case cases[] = {
        {384, "1.50"}, {269, "1.05"}, {256, "1.00"}, {0, "0.00"}, {255, "0.99"}, {1, "0.00"},
        {2560, "10.00"}, {-384, "-1.50"}, {-269, "-1.05"}, {-256, "-1.00"}, {-1, "-0.00"},
        {INT32_MAX, "8388607.99"}, {INT32_MIN, "-8388608.00"},
    };
    for (const Case& c : cases) {
        vpc::reset();
        print_fixed(c.in);
        EXPECT_EQ(vpc::console_log(), c.out) << c.in;
    }
    // No newline: values follow each other.
    vpc::reset();
    print_fixed(384);
    print_fixed(-64);
    EXPECT_EQ(vpc::console_log(), "1.50-0.25");
}

} // namespace
