// speaker_tune: a short tune on the PC speaker, each note shown on a keyboard as it plays.
//
// dos::sound(hz) sets the timer's channel 2 to the note's frequency and
// turns the speaker on, dos::delay(ms) holds it for the note's length, and
// dos::nosound() ends it, a short rest between notes so that repeated ones
// are heard apart.  The notes are those of the octave from C5 (523 Hz) to
// C6 (1,047 Hz), equal-tempered; the key playing is lit on the keyboard
// drawn below, with its name and frequency.
//
// Keys: Space plays the tune again, Esc quits.
#include <cstdio>

#include <gamelib/graph1.h>
#include <vpc/dos.h>

#include "../launch.h"

constexpr unsigned char BLACK = 0, BLUE = 1, DARK_GREY = 8, YELLOW = 14, WHITE = 15;

struct Note {
    const char* name;
    unsigned hz;   // 0: a rest
    int white;     // the white key, 0 (C5) to 7 (C6); -1 for a black key
    int black;     // the black key to the right of white key `black`, or -1
};

// The octave's keys, and the tune: note index and length in ms.
constexpr Note NOTES[] = {
    {"C5", 523, 0, -1},  {"D5", 587, 1, -1}, {"E5", 659, 2, -1}, {"F5", 698, 3, -1},  {"G5", 784, 4, -1},
    {"A5", 880, 5, -1},  {"B5", 988, 6, -1}, {"C6", 1047, 7, -1}, {"F#5", 740, -1, 3},
};
constexpr struct {
    int note;
    unsigned ms;
} TUNE[] = {{2, 300}, {1, 300}, {0, 300}, {1, 300}, {2, 300}, {2, 300}, {2, 600},
            {1, 300}, {1, 300}, {1, 600}, {2, 300}, {4, 300}, {4, 600}};
constexpr unsigned REST = 50;   // ms of silence after each note
constexpr int KEY_W = 32, KEYS_X = 32, KEYS_Y = 80, KEY_H = 72;

static void draw_keyboard(int lit_white, int lit_black) {
    for (int k = 0; k < 8; ++k) {
        const int x = KEYS_X + k * KEY_W;
        draw_rectangle(x, KEYS_Y, x + KEY_W - 2, KEYS_Y + KEY_H, k == lit_white ? YELLOW : WHITE);
    }
    for (int k = 0; k < 7; ++k) {
        if (k == 2 || k == 6) continue;   // no black key after E and B
        const int x = KEYS_X + k * KEY_W + KEY_W * 2 / 3;
        draw_rectangle(x, KEYS_Y, x + KEY_W * 2 / 3 - 2, KEYS_Y + KEY_H * 3 / 5, k == lit_black ? YELLOW : DARK_GREY);
    }
    for (int k = 0; k < 8; ++k) {
        const Note& n = NOTES[k];
        blit_string(KEYS_X + k * KEY_W + 8, KEYS_Y + KEY_H - 10, k == lit_white ? BLACK : BLUE, n.name, 1);
    }
}

static void status(const char* text) {
    char padded[41];
    std::snprintf(padded, sizeof padded, "%-38.38s", text);
    blit_string(8, 40, YELLOW, padded, 0);
}

static void play_tune() {
    const int count = static_cast<int>(sizeof TUNE / sizeof TUNE[0]);
    char text[48];
    for (int i = 0; i < count; ++i) {
        const Note& n = NOTES[TUNE[i].note];
        std::snprintf(text, sizeof text, "Note %d of %d: %s, %u Hz", i + 1, count, n.name, n.hz);
        status(text);
        draw_keyboard(n.white, n.black);
        dos::sound(n.hz);
        dos::delay(TUNE[i].ms);
        dos::nosound();
        dos::delay(REST);
    }
    draw_keyboard(-1, -1);
    status("The end: Space plays it again");
}

static int speaker_tune() {
    setvmode(0x13);
    draw_rectangle(0, 0, 319, 11, BLUE);
    blit_string(8, 2, WHITE, "A tune on the PC speaker", 1);
    blit_string(8, 186, WHITE, "Space plays it again, Esc quits", 0);
    draw_keyboard(-1, -1);
    status("");
    dos::delay(200);   // a moment of silence before the first note
    for (;;) {
        play_tune();
        int key = dos::getch();
        while (key != ' ' && key != 27) key = dos::getch();
        if (key == 27) break;
    }
    dos::nosound();
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "speaker_tune", speaker_tune); }
