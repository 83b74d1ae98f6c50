// dbuf_sprites: sprites in the double buffer, clipped at its edges and scaled.
//
// draw_sprite_clipped_DB draws a sprite's frame into the double buffer but
// leaves out every pixel outside a rectangle whose minimum is inside and
// whose maximum is not (0, 0, 320, 200 is the whole screen).  Without it a
// sprite past the right edge would come back on the left of the next rows.
// Here one ball leaves by the right edge and comes in at the left, one
// leaves by the bottom and comes in at the top, and one bounces in a pane,
// clipped to it.  scale_sprite_DB draws a frame as a square of any side in
// pixels (16 is the sprite's own size): the fourth ball breathes from 8 to
// 64.  Each frame is built in the buffer and copied to the screen at the
// retrace.
//
// Keys: Space pauses and goes on, Esc quits.
#include <gamelib/graph2.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/keys.h>
#include <vpc/dos.h>
#include <vpc/farptr.h>

#include "../launch.h"

constexpr unsigned char BLUE = 1, LIGHT_GREEN = 10, WHITE = 15, SKY = 19;
constexpr int PANE_X1 = 200, PANE_Y1 = 40, PANE_X2 = 300, PANE_Y2 = 100;   // maximum exclusive

// A 16 x 16 ball in frame 0: red with a white highlight; 0 is transparent.
static void make_ball(sprite_ptr s) {
    s->frames[0] = dos::farmalloc(16 * 16 + 1);
    if (!s->frames[0]) return;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int dx = 2 * x - 15, dy = 2 * y - 15, d = dx * dx + dy * dy;
            s->frames[0][y * 16 + x] = d > 225 ? 0 : (d < 30 ? WHITE : (d < 120 ? 12 : 4));
        }
    s->num_frames = 1;
}

static int dbuf_sprites() {
    setvmode(0x13);
    if (!create_DB(200)) return 1;
    sprite_width = sprite_height = 16;
    sprite_type ball;
    sprite_init(&ball, 0, 0, 0, 0, 0, 0);
    make_ball(&ball);

    int n = 0, cx = PANE_X1 - 12, cy = PANE_Y1 + 20, cdx = 1, cdy = 1;
    bool running = true;
    for (;;) {
        const unsigned char key = get_scan_code();
        if (key == SCAN_ESC) break;
        if (key == SCAN_SPACE) running = !running;

        fill_DB(SKY);
        for (int y = PANE_Y1; y < PANE_Y2; ++y)
            for (int x = PANE_X1; x < PANE_X2; ++x) putpixel_DB(x, y, BLUE);
        blit_string_DB(PANE_X2 - 136, PANE_Y2 + 4, LIGHT_GREEN, "clipped to a pane", 1);
        blit_string_DB(8, 186, WHITE, "Space pauses, Esc quits", 1);

        // Across and down, through the screen's edges.
        ball.x = -16 + (2 * n) % 352;
        ball.y = 20;
        draw_sprite_clipped_DB(&ball, 0, 0, 320, 200);
        ball.x = 100;
        ball.y = -16 + (2 * n) % 232;
        draw_sprite_clipped_DB(&ball, 0, 0, 320, 200);
        // Bouncing past the pane's sides, cut to the pane.
        ball.x = cx;
        ball.y = cy;
        draw_sprite_clipped_DB(&ball, PANE_X1, PANE_Y1, PANE_X2, PANE_Y2);
        // Breathing, 8 to 64 pixels a side, about a fixed middle.
        const int side = 8 + (n % 112 < 56 ? n % 112 : 112 - n % 112);
        ball.x = 40 - side / 2;
        ball.y = 140 - side / 2;
        scale_sprite_DB(&ball, static_cast<float>(side));

        wait_for_vsync();
        vpc::far_memcpy(video_buffer, double_buffer, 64000);
        if (!running) continue;
        ++n;
        cx += cdx;
        cy += cdy;
        if (cx < PANE_X1 - 12 || cx > PANE_X2 - 4) cdx = -cdx;
        if (cy < PANE_Y1 - 12 || cy > PANE_Y2 - 4) cdy = -cdy;
    }
    sprite_delete(&ball);
    delete_DB();
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "dbuf_sprites", dbuf_sprites); }
