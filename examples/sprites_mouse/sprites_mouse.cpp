// sprites_mouse: a sprite following the mouse over a picture.
//
// Shows the title picture, resets the mouse driver and, once a frame, reads
// the pointer (squeeze_mouse command 3: x runs 0-639 in mode 13h, so it is
// halved) and moves a 16 x 16 ball there: erase_sprite puts back what was
// under the ball, behind_sprite saves what will be, draw_sprite draws it.
// The ball's one frame is drawn into its frame block by hand.
//
// Keys: move the mouse; Esc or Q quits.
//
// Built with the other examples against the installed library:
//   cmake -S examples -B build-examples && cmake --build build-examples
//   build-examples/sprites_mouse                         in a window
//   build-examples/sprites_mouse --script examples/sprites_mouse/script.txt
// and as a page, against the installed web build of the library (emscripten
// looks for packages only under the roots it is given, hence
// CMAKE_FIND_ROOT_PATH rather than CMAKE_PREFIX_PATH):
//   emcmake cmake -S examples -B build-examples-web -DCMAKE_FIND_ROOT_PATH=$HOME/tv-web
//   cmake --build build-examples-web        (the page: build-examples-web/www/sprites_mouse.html)
#include <gamelib/graph2.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/keys.h>
#include <vpc/dos.h>

#include "../launch.h"

// A 16 x 16 ball with a highlight; colour 0 stays transparent.
static void make_ball(sprite_ptr s) {
    s->frames[0] = dos::farmalloc(static_cast<unsigned long>(sprite_width * sprite_height + 1));
    if (!s->frames[0]) return;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int dx = 2 * x - 15, dy = 2 * y - 15;
            const int d = dx * dx + dy * dy;
            unsigned char c = 0;
            if (d <= 225) c = d < 30 ? 15 : (d < 120 ? 40 : 4);
            s->frames[0][y * 16 + x] = c;
        }
    s->num_frames = 1;
}

static int sprites_mouse() {
    setvmode(0x13);
    pcx_picture pic;
    PCX_init(&pic);
    PCX_load(example_picture("TNTitle.pcx").c_str(), &pic, 1);
    PCX_show_buffer(&pic);
    blit_string(8, 190, 15, "Move the mouse. Esc or Q quits.", 0);

    sprite_width = sprite_height = 16;
    sprite_type ball;
    sprite_init(&ball, 152, 92, 0, 0, 0, 0);
    make_ball(&ball);
    int x = 0, y = 0, b = 0;
    squeeze_mouse(0, nullptr, nullptr, &b);
    behind_sprite(&ball);
    draw_sprite(&ball);
    for (;;) {
        wait_for_vsync();
        // Keys by their scan codes; any other key is taken and ignored.
        const unsigned char key = get_scan_code();
        if (key == SCAN_ESC || key == SCAN_Q) break;
        squeeze_mouse(3, &x, &y, &b);
        x >>= 1;
        if (x > 319 - 16) x = 319 - 16;
        if (y > 199 - 16) y = 199 - 16;
        if (x != ball.x || y != ball.y) {
            erase_sprite(&ball);
            ball.x = x;
            ball.y = y;
            behind_sprite(&ball);
            draw_sprite(&ball);
        }
    }
    sprite_delete(&ball);
    PCX_delete(&pic);
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "sprites_mouse", sprites_mouse); }
