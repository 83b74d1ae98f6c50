/// \file
/// graph3: lines, polygon outlines, their moves, scalings and rotations, the
/// sine and cosine tables, and clipping to a window.
///
/// Everything draws on the mode 13h screen through `video_buffer` with
/// `bline`.  Only `clip_line`, `draw_polygon_clip` and `draw_boundary` keep to
/// a window; the others draw wherever their points lie, so keep those on the
/// screen (offsets wrap in the 64 KiB video window).  Includes graph1.h.
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_polygons) turns a star and a square inside
/// the clipping window.
#pragma once

#include "gamelib/graph1.h"

/// One polygon corner, in pixels relative to the polygon's local origin
/// (`polygon_typ::lxo`, `lyo`).  A vertex is placed on the screen by
/// truncating each coordinate toward zero (-4.7 becomes -4) and adding the
/// origin.
/// \see vertex, vertex_ptr
typedef struct vertex_typ {
    float x;   ///< Horizontal offset, positive to the right.
    float y;   ///< Vertical offset, positive downwards (screen direction).
} vertex,
    /// Pointer to a `vertex_typ`.
    *vertex_ptr;

/// Vertices a polygon holds (16).  Every polygon routine takes at most this
/// many (a larger `num_vertices` counts as 16, a negative one as 0).
constexpr int MAX_VERTICES = 16;

/// A polygon: up to 16 float vertices about a local origin on the screen,
/// owned by the caller and changed in place by the routines.
///
/// Moving changes only the origin; scaling and rotating change only the
/// vertices, about the origin.
/// \see polygon, polygon_ptr, draw_polygon
typedef struct polygon_typ {
    int b_color;        ///< Colour of the outline; its low byte is the colour index.
    int i_color;        ///< Not read or written by any routine.
    int closed;         ///< Not 0: the outline includes the edge from the last vertex back to the first.
    int filled;         ///< Not read or written by any routine (outlines only).
    int lxo;            ///< Screen column of the local origin.
    int lyo;            ///< Screen row of the local origin.
    int num_vertices;   ///< Vertices in use, 0-16: vertices[0] to vertices[num_vertices - 1], in order.
    vertex vertices[MAX_VERTICES];   ///< The corners, relative to the origin.
} polygon,
    /// Pointer to a `polygon_typ`, as the polygon routines take it.
    *polygon_ptr;

/// Sine table: entry i is the sine of i degrees, 0-360, rounded to float.
///
/// Holds zeros until `create_tables` has filled it.  The angle is formed with
/// 3.14159 / 180, not pi / 180, so entry 180 is about 2.6536e-6, not 0.
/// Read by `rotate_polygon`.
extern float sin_look[361];
/// Cosine table: entry i is the cosine of i degrees, 0-360.  Holds zeros
/// until `create_tables`; entry 90 is about 1.3268e-6.  Read by
/// `rotate_polygon`.
extern float cos_look[361];

/// Draws a line of single pixels through `video_buffer` from (xo, yo)
/// towards (x1, y1), moving one address by +-1 and +-320.
///
/// The first pixel is always (xo, yo) and a line has max(|dx|, |dy|) + 1
/// pixels.  A line that is steeper than 45 degrees or exactly diagonal ends
/// on (x1, y1); a flatter one ends in column x1 but, unless horizontal, one
/// row short of y1 (on the side of yo), so a line and its reverse can
/// differ.  No clipping or check: keep both ends on the screen (the offset
/// wraps at 64 KiB); use `clip_line` for anything that may leave it.
/// \param xo start column
/// \param yo start row
/// \param x1 end column
/// \param y1 end row
/// \param color colour index 0-255
/// \see clip_line, draw_polygon
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (draw_star_cell) draws sprite frames with it.
void bline(int xo, int yo, int x1, int y1, unsigned char color);

/// Draws a polygon's outline in `b_color` with `bline`: vertex 0 to 1, 1 to
/// 2, ..., and with `closed` the last back to vertex 0.
///
/// Vertices are placed by truncating toward zero and adding `lxo` and
/// `lyo`.  A single vertex draws one pixel when `closed`, nothing otherwise.
/// `i_color` and `filled` are ignored.  No clipping: every point must lie on
/// the screen.
/// \param poly the polygon (not changed)
/// \see draw_polygon_clip
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_polygons).
void draw_polygon(polygon_ptr poly);

/// Moves a polygon: adds dx to `lxo` and dy to `lyo`; the vertices stay as
/// they are.
/// \param poly the polygon
/// \param dx pixels to the right (negative: to the left)
/// \param dy pixels down (negative: up)
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_polygons).
void translate_polygon(polygon_ptr poly, int dx, int dy);

/// Scales a polygon about its local origin: multiplies `x` and `y` of each
/// vertex in use by `scale`.  The origin stays; a negative factor mirrors the
/// polygon through it.
/// \param poly the polygon
/// \param scale the factor
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_polygons) makes a square pulse.
void scale_polygon(polygon_ptr poly, float scale);

/// Fills `sin_look` and `cos_look` for the angles 0-360 degrees.  Call it
/// once before the first `rotate_polygon`.
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (run) calls it at start.
void create_tables();

/// Rotates a polygon about its local origin by whole degrees, reading
/// `sin_look` and `cos_look`.
///
/// With y pointing down the screen a positive angle turns clockwise.  Each
/// vertex becomes (x cos - y sin, y cos + x sin), rounded to float, so
/// repeated rotations gather rounding.  Before `create_tables` the tables are
/// zeros and every vertex collapses onto the origin.
/// \param poly the polygon (`lxo` and `lyo` do not change)
/// \param angle degrees, -360 to 360; a negative angle uses entry
///        angle + 360; beyond one turn either way it is taken modulo 360
/// \see create_tables
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_polygons).
void rotate_polygon(polygon_ptr poly, int angle);

// --- clipping ----------------------------------------------------------------------

/// Clipping window: the leftmost column inside it (initially 130).
///
/// The four globals bound the window of `clip_line`, `draw_polygon_clip`
/// and `draw_boundary`, all inclusive: the first window is the 61 x 61
/// square (130, 70) to (190, 130).  No routine changes them; set them
/// yourself, keeping the window on the screen (columns 0-319, rows 0-199)
/// and each minimum at most its maximum.
extern int poly_clip_min_x;
/// Clipping window: the top row inside it (initially 70).
extern int poly_clip_min_y;
/// Clipping window: the rightmost column inside it (initially 190).
extern int poly_clip_max_x;
/// Clipping window: the bottom row inside it (initially 130).
extern int poly_clip_max_y;

/// Cuts a segment to the part inside the clipping window
/// (`poly_clip_min_x` ... `poly_clip_max_y`, border included).
///
/// A segment wholly inside is left alone; one wholly beyond one side of the
/// window is refused before any floating-point work.  Otherwise each end
/// point outside is moved to where the segment crosses the window's border,
/// rounded to the nearest pixel.  With one end point inside, both end up
/// inside.  With both outside, each is placed on its own: near a window
/// corner rounding may place one and find no crossing for the other, which
/// then stays outside (possibly off the screen) while the result is 1.
/// \param x1 column of end point 1, read and rewritten in place
/// \param y1 row of end point 1, read and rewritten
/// \param x2 column of end point 2, read and rewritten
/// \param y2 row of end point 2, read and rewritten
/// \return 1 when there is something to draw, 0 when not (the four ints are
///         then unchanged)
/// \see draw_polygon_clip, bline
int clip_line(int* x1, int* y1, int* x2, int* y2);

/// Draws a polygon's outline cut to the clipping window: each edge (as
/// `draw_polygon` walks them) goes through `clip_line` and is drawn with
/// `bline` when something is left of it.
///
/// No pixel is ever written outside the window: near a window corner
/// `clip_line` may accept an edge with one end point still outside, and
/// that edge is then drawn only where `bline`'s pixels fall inside the
/// window.  The polygon itself is not changed.
/// \param poly the polygon
/// \see draw_boundary
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_polygons).
void draw_polygon_clip(polygon_ptr poly);

/// Draws the clipping window's border with four `bline` calls (top, right,
/// bottom, left); every pixel lies inside the window.
/// \param color colour; its low byte is the colour index
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_polygons).
void draw_boundary(int color);
