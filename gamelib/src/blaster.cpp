// Reading the sound card's settings from "BLASTER".  The working copies are
// fixed buffers of 128 characters; texts longer than they can hold are cut
// (get_setting) or refused (detect_settings), never copied past their end.

#include "gamelib/blaster.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vpc/dos.h"

namespace {

constexpr size_t SETTING_BUF = 128;

// Copies at most size - 1 characters of src and terminates the copy.
void copy_text(char* dst, const char* src, size_t size) {
    size_t n = 0;
    while (n + 1 < size && src[n] != '\0') {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = '\0';
}

void upper_case(char* text) {
    for (; *text != '\0'; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

} // namespace

int get_setting(char* str, char id, int hex, int* value) {
    char buf1[SETTING_BUF];
    char buf2[SETTING_BUF];

    copy_text(buf1, str, sizeof buf1);
    char* found = std::strchr(buf1, id);
    // strchr also finds the terminator itself; a zero letter never occurs.
    if (found == nullptr || id == '\0') {
        *value = 0;
        return 0;
    }
    char* paramstart = found + 1;
    // The value runs to the next space or to the end of the text.
    char* space = std::strchr(paramstart, ' ');
    if (space != nullptr) *space = '\0';

    const char* prefix = hex ? "0x" : "";
    copy_text(buf2, prefix, sizeof buf2);
    const size_t used = std::strlen(buf2);
    copy_text(buf2 + used, paramstart, sizeof buf2 - used);

    // The original's unsigned long has 32 bits: larger values saturate at
    // FFFFFFFFh before the low 16 bits are taken.
    const uint32_t converted = dos::strtoul(buf2, nullptr, 0);
    *value = static_cast<int16_t>(static_cast<uint16_t>(converted & 0xFFFFu));
    return 1;
}

int detect_settings(int* baseio, int* irq, int* dma, int* dma16) {
    const char* env = std::getenv("BLASTER");
    // A text the working copy cannot hold whole is not read at all: cutting it
    // could cut a value in two and report a wrong setting as found.
    if (env == nullptr || std::strlen(env) >= SETTING_BUF) {
        *baseio = 0;
        *irq = 0;
        *dma = 0;
        *dma16 = 0;
        return 0;
    }
    char blaster[SETTING_BUF];
    copy_text(blaster, env, sizeof blaster);
    upper_case(blaster);

    if (!get_setting(blaster, 'A', 1, baseio)) return 0;
    if (!get_setting(blaster, 'I', 0, irq)) return 0;
    if (!get_setting(blaster, 'D', 0, dma)) return 0;
    get_setting(blaster, 'H', 0, dma16);
    return 1;
}
