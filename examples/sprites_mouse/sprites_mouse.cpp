// mouse-sprite: opens mode 13h, shows a picture, moves a sprite with the
// mouse and quits on Esc or Q.
//
//   mouse-sprite PICTURE.pcx                  in a window
//   mouse-sprite PICTURE.pcx --script FILE    headless, driven by a script
//   mouse-sprite.html                         in a browser (built with emcmake;
//                                             the page carries its picture)
#include <cstdio>
#include <cstring>
#include <string>

#include <gamelib/graph2.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/keys.h>
#include <vpc/dos.h>
#ifdef __EMSCRIPTEN__
#include <vpc/browser.h>
#else
#include <vpc/headless.h>
#include <vpc/window.h>
#endif

static std::string picture_file;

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

static int sprite_program() {
    setvmode(0x13);
    pcx_picture pic;
    PCX_init(&pic);
    PCX_load(picture_file.c_str(), &pic, 1);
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

#ifdef __EMSCRIPTEN__
int main() {
    picture_file = "/picture.pcx";
    return vpc::run_in_browser(sprite_program);
}
#else
int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help")) {
        std::printf("usage: mouse-sprite PICTURE.pcx [--script FILE]\n");
        return argc < 2 ? 2 : 0;
    }
    picture_file = argv[1];
    if (argc == 4 && !std::strcmp(argv[2], "--script")) {
        std::string msg;
        const int status = vpc::run_script(sprite_program, argv[3], &msg);
        if (!msg.empty()) std::fprintf(stderr, "mouse-sprite: %s\n", msg.c_str());
        return status;
    }
    std::string err;
    const int status = vpc::run_in_window(sprite_program, vpc::WindowOptions{}, &err);
    if (status < 0) std::fprintf(stderr, "mouse-sprite: %s\n", err.c_str());
    return status < 0 ? 1 : status;
}
#endif
