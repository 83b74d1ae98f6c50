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

// bline's walk, storing through `put(offset)`: the offset moves by +-1 and
// +-320 and wraps at 64 KiB, as a far pointer's does.  Int is wide enough
// for the counts and the error term whenever dx and dy are below 2^30.
// The minor coordinate's steps stay branches: their pattern along a line is
// periodic, which a branch predictor learns, and a branch keeps the error
// term's add-compare-select off the critical path of each pixel.
template <class Int, class Put>
void bline_walk(uint16_t o, Int dx, Int dy, unsigned x_inc, unsigned y_inc, Put put) {
    Int error = 0;
    if (dx > dy) {
        for (Int i = 0; i <= dx; ++i) {
            put(o);
            error += dy;
            if (__builtin_expect(error > dx, 0)) {
                error -= dx;
                o = static_cast<uint16_t>(o + y_inc);
            }
            o = static_cast<uint16_t>(o + x_inc);
        }
    } else {
        for (Int i = 0; i <= dy; ++i) {
            put(o);
            error += dx;
            if (__builtin_expect(error > 0, 0)) {
                error -= dy;
                o = static_cast<uint16_t>(o + x_inc);
            }
            o = static_cast<uint16_t>(o + y_inc);
        }
    }
}

} // namespace

void bline(int xo, int yo, int x1, int y1, unsigned char color) {
    // One address in the display segment, moved by +-1 and +-320.
    const vpc::far_ptr<unsigned char> p =
        video_buffer + static_cast<uint16_t>(static_cast<unsigned>(yo) * 320u + static_cast<unsigned>(xo));
    long long dx = static_cast<long long>(x1) - xo;
    long long dy = static_cast<long long>(y1) - yo;
    // Steps as 16-bit offset increments (-1 is FFFFh, -320 is FEC0h).
    unsigned x_inc = 1, y_inc = 320;
    if (dx < 0) {
        x_inc = 0xFFFFu;
        dx = -dx;
    }
    if (dy < 0) {
        y_inc = 0x10000u - 320u;
        dy = -dy;
    }
    vpc::Segment* seg = p.segment();
    const auto walk = [&](auto put) {
        if (dx < (1LL << 30) && dy < (1LL << 30))
            bline_walk<int32_t>(p.offset(), static_cast<int32_t>(dx), static_cast<int32_t>(dy), x_inc, y_inc, put);
        else
            bline_walk<long long>(p.offset(), dx, dy, x_inc, y_inc, put);
    };
    if (seg && seg->wr) {
        // Plain memory (the usual case): its host bytes, taken once.  A store
        // into plain memory never changes how the segment is reached.
        uint8_t* const base = seg->wr;
        walk([base, color](uint16_t o) { base[o] = color; });
    } else {
        walk([seg, color](uint16_t o) { *vpc::far_ptr<unsigned char>(seg, o) = color; });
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
