// sound_settings: the sound card's settings read from BLASTER.
//
// A Sound Blaster's settings are given in the environment variable BLASTER,
// such as "A220 I5 D1 H5": the I/O base address (hexadecimal), the
// interrupt, the 8-bit and the 16-bit DMA channel.  detect_settings reads
// all four and returns 1 when the address, the interrupt and the 8-bit
// channel were there; get_setting finds one letter's value in any such
// text.  The library itself plays no sound: this is how a program finds
// the card, which it then drives through its ports (sound_dma does).  Try
// it with
//
//   BLASTER="A240 I7 D3" build-examples/sound_settings
//
// Keys: any key quits.
#include <cstdio>
#include <cstdlib>

#include <gamelib/blaster.h>
#include <gamelib/graph1.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>

#include "../launch.h"

constexpr unsigned char LIGHT_CYAN = 11, YELLOW = 14, WHITE = 15;

static void line(int row, unsigned char color, const char* text) { blit_string(8, 8 + row * 12, color, text, 0); }

static int sound_settings() {
    setvmode(0x13);
    char text[64];
    const char* blaster = std::getenv("BLASTER");
    std::snprintf(text, sizeof text, "BLASTER=%s", blaster ? blaster : "(not set)");
    line(0, YELLOW, text);

    int base = 0, irq = 0, dma = 0, dma16 = 0;
    const int found = detect_settings(&base, &irq, &dma, &dma16);
    std::snprintf(text, sizeof text, "detect_settings: %d", found);
    line(2, WHITE, text);
    std::snprintf(text, sizeof text, "  base I/O   %Xh", static_cast<unsigned>(base));
    line(3, LIGHT_CYAN, text);
    std::snprintf(text, sizeof text, "  interrupt  %d", irq);
    line(4, LIGHT_CYAN, text);
    std::snprintf(text, sizeof text, "  DMA        %d", dma);
    line(5, LIGHT_CYAN, text);
    std::snprintf(text, sizeof text, "  DMA 16-bit %d", dma16);
    line(6, LIGHT_CYAN, text);

    // get_setting on a text of one's own: the letter, hexadecimal or not.
    char sample[] = "A240 I7 D3";
    int value = 0;
    line(8, WHITE, "get_setting on \"A240 I7 D3\":");
    const int has_a = get_setting(sample, 'A', 1, &value);
    std::snprintf(text, sizeof text, "  'A', hex: %d, %Xh", has_a, static_cast<unsigned>(value));
    line(9, LIGHT_CYAN, text);
    const int has_i = get_setting(sample, 'I', 0, &value);
    std::snprintf(text, sizeof text, "  'I':      %d, %d", has_i, value);
    line(10, LIGHT_CYAN, text);
    const int has_h = get_setting(sample, 'H', 0, &value);
    std::snprintf(text, sizeof text, "  'H':      %d, %d", has_h, value);
    line(11, LIGHT_CYAN, text);
    blit_string(8, 186, WHITE, "any key quits", 0);

    while (!get_scan_code()) wait_for_vsync();
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "sound_settings", sound_settings); }
