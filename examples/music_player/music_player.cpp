// music_player: the library's tune (or a music file of AdPlug's formats) played on the FM chip.
//
// music_start (gamelib/music.h) loads the file with AdPlug's players (IMF,
// RAD, HSC, D00, DRO, VGM and the others it reads) and plays it: the player
// writes the chip's registers at 388h/389h and is called from the timer
// routine (gamelib/timer.h) at the rate it asks for, the BIOS's tick kept.
// The tune is tune.imf, made by tvtune and installed beside the pictures;
// a file named on the command line (music_player FILE) plays instead.  The
// screen shows whether it plays and loops, the player's rate and the BIOS's
// tick.
//
// Keys: Space stops the music or starts it again, L turns looping on or off, Esc quits.
#include <cstdio>
#include <cstring>
#include <string>

#include <gamelib/graph1.h>
#include <gamelib/music.h>
#include <gamelib/timer.h>
#include <vpc/dos.h>

#include "../launch.h"

constexpr unsigned char BLUE = 1, DARK_GREY = 8, LIGHT_GREEN = 10, YELLOW = 14, WHITE = 15;

static std::string music_file;

static unsigned bios_ticks() { return vpc::far_ptr<uint16_t>(dos::MK_FP(0x0040, 0x006C))[0]; }

static void line(int y, unsigned char colour, const char* text) {
    char padded[41];
    std::snprintf(padded, sizeof padded, "%-38.38s", text);
    blit_string(8, y, colour, padded, 0);
}

static void lamp(int y, bool on, const char* what) {
    draw_rectangle(8, y, 19, y + 7, on ? LIGHT_GREEN : DARK_GREY);
    blit_string(28, y, WHITE, what, 0);
}

static int music_player() {
    setvmode(0x13);
    draw_rectangle(0, 0, 319, 11, BLUE);
    blit_string(8, 2, WHITE, "Music on the FM chip", 1);
    const size_t slash = music_file.find_last_of('/');
    const std::string name = slash == std::string::npos ? music_file : music_file.substr(slash + 1);
    char text[48];
    std::snprintf(text, sizeof text, "File: %s", name.c_str());
    line(20, WHITE, text);
    blit_string(8, 178, WHITE, "Space stops or plays, L loops,", 0);
    blit_string(8, 188, WHITE, "Esc quits", 0);
    const bool loaded = music_start(music_file.c_str()) != 0;
    line(32, loaded ? LIGHT_GREEN : YELLOW, loaded ? "A player of AdPlug's reads it" : "No player reads it");
    const unsigned start = bios_ticks();
    for (;;) {
        while (dos::inp(0x3DA) & 8) {}   // the next vertical retrace
        while (!(dos::inp(0x3DA) & 8)) {}
        if (dos::kbhit()) {
            const int key = dos::getch();
            if (key == 27) break;
            if (key == ' ') {
                if (music_playing()) music_stop();
                else music_start(music_file.c_str());
            }
            if (key == 'l' || key == 'L') music_loop(!music_looping());
        }
        lamp(60, music_playing() != 0, "Playing");
        lamp(72, music_looping() != 0, "Looping");
        const long divisor = timer_divisor();
        if (divisor) std::snprintf(text, sizeof text, "Timer: %ld clocks a period", divisor);
        else std::snprintf(text, sizeof text, "Timer: the BIOS's 18.2 Hz");
        line(96, WHITE, text);
        std::snprintf(text, sizeof text, "BIOS ticks at 18.2 Hz: %u", (bios_ticks() - start) & 0xFFFF);
        line(108, WHITE, text);
    }
    music_stop();
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) {
    music_file = example_sound("tune.imf");
    // music_player [FILE] [--script SCRIPT]: a file first, then the launcher's arguments.
    if (argc >= 2 && argv[1][0] != '-') {
        music_file = argv[1];
        argv[1] = argv[0];
        return launch(argc - 1, argv + 1, "music_player", music_player);
    }
    return launch(argc, argv, "music_player", music_player);
}
