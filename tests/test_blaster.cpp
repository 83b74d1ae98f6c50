// Sound-card settings from "BLASTER": the lookup of one field anywhere in the
// text, and the reading of all four with their failure rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gamelib/blaster.h"

namespace {

constexpr int UNWRITTEN = -999;

class Blaster : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("BLASTER");
        had_ = old != nullptr;
        if (had_) saved_ = old;
    }
    void TearDown() override {
        if (had_) setenv("BLASTER", saved_.c_str(), 1);
        else unsetenv("BLASTER");
    }

private:
    bool had_ = false;
    std::string saved_;
};

struct DetectCase {
    const char* text;   // null: no variable at all
    int result;
    int baseio, irq, dma, dma16;   // UNWRITTEN where the output must stay as it was
};

const DetectCase DETECT_CASES[] = {
    {"A220 I5 D1 H5", 1, 0x220, 5, 1, 5},
    {"a220 i5 d1 h5", 1, 544, 5, 1, 5},                 // either case
    {"A240 I7 D3 H7 P330 T6", 1, 0x240, 7, 3, 7},
    {"T6 H5 D1 I5 A220", 1, 0x220, 5, 1, 5},             // any order
    {"A2D0 I5 D1 H5", 1, 0x2D0, 5, 0, 5},                // "D" inside the A value is taken as D
    {"A220 I010 D1", 1, 0x220, 8, 1, 0},                 // leading 0: octal
    {"A220 I5 D1", 1, 0x220, 5, 1, 0},                   // no H: 0, still found
    {"I5 D1 H5", 0, 0, UNWRITTEN, UNWRITTEN, UNWRITTEN}, // no A
    {"A220 D1 H5", 0, 0x220, 0, UNWRITTEN, UNWRITTEN},   // no I
    {"A220 I5 H5", 0, 0x220, 5, 0, UNWRITTEN},           // no D
    {"A I5 D1", 1, 0, 5, 1, 0},                          // A without digits: 0, found
    {"A220 I D1", 1, 0x220, 0, 1, 0},
    {"A220  I5  D1", 1, 0x220, 5, 1, 0},                 // doubled spaces
    {"A1FFFF I5 D1", 1, -1, 5, 1, 0},                    // low 16 bits of 1FFFFh, a 16-bit int
    // Values are converted as a 32-bit unsigned long: past FFFFFFFFh they
    // saturate there (low 16 bits FFFFh, -1 as a 16-bit int); a minus sign
    // negates modulo 2^32 (-5: FFFFFFFBh, low 16 bits 65531, -5 as an int).
    {"A220 I4294967296 D1", 1, 0x220, -1, 1, 0},
    {"A220 I4294967295 D1", 1, 0x220, -1, 1, 0},
    {"A220 I4294901760 D1", 1, 0x220, 0, 1, 0},          // FFFF0000h: low 16 bits 0
    {"A100000000 I5 D1 H-5", 1, -1, 5, 1, -5},
    {"A220 I-4294967296 D-65536", 1, 0x220, -1, 0, 0},
    {"", 0, 0, UNWRITTEN, UNWRITTEN, UNWRITTEN},
    {nullptr, 0, 0, 0, 0, 0},                            // no variable: all four 0
};

TEST_F(Blaster, DetectSettings) {
    for (const DetectCase& c : DETECT_CASES) {
        if (c.text) setenv("BLASTER", c.text, 1);
        else unsetenv("BLASTER");
        int baseio = UNWRITTEN, irq = UNWRITTEN, dma = UNWRITTEN, dma16 = UNWRITTEN;
        const std::string what = c.text ? c.text : "(no variable)";
        EXPECT_EQ(detect_settings(&baseio, &irq, &dma, &dma16), c.result) << what;
        EXPECT_EQ(baseio, c.baseio) << what;
        EXPECT_EQ(irq, c.irq) << what;
        EXPECT_EQ(dma, c.dma) << what;
        EXPECT_EQ(dma16, c.dma16) << what;
    }
}

TEST_F(Blaster, DetectLeavesTheEnvironmentAsItWas) {
    setenv("BLASTER", "a220 i5 d1", 1);
    int a, i, d, h;
    detect_settings(&a, &i, &d, &h);
    EXPECT_STREQ(std::getenv("BLASTER"), "a220 i5 d1");
}

// A text the working copy cannot hold is treated as no variable at all.
TEST_F(Blaster, OverlongTextIsTreatedAsAbsent) {
    std::string text = "A220 I5 D1 H5";
    text += std::string(200 - text.size(), 'X');
    ASSERT_EQ(text.size(), 200u);
    setenv("BLASTER", text.c_str(), 1);
    int baseio = UNWRITTEN, irq = UNWRITTEN, dma = UNWRITTEN, dma16 = UNWRITTEN;
    EXPECT_EQ(detect_settings(&baseio, &irq, &dma, &dma16), 0);
    EXPECT_EQ(baseio, 0);
    EXPECT_EQ(irq, 0);
    EXPECT_EQ(dma, 0);
    EXPECT_EQ(dma16, 0);

    // The longest text that fits, 127 characters, is read as usual.
    std::string fits = "A220 I5 D1 H5 ";
    fits += std::string(127 - fits.size(), 'X');
    setenv("BLASTER", fits.c_str(), 1);
    EXPECT_EQ(detect_settings(&baseio, &irq, &dma, &dma16), 1);
    EXPECT_EQ(baseio, 0x220);
    EXPECT_EQ(dma16, 5);
    fits += 'X';   // 128
    setenv("BLASTER", fits.c_str(), 1);
    EXPECT_EQ(detect_settings(&baseio, &irq, &dma, &dma16), 0);
    EXPECT_EQ(baseio, 0);
}

struct SettingCase {
    const char* text;
    char id;
    int hex;
    int found;
    int value;
};

const SettingCase SETTING_CASES[] = {
    {"A220 I5", 'A', 1, 1, 0x220},
    {"A220 I5", 'I', 0, 1, 5},
    {"A220 I5", 'D', 0, 0, 0},
    {"A220 I5", 'a', 1, 0, 0},        // the search itself is case-sensitive
    {"X12Y", 'X', 0, 1, 12},          // conversion stops at the first non-digit
    {"I08", 'I', 0, 1, 0},            // octal stops at the 8
    {"I0x1F", 'I', 0, 1, 31},         // base 0 reads a prefix the text brings along
    {"A", 'A', 1, 1, 0},              // letter at the very end
    {"I70000", 'I', 0, 1, 70000 - 65536},
    {"I4294967296", 'I', 0, 1, -1},   // 32-bit saturation: low 16 bits FFFFh
    {"I-5", 'I', 0, 1, -5},
    {"I-1", 'I', 0, 1, -1},
    {"I5", '\0', 0, 0, 0},            // the terminator is not a letter of the text
};

TEST_F(Blaster, GetSetting) {
    for (const SettingCase& c : SETTING_CASES) {
        std::string text = c.text;
        int value = UNWRITTEN;
        EXPECT_EQ(get_setting(text.data(), c.id, c.hex, &value), c.found) << c.text << " / " << c.id;
        EXPECT_EQ(value, c.value) << c.text << " / " << c.id;
        EXPECT_EQ(text, c.text) << "the caller's text is not changed";
    }
}

TEST_F(Blaster, GetSettingOnLongTextsStaysInsideItsBuffers) {
    // A letter near the start of a 200-character text is still found.
    std::string text = "I7 " + std::string(197, 'Z');
    int value = UNWRITTEN;
    EXPECT_EQ(get_setting(text.data(), 'I', 0, &value), 1);
    EXPECT_EQ(value, 7);
    // Only the first 127 characters are looked at.
    std::string late = std::string(150, 'Z') + " D3";
    EXPECT_EQ(get_setting(late.data(), 'D', 0, &value), 0);
    EXPECT_EQ(value, 0);
    // A 199-digit value: cut to what the buffer holds; strtoul saturates.
    std::string digits = "A" + std::string(199, '9');
    EXPECT_EQ(get_setting(digits.data(), 'A', 1, &value), 1);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(get_setting(digits.data(), 'A', 0, &value), 1);
    EXPECT_EQ(value, -1);
}

} // namespace
