// screen_transitions: the seven ways screen_transition takes a screen away.
//
// Each runs on the title picture, a key at a time.  SCREEN_SWIPE_X and
// SCREEN_SWIPE_Y close black bars in from the edges, a display frame a
// step; SCREEN_DISSOLVE scatters black pixels at random and SHEER walks a
// diagonal of them, without waiting; SCREEN_DARKNESS and SCREEN_WHITENESS
// fade registers 0-254 to black or white over 20 ticks, leaving register 255
// alone (the label here is drawn in colour 255, so it stays), and
// FULL_SCREEN_DARKNESS fades all 256.  Nothing is put back afterwards: the
// program keeps the palette with read_palette and restores it with
// write_palette before the next picture.
//
// Keys: Space runs the next effect (and then shows the picture again), Esc quits.
#include <gamelib/graph2.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/keys.h>

#include "../launch.h"

struct Effect {
    int number;
    const char* name;
};

static const Effect EFFECTS[] = {
    {SCREEN_SWIPE_X, "SCREEN_SWIPE_X"},   {SCREEN_SWIPE_Y, "SCREEN_SWIPE_Y"},
    {SCREEN_DISSOLVE, "SCREEN_DISSOLVE"}, {SHEER, "SHEER"},
    {SCREEN_DARKNESS, "SCREEN_DARKNESS"}, {SCREEN_WHITENESS, "SCREEN_WHITENESS"},
    {FULL_SCREEN_DARKNESS, "FULL_SCREEN_DARKNESS"},
};

// Waits for Space or Esc; true for Space.
static bool space() {
    for (;;) {
        wait_for_vsync();
        const unsigned char key = get_scan_code();
        if (key == SCAN_SPACE) return true;
        if (key == SCAN_ESC) return false;
    }
}

static int screen_transitions() {
    setvmode(0x13);
    pcx_picture pic;
    PCX_init(&pic);
    PCX_load(example_picture("TNTitle.pcx").c_str(), &pic, 1);
    RGB_color white = {63, 63, 63};
    set_palette_register(255, &white);   // the label's colour
    RGB_palette kept;
    read_palette(0, 255, &kept);

    for (const Effect& e : EFFECTS) {
        write_palette(0, 255, &kept);
        PCX_show_buffer(&pic);
        draw_rectangle(0, 186, 319, 199, 0);
        blit_string(8, 189, static_cast<char>(255), e.name, 1);
        if (!space()) break;
        screen_transition(e.number);
        if (!space()) break;
    }
    PCX_delete(&pic);
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "screen_transitions", screen_transitions); }
