// The pictures that frame an editing run: the title screen, the menu picture
// (menu bar and blank canvas), the eye sprites, and the two ways out, the
// about screen with its glancing eyes and the exit screen.
#include <string>

#include <unistd.h>

#include "editor/editor.h"
#include "gamelib/graph1.h"
#include "gamelib/graph2.h"
#include "vpc/dos.h"

pcx_picture tintorvanel_intro;
pcx_picture menu_pic;
pcx_picture eyes_pic;
sprite eyes_spr;
sprite eyes_spr2;

const char* const AUTHOR_CREDIT = "Painted by the Tintorvanel crew";
std::string picture_dir;

const char* picture_file(const char* name) {
    static std::string path;
    if (picture_dir.empty() || access(name, F_OK) == 0) return name;
    path = picture_dir + "/" + name;
    return access(path.c_str(), R_OK) == 0 ? path.c_str() : name;
}

namespace {

constexpr int EYE_FRAMES = 3;

void show_eyes(int frame) {
    eyes_spr.curr_frame = frame;
    draw_sprite(&eyes_spr);
    eyes_spr2.curr_frame = frame;
    draw_sprite(&eyes_spr2);
}

void grab_frames(sprite_ptr eye_sprite) {
    for (int frame = 0; frame < EYE_FRAMES; ++frame)
        PCX_grab_bitmap(&eyes_pic, eye_sprite, frame, frame, 0);
}

} // namespace

void title_screen() {
    PCX_init(&tintorvanel_intro);
    PCX_load(picture_file("TNTitle.pcx"), &tintorvanel_intro, 1);
    PCX_show_buffer(&tintorvanel_intro);
    blit_string(150, 180, 78, "Press Any Key", 1);
    PCX_delete(&tintorvanel_intro);
    // The key is left waiting: it is the editor's first command.
    while (!dos::kbhit()) {
    }
}

void load_menu_picture() {
    PCX_init(&menu_pic);
    PCX_load(picture_file("menu.pcx"), &menu_pic, 1);
    PCX_show_buffer(&menu_pic);
}

void load_eye_sprites() {
    sprite_width = 16;
    sprite_height = 16;
    PCX_init(&eyes_pic);
    PCX_load(picture_file("eyes.pcx"), &eyes_pic, 1);
    sprite_init(&eyes_spr, 100, 120, 0, 0, 0, 0);
    sprite_init(&eyes_spr2, 170, 120, 0, 0, 0, 0);
    grab_frames(&eyes_spr);
    grab_frames(&eyes_spr2);
    PCX_delete(&eyes_pic);
}

void draw_closing_texts() {
    blit_string(35, 170, 55, AUTHOR_CREDIT, 1);
    blit_string(35, 180, 57, VERSION_TEXT, 1);
    blit_string(35, 190, 59, CONTINUE_TEXT, 1);
}

void about_screen(int eye) {
    draw_closing_texts();
    PCX_delete(&menu_pic);
    show_eyes(eye);
    // Glances at random until a key waits; the key is not read.
    while (!dos::kbhit()) {
        const int r = dos::rand() % 100;
        if (r >= 1 && r <= EYE_FRAMES) show_eyes(eye + r - 1);
        sleep(1);
    }
    sprite_delete(&eyes_spr);
    sprite_delete(&eyes_spr2);
    sleep(1);
    setvmode(3);
    sleep(1);
}

void exit_screen() {
    PCX_delete(&menu_pic);
    draw_closing_texts();
    dos::getch();
    setvmode(3);
    sleep(1);
    sleep(1);
}
