// Tintorvanel's main: start-up, the frame loop with its keyboard commands and
// mouse zones, the brushes and the clear sequence.
//
// One pass of the loop per display frame: wait for the retrace, read the
// mouse, show the pointer position, act on at most one key, then test the
// pointer against the zones in a fixed order.  Every zone test runs in every
// pass; only a step that ends the program cuts the pass short.
#include <cstdio>
#include <cstdlib>

#include "editor/editor.h"
#include "gamelib/graph1.h"
#include "gamelib/graph2.h"
#include "gamelib/graph3.h"
#include "gamelib/graph4.h"
#include "gamelib/graph5.h"
#include "gamelib/graph6.h"
#include "vpc/dos.h"

void spixel(int x, int y, char color) {
    const unsigned char c = static_cast<unsigned char>(color);
    put_pixel(x - 1, y - 1, c);
}

void mpixel(int x, int y, char color) {
    const unsigned char c = static_cast<unsigned char>(color);
    put_pixel(x - 1, y - 1, c);
    put_pixel(x - 2, y - 1, c);
    put_pixel(x - 1, y - 2, c);
    put_pixel(x - 2, y - 2, c);
}

void lpixel(int x, int y, char color) {
    const unsigned char c = static_cast<unsigned char>(color);
    for (int dy = 1; dy <= 3; ++dy) {
        put_pixel(x, y - dy, c);
        put_pixel(x - 1, y - dy, c);
        put_pixel(x - 2, y - dy, c);
    }
}

namespace {

// A rectangle of the screen, bounds inclusive.
struct zone {
    int x1, y1, x2, y2;
};

constexpr zone CANVAS_ZONE = {1, 36, 319, 199};
constexpr zone ABOUT_ZONE = {2, 2, 23, 13};
constexpr zone CLEAR_ZONE = {28, 2, 53, 13};
constexpr zone LEFT_ARROW_ZONE = {124, 15, 153, 23};
constexpr zone RIGHT_ARROW_ZONE = {161, 15, 189, 23};
constexpr zone PICK_ZONE = {94, 0, 218, 9};
constexpr zone SAVE_ZONE = {225, 5, 248, 15};
constexpr zone LOAD_ZONE = {257, 5, 279, 15};

constexpr int LEFT_BUTTON = 1;    // the whole button value: left alone
constexpr int RIGHT_BUTTON = 2;   // right alone

bool inside(const zone& z, int x, int y) { return x >= z.x1 && x <= z.x2 && y >= z.y1 && y <= z.y2; }

// The editor's state, alive for the whole run.
struct editor_state {
    unsigned char color = 0;
    unsigned char color_2 = 0;
    int mouse_x = 0;
    int mouse_y = 0;
    int buttons = 0;
    int pixel_type = 1;
    int eye = 0;
    int sx = 0;
    BOOL done = FALSE;
    // The last readout text, drawn again by the clear sequence.  Room for any
    // two ints, though the driver's range needs only 15 characters.
    char buf2[32] = "";
    polygon rectangle{};
    polygon rectangle_2{};
};

void set_up_well_outline(polygon& p, int lxo) {
    p.b_color = 2;
    p.closed = 1;
    p.lxo = lxo;
    p.lyo = 7;
    p.num_vertices = 4;
    p.vertices[0] = {4.0f, -5.0f};
    p.vertices[1] = {4.0f, 5.0f};
    p.vertices[2] = {-4.0f, 5.0f};
    p.vertices[3] = {-4.0f, -5.0f};
}

void read_mouse(editor_state& s) {
    squeeze_mouse(3, &s.mouse_x, &s.mouse_y, &s.buttons);
    s.mouse_x >>= 1;
}

// Release wait: polls the mouse until the buttons no longer read `value`.
void wait_while_buttons(editor_state& s, int value) {
    while (s.buttons == value) read_mouse(s);
}

void draw_title_label() { blit_string(TITLE_LABEL_X, TITLE_LABEL_Y, TITLE_LABEL_COLOR, TITLE_LABEL, 0); }

void draw_readout(const editor_state& s) { blit_string(READOUT_X, READOUT_Y, READOUT_COLOR, s.buf2, 0); }

void show_strip_window(const editor_state& s) { show_view_port(scroll_buffer, s.sx, VIEW_PORT_Y, VIEW_PORT_X); }

void draw_wells(editor_state& s) {
    draw_polygon(&s.rectangle);
    draw_polygon(&s.rectangle_2);
    fill_color_well_1(s.color);
    fill_color_well_2(s.color_2);
}

// Back to the bare menu picture, keeping every setting.
void clear_sequence(editor_state& s) {
    make_color(0, 0, 0, 0);
    fill_screen_asm(0);
    PCX_show_buffer(&menu_pic);
    show_strip_window(s);
    draw_wells(s);
    draw_readout(s);
    draw_title_label();
}

void dab(const editor_state& s, unsigned char colour) {
    const char c = static_cast<char>(colour);
    switch (s.pixel_type) {
    case 0: spixel(s.mouse_x, s.mouse_y, c); break;
    case 2: lpixel(s.mouse_x, s.mouse_y, c); break;
    default: mpixel(s.mouse_x, s.mouse_y, c); break;
    }
}

void command(editor_state& s, int key) {
    switch (key) {
    case '1': s.pixel_type = 0; break;
    case '2': s.pixel_type = 1; break;
    case '3': s.pixel_type = 2; break;
    case '<': scroll_key_left(&s.sx); break;
    case '>': scroll_key_right(&s.sx); break;
    case 'C':
    case 'c': clear_sequence(s); break;
    case 'Q':
    case 'q':
        exit_screen();
        s.done = TRUE;
        break;
    default: break;
    }
}

// The zones, in their order.
void test_zones(editor_state& s) {
    if (inside(CANVAS_ZONE, s.mouse_x, s.mouse_y)) {
        if (s.buttons == LEFT_BUTTON) dab(s, s.color);
        if (s.buttons == RIGHT_BUTTON) dab(s, s.color_2);
    }
    if (inside(ABOUT_ZONE, s.mouse_x, s.mouse_y) && s.buttons == LEFT_BUTTON) {
        about_screen(s.eye);
        s.done = TRUE;
        return;
    }
    if (inside(CLEAR_ZONE, s.mouse_x, s.mouse_y)) {
        if (s.buttons == LEFT_BUTTON) clear_sequence(s);
        wait_while_buttons(s, LEFT_BUTTON);
    }
    if (inside(LEFT_ARROW_ZONE, s.mouse_x, s.mouse_y) && s.buttons == LEFT_BUTTON)
        scroll_arrow_left(&s.sx);
    if (inside(RIGHT_ARROW_ZONE, s.mouse_x, s.mouse_y) && s.buttons == LEFT_BUTTON)
        scroll_arrow_right(&s.sx);
    if (inside(PICK_ZONE, s.mouse_x, s.mouse_y)) {
        // The colour comes from the screen, read after the window is redrawn.
        if (s.buttons == LEFT_BUTTON) {
            show_strip_window(s);
            s.color = static_cast<unsigned char>(get_pixel(s.mouse_x, s.mouse_y));
            fill_color_well_1(s.color);
        }
        if (s.buttons == RIGHT_BUTTON) {
            show_strip_window(s);
            s.color_2 = static_cast<unsigned char>(get_pixel(s.mouse_x, s.mouse_y));
            fill_color_well_2(s.color_2);
        }
        wait_while_buttons(s, LEFT_BUTTON);
        wait_while_buttons(s, RIGHT_BUTTON);
    }
    if (inside(SAVE_ZONE, s.mouse_x, s.mouse_y)) {
        if (s.buttons == LEFT_BUTTON) {
            save_file();
            draw_title_label();
        }
        wait_while_buttons(s, LEFT_BUTTON);
    }
    if (inside(LOAD_ZONE, s.mouse_x, s.mouse_y)) {
        if (s.buttons == LEFT_BUTTON) {
            load_file();
            draw_title_label();
        }
        wait_while_buttons(s, LEFT_BUTTON);
    }
}

void pass(editor_state& s) {
    wait_for_vsync();
    read_mouse(s);
    std::snprintf(s.buf2, sizeof s.buf2, "(x=%3d, y =%3d)", s.mouse_x, s.mouse_y);
    draw_readout(s);
    if (dos::kbhit()) {
        read_mouse(s);
        command(s, dos::getch());
        if (s.done) return;
    }
    test_zones(s);
}

} // namespace

int tintorvanel_main() {
    editor_state s;
    dos::srand(static_cast<unsigned>(dos::time(nullptr)));

    scroll_buffer = dos::farmalloc(STRIP_BYTES);
    if (!scroll_buffer) {
        dos::printf("\nNot enough memory for the palette strip");
        dos::exit(1);
    }
    draw_palette();
    create_tables();
    set_up_well_outline(s.rectangle, 67);
    set_up_well_outline(s.rectangle_2, 80);

    setvmode(0x13);
    make_color(0, 0, 0, 0);
    title_screen();
    load_menu_picture();
    load_eye_sprites();
    draw_wells(s);
    show_strip_window(s);

    int driver_buttons = 0;
    squeeze_mouse(0, nullptr, nullptr, &driver_buttons);
    squeeze_mouse(1, nullptr, nullptr, nullptr);
    draw_title_label();
    make_color(0, 0, 0, 0);

    while (!s.done) pass(s);
    return 0;
}
