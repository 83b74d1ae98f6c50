// The library demo: a walk through the game and graphics library, one screen
// at a time, with a key between screens.
//
//   1  title, with the sprite frames the demo draws for itself
//   2  the seven screen transitions, one screen each
//   9  polygons rotating inside the clipping window
//  10  sprites in the double buffer, clipped at its edges and scaled
//  11  bitmaps moved between the double buffer and the screen
//  12  mode Z, 320 x 400
//  13  fixed-point arithmetic
//  14  keyboard and joysticks, read live (Enter goes on)
//  15  the sound card at the settings from BLASTER, playing a chime
//  16  music on the FM chip: the library's tune (Space stops or plays it, L loops)
//  17  the end
//
//   tintorvanel-demo                     in a window (main.cpp)
//   tintorvanel-demo --headless --script FILE
//   demo.html                            in a web page (web_main.cpp)
//
// Everything it shows is drawn with library routines.  The one file it reads
// is the library's tune, tune.imf: beside the demo in a build, in
// share/tintorvanel installed, in /pictures in the web page.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo.h"
#include "gamelib/blaster.h"
#include "gamelib/graph1.h"
#include "gamelib/graph2.h"
#include "gamelib/graph3.h"
#include "gamelib/graph4.h"
#include "gamelib/graph5.h"
#include "gamelib/graph6.h"
#include "gamelib/keys.h"
#include "gamelib/music.h"
#include "gamelib/sound.h"
#include "sound_card.h"
#include "vpc/dos.h"
#include "vpc/farptr.h"

namespace demo {

// --- the screens, in order ----------------------------------------------------------
enum Screen {
    SCREEN_TITLE = 0,
    SCREEN_TRANSITION_FIRST = 1,   // seven of them
    SCREEN_POLYGONS = 8,
    SCREEN_DB_SPRITES = 9,
    SCREEN_BITMAPS = 10,
    SCREEN_MODE_Z = 11,
    SCREEN_FIXED = 12,
    SCREEN_INPUT = 13,
    SCREEN_BLASTER = 14,
    SCREEN_MUSIC = 15,
    SCREEN_END = 16,
    SCREEN_COUNT = 17,
};

// The screen being shown (for whoever watches the demo from outside).
int screen_shown = -1;

// --- colours of the default palette -----------------------------------------------------
constexpr unsigned char BLACK = 0;
constexpr unsigned char BLUE = 1;
constexpr unsigned char DARK_GREY = 8;
constexpr unsigned char LIGHT_GREEN = 10;
constexpr unsigned char LIGHT_CYAN = 11;
constexpr unsigned char LIGHT_RED = 12;
constexpr unsigned char YELLOW = 14;
constexpr unsigned char WHITE = 15;
constexpr unsigned char GREY_RAMP = 16;    // 16 greys, black to white
constexpr unsigned char HUE_WHEEL = 32;    // 24 hues at full strength, then paler and darker wheels
constexpr int HUES = 24;

// Input screen: where the shift-key labels sit, and their colours.
constexpr int FLAG_ROW = 40;
constexpr int FLAG_LABEL_X[8] = {8, 88, 168, 248, 8, 88, 168, 248};
constexpr int FLAG_LABEL_Y[8] = {FLAG_ROW, FLAG_ROW, FLAG_ROW, FLAG_ROW,
                                 FLAG_ROW + 12, FLAG_ROW + 12, FLAG_ROW + 12, FLAG_ROW + 12};
constexpr unsigned char FLAG_ON = YELLOW;
constexpr unsigned char FLAG_OFF = DARK_GREY;

// Polygon screen: the clipping window it sets.
constexpr int CLIP_MIN_X = 70;
constexpr int CLIP_MIN_Y = 40;
constexpr int CLIP_MAX_X = 250;
constexpr int CLIP_MAX_Y = 150;
constexpr unsigned char STAR_COLOR = YELLOW;
constexpr unsigned char SQUARE_COLOR = LIGHT_CYAN;
constexpr unsigned char BOUNDARY_COLOR = WHITE;

// --- keys ------------------------------------------------------------------------------------
// Where the key that ended a screen goes: on, back a screen, out of the demo,
// or (from the title's list) to a screen of its own.
enum Go { GO_NEXT = -1, GO_BACK = -2, GO_LEAVE = -3 };   // 0 and up: that screen
int go = GO_NEXT;

constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_ESC = 27;

// Where a key read by getch goes: Backspace back, Esc out, any other on.
int go_for(int key) { return key == KEY_BACKSPACE ? GO_BACK : key == KEY_ESC ? GO_LEAVE : GO_NEXT; }

// Takes one key from console input if one is waiting, and sets `go` by it;
// an extended key comes as 0 and then its scan code.
bool take_key() {
    if (!dos::kbhit()) return false;
    const int key = dos::getch();
    if (key == 0) dos::getch();
    go = go_for(key);
    return true;
}

void wait_key() {
    while (!take_key()) vretrace();
}

// --- text helpers ---------------------------------------------------------------------------
int text_width(const char* text) { return static_cast<int>(std::strlen(text)) * 8; }

void centred(int y, unsigned char color, const char* text) {
    blit_string((SCREEN_WIDTH - text_width(text)) / 2, y, static_cast<char>(color), text, 1);
}

// ROM-font text enlarged to `scale` x `scale` blocks, drawn with draw_rectangle.
void big_text(int x, int y, int scale, unsigned char color, const char* text) {
    for (int i = 0; text[i] != '\0'; ++i) {
        const int code = text[i] & 0x7F;
        for (int row = 0; row < 8; ++row) {
            const unsigned char bits = rom_char_set[code * 8 + row];
            for (int col = 0; col < 8; ++col) {
                if (!(bits & (0x80 >> col))) continue;
                const int px = x + (i * 8 + col) * scale, py = y + row * scale;
                draw_rectangle(px, py, px + scale - 1, py + scale - 1, color);
            }
        }
    }
}

void footer(const char* text) {
    draw_rectangle(0, 189, 319, 199, BLUE);
    centred(191, WHITE, text);
}

void title_bar(const char* text) {
    draw_rectangle(0, 0, 319, 11, BLUE);
    centred(2, WHITE, text);
}

// --- sprite frames ---------------------------------------------------------------------------
// The frames are drawn on the screen in the grid that PCX_grab_bitmap cuts
// from (16 x 16 cells framed by one-pixel lines), copied into a picture block
// and cut from there.
constexpr int BALL_FRAMES = 8;
constexpr int STAR_FRAMES = 4;

sprite_type ball;
sprite_type star;
bool sprites_ready = false;

int cell_x(int gx) { return 17 * gx + 1; }
int cell_y(int gy) { return 17 * gy + 1; }

void draw_ball_cell(int gx, int gy, int frame) {
    const int x0 = cell_x(gx), y0 = cell_y(gy);
    // A red ball shaded from the light, with a white glint that runs round it.
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            const double dx = c - 7.5, dy = r - 7.5;
            const double d2 = dx * dx + dy * dy;
            if (d2 > 7.6 * 7.6) continue;
            const double light = (-dx - dy) / 10.6 + 1.0 - d2 / 120.0;
            int shade = static_cast<int>(light * 4.0);
            if (shade < 0) shade = 0;
            if (shade > 3) shade = 3;
            static const unsigned char reds[4] = {HUE_WHEEL + 6 * HUES + 8, HUE_WHEEL + 3 * HUES + 8,
                                                  HUE_WHEEL + 8, HUE_WHEEL + HUES + 8};
            put_pixel(x0 + c, y0 + r, reds[shade]);
        }
    }
    const double a = frame * 2.0 * 3.14159265 / BALL_FRAMES;
    const int gx0 = x0 + 7 + static_cast<int>(std::lround(4.0 * std::cos(a)));
    const int gy0 = y0 + 7 + static_cast<int>(std::lround(4.0 * std::sin(a)));
    draw_rectangle(gx0, gy0, gx0 + 1, gy0 + 1, WHITE);
}

void draw_star_cell(int gx, int gy, int frame) {
    const int cx = cell_x(gx) + 7, cy = cell_y(gy) + 7;
    const double turn = frame * 3.14159265 / 4.0 / STAR_FRAMES;
    for (int ray = 0; ray < 8; ++ray) {
        const double a = turn + ray * 3.14159265 / 4.0;
        const int len = (ray % 2) ? 4 : 7;
        bline(cx, cy, cx + static_cast<int>(std::lround(len * std::cos(a))),
              cy + static_cast<int>(std::lround(len * std::sin(a))), (ray % 2) ? LIGHT_GREEN : YELLOW);
    }
    put_pixel(cx, cy, WHITE);
}

// Draws the frames into the top-left corner of the screen, where the title
// screen keeps them on show.
void draw_sprite_sheet() {
    // Grid lines: they frame the cells and are never cut.
    for (int gy = 0; gy <= 2; ++gy) hline(0, 17 * BALL_FRAMES, 17 * gy, DARK_GREY);
    for (int gx = 0; gx <= BALL_FRAMES; ++gx) vline(0, 34, 17 * gx, DARK_GREY);
    for (int f = 0; f < BALL_FRAMES; ++f) draw_ball_cell(f, 0, f);
    for (int f = 0; f < STAR_FRAMES; ++f) draw_star_cell(f, 1, f);
}

// Draws the frames and cuts them.
void make_sprites() {
    sprite_width = SPRITE_WIDTH_16;
    sprite_height = SPRITE_HEIGHT_16;
    draw_sprite_sheet();

    pcx_picture sheet;
    PCX_init(&sheet);   // ends the program with a message if there is no memory
    vpc::far_memcpy(sheet.buffer, video_buffer, 64000);
    sprite_init(&ball, 0, 0, 0, 0, 0, 0);
    sprite_init(&star, 0, 0, 0, 0, 0, 0);
    for (int f = 0; f < BALL_FRAMES; ++f) PCX_grab_bitmap(&sheet, &ball, f, f, 0);
    for (int f = 0; f < STAR_FRAMES; ++f) PCX_grab_bitmap(&sheet, &star, f, f, 1);
    PCX_delete(&sheet);
    sprites_ready = ball.background && star.background;
    for (int f = 0; f < BALL_FRAMES; ++f) sprites_ready = sprites_ready && ball.frames[f];
    for (int f = 0; f < STAR_FRAMES; ++f) sprites_ready = sprites_ready && star.frames[f];
}

// --- 1: title -----------------------------------------------------------------------------------
// The screens the title's numbered list names, 1 to 9.
constexpr int CONTENTS_SCREENS[9] = {SCREEN_TRANSITION_FIRST, SCREEN_POLYGONS, SCREEN_DB_SPRITES,
                                     SCREEN_BITMAPS,          SCREEN_MODE_Z,   SCREEN_FIXED,
                                     SCREEN_INPUT,            SCREEN_BLASTER,  SCREEN_MUSIC};

void show_title(bool again) {
    screen_shown = SCREEN_TITLE;
    // The sprite sheet stays in the top-left corner (drawn again on coming
    // back to the title).
    if (again) draw_sprite_sheet();
    blit_string(142, 2, WHITE, "<- sprite frames,", 1);
    blit_string(142, 11, WHITE, "drawn with put_pixel,", 1);
    blit_string(142, 20, WHITE, "bline, draw_rectangle", 1);
    blit_string(142, 29, WHITE, "cut by PCX_grab_bitmap", 1);
    big_text(28, 48, 3, YELLOW, "TINTORVANEL");
    centred(78, LIGHT_CYAN, "the game and graphics library");
    static const char* const contents[] = {
        "screen transitions",        "polygons and clipping",
        "double-buffer sprites",     "bitmaps",
        "mode Z, 320 x 400",         "fixed-point numbers",
        "keyboard and joysticks",    "sound-card settings",
        "music on the FM chip",
    };
    for (int i = 0; i < 9; ++i) {
        char line[48];
        std::snprintf(line, sizeof line, "%d  %s", i + 1, contents[i]);
        blit_string(64, 94 + i * 10, WHITE, line, 1);
    }
    footer("1-9 go there, a key on, Esc leaves");
    for (;;) {
        while (!dos::kbhit()) vretrace();
        const int key = dos::getch();
        if (key == 0) {
            dos::getch();
            go = GO_NEXT;
        } else if (key >= '1' && key <= '9') {
            go = CONTENTS_SCREENS[key - '1'];
        } else if (key == KEY_BACKSPACE) {
            continue;   // the first screen: nothing to go back to
        } else {
            go = go_for(key);
        }
        return;
    }
}

// --- 2: screen transitions -------------------------------------------------------------------
struct Transition {
    int effect;
    const char* name;
    const char* what;
};

const Transition TRANSITIONS[] = {
    {SCREEN_DARKNESS, "SCREEN_DARKNESS", "fades registers 0-254 to black"},
    {SCREEN_WHITENESS, "SCREEN_WHITENESS", "fades registers 0-254 to white"},
    {SCREEN_SWIPE_X, "SCREEN_SWIPE_X", "black columns close in"},
    {SCREEN_SWIPE_Y, "SCREEN_SWIPE_Y", "black rows close in"},
    {SCREEN_DISSOLVE, "SCREEN_DISSOLVE", "black pixels at random"},
    {FULL_SCREEN_DARKNESS, "FULL_SCREEN_DARKNESS", "fades all 256 registers"},
    {SHEER, "SHEER", "a diagonal walk of black"},
};
constexpr int TRANSITION_COUNT = sizeof TRANSITIONS / sizeof TRANSITIONS[0];
static_assert(SCREEN_TRANSITION_FIRST + TRANSITION_COUNT == SCREEN_POLYGONS);

void transition_picture(int number, const Transition& t) {
    // Rainbow columns over a grey ramp: something for every effect to take away.
    for (int x = 0; x < SCREEN_WIDTH; ++x)
        vline(12, 139, x, static_cast<unsigned char>(HUE_WHEEL + (x * 3 * HUES / SCREEN_WIDTH) % (3 * HUES)));
    for (int i = 0; i < 16; ++i) draw_rectangle(i * 20, 140, i * 20 + 19, 188, static_cast<unsigned char>(GREY_RAMP + i));
    char heading[48];
    std::snprintf(heading, sizeof heading, "SCREEN TRANSITION %d OF %d", number, TRANSITION_COUNT);
    title_bar(heading);
    draw_rectangle(40, 56, 279, 101, BLACK);
    char call[48];
    std::snprintf(call, sizeof call, "%s (%d)", t.name, t.effect);
    centred(62, YELLOW, "screen_transition");
    centred(74, WHITE, call);
    centred(88, LIGHT_CYAN, t.what);
    footer("press a key to run it");
}

// Transition `i` of TRANSITIONS, run when a key other than Backspace or Esc
// is pressed.
void show_transition(int i, RGB_palette* normal) {
    screen_shown = SCREEN_TRANSITION_FIRST + i;
    transition_picture(i + 1, TRANSITIONS[i]);
    wait_key();
    if (go != GO_NEXT) return;
    screen_transition(TRANSITIONS[i].effect);
    sleep(9);   // half a second to see where it ended
    fill_screen(0);
    write_palette(0, 255, normal);
}

// --- 3: polygons and clipping ------------------------------------------------------------------
polygon make_polygon(int color, int lxo, int lyo, const float* radii, int count) {
    polygon p{};
    p.b_color = color;
    p.closed = 1;
    p.lxo = lxo;
    p.lyo = lyo;
    p.num_vertices = count;
    for (int i = 0; i < count; ++i) {
        const double a = i * 2.0 * 3.14159265 / count;
        p.vertices[i].x = static_cast<float>(radii[i] * std::cos(a));
        p.vertices[i].y = static_cast<float>(radii[i] * std::sin(a));
    }
    return p;
}

void show_polygons() {
    screen_shown = SCREEN_POLYGONS;
    const int old_clip[4] = {poly_clip_min_x, poly_clip_min_y, poly_clip_max_x, poly_clip_max_y};
    poly_clip_min_x = CLIP_MIN_X;
    poly_clip_min_y = CLIP_MIN_Y;
    poly_clip_max_x = CLIP_MAX_X;
    poly_clip_max_y = CLIP_MAX_Y;
    const int cx = (CLIP_MIN_X + CLIP_MAX_X) / 2, cy = (CLIP_MIN_Y + CLIP_MAX_Y) / 2;

    const float star_radii[10] = {118, 44, 118, 44, 118, 44, 118, 44, 118, 44};
    const float square_radii[4] = {72, 72, 72, 72};
    const float small_radii[3] = {22, 22, 22};
    const polygon star_shape = make_polygon(STAR_COLOR, cx, cy, star_radii, 10);
    const polygon square_shape = make_polygon(SQUARE_COLOR, cx, cy, square_radii, 4);
    const polygon small_shape = make_polygon(LIGHT_GREEN, 34, 95, small_radii, 3);

    fill_screen(0);
    title_bar("POLYGONS AND CLIPPING");
    blit_string(4, 160, LIGHT_GREEN, "draw_polygon,", 1);
    blit_string(4, 170, LIGHT_GREEN, "no clipping", 1);
    blit_string(180, 160, LIGHT_CYAN, "draw_polygon_clip", 1);
    blit_string(180, 170, LIGHT_CYAN, "draw_boundary", 1);
    footer("press a key to go on");

    for (int frame = 0; !take_key(); ++frame) {
        // Rotate fresh copies by the whole angle, so no rounding piles up.
        polygon star_now = star_shape, square_now = square_shape, small_now = small_shape;
        rotate_polygon(&star_now, frame % 360);
        rotate_polygon(&square_now, -((frame * 2) % 360));
        rotate_polygon(&small_now, (frame * 3) % 360);
        const int pulse = frame % 60;
        scale_polygon(&small_now, 0.6f + 0.4f * static_cast<float>(pulse < 30 ? pulse : 60 - pulse) / 30.0f);
        translate_polygon(&small_now, 0, static_cast<int>(std::lround(30.0 * std::sin(frame * 0.05))));

        vretrace();
        draw_rectangle(CLIP_MIN_X, CLIP_MIN_Y, CLIP_MAX_X, CLIP_MAX_Y, BLACK);
        draw_rectangle(4, 40, 64, 152, BLACK);
        draw_polygon_clip(&square_now);
        draw_polygon_clip(&star_now);
        draw_boundary(BOUNDARY_COLOR);
        draw_polygon(&small_now);
    }
    poly_clip_min_x = old_clip[0];
    poly_clip_min_y = old_clip[1];
    poly_clip_max_x = old_clip[2];
    poly_clip_max_y = old_clip[3];
}

// --- 4: sprites in the double buffer --------------------------------------------------------------
struct Mover {
    int x, y, dx, dy;
};

void show_db_unavailable(const char* heading) {
    fill_screen(0);
    title_bar(heading);
    centred(90, LIGHT_RED, "no memory for the double buffer");
    footer("press a key to go on");
    wait_key();
}

// The window of the double buffer that one star is clipped to.
constexpr int PANE_MIN_X = 204, PANE_MIN_Y = 36, PANE_MAX_X = 300, PANE_MAX_Y = 92;

void db_frame_rect(int x1, int y1, int x2, int y2, unsigned char color) {
    for (int x = x1; x <= x2; ++x) {
        putpixel_DB(x, y1, color);
        putpixel_DB(x, y2, color);
    }
    for (int y = y1; y <= y2; ++y) {
        putpixel_DB(x1, y, color);
        putpixel_DB(x2, y, color);
    }
}

void show_db_sprites(vpc::far_ptr<unsigned char> scenery) {
    screen_shown = SCREEN_DB_SPRITES;
    if (!double_buffer || !scenery || !sprites_ready) {
        show_db_unavailable("SPRITES IN THE DOUBLE BUFFER");
        return;
    }
    // The scenery is drawn into the double buffer once and kept in a block
    // of its own; every frame starts from a copy of it.
    for (int y = 0; y < 200; ++y) {
        const unsigned char sky = static_cast<unsigned char>(GREY_RAMP + 2 + y * 6 / 200);
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            putpixel_DB(x, y, ((x / 40 + y / 40) & 1) ? sky : static_cast<unsigned char>(sky + 1));
    }
    for (int x = 0; x < SCREEN_WIDTH; ++x)
        for (int y = 0; y < 12; ++y) putpixel_DB(x, y, BLUE);
    blit_string_DB(52, 2, WHITE, "SPRITES IN THE DOUBLE BUFFER", 1);
    blit_string_DB(4, 16, LIGHT_CYAN, "draw_sprite_clipped_DB: the balls", 1);
    blit_string_DB(4, 26, LIGHT_CYAN, "leave by every edge", 1);
    blit_string_DB(4, 132, YELLOW, "scale_sprite_DB", 1);
    blit_string_DB(PANE_MIN_X - 8, PANE_MAX_Y + 4, LIGHT_GREEN, "clipped to pane", 1);
    for (int y = PANE_MIN_Y; y < PANE_MAX_Y; ++y)
        for (int x = PANE_MIN_X; x < PANE_MAX_X; ++x) putpixel_DB(x, y, BLACK);
    db_frame_rect(PANE_MIN_X - 1, PANE_MIN_Y - 1, PANE_MAX_X, PANE_MAX_Y, LIGHT_GREEN);
    for (int x = 0; x < SCREEN_WIDTH; ++x)
        for (int y = 189; y < 200; ++y) putpixel_DB(x, y, BLUE);
    blit_string_DB(80, 191, WHITE, "press a key to go on", 1);
    vpc::far_memcpy(scenery, double_buffer, 64000);

    Mover balls[] = {{20, 40, 3, 2}, {200, 120, -2, 3}, {100, 170, 4, -1}, {290, 60, -3, -2},
                     {150, 30, 1, 4}, {60, 150, -4, -3}, {250, 180, 2, -4}};
    Mover pane_star = {PANE_MIN_X - 16, 50, 2, 1};

    for (int frame = 0; !take_key(); ++frame) {
        vpc::far_memcpy(double_buffer, scenery, 64000);
        for (Mover& b : balls) {
            // Bounce a little beyond the edges, so that the clipping shows.
            b.x += b.dx;
            b.y += b.dy;
            if (b.x < -10 || b.x > SCREEN_WIDTH - 6) b.dx = -b.dx;
            if (b.y < -10 || b.y > 200 - 6) b.dy = -b.dy;
            ball.x = b.x;
            ball.y = b.y;
            ball.curr_frame = (frame / 3) % BALL_FRAMES;
            draw_sprite_clipped_DB(&ball, 0, 0, SCREEN_WIDTH, 200);
        }
        pane_star.x += pane_star.dx;
        pane_star.y += pane_star.dy;
        if (pane_star.x < PANE_MIN_X - 20 || pane_star.x > PANE_MAX_X + 4) pane_star.dx = -pane_star.dx;
        if (pane_star.y < PANE_MIN_Y - 20 || pane_star.y > PANE_MAX_Y + 4) pane_star.dy = -pane_star.dy;
        star.x = pane_star.x;
        star.y = pane_star.y;
        star.curr_frame = (frame / 4) % STAR_FRAMES;
        draw_sprite_clipped_DB(&star, PANE_MIN_X, PANE_MIN_Y, PANE_MAX_X, PANE_MAX_Y);

        // A star growing from 8 to 48 pixels and back, and a ball at twice its size.
        const int phase = frame % 80;
        const float side = 8.0f + static_cast<float>(phase < 40 ? phase : 80 - phase);
        star.x = 40 - static_cast<int>(side) / 2;
        star.y = 84 - static_cast<int>(side) / 2;
        scale_sprite_DB(&star, side);
        ball.x = 100;
        ball.y = 92;
        ball.curr_frame = (frame / 2) % BALL_FRAMES;
        scale_sprite_DB(&ball, 32.0f);

        vretrace();
        vpc::far_memcpy(video_buffer, double_buffer, 64000);
    }
}

// --- 5: bitmaps ------------------------------------------------------------------------------------------
void show_bitmaps() {
    screen_shown = SCREEN_BITMAPS;
    if (!double_buffer) {
        show_db_unavailable("BITMAPS");
        return;
    }
    // The screen: a checkerboard to move over.
    for (int y = 12; y < 189; y += 16)
        for (int x = 0; x < SCREEN_WIDTH; x += 16)
            draw_rectangle(x, y, x + 15, y + 15 < 188 ? y + 15 : 188,
                           ((x + y) / 16) & 1 ? GREY_RAMP + 5 : GREY_RAMP + 8);
    title_bar("BITMAPS");
    footer("press a key to go on");

    // The tile is drawn off screen, in the double buffer: a ring of hues
    // around a label, colour 0 outside it.
    constexpr int TILE = 48;
    fill_DB(0);
    for (int r = 0; r < TILE; ++r) {
        for (int c = 0; c < TILE; ++c) {
            const double dx = c - 23.5, dy = r - 23.5;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d > 23.5) continue;
            const double a = std::atan2(dy, dx) + 3.14159265;
            const int hue = static_cast<int>(a / (2.0 * 3.14159265) * HUES) % HUES;
            putpixel_DB(c, r, d > 15.0 ? static_cast<unsigned char>(HUE_WHEEL + hue) : BLUE);
        }
    }
    blit_string_DB(12, 20, WHITE, "BMP", 1);

    bitmap tile{}, under{}, caption{};
    tile.width = under.width = TILE;
    tile.height = under.height = TILE;
    caption.width = 176;
    caption.height = 40;
    if (!bitmap_allocate(&tile, TILE, TILE) || !bitmap_allocate(&under, TILE, TILE) ||
        !bitmap_allocate(&caption, caption.width, caption.height)) {
        bitmap_delete(&tile);
        bitmap_delete(&under);
        show_db_unavailable("BITMAPS");
        return;
    }
    tile.x = tile.y = 0;
    bitmap_get(&tile, double_buffer);

    // A caption drawn on the screen, taken into the double buffer, and from
    // there put back on the screen further down: both directions of the copy.
    draw_rectangle(8, 20, 183, 59, BLACK);
    blit_string(12, 24, YELLOW, "the ring: bitmap_get", 1);
    blit_string(12, 34, YELLOW, "from the buffer, put", 1);
    blit_string(12, 44, YELLOW, "with colour 0 skipped", 1);
    caption.x = 8;
    caption.y = 20;
    bitmap_get(&caption, video_buffer);
    caption.x = 0;
    caption.y = 100;
    bitmap_put(&caption, double_buffer, 0);
    bitmap_get(&caption, double_buffer);
    caption.x = 136;
    caption.y = 140;
    bitmap_put(&caption, video_buffer, 0);
    blit_string(140, 180, LIGHT_GREEN, "screen->buffer->screen", 1);

    bool saved = false;
    for (int frame = 0; !take_key(); ++frame) {
        const int x = 136 + static_cast<int>(std::lround(120.0 * std::sin(frame * 0.031)));
        const int y = 70 + static_cast<int>(std::lround(50.0 * std::sin(frame * 0.047 + 1.0)));
        vretrace();
        if (saved) bitmap_put(&under, video_buffer, 0);   // the screen as it was there
        under.x = tile.x = x;
        under.y = tile.y = y;
        bitmap_get(&under, video_buffer);
        saved = true;
        bitmap_put(&tile, video_buffer, 1);
    }
    bitmap_delete(&tile);
    bitmap_delete(&under);
    bitmap_delete(&caption);
}

// --- 6: mode Z ----------------------------------------------------------------------------------------------
// ROM-font text in mode Z, each font row drawn twice so that it has the
// shape it has in mode 13h.
void text_z(int x, int y, int color, const char* text) {
    for (int i = 0; text[i] != '\0'; ++i) {
        const int code = text[i] & 0x7F;
        for (int row = 0; row < 8; ++row) {
            const unsigned char bits = rom_char_set[code * 8 + row];
            for (int col = 0; col < 8; ++col)
                if (bits & (0x80 >> col)) {
                    write_pixel_z(x + i * 8 + col, y + row * 2, color);
                    write_pixel_z(x + i * 8 + col, y + row * 2 + 1, color);
                }
        }
    }
}

void text_z_centred(int y, int color, const char* text) { text_z((320 - text_width(text)) / 2, y, color, text); }

void show_mode_z() {
    screen_shown = SCREEN_MODE_Z;
    set_mode_z();
    fill_screen_z(GREY_RAMP + 2);
    // A colour wheel: hue by angle, the three strengths of the palette by
    // distance.  On the monitor's 4:3 the 320 x 400 pixels are 5:3 wide, so
    // the wheel is drawn 5/3 taller than wide to come out round.
    const double cx = 160.0, cy = 200.0, rx = 95.0;
    for (int y = 40; y < 360; ++y) {
        for (int x = 40; x < 280; ++x) {
            const double dx = (x - cx) / rx, dy = (y - cy) / (rx * 5.0 / 3.0);
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d > 1.0) continue;
            const double a = std::atan2(dy, dx) + 3.14159265;
            const int hue = static_cast<int>(a / (2.0 * 3.14159265) * HUES) % HUES;
            const int ring = d < 0.33 ? 2 : (d < 0.66 ? 1 : 0);
            write_pixel_z(x, y, HUE_WHEEL + ring * HUES + hue);
        }
    }
    // Single-row stripes: each is one of the 400 rows.
    for (int y = 364; y < 380; ++y)
        for (int x = 0; x < 320; ++x) write_pixel_z(x, y, (y & 1) ? YELLOW : BLUE);
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 320; ++x) write_pixel_z(x, y, BLUE);
    text_z_centred(1, WHITE, "MODE Z: 320 x 400, FOUR PLANES");
    text_z_centred(18, LIGHT_CYAN, "set_mode_z, fill_screen_z, write_pixel_z");
    for (int y = 382; y < 400; ++y)
        for (int x = 0; x < 320; ++x) write_pixel_z(x, y, BLUE);
    text_z_centred(383, WHITE, "press a key to go on");
    wait_key();
    setvmode(19);
}

// --- 7: fixed-point numbers -----------------------------------------------------------------------------
void show_fixed_line(const char* what, fixed value) {
    dos::printf(" %-22s= ", what);
    print_fixed(value);
    dos::printf(" (%ld)\n", static_cast<long>(value));
}

void show_fixed() {
    screen_shown = SCREEN_FIXED;
    fill_screen(0);
    title_bar("FIXED-POINT NUMBERS");
    dos::gotoxy(1, 3);
    dos::printf(" 8 fraction bits: v stands for v/256\n\n");
    const fixed one_half = assign_float(1.5f);
    const fixed two = assign_integer(2);
    const fixed three = assign_integer(3);
    show_fixed_line("assign_integer(3)", three);
    show_fixed_line("assign_float(1.5)", one_half);
    show_fixed_line("assign_float(-2.25)", assign_float(-2.25f));
    show_fixed_line("mul_fixed(1.5, 2)", mul_fixed(one_half, two));
    show_fixed_line("div_fixed(3, 2)", div_fixed(three, two));
    show_fixed_line("div_fixed(1, 3)", div_fixed(assign_integer(1), three));
    show_fixed_line("add_fixed(1.5, 0.75)", add_fixed(one_half, assign_float(0.75f)));
    show_fixed_line("sub_fixed(1.5, 3)", sub_fixed(one_half, three));
    show_fixed_line("assign_float(3.14159)", assign_float(3.14159f));

    // The square root of 2 by Newton's iteration, all in fixed point.
    fixed root = assign_integer(1);
    for (int i = 0; i < 6; ++i) root = div_fixed(add_fixed(root, div_fixed(two, root)), two);
    show_fixed_line("sqrt(2), Newton", root);

    // A circle traced by the rotation x -= y*e, y += x*e in fixed point.
    fixed x = assign_integer(34), y = 0;
    const fixed e = assign_float(0.05f);
    for (int i = 0; i < 126; ++i) {
        x = sub_fixed(x, mul_fixed(y, e));
        y = add_fixed(y, mul_fixed(x, e));
        put_pixel(160 + static_cast<int>(x >> 8), 146 + static_cast<int>(y >> 8), YELLOW);
    }
    blit_string(206, 144, LIGHT_CYAN, "a circle by", 1);
    blit_string(206, 154, LIGHT_CYAN, "mul_fixed", 1);
    footer("press a key to go on");
    wait_key();
}

// --- 8: keyboard and joysticks, live ----------------------------------------------------------------------
const char* const FLAG_NAMES[8] = {"RShift", "LShift", "Ctrl", "Alt", "Scroll", "Num", "Caps", "Insert"};

void stick_panel(int stick, int x0, int y0, unsigned* seen_max) {
    char line[48];
    const int present = joystick_available(stick);
    std::snprintf(line, sizeof line, "Joystick %d: %-3s", stick, present ? "yes" : "no");
    blit_string(x0, y0, present ? LIGHT_GREEN : FLAG_OFF, line, 0);
    const unsigned char x_axis = stick == 1 ? JOYSTICK_1_X : JOYSTICK_2_X;
    const unsigned char y_axis = stick == 1 ? JOYSTICK_1_Y : JOYSTICK_2_Y;
    const unsigned char fire = stick == 1 ? JOYSTICK_1_BUTTON_1 | JOYSTICK_1_BUTTON_2
                                          : JOYSTICK_2_BUTTON_1 | JOYSTICK_2_BUTTON_2;
    const unsigned bx = joystick_bios(x_axis), by = joystick_bios(y_axis);
    // The port's timing loop runs to 65,536 reads on an empty port: only
    // count on it when the BIOS sees a stick.
    const unsigned px = present ? joystick(x_axis) : 0, py = present ? joystick(y_axis) : 0;
    const unsigned char held = buttons(fire), held_bios = buttons_bios(fire);
    std::snprintf(line, sizeof line, "BIOS %5u %5u", bx, by);
    blit_string(x0, y0 + 12, WHITE, line, 0);
    std::snprintf(line, sizeof line, "port %5u %5u", px, py);
    blit_string(x0, y0 + 22, WHITE, line, 0);
    std::snprintf(line, sizeof line, "fire %02Xh/%02Xh", held, held_bios);
    blit_string(x0, y0 + 32, WHITE, line, 0);

    // Where the stick points, in a box scaled to the largest reading seen.
    if (bx > *seen_max) *seen_max = bx;
    if (by > *seen_max) *seen_max = by;
    const int box = 40, bx0 = x0, by0 = y0 + 44;
    draw_rectangle(bx0, by0, bx0 + box, by0 + box, DARK_GREY);
    if (present && *seen_max > 0) {
        const int dx = static_cast<int>(bx * static_cast<unsigned>(box - 2) / *seen_max);
        const int dy = static_cast<int>(by * static_cast<unsigned>(box - 2) / *seen_max);
        draw_rectangle(bx0 + dx, by0 + dy, bx0 + dx + 2, by0 + dy + 2, held ? LIGHT_RED : YELLOW);
    }
}

void show_input() {
    screen_shown = SCREEN_INPUT;
    fill_screen(0);
    title_bar("KEYBOARD AND JOYSTICKS");
    blit_string(4, 18, LIGHT_CYAN, "get_control_keys (hold them):", 1);
    blit_string(4, 70, LIGHT_CYAN, "get_scan_code (type keys):", 1);
    footer("Enter goes on, Esc leaves");
    unsigned seen_max[2] = {0, 0};
    int keys = 0;
    unsigned char last_scan = 0;
    for (;;) {
        vretrace();
        const unsigned flags = get_control_keys(0xFF);
        for (int bit = 0; bit < 8; ++bit)
            blit_string(FLAG_LABEL_X[bit], FLAG_LABEL_Y[bit], (flags & (1u << bit)) ? FLAG_ON : FLAG_OFF,
                        FLAG_NAMES[bit], 0);
        const unsigned char scan = get_scan_code();
        // Ctrl-Break's word is 0000h: a key that reads as scan code 0 too.
        if (scan != 0) {
            ++keys;
            last_scan = scan;
        }
        char line[48];
        // Padded to the longest line, so that "1 key" leaves no "s" of the
        // "0 keys" before it (the cells are opaque).
        char count[24];
        std::snprintf(count, sizeof count, "%d key%s", keys, keys == 1 ? "" : "s");
        std::snprintf(line, sizeof line, "last scan code %02Xh, %-16s", last_scan, count);
        blit_string(4, 82, WHITE, line, 0);
        stick_panel(1, 4, 98, &seen_max[0]);
        stick_panel(2, 164, 98, &seen_max[1]);
        if (scan == SCAN_ENTER || scan == SCAN_ESC) {
            go = scan == SCAN_ESC ? GO_LEAVE : GO_NEXT;
            break;
        }
    }
}

// --- 15: sound card -----------------------------------------------------------------------------------------
// The settings BLASTER gives, and the card at them playing a chime: at once,
// again with S, over and over with L (L again ends the loop); any other key
// goes on.
constexpr int SOUND_STATUS_Y = 130;

void sound_status(const char* text, unsigned char color) {
    draw_rectangle(0, SOUND_STATUS_Y, 319, SOUND_STATUS_Y + 7, BLACK);
    centred(SOUND_STATUS_Y, color, text);
}

// The second effect of the mix: a low tone of 220 Hz, falling silent over
// its 0.45 s, at the chime's 11,111 samples a second.
constexpr uint32_t DRUM_SAMPLES = 5000;
constexpr int DRUM_VOLUME = 200;   // of the library's 255
inline uint8_t drum_sample(uint32_t k) {
    const int level = static_cast<int>(90 * (DRUM_SAMPLES - k) / DRUM_SAMPLES);
    return static_cast<uint8_t>((k * 2 * 220 / 11111) % 2 ? 128 + level : 128 - level);
}

int mixes = 0;   // times the chime and the tone were mixed by the library

// The chime and the tone at once, mixed by the library's sound routines
// (gamelib/sound.h) on two of its voices: the demo's own use of the card is
// closed for them and opened again afterwards, its count of interrupts kept.
void mix_two(int baseio, int irq, int dma) {
    const int interrupts = sound::card.interrupts;
    sound::close();
    if (sound_open(11111) == SOUND_OK) {
        std::vector<unsigned char> chime(sound::CHIME_SAMPLES), drum(DRUM_SAMPLES);
        for (uint32_t k = 0; k < chime.size(); ++k) chime[k] = sound::chime_sample(k);
        for (uint32_t k = 0; k < drum.size(); ++k) drum[k] = drum_sample(k);
        Sound a, b;
        a.data = chime.data();
        a.length = chime.size();
        a.rate = 11111;
        b.data = drum.data();
        b.length = drum.size();
        b.rate = 11111;
        const int va = play_sound(&a, SOUND_FULL_VOLUME, 0);
        const int vb = play_sound(&b, DRUM_VOLUME, 0);
        sound_status("Chime and tone, mixed by the library", LIGHT_CYAN);
        while (voice_playing(va) || voice_playing(vb)) vretrace();
        // The last half mixed plays out before the card stops.
        const unsigned long played = sound_halves_mixed() + 2;
        while (sound_halves_mixed() < played) vretrace();
        sound_close();
        ++mixes;
    }
    sound::open(baseio, irq, dma);
    sound::card.interrupts = interrupts;
}

void show_blaster() {
    screen_shown = SCREEN_BLASTER;
    fill_screen(0);
    title_bar("SOUND CARD");
    dos::gotoxy(1, 3);
    const char* text = std::getenv("BLASTER");
    if (text) dos::printf(" BLASTER=%.29s\n\n", text);
    else dos::printf(" BLASTER is not set\n\n");
    int baseio = 0, irq = 0, dma = 0, dma16 = 0;
    const int found = detect_settings(&baseio, &irq, &dma, &dma16);
    dos::printf(" detect_settings returned %d\n\n", found);
    dos::printf(" I/O base address  %Xh\n", static_cast<unsigned>(static_cast<uint16_t>(baseio)));
    dos::printf(" Interrupt         %d\n", irq);
    dos::printf(" 8-bit DMA         %d\n", dma);
    dos::printf(" 16-bit DMA        %d\n\n", dma16);
    const bool card = found && sound::open(baseio, irq, dma);
    if (card) {
        const int version = sound::dsp_version();
        dos::printf(" DSP version %d.%02d\n", version >> 8, version & 0xFF);
        footer("S again, L loops, M mixes, a key goes on");
        sound::play();
    } else {
        dos::printf(found ? " No card answers there\n" : " No settings: no sound\n");
        blit_string(4, 150, LIGHT_CYAN, "Try: BLASTER=\"A220 I5 D1 H5\"", 1);
        footer("press a key to go on");
    }
    int shown = -1;
    bool shown_loop = false;
    for (;;) {
        vretrace();
        if (card && (sound::card.interrupts != shown || sound::card.looping != shown_loop)) {
            shown = sound::card.interrupts;
            shown_loop = sound::card.looping;
            char line[40];
            std::snprintf(line, sizeof line, "%s, interrupt %d came %d time%s", shown_loop ? "Looping" : "Chime",
                          sound::card.irq, shown, shown == 1 ? "" : "s");
            sound_status(line, shown_loop ? YELLOW : LIGHT_GREEN);
        }
        if (!dos::kbhit()) continue;
        int key = dos::getch();
        if (key == 0) key = 0x100 + dos::getch();
        if (card && (key == 's' || key == 'S')) sound::play();
        else if (card && (key == 'l' || key == 'L')) sound::toggle_loop();
        else if (card && (key == 'm' || key == 'M')) {
            mix_two(baseio, irq, dma);
            shown = -1;   // the status line again
        } else {
            go = go_for(key);
            break;
        }
    }
    sound::close();
}

// --- 16: music on the FM chip ----------------------------------------------------------------------------
// The library's tune, played by AdPlug's player through the FM chip's ports
// from the timer routine (gamelib/music.h), looping from the start; Space
// stops it or starts it again, L turns looping off or on, Enter goes on and
// stops it.

// Where the tune is (demo.h).
std::string tune_file;

constexpr int MUSIC_STATUS_Y = 100;
constexpr int MUSIC_LOOP_Y = 112;

// The screen's two lines: whether the tune plays, and whether it loops.
void music_lines(bool found) {
    draw_rectangle(0, MUSIC_STATUS_Y, 319, MUSIC_LOOP_Y + 7, BLACK);
    if (!found) {
        centred(MUSIC_STATUS_Y, LIGHT_RED, "No tune: tune.imf is not there");
        return;
    }
    centred(MUSIC_STATUS_Y, music_playing() ? LIGHT_GREEN : DARK_GREY, music_playing() ? "Playing" : "Stopped");
    centred(MUSIC_LOOP_Y, music_looping() ? YELLOW : DARK_GREY,
            music_looping() ? "Looping: it starts over at its end" : "Once: it stops at its end");
}

void show_music() {
    screen_shown = SCREEN_MUSIC;
    fill_screen(0);
    title_bar("MUSIC ON THE FM CHIP");
    centred(24, LIGHT_CYAN, "music_start(\"tune.imf\")");
    centred(40, WHITE, "AdPlug's IMF player writes the chip's");
    centred(50, WHITE, "registers at 388h/389h from the timer");
    centred(60, WHITE, "routine, at the rate the tune asks for");
    footer("Space stops/plays, L loops, Enter on");
    music_loop(1);
    const bool found = !tune_file.empty() && music_start(tune_file.c_str()) != 0;
    int shown_playing = -1, shown_looping = -1;
    for (;;) {
        vretrace();
        if (music_playing() != shown_playing || music_looping() != shown_looping) {
            shown_playing = music_playing();
            shown_looping = music_looping();
            music_lines(found);
        }
        if (!dos::kbhit()) continue;
        int key = dos::getch();
        if (key == 0) key = 0x100 + dos::getch();
        if (key == '\r' || key == KEY_BACKSPACE || key == KEY_ESC) {
            go = go_for(key);
            break;
        }
        if (!found) continue;
        if (key == ' ') {
            if (music_playing()) music_stop();
            else music_start(tune_file.c_str());
        } else if (key == 'l' || key == 'L') {
            music_loop(!music_looping());
        }
    }
    music_stop();
    music_loop(0);
}

// --- 17: the end ------------------------------------------------------------------------------------------------
void show_end() {
    screen_shown = SCREEN_END;
    fill_screen(0);
    big_text(64, 70, 4, YELLOW, "THE END");
    centred(120, WHITE, "of the library demo");
    footer("a key leaves, Backspace goes back");
    wait_key();
}

// --- the program ------------------------------------------------------------------------------------------------
// Shows one screen; `go` then says where to.
void show_screen(int screen, RGB_palette* normal, bool title_again) {
    go = GO_NEXT;
    if (screen != SCREEN_TITLE || title_again) {
        fill_screen(0);
        write_palette(0, 255, normal);
    }
    if (screen == SCREEN_TITLE) {
        show_title(title_again);
    } else if (screen < SCREEN_POLYGONS) {
        show_transition(screen - SCREEN_TRANSITION_FIRST, normal);
    } else if (screen == SCREEN_POLYGONS) {
        show_polygons();
    } else if (screen == SCREEN_DB_SPRITES || screen == SCREEN_BITMAPS) {
        // A double buffer, and for the sprites a block to keep scenery in,
        // while one of the two off-screen screens is up.
        const int have_db = create_DB(200);
        if (screen == SCREEN_DB_SPRITES) {
            const vpc::far_ptr<unsigned char> scenery = dos::farmalloc(64000);
            show_db_sprites(scenery);
            dos::farfree(scenery);
        } else {
            show_bitmaps();
        }
        if (have_db) delete_DB();
    } else if (screen == SCREEN_MODE_Z) {
        show_mode_z();
    } else if (screen == SCREEN_FIXED) {
        show_fixed();
    } else if (screen == SCREEN_INPUT) {
        show_input();
    } else if (screen == SCREEN_BLASTER) {
        show_blaster();
    } else if (screen == SCREEN_MUSIC) {
        show_music();
    } else {
        show_end();
    }
}

int run() {
    screen_shown = -1;
    setvmode(19);
    create_tables();
    RGB_palette normal;
    read_palette(0, 255, &normal);

    make_sprites();
    // From the title to the end, a key on; Backspace goes back a screen, Esc
    // leaves, the title's numbers go to their screens.
    int screen = SCREEN_TITLE;
    bool title_again = false;
    while (screen < SCREEN_COUNT) {
        show_screen(screen, &normal, title_again);
        title_again = true;
        if (go == GO_LEAVE) break;
        if (go == GO_BACK) screen = screen > SCREEN_TITLE ? screen - 1 : SCREEN_TITLE;
        else if (go == GO_NEXT) ++screen;
        else screen = go;
    }

    sprite_delete(&ball);
    sprite_delete(&star);
    setvmode(3);
    return 0;
}

} // namespace demo
