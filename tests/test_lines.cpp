// Lines and polygons: bline's pixel rules in every direction, polygon
// outlines, the sine and cosine tables, and moving, scaling and rotating.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gamelib/graph3.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

#include "polyutil.h"

namespace {

using Pixel = std::pair<int, int>;   // (x, y)
using Pixels = std::set<Pixel>;

// Every pixel of the window that is not 0, as (offset % 320, offset / 320),
// with its colour checked against `color`.
Pixels drawn(uint8_t color = 0) {
    Pixels out;
    const uint8_t* m = vpc::vga_memory();
    for (int i = 0; i < 65536; ++i)
        if (m[i]) {
            out.insert({i % 320, i / 320});
            if (color) {
                EXPECT_EQ(m[i], color) << i % 320 << "," << i / 320;
            }
        }
    return out;
}

std::string show(const Pixels& p) {
    std::string s;
    char buf[32];
    for (const Pixel& q : p) {
        std::snprintf(buf, sizeof buf, "(%d,%d)", q.first, q.second);
        s += buf;
    }
    return s;
}

// The outline of the rectangle with corners (x1, y1) and (x2, y2).
Pixels rectangle_outline(int x1, int y1, int x2, int y2) {
    Pixels out;
    for (int x = x1; x <= x2; ++x) out.insert({x, y1}), out.insert({x, y2});
    for (int y = y1; y <= y2; ++y) out.insert({x1, y}), out.insert({x2, y});
    return out;
}

polygon well_frame() { return tvtest::make_polygon({{4, -5}, {4, 5}, {-4, 5}, {-4, -5}}, 2, 1, 67, 7); }

class Lines : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        vpc::reset();
        setvmode(19);
        create_tables();
    }
    void clear() { fill_screen(0); }
};

TEST_F(Lines, BlineEndpointRules) {
    struct Case {
        int xo, yo, x1, y1;
        std::vector<Pixel> pixels;
    };
    const Case cases[] = {
        {7, 7, 7, 7, {{7, 7}}},
        {0, 0, 10, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}}},
        {10, 0, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}}},
        // x-driven with a slope: the last pixel is one row short, (10, 4).
        {0, 0, 10, 5, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 3}, {8, 3}, {9, 4}, {10, 4}}},
        // Its reverse ends on (0, 1), not (0, 0).
        {10, 5, 0, 0, {{10, 5}, {9, 5}, {8, 5}, {7, 4}, {6, 4}, {5, 3}, {4, 3}, {3, 2}, {2, 2}, {1, 1}, {0, 1}}},
        // y-driven: the column changes right after the first pixel.
        {0, 0, 1, 10, {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9}, {1, 10}}},
        {1, 10, 0, 0, {{1, 10}, {0, 9}, {0, 8}, {0, 7}, {0, 6}, {0, 5}, {0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}}},
        {0, 0, 5, 5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {5, 5, 0, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {20, 3, 20, 0, {{20, 0}, {20, 1}, {20, 2}, {20, 3}}},
        {319, 199, 316, 199, {{316, 199}, {317, 199}, {318, 199}, {319, 199}}},
        // Up and to the right, x-driven: one row change before the last pixel.
        {0, 10, 5, 8, {{0, 10}, {1, 10}, {2, 10}, {3, 9}, {4, 9}, {5, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bline(" + std::to_string(c.xo) + ", " + std::to_string(c.yo) + ", " + std::to_string(c.x1) +
                     ", " + std::to_string(c.y1) + ")");
        clear();
        bline(c.xo, c.yo, c.x1, c.y1, 9);
        const Pixels expected(c.pixels.begin(), c.pixels.end());
        const Pixels got = drawn(9);
        EXPECT_EQ(got, expected) << show(got);
        EXPECT_TRUE(got.count({c.xo, c.yo}));
    }
}

TEST_F(Lines, BlineHasMaxOfDxDyPlusOnePixelsAndKeepsItsEndColumnOrRow) {
    const int ends[][2] = {{60, 3}, {3, 60}, {-50, 17}, {17, -50}, {-40, -40}, {33, -7}, {-7, 33}, {0, 45}, {45, 0}};
    for (const auto& e : ends) {
        clear();
        const int xo = 100, yo = 100, x1 = xo + e[0], y1 = yo + e[1];
        bline(xo, yo, x1, y1, 5);
        const Pixels got = drawn(5);
        const int dx = std::abs(e[0]), dy = std::abs(e[1]);
        EXPECT_EQ(got.size(), static_cast<size_t>(std::max(dx, dy) + 1)) << e[0] << "," << e[1];
        if (dx > dy) {
            EXPECT_TRUE(got.count({x1, dy == 0 ? y1 : y1 - (e[1] > 0 ? 1 : -1)})) << e[0] << "," << e[1];
        } else {
            EXPECT_TRUE(got.count({x1, y1})) << e[0] << "," << e[1];
        }
    }
}

TEST_F(Lines, WellFrameOutline) {
    polygon p = well_frame();
    draw_polygon(&p);
    EXPECT_EQ(drawn(2), rectangle_outline(63, 2, 71, 12));

    clear();
    p.closed = 0;   // no edge back from (63, 2) to (71, 2)
    draw_polygon(&p);
    Pixels open = rectangle_outline(63, 2, 71, 12);
    for (int x = 64; x <= 70; ++x) open.erase({x, 2});
    EXPECT_EQ(drawn(2), open);

    clear();
    p.closed = 1;
    p.b_color = 0x302;   // only the low 8 bits are a colour
    draw_polygon(&p);
    EXPECT_EQ(drawn(2), rectangle_outline(63, 2, 71, 12));
}

TEST_F(Lines, SingleVertexPolygon) {
    polygon p = tvtest::make_polygon({{-4.7f, 3.9999f}}, 7, 1, 10, 10);   // truncated toward zero: (-4, 3)
    p.vertices[1] = {50, 50};                                             // not in use
    draw_polygon(&p);
    EXPECT_EQ(drawn(7), (Pixels{{6, 13}}));

    clear();
    p.closed = 0;
    draw_polygon(&p);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(Lines, VertexCountBeyondTheArrayDrawsTheArray) {
    polygon p = tvtest::make_polygon({}, 3, 1, 100, 100);
    for (int i = 0; i < MAX_VERTICES; ++i) p.vertices[i] = {static_cast<float>(i * 3), static_cast<float>((i % 2) * 5)};
    p.num_vertices = MAX_VERTICES;
    draw_polygon(&p);
    const Pixels all = drawn(3);

    clear();
    p.num_vertices = 1000;   // never past the 16 vertices the polygon has
    draw_polygon(&p);
    EXPECT_EQ(drawn(3), all);
    polygon q = p;
    rotate_polygon(&q, 90);
    scale_polygon(&q, 2.0f);
    EXPECT_EQ(q.lxo, p.lxo);
}

TEST_F(Lines, TablesHoldTheirAngles) {
    EXPECT_EQ(sin_look[0], 0.0f);
    EXPECT_EQ(cos_look[0], 1.0f);
    EXPECT_EQ(sin_look[90], 1.0f);
    EXPECT_NEAR(cos_look[90], 1.3268e-6, 1e-9);   // the factor is 3.14159 / 180
    EXPECT_GT(cos_look[90], 0.0f);
    EXPECT_EQ(cos_look[180], -1.0f);
    EXPECT_NEAR(sin_look[180], 2.6536e-6, 1e-9);
    EXPECT_EQ(cos_look[360], 1.0f);
    EXPECT_NEAR(sin_look[30], 0.5, 1e-5);
    EXPECT_NEAR(cos_look[60], 0.5, 1e-5);
    EXPECT_NEAR(sin_look[270], -1.0, 1e-9);
    for (int i = 0; i <= 360; ++i)
        EXPECT_NEAR(sin_look[i] * sin_look[i] + cos_look[i] * cos_look[i], 1.0, 1e-6) << i;
}

TEST_F(Lines, RotationByTableAngles) {
    polygon p = tvtest::make_polygon({{4, -5}}, 4, 1, 100, 100);
    rotate_polygon(&p, 90);
    EXPECT_NEAR(p.vertices[0].x, 5.0000052, 1e-6);
    EXPECT_NEAR(p.vertices[0].y, 3.9999933, 1e-6);
    EXPECT_LT(p.vertices[0].y, 4.0f);
    draw_polygon(&p);
    EXPECT_EQ(drawn(4), (Pixels{{105, 103}}));   // offset (5, 3), not (5, 4)

    struct Case {
        int angle;
        int same_as;   // the table entry it uses
    };
    const Case cases[] = {{-90, 270}, {-1, 359}, {-180, 180}, {45, 45}};
    for (const Case& c : cases) {
        polygon a = tvtest::make_polygon({{4, -5}, {-7.5f, 2.25f}}), b = a;
        rotate_polygon(&a, c.angle);
        rotate_polygon(&b, c.same_as);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(a.vertices[i].x, b.vertices[i].x) << c.angle;
            EXPECT_EQ(a.vertices[i].y, b.vertices[i].y) << c.angle;
        }
    }
    // -90 turns (4, -5) counter-clockwise on screen: to about (-5, -4).
    polygon n = tvtest::make_polygon({{4, -5}});
    rotate_polygon(&n, -90);
    EXPECT_NEAR(n.vertices[0].x, -5.0, 1e-4);
    EXPECT_NEAR(n.vertices[0].y, -4.0, 1e-4);
}

TEST_F(Lines, RotationByNoTurnKeepsTheVertices) {
    for (int angle : {0, -360}) {
        polygon p = well_frame();
        rotate_polygon(&p, angle);
        const polygon w = well_frame();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(p.vertices[i].x, w.vertices[i].x) << angle;
            EXPECT_EQ(p.vertices[i].y, w.vertices[i].y) << angle;
        }
    }
}

TEST_F(Lines, RotationBeyondOneTurnIsTakenModulo360) {
    for (int angle : {450, -450, 720, 100000, -100001}) {
        const int reduced = ((angle % 360) + 360) % 360;
        polygon a = well_frame(), b = well_frame();
        rotate_polygon(&a, angle);
        rotate_polygon(&b, reduced);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(a.vertices[i].x, b.vertices[i].x) << angle;
            EXPECT_EQ(a.vertices[i].y, b.vertices[i].y) << angle;
        }
    }
}

TEST_F(Lines, MovingScalingAndRotatingTouchTheirOwnFields) {
    polygon p = well_frame();
    p.vertices[4] = {99, 99};   // beyond num_vertices
    translate_polygon(&p, -3, 20);
    EXPECT_EQ(p.lxo, 64);
    EXPECT_EQ(p.lyo, 27);
    EXPECT_EQ(p.vertices[0].x, 4.0f);
    EXPECT_EQ(p.vertices[0].y, -5.0f);

    scale_polygon(&p, 2.5f);
    EXPECT_EQ(p.lxo, 64);
    EXPECT_EQ(p.lyo, 27);
    EXPECT_EQ(p.vertices[0].x, 10.0f);
    EXPECT_EQ(p.vertices[0].y, -12.5f);
    EXPECT_EQ(p.vertices[3].x, -10.0f);
    EXPECT_EQ(p.vertices[4].x, 99.0f);

    scale_polygon(&p, -1.0f);   // mirrored through the origin
    EXPECT_EQ(p.vertices[0].x, -10.0f);
    EXPECT_EQ(p.vertices[0].y, 12.5f);

    rotate_polygon(&p, 30);
    EXPECT_EQ(p.lxo, 64);
    EXPECT_EQ(p.lyo, 27);
    EXPECT_EQ(p.vertices[4].x, 99.0f);
    EXPECT_EQ(p.vertices[4].y, 99.0f);
    EXPECT_EQ(p.b_color, 2);
    EXPECT_EQ(p.closed, 1);

    // The moved, scaled frame still draws about its new origin.
    clear();
    polygon f = well_frame();
    scale_polygon(&f, 2.0f);
    translate_polygon(&f, 100, 100);
    draw_polygon(&f);
    EXPECT_EQ(drawn(2), rectangle_outline(159, 97, 175, 117));
}

} // namespace

namespace {

// The offsets bline's walk visits, in the display segment's 16-bit offset
// arithmetic (a far pointer moved by +-1 and +-320, wrapping at 64 KiB).
std::set<uint16_t> bline_offsets(int xo, int yo, int x1, int y1) {
    std::set<uint16_t> out;
    uint16_t o = static_cast<uint16_t>(static_cast<unsigned>(yo) * 320u + static_cast<unsigned>(xo));
    long long dx = static_cast<long long>(x1) - xo, dy = static_cast<long long>(y1) - yo;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -320 : 320;
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    long long error = 0;
    const long long n = dx > dy ? dx : dy;
    for (long long i = 0; i <= n; ++i) {
        out.insert(o);
        if (dx > dy) {
            error += dy;
            if (error > dx) error -= dx, o = static_cast<uint16_t>(o + sy);
            o = static_cast<uint16_t>(o + sx);
        } else {
            error += dx;
            if (error > 0) error -= dy, o = static_cast<uint16_t>(o + sx);
            o = static_cast<uint16_t>(o + sy);
        }
    }
    return out;
}

} // namespace

// Plain video memory (mode 13h) takes bline's stores directly, unchained
// memory with all four planes enabled through the VGA's write handler; both
// get the same offsets, wrapping at 64 KiB where a line runs past the
// segment's end or start.
TEST_F(Lines, BlineWritesTheSameOffsetsDirectlyAndThroughTheVgaHandler) {
    struct Case {
        int xo, yo, x1, y1;
    };
    const Case cases[] = {
        {3, 5, 290, 181},      // shallow, down to the right
        {290, 181, 3, 5},      // the same reversed
        {17, 2, 40, 199},      // steep
        {250, 190, 30, 240},   // past the end of the segment (offsets above FFFFh)
        {10, 20, -40, -25},    // before its start
        {-5, 100, 400, 90},    // off both sides of the screen
        {160, 100, 160, 100},  // one pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bline(" + std::to_string(c.xo) + ", " + std::to_string(c.yo) + ", " + std::to_string(c.x1) +
                     ", " + std::to_string(c.y1) + ")");
        const std::set<uint16_t> expected = bline_offsets(c.xo, c.yo, c.x1, c.y1);

        setvmode(19);
        fill_screen(0);
        bline(c.xo, c.yo, c.x1, c.y1, 9);
        std::set<uint16_t> direct;
        for (int i = 0; i < 65536; ++i)
            if (vpc::vga_memory()[i]) direct.insert(static_cast<uint16_t>(i));
        EXPECT_EQ(direct, expected);

        set_mode_z();
        dos::outpw(0x3C4, 0x0F02);   // all four planes
        bline(c.xo, c.yo, c.x1, c.y1, 9);
        std::set<uint16_t> planes[4];
        for (int i = 0; i < 65536; ++i)
            for (int p = 0; p < 4; ++p)
                if (vpc::vga_memory()[i * 4 + p]) {
                    EXPECT_EQ(vpc::vga_memory()[i * 4 + p], 9);
                    planes[p].insert(static_cast<uint16_t>(i));
                }
        for (int p = 0; p < 4; ++p) EXPECT_EQ(planes[p], expected) << "plane " << p;
    }
}
