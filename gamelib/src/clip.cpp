// Clipping of lines and polygon outlines to a rectangular window.
#include <climits>
#include <cstdint>

#include "gamelib/graph3.h"
#include "surface.h"

int poly_clip_min_x = 130;
int poly_clip_min_y = 70;
int poly_clip_max_x = 190;
int poly_clip_max_y = 130;

namespace {

bool inside(int x, int y) {
    return x >= poly_clip_min_x && x <= poly_clip_max_x && y >= poly_clip_min_y && y <= poly_clip_max_y;
}

// A double truncated toward zero.  A value an int cannot hold (or NaN) gives
// INT_MIN, the "integer indefinite" of the processor's own conversion; such
// a value is never inside the window.
int truncate_to_int(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT_MIN;
    return static_cast<int>(v);
}

// Moves the end point (*px, *py) onto the window edge that the segment from
// the anchor (ax, ay) crosses, where that crossing lies on the window's
// border.  Returns true when the end point was placed.
bool clip_end(int ax, int ay, int* px, int* py) {
    const double dx = static_cast<double>(*px) - ax;
    const double dy = static_cast<double>(*py) - ay;

    // Vertical edges: the row where the segment meets them.
    bool right = false, left = false;
    int yi = 0;
    if (*px > poly_clip_max_x) {
        if (dx != 0) {
            right = true;
            yi = truncate_to_int(dy / dx * (static_cast<double>(poly_clip_max_x) - ax) + 0.5 + ay);
        }
    } else if (*px < poly_clip_min_x) {
        if (dx != 0) {
            left = true;
            yi = truncate_to_int(dy / dx * (static_cast<double>(poly_clip_min_x) - ax) + 0.5 + ay);
        }
    }

    // Horizontal edges: the column where the segment meets them.
    bool bottom = false, top = false;
    int xi = 0;
    if (*py > poly_clip_max_y) {
        if (dy != 0) {
            bottom = true;
            xi = truncate_to_int(dx / dy * (static_cast<double>(poly_clip_max_y) - ay) + 0.5 + ax);
        }
    } else if (*py < poly_clip_min_y) {
        if (dy != 0) {
            top = true;
            xi = truncate_to_int(dx / dy * (static_cast<double>(poly_clip_min_y) - ay) + 0.5 + ax);
        }
    }

    bool placed = false;
    const bool yi_on_edge = yi >= poly_clip_min_y && yi <= poly_clip_max_y;
    if (right && yi_on_edge) {
        *px = poly_clip_max_x;
        *py = yi;
        placed = true;
    } else if (left && yi_on_edge) {
        *px = poly_clip_min_x;
        *py = yi;
        placed = true;
    }
    // A crossing of a horizontal edge replaces one found on a vertical edge.
    const bool xi_on_edge = xi >= poly_clip_min_x && xi <= poly_clip_max_x;
    if (bottom && xi_on_edge) {
        *px = xi;
        *py = poly_clip_max_y;
        placed = true;
    } else if (top && xi_on_edge) {
        *px = xi;
        *py = poly_clip_min_y;
        placed = true;
    }
    return placed;
}

// Vertex i of the polygon on the screen: truncated toward zero, plus the
// local origin (added with wrap-around).
void screen_point(const polygon_typ* poly, int i, int* x, int* y) {
    *x = static_cast<int>(static_cast<unsigned>(truncate_to_int(poly->vertices[i].x)) +
                          static_cast<unsigned>(poly->lxo));
    *y = static_cast<int>(static_cast<unsigned>(truncate_to_int(poly->vertices[i].y)) +
                          static_cast<unsigned>(poly->lyo));
}

// The pixels that bline(xo, yo, x1, y1) writes, as far as they lie inside the
// window; none outside it.  bline's walk has a closed form: along the major
// axis pixel k lies k steps from the start, and its minor-axis offset is the
// number of error overflows in its first k steps.  Only the steps whose
// major coordinate lies in the window are visited, so an end point far off
// the screen costs no more than one inside.
void bline_in_window(int xo, int yo, int x1, int y1, unsigned char color) {
    __extension__ typedef __int128 wide;
    long long dx = static_cast<long long>(x1) - xo;
    long long dy = static_cast<long long>(y1) - yo;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    if (dx < 0) dx = -dx;
    if (dy < 0) dy = -dy;
    const bool x_major = dx > dy;
    // Steps k (0 to the major length) whose major coordinate is in the window.
    const long long length = x_major ? dx : dy;
    const long long start = x_major ? xo : yo;
    const int sign = x_major ? sx : sy;
    const long long lo_edge = x_major ? poly_clip_min_x : poly_clip_min_y;
    const long long hi_edge = x_major ? poly_clip_max_x : poly_clip_max_y;
    long long k_first = sign > 0 ? lo_edge - start : start - hi_edge;
    long long k_last = sign > 0 ? hi_edge - start : start - lo_edge;
    if (k_first < 0) k_first = 0;
    if (k_last > length) k_last = length;
    for (long long k = k_first; k <= k_last; ++k) {
        long long minor;
        if (x_major) {
            // error += dy each step, less dx whenever it exceeds dx: the
            // overflows after k steps are max(0, ceil((k dy - dx) / dx)).
            const wide over = static_cast<wide>(k) * dy - dx;
            minor = over <= 0 ? 0 : static_cast<long long>((over + dx - 1) / dx);
        } else {
            // error += dx each step, less dy whenever it is above 0: the
            // overflows after k steps are ceil(k dx / dy).
            minor = dy == 0 ? 0 : static_cast<long long>((static_cast<wide>(k) * dx + dy - 1) / dy);
        }
        const long long x = x_major ? xo + sx * k : xo + sx * minor;
        const long long y = x_major ? yo + sy * minor : yo + sy * k;
        if (x >= poly_clip_min_x && x <= poly_clip_max_x && y >= poly_clip_min_y && y <= poly_clip_max_y)
            video_buffer[gamelib::surface_offset(static_cast<long>(x), static_cast<long>(y))] = color;
    }
}

// Clips one edge and draws what is left of it.  Near a window corner
// clip_line can accept a segment while leaving one end point outside the
// window (possibly off the screen); bline's pixels of that segment are then
// drawn where they fall inside the window, and nothing outside it.
void draw_clipped_edge(const polygon_typ* poly, int i, int j) {
    int x1, y1, x2, y2;
    screen_point(poly, i, &x1, &y1);
    screen_point(poly, j, &x2, &y2);
    if (!clip_line(&x1, &y1, &x2, &y2)) return;
    const unsigned char color = static_cast<unsigned char>(poly->b_color);
    if (inside(x1, y1) && inside(x2, y2))
        bline(x1, y1, x2, y2, color);
    else
        bline_in_window(x1, y1, x2, y2, color);
}

} // namespace

int clip_line(int* x1, int* y1, int* x2, int* y2) {
    const bool inside1 = inside(*x1, *y1);
    const bool inside2 = inside(*x2, *y2);
    if (inside1 && inside2) return 1;

    const bool both_outside = !inside1 && !inside2;
    if (both_outside) {
        if ((*x1 < poly_clip_min_x && *x2 < poly_clip_min_x) || (*x1 > poly_clip_max_x && *x2 > poly_clip_max_x) ||
            (*y1 < poly_clip_min_y && *y2 < poly_clip_min_y) || (*y1 > poly_clip_max_y && *y2 > poly_clip_max_y))
            return 0;
    }

    int success = 0;
    // End point 2 moves first, measured from end point 1; then end point 1,
    // measured from end point 2 as it now stands.
    if (inside1 || both_outside) {
        if (clip_end(*x1, *y1, x2, y2)) success = 1;
    }
    if (inside2 || both_outside) {
        if (clip_end(*x2, *y2, x1, y1)) success = 1;
    }
    return success;
}

void draw_polygon_clip(polygon_ptr poly) {
    int n = poly->num_vertices;
    if (n > MAX_VERTICES) n = MAX_VERTICES;
    int i;
    for (i = 0; i < n - 1; ++i) draw_clipped_edge(poly, i, i + 1);
    if (poly->closed) draw_clipped_edge(poly, i, 0);
}

void draw_boundary(int color) {
    const unsigned char c = static_cast<unsigned char>(color);
    bline(poly_clip_min_x, poly_clip_min_y, poly_clip_max_x, poly_clip_min_y, c);
    bline(poly_clip_max_x, poly_clip_min_y, poly_clip_max_x, poly_clip_max_y, c);
    bline(poly_clip_max_x, poly_clip_max_y, poly_clip_min_x, poly_clip_max_y, c);
    bline(poly_clip_min_x, poly_clip_max_y, poly_clip_min_x, poly_clip_min_y, c);
}
