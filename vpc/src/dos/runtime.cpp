// The run-time library functions whose results depend on the width of the
// original machine's types or on its C library: strtoul with a 32-bit
// unsigned long, the 15-bit rand/srand generator, and time.
#include <cctype>
#include <cerrno>
#include <chrono>
#include <utility>

#include "machine/internal.h"

namespace dos {

namespace {
int digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}
} // namespace

uint32_t strtoul(const char* text, char** end, int base) {
    const char* p = text;
    if (end) *end = const_cast<char*>(text);
    if (base < 0 || base == 1 || base > 36) {
        errno = EINVAL;
        return 0;
    }
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // A "0x" prefix counts only when a hexadecimal digit follows it;
    // otherwise the "0" alone is the number.
    const bool hex_prefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value(static_cast<unsigned char>(p[2])) < 16;
    if (base == 0) base = hex_prefix ? 16 : (p[0] == '0' ? 8 : 10);
    if (base == 16 && hex_prefix) p += 2;

    const char* first = p;
    uint64_t value = 0;
    bool overflow = false;
    for (int d; (d = digit_value(static_cast<unsigned char>(*p))) < base; ++p) {
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;   // keeps the product inside 64 bits
        }
    }
    if (p == first) return 0;   // no digits: nothing converted
    if (end) *end = const_cast<char*>(p);
    if (overflow) {
        errno = ERANGE;
        return 0xFFFFFFFFu;
    }
    const uint32_t v = static_cast<uint32_t>(value);
    return negative ? static_cast<uint32_t>(0u - v) : v;
}

// The linear congruential generator of the DOS-era C compilers: the same
// sequence for the same seed on every host.
void srand(unsigned seed) { vpc::m().rand_next = static_cast<uint32_t>(seed); }

int rand() {
    uint32_t& next = vpc::m().rand_next;
    next = next * 1103515245u + 12345u;
    return static_cast<int>((next / 65536u) % 32768u);
}

int32_t time(int32_t* t) {
    const int32_t now = static_cast<int32_t>(static_cast<uint32_t>(vpc::time_of_day()));
    if (t) *t = now;
    return now;
}

} // namespace dos

namespace vpc {

namespace {
TimeSource& time_source() {
    static TimeSource source;
    return source;
}
} // namespace

void set_time_source(TimeSource source) { time_source() = std::move(source); }

int64_t time_of_day() {
    if (const TimeSource& source = time_source()) return source();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace vpc
