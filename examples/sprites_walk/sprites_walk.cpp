// sprites_walk: a sprite walking over a picture, double-buffered: no flicker.
//
// The arrow keys walk it.  The picture is loaded once into a picture block
// and kept as the backdrop.  Each frame the program builds the whole next
// screen in the double buffer: the backdrop copied in, the help line, and
// the walker drawn with draw_sprite_DB in the frame of its direction and
// step.  Then it waits for the retrace and copies the buffer to the screen
// in one go (no library routine does that part):
//
//     wait_for_vsync();
//     vpc::far_memcpy(video_buffer, double_buffer, 64000);
//
// The screen only ever shows whole frames, so nothing flickers, and nothing
// needs erasing: every frame starts from the backdrop.  The walker's eight
// frames (four directions, two steps) are drawn into its frame blocks by
// the program; colour 0 is transparent.
//
// Keys: an arrow key walks that way, Space stops, Esc quits.
#include <gamelib/graph2.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/keys.h>
#include <vpc/dos.h>
#include <vpc/farptr.h>

#include "../launch.h"

enum Direction { DOWN, LEFT, RIGHT, UP };
constexpr unsigned char HAIR = 6, SHIRT = 9, TROUSERS = 1, FACE = 14, EYE = 16, WHITE = 15;

// Frame `dir` * 2 + `step` of the walker, 16 x 16, into its frame block.
static void draw_frame(sprite_ptr s, int dir, int step) {
    const int slot = dir * 2 + step;
    s->frames[slot] = dos::farmalloc(16 * 16 + 1);
    if (!s->frames[slot]) return;
    vpc::far_ptr<unsigned char> f = s->frames[slot];
    vpc::far_memset(f, 0, 16 * 16);
    auto px = [&](int x, int y, unsigned char c) { f[y * 16 + x] = c; };
    for (int y = 0; y < 7; ++y)   // the head
        for (int x = 4; x < 12; ++x)
            if ((x - 7.5) * (x - 7.5) + (y - 3.5) * (y - 3.5) < 14) px(x, y, y < 2 || dir == UP ? HAIR : FACE);
    if (dir == DOWN) px(6, 3, EYE), px(9, 3, EYE);
    if (dir == LEFT) px(5, 3, EYE);
    if (dir == RIGHT) px(10, 3, EYE);
    for (int y = 7; y < 12; ++y)   // the shirt
        for (int x = 4; x < 12; ++x) px(x, y, SHIRT);
    // The legs: side by side, or one forward and one back.
    const int spread = step ? 2 : 0;
    for (int y = 12; y < 16; ++y) {
        const int lean = dir == LEFT || dir == RIGHT ? (y - 12) * spread / 2 : spread / 2;
        for (int x = 5 - lean; x < 7 - lean; ++x) px(x, y, TROUSERS);
        for (int x = 9 + lean; x < 11 + lean; ++x) px(x, y, TROUSERS);
    }
    ++s->num_frames;
}

static int sprites_walk() {
    setvmode(0x13);
    pcx_picture backdrop;
    PCX_init(&backdrop);
    PCX_load(example_picture("TNTitle.pcx").c_str(), &backdrop, 1);
    if (!create_DB(200)) return 1;   // prints why

    sprite_width = sprite_height = 16;
    sprite_type walker;
    sprite_init(&walker, 152, 150, 0, 0, 0, 0);
    for (int dir = DOWN; dir <= UP; ++dir)
        for (int step = 0; step < 2; ++step) draw_frame(&walker, dir, step);

    int dir = DOWN, dx = 0, dy = 0, walked = 0;
    for (;;) {
        const unsigned char key = get_scan_code();
        if (key == SCAN_ESC) break;
        if (key == SCAN_LEFT) dir = LEFT, dx = -1, dy = 0;
        if (key == SCAN_RIGHT) dir = RIGHT, dx = 1, dy = 0;
        if (key == SCAN_UP) dir = UP, dx = 0, dy = -1;
        if (key == SCAN_DOWN) dir = DOWN, dx = 0, dy = 1;
        if (key == SCAN_SPACE) dx = dy = 0;
        // Walk while on the screen; a step of the legs every 6 pixels.
        const int x = walker.x + dx, y = walker.y + dy;
        if ((dx || dy) && x >= 0 && x <= 320 - 16 && y >= 0 && y <= 200 - 16) {
            walker.x = x;
            walker.y = y;
            ++walked;
        }
        walker.curr_frame = dir * 2 + (walked / 6) % 2;

        vpc::far_memcpy(double_buffer, backdrop.buffer, 64000);
        blit_string_DB(8, 190, WHITE, "Arrows walk, Space stops, Esc quits", 1);
        draw_sprite_DB(&walker);
        wait_for_vsync();
        vpc::far_memcpy(video_buffer, double_buffer, 64000);
    }
    sprite_delete(&walker);
    delete_DB();
    PCX_delete(&backdrop);
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "sprites_walk", sprites_walk); }
