// graph2: PCX pictures, sprites, screen transitions and vretrace.
#pragma once

#include "gamelib/graph1.h"

// --- PCX pictures ------------------------------------------------------------------
// The 128-byte file header, stored as read; the loader uses none of it.
typedef struct pcx_header_typ {
    char manufacture;
    char version;
    char encoding;
    char bits_per_pixel;
    int16_t x, y;
    int16_t width, height;
    int16_t horz_res;
    int16_t vert_res;
    char ega_palette[48];
    char reserved;
    char num_color_planes;
    int16_t bytes_per_line;
    int16_t palette_type;
    char padding[58];
} pcx_header, *pcx_header_ptr;

// A decoded 320 x 200 picture: `buffer` is a 64,001-byte far-heap block laid
// out like the screen (byte 64,000 holds the decoder's 64,001st value).
typedef struct pcx_picture_typ {
    pcx_header header;
    RGB_color palette[256];
    vpc::far_ptr<char> buffer;
} pcx_picture, *pcx_picture_ptr;

int PCX_init(pcx_picture_ptr image);
int PCX_load(const char* filename, pcx_picture_ptr image, int enable_palette);
void PCX_delete(pcx_picture_ptr image);
void PCX_show_buffer(pcx_picture_ptr image);
int PCX_loadfile(const char* filename, int enab_pal);

// --- sprites -------------------------------------------------------------------------
constexpr int SPRITE_DEAD = 0;
constexpr int SPRITE_ALIVE = 1;
constexpr int SPRITE_DYING = 2;
constexpr int SPRITE_WIDTH_16 = 16;
constexpr int SPRITE_HEIGHT_16 = 16;
constexpr int MAX_SPRITE_FRAMES = 24;

extern int sprite_width;    // 16
extern int sprite_height;   // 16

typedef struct sprite_typ {
    int x, y;
    int x_old, y_old;
    int width, height;
    int counter_1, counter_2, counter_3;
    int threshold_1, threshold_2, threshold_3;
    vpc::far_ptr<unsigned char> frames[MAX_SPRITE_FRAMES];
    int anim_clock;
    int anim_speed;
    int motion_clock;
    int motion_speed;
    int curr_frame;
    int num_frames;
    int state;
    vpc::far_ptr<unsigned char> background;
    int x_clip, y_clip;
    int width_clip, height_clip;
    int visible;
    void* extra_data;
} sprite_type, sprite, *sprite_ptr;

void sprite_init(sprite_ptr sprite, int x, int y, int ac, int as, int mc, int ms);
void PCX_grab_bitmap(pcx_picture_ptr image, sprite_ptr sprite, int sprite_frame, int grab_x,
                     int grab_y);
void sprite_delete(sprite_ptr sprite);
void draw_sprite(sprite_ptr sprite);
void behind_sprite(sprite_ptr sprite);
void erase_sprite(sprite_ptr sprite);
int sprite_collide(sprite_ptr sprite_1, sprite_ptr sprite_2);

// --- screen transitions ------------------------------------------------------------------
constexpr int SCREEN_DARKNESS = 0;
constexpr int SCREEN_WHITENESS = 1;
constexpr int SCREEN_SWIPE_X = 3;
constexpr int SCREEN_SWIPE_Y = 4;
constexpr int SCREEN_DISSOLVE = 5;
constexpr int FULL_SCREEN_DARKNESS = 6;
constexpr int SHEER = 8;

void screen_transition(int effect);

// --- retrace ---------------------------------------------------------------------------------
void vretrace();
