// graph3: lines, polygons and clipping.
#pragma once

#include "gamelib/graph1.h"

typedef struct vertex_typ {
    float x, y;
} vertex, *vertex_ptr;

constexpr int MAX_VERTICES = 16;

typedef struct polygon_typ {
    int b_color;
    int i_color;
    int closed;
    int filled;
    int lxo, lyo;
    int num_vertices;
    vertex vertices[MAX_VERTICES];
} polygon, *polygon_ptr;

extern float sin_look[361];
extern float cos_look[361];

void bline(int xo, int yo, int x1, int y1, unsigned char color);
void draw_polygon(polygon_ptr poly);
void translate_polygon(polygon_ptr poly, int dx, int dy);
void scale_polygon(polygon_ptr poly, float scale);
void create_tables();
void rotate_polygon(polygon_ptr poly, int angle);

// --- clipping ----------------------------------------------------------------------
extern int poly_clip_min_x;   // 130
extern int poly_clip_min_y;   // 70
extern int poly_clip_max_x;   // 190
extern int poly_clip_max_y;   // 130

int clip_line(int* x1, int* y1, int* x2, int* y2);
// Draws each edge as clip_line leaves it.  Near a window corner clip_line may
// accept an edge with one end point still outside the window; bline's pixels
// of that edge are then drawn only where they fall inside the window.
void draw_polygon_clip(polygon_ptr poly);
void draw_boundary(int color);
