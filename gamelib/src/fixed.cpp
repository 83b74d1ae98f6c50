// Fixed-point numbers with 8 fraction bits in a 32-bit signed integer.  All
// integer arithmetic is 32-bit two's complement and wraps.
#include <cstdint>

#include "gamelib/graph6.h"
#include "vpc/dos.h"

fixed assign_integer(long integer) {
    return static_cast<fixed>(static_cast<uint32_t>(integer) << 8);
}

fixed assign_float(float number) {
    const float product = number * 256.0f;
    // Truncation toward zero; a product outside the 32-bit range (or NaN)
    // gives 80000000h, as the processor's conversion does.
    if (!(product > -2147483904.0f && product < 2147483648.0f)) return INT32_MIN;
    return static_cast<fixed>(product);
}

fixed mul_fixed(fixed f1, fixed f2) {
    const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(f1) * static_cast<uint32_t>(f2));
    return product >> 8;
}

fixed div_fixed(fixed f1, fixed f2) {
    const int64_t dividend = static_cast<int32_t>(static_cast<uint32_t>(f1) << 8);
    // Dividing by zero would stop the program; the quotient saturates
    // instead, with the sign of the dividend (0 / 0 gives 0).
    if (f2 == 0) return dividend > 0 ? INT32_MAX : (dividend < 0 ? INT32_MIN : 0);
    return static_cast<fixed>(dividend / f2);
}

fixed add_fixed(fixed f1, fixed f2) {
    return static_cast<fixed>(static_cast<uint32_t>(f1) + static_cast<uint32_t>(f2));
}

fixed sub_fixed(fixed f1, fixed f2) {
    return static_cast<fixed>(static_cast<uint32_t>(f1) - static_cast<uint32_t>(f2));
}

void print_fixed(fixed f1) {
    // Negative values: a minus sign, then the magnitude as for positive ones.
    const bool negative = f1 < 0;
    const int64_t magnitude = negative ? -static_cast<int64_t>(f1) : f1;
    const int64_t whole = magnitude >> 8;
    const int hundredths = static_cast<int>(((magnitude & 0xFF) * 100) >> 8);
    dos::printf("%s%lld.%02d", negative ? "-" : "", static_cast<long long>(whole), hundredths);
}
