// Lines, polygon outlines and their moves, scalings and rotations, and the
// sine and cosine tables.
#include <climits>
#include <cmath>
#include <cstdint>

#include "gamelib/graph3.h"

float sin_look[361];
float cos_look[361];

namespace {

// The vertices in use: num_vertices, kept within the vertex array.
int vertex_count(const polygon_typ* poly) {
    const int n = poly->num_vertices;
    return n < 0 ? 0 : (n > MAX_VERTICES ? MAX_VERTICES : n);
}

// A float truncated toward zero.  A value an int cannot hold (or NaN) gives
// INT_MIN, the "integer indefinite" of the processor's own conversion.
int truncate_to_int(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT_MIN;
    return static_cast<int>(v);
}

// Screen position of vertex i: the truncated coordinate plus the local
// origin, added with wrap-around.
int screen_x(const polygon_typ* poly, int i) {
    return static_cast<int>(static_cast<unsigned>(truncate_to_int(poly->vertices[i].x)) +
                            static_cast<unsigned>(poly->lxo));
}
int screen_y(const polygon_typ* poly, int i) {
    return static_cast<int>(static_cast<unsigned>(truncate_to_int(poly->vertices[i].y)) +
                            static_cast<unsigned>(poly->lyo));
}

} // namespace

void bline(int xo, int yo, int x1, int y1, unsigned char color) {
    // One address in the display segment, moved by +-1 and +-320.
    vpc::far_ptr<unsigned char> p =
        video_buffer + static_cast<uint16_t>(static_cast<unsigned>(yo) * 320u + static_cast<unsigned>(xo));
    long long dx = static_cast<long long>(x1) - xo;
    long long dy = static_cast<long long>(y1) - yo;
    long x_inc = 1, y_inc = 320;
    if (dx < 0) {
        x_inc = -1;
        dx = -dx;
    }
    if (dy < 0) {
        y_inc = -320;
        dy = -dy;
    }
    long long error = 0;
    if (dx > dy) {
        for (long long i = 0; i <= dx; ++i) {
            *p = color;
            error += dy;
            if (error > dx) {
                error -= dx;
                p += y_inc;
            }
            p += x_inc;
        }
    } else {
        for (long long i = 0; i <= dy; ++i) {
            *p = color;
            error += dx;
            if (error > 0) {
                error -= dy;
                p += x_inc;
            }
            p += y_inc;
        }
    }
}

void draw_polygon(polygon_ptr poly) {
    const int n = vertex_count(poly);
    const unsigned char color = static_cast<unsigned char>(poly->b_color);
    int i;
    for (i = 0; i < n - 1; ++i) {
        bline(screen_x(poly, i), screen_y(poly, i), screen_x(poly, i + 1),
              screen_y(poly, i + 1), color);
    }
    if (poly->closed)
        bline(screen_x(poly, i), screen_y(poly, i), screen_x(poly, 0),
              screen_y(poly, 0), color);
}

void translate_polygon(polygon_ptr poly, int dx, int dy) {
    poly->lxo += dx;
    poly->lyo += dy;
}

void scale_polygon(polygon_ptr poly, float scale) {
    const int n = vertex_count(poly);
    for (int i = 0; i < n; ++i) {
        poly->vertices[i].x *= scale;
        poly->vertices[i].y *= scale;
    }
}

void create_tables() {
    for (int index = 0; index <= 360; ++index) {
        // 3.14159 / 180, not pi / 180: the tables are built with this factor.
        const double rad = index * 3.14159 / 180.0f;
        cos_look[index] = static_cast<float>(std::cos(rad));
        sin_look[index] = static_cast<float>(std::sin(rad));
    }
}

void rotate_polygon(polygon_ptr poly, int angle) {
    int index = angle >= 0 ? angle : angle + 360;
    // Angles beyond one turn each way would index past the tables; they are
    // taken modulo 360 instead.
    if (index < 0 || index > 360) index = ((angle % 360) + 360) % 360;
    const double s = sin_look[index];
    const double c = cos_look[index];
    const int n = vertex_count(poly);
    for (int i = 0; i < n; ++i) {
        const double x = poly->vertices[i].x;
        const double y = poly->vertices[i].y;
        const float rx = static_cast<float>(x * c - y * s);
        const float ry = static_cast<float>(y * c + x * s);
        poly->vertices[i].x = rx;
        poly->vertices[i].y = ry;
    }
}
