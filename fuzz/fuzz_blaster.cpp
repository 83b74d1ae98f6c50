// Fuzz target for the BLASTER reader.  The first byte of an input chooses
// what is read: bit 0 clear, the variable "BLASTER" holds the rest of the
// input (up to its first zero byte) and detect_settings reads it (bit 1 set:
// the variable is absent instead); bit 0 set, get_setting reads the rest with
// the second byte as the letter and bit 1 as the hexadecimal flag.
//
// Both must stay inside their buffers whatever the text, and give what a
// straightforward model of them gives: the letter's first occurrence in the
// first 127 characters, its value up to the next space, converted as a
// 32-bit strtoul of base 0 would (saturating at FFFFFFFFh, a minus sign
// negating modulo 2^32), its low 16 bits stored.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gamelib/blaster.h"

namespace {

// The environment entry, given to putenv once and rewritten in place.
constexpr size_t MAX_TEXT = 300;
char env_entry[8 + MAX_TEXT + 1] = "BLASTER=";
bool env_set = false;

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// strtoul(s, nullptr, 0) for a 32-bit unsigned long.
uint32_t model_strtoul(const char* s) {
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    int base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && digit_value(s[2]) < 16) {
        base = 16;
        s += 2;
    } else if (s[0] == '0') {
        base = 8;
    }
    uint64_t v = 0;
    bool over = false;
    for (; digit_value(*s) < base; ++s) {
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(digit_value(*s));
        if (v > 0xFFFFFFFFu) {
            over = true;
            v = 0xFFFFFFFFu;
        }
    }
    if (over) return 0xFFFFFFFFu;
    const uint32_t u = static_cast<uint32_t>(v);
    return negative ? static_cast<uint32_t>(0u - u) : u;
}

// What get_setting gives: the result, and the value it stores.
int model_get(const char* str, char id, int hex, int* value) {
    std::string text(str, strnlen(str, 127));
    const size_t at = id ? text.find(id) : std::string::npos;
    if (at == std::string::npos) {
        *value = 0;
        return 0;
    }
    std::string field = text.substr(at + 1);
    const size_t space = field.find(' ');
    if (space != std::string::npos) field.resize(space);
    std::string buf = (hex ? "0x" : "") + field;
    if (buf.size() > 127) buf.resize(127);
    const uint32_t v = model_strtoul(buf.c_str());
    *value = static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFFu));
    return 1;
}

constexpr int UNWRITTEN = 0x7777;

void check_detect(const char* text, bool present) {
    int got[4] = {UNWRITTEN, UNWRITTEN, UNWRITTEN, UNWRITTEN};
    const int r = detect_settings(&got[0], &got[1], &got[2], &got[3]);
    int want[4] = {UNWRITTEN, UNWRITTEN, UNWRITTEN, UNWRITTEN};
    int want_r = 0;
    if (!present || std::strlen(text) >= 128) {
        want[0] = want[1] = want[2] = want[3] = 0;
    } else {
        std::string up(text);
        for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const char letters[4] = {'A', 'I', 'D', 'H'};
        want_r = 1;
        for (int i = 0; i < 4; ++i) {
            if (!model_get(up.c_str(), letters[i], i == 0, &want[i]) && i < 3) {
                want_r = 0;
                break;
            }
        }
    }
    if (r != want_r) std::abort();
    for (int i = 0; i < 4; ++i)
        if (got[i] != want[i]) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    if (mode & 1) {
        if (size < 2) return 0;
        // get_setting may write into its argument's copy only; the text is
        // handed over in a buffer of exactly its own length.
        const size_t n = strnlen(reinterpret_cast<const char*>(data + 2), size - 2);
        char* str = new char[n + 1];
        std::memcpy(str, data + 2, n);
        str[n] = '\0';
        const std::string before(str);
        int value = UNWRITTEN, want = 0;
        const int r = get_setting(str, static_cast<char>(data[1]), mode & 2, &value);
        if (r != model_get(before.c_str(), static_cast<char>(data[1]), mode & 2, &want) || value != want)
            std::abort();
        if (before != str) std::abort();
        delete[] str;
        return 0;
    }
    const bool present = (mode & 2) == 0;
    const size_t n = strnlen(reinterpret_cast<const char*>(data + 1), std::min(size - 1, MAX_TEXT));
    std::memcpy(env_entry + 8, data + 1, n);
    env_entry[8 + n] = '\0';
    if (present && !env_set) {
        if (putenv(env_entry) != 0) std::abort();
        env_set = true;
    } else if (!present && env_set) {
        if (unsetenv("BLASTER") != 0) std::abort();
        env_set = false;
    }
    check_detect(env_entry + 8, present);
    return 0;
}
