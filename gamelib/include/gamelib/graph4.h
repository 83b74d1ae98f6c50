// graph4: the double buffer, double-buffer sprites, bitmaps and wait_for_vsync.
#pragma once

#include "gamelib/graph2.h"

// --- double buffer ---------------------------------------------------------------------
extern vpc::far_ptr<unsigned char> double_buffer;   // null until create_DB succeeds
extern unsigned int buffer_height;                  // 200
extern unsigned int buffer_size;                    // 32000 (16-bit words)

int create_DB(int num_lines);
void fill_DB(int color);
void fill_DB_asm(int color);
void delete_DB();
void putpixel_DB(int x, int y, unsigned char color);
void blit_char_DB(int xc, int yc, char c, int color, int trans_flag);
void blit_string_DB(int x, int y, int color, const char* string, int trans_flag);

// --- double-buffer sprites ----------------------------------------------------------------
void behind_sprite_DB(sprite_ptr sprite);
void erase_sprite_DB(sprite_ptr sprite);
void draw_sprite_DB(sprite_ptr sprite);
void draw_sprite_clipped_DB(sprite_ptr sprite, int min_x, int min_y, int max_x, int max_y);
void scale_sprite_DB(sprite_ptr sprite, float scale);

// --- bitmaps ---------------------------------------------------------------------------------
typedef struct bitmap_typ {
    int x, y;
    int width, height;
    vpc::far_ptr<unsigned char> buffer;
} bitmap, *bitmap_ptr;

int bitmap_allocate(bitmap_ptr image, int width, int height);
void bitmap_delete(bitmap_ptr the_bitmap);
void bitmap_get(bitmap_ptr image, vpc::far_ptr<unsigned char> source);
void bitmap_put(bitmap_ptr image, vpc::far_ptr<unsigned char> destination, int transparent);

// --- retrace -----------------------------------------------------------------------------------
void wait_for_vsync();
