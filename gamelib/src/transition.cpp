// Screen transitions: the mode 13h screen taken away by fading the palette,
// closing black bars in from the edges, or scattering black pixels.  Nothing
// is restored afterwards.

#include "gamelib/graph2.h"
#include "vpc/dos.h"

namespace {

constexpr int FADE_PASSES = 20;

// One pass towards black over registers 0 to last_reg.
void darken_pass(int last_reg) {
    for (int index = 0; index <= last_reg; ++index) {
        RGB_color color;
        get_palette_register(index, &color);
        unsigned char* parts[3] = {&color.red, &color.green, &color.blue};
        for (unsigned char* p : parts) *p = *p > 4 ? static_cast<unsigned char>(*p - 3) : 0;
        set_palette_register(index, &color);
    }
}

void fade_to_black(int last_reg) {
    for (int pass = 0; pass < FADE_PASSES; ++pass) {
        darken_pass(last_reg);
        sleep(1);
    }
}

void fade_to_white() {
    for (int pass = 0; pass < FADE_PASSES; ++pass) {
        for (int index = 0; index <= 254; ++index) {
            RGB_color color;
            get_palette_register(index, &color);
            unsigned char* parts[3] = {&color.red, &color.green, &color.blue};
            for (unsigned char* p : parts) {
                const int v = *p + 4;
                *p = static_cast<unsigned char>(v > 63 ? 63 : v);
            }
            set_palette_register(index, &color);
        }
        sleep(1);
    }
}

// Black bars close in from both edges, two lines from each side a retrace:
// `lines` lines across, each drawn by `line`.
void swipe(int lines, void (*line)(int at)) {
    for (int index = 0; index < lines / 2; index += 2) {
        vretrace();
        line(lines - 1 - index);
        line(index);
        line(lines - 2 - index);
        line(index + 1);
    }
}

void swipe_x() {
    swipe(320, [](int x) { vline(0, 199, x, 0); });
}

void swipe_y() {
    swipe(200, [](int y) { hline(0, 319, y, 0); });
}

void dissolve() {
    for (long index = 0; index <= 30000; ++index) {
        for (int k = 0; k < 10; ++k) {
            const int y = dos::rand() % 200;
            const int x = dos::rand() % 320;
            put_pixel(x, y, 0);
        }
    }
}

// A diagonal walk of fixed steps; steps, width and height share no factor,
// so every pixel off column 0 and row 0 is reached.
void sheer() {
    int x = dos::rand() % 320;
    int y = dos::rand() % 200;
    for (int count = 0; count <= 10; ++count) {
        for (int step = 0; step < 10000; ++step) {
            x += 17;
            y += 13;
            if (x > 319) x -= 319;
            if (y > 199) y -= 199;
            put_pixel(x, y, 0);
        }
    }
}

} // namespace

void screen_transition(int effect) {
    switch (effect) {
    case SCREEN_DARKNESS: fade_to_black(254); break;
    case SCREEN_WHITENESS: fade_to_white(); break;
    case SCREEN_SWIPE_X: swipe_x(); break;
    case SCREEN_SWIPE_Y: swipe_y(); break;
    case SCREEN_DISSOLVE: dissolve(); break;
    case FULL_SCREEN_DARKNESS: fade_to_black(255); break;
    case SHEER: sheer(); break;
    default: break;   // 2, 7 and anything out of range: no effect
    }
}
