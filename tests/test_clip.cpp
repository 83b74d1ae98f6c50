// Clipping to the window held in the poly_clip_* globals: clip_line's cases,
// including those near the window's corners, clipped polygon outlines and the
// window's border.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "gamelib/graph3.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

#include "polyutil.h"

namespace {

using Pixel = std::pair<int, int>;
using Pixels = std::set<Pixel>;

Pixels drawn() {
    Pixels out;
    const uint8_t* m = vpc::vga_memory();
    for (int i = 0; i < 65536; ++i)
        if (m[i]) out.insert({i % 320, i / 320});
    return out;
}

bool in_window(int x, int y) {
    return x >= poly_clip_min_x && x <= poly_clip_max_x && y >= poly_clip_min_y && y <= poly_clip_max_y;
}

class Clip : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        vpc::reset();
        setvmode(19);
        saved_[0] = poly_clip_min_x;
        saved_[1] = poly_clip_min_y;
        saved_[2] = poly_clip_max_x;
        saved_[3] = poly_clip_max_y;
    }
    void TearDown() override {
        poly_clip_min_x = saved_[0];
        poly_clip_min_y = saved_[1];
        poly_clip_max_x = saved_[2];
        poly_clip_max_y = saved_[3];
    }

private:
    int saved_[4] = {};
};

TEST_F(Clip, InitialWindowIsTheSquareAroundTheCentre) {
    EXPECT_EQ(poly_clip_min_x, 130);
    EXPECT_EQ(poly_clip_min_y, 70);
    EXPECT_EQ(poly_clip_max_x, 190);
    EXPECT_EQ(poly_clip_max_y, 130);
}

struct Segment {
    int x1, y1, x2, y2;
};
std::string name(const Segment& s) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "(%d, %d) to (%d, %d)", s.x1, s.y1, s.x2, s.y2);
    return buf;
}

TEST_F(Clip, ClipLineCases) {
    struct Case {
        Segment in;
        int result;
        Segment out;
    };
    const Case cases[] = {
        {{140, 80, 180, 120}, 1, {140, 80, 180, 120}},    // both inside
        {{130, 70, 190, 130}, 1, {130, 70, 190, 130}},    // the border is inside
        {{0, 0, 100, 50}, 0, {0, 0, 100, 50}},            // both left of the window
        {{129, 70, 129, 130}, 0, {129, 70, 129, 130}},    // one column left of it
        {{191, 0, 300, 199}, 0, {191, 0, 300, 199}},      // both right
        {{0, 131, 319, 199}, 0, {0, 131, 319, 199}},      // both below
        {{0, 69, 319, 0}, 0, {0, 69, 319, 0}},            // both above
        {{100, 100, 160, 100}, 1, {130, 100, 160, 100}},  // end point 1 moves
        {{160, 100, 100, 100}, 1, {160, 100, 130, 100}},  // end point 2 moves
        {{160, 100, 160, 500}, 1, {160, 100, 160, 130}},  // vertical: no crossing of a vertical edge
        {{160, 0, 160, 199}, 1, {160, 70, 160, 130}},
        {{0, 100, 319, 100}, 1, {130, 100, 190, 100}},
        {{0, 0, 319, 199}, 1, {130, 81, 190, 119}},
        {{120, 60, 200, 140}, 1, {130, 70, 190, 130}},
        {{200, 140, 120, 60}, 1, {190, 130, 130, 70}},
        // End point 1 is measured from end point 2 as already moved: (130, 112),
        // where the original (157, 64) would give (130, 111).
        {{86, 188, 157, 64}, 1, {130, 112, 154, 70}},
        // Near a corner: one end point placed, the other left outside.
        {{62, 108, 248, 169}, 1, {130, 130, 248, 169}},
        // Within half a pixel of a corner: both end points on the corner.
        {{74, 7, 251, 103}, 1, {190, 70, 190, 70}},
        // Both outside, the segment misses the window past a corner.
        {{100, 0, 200, 60}, 0, {100, 0, 200, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.in));
        int x1 = c.in.x1, y1 = c.in.y1, x2 = c.in.x2, y2 = c.in.y2;
        EXPECT_EQ(clip_line(&x1, &y1, &x2, &y2), c.result);
        EXPECT_EQ(x1, c.out.x1);
        EXPECT_EQ(y1, c.out.y1);
        EXPECT_EQ(x2, c.out.x2);
        EXPECT_EQ(y2, c.out.y2);
    }
}

TEST_F(Clip, OneEndPointInsideAlwaysGivesAnInsideSegment) {
    const Pixel insiders[] = {{130, 70}, {190, 130}, {160, 100}, {131, 129}, {189, 71}};
    int checked = 0;
    for (const Pixel& a : insiders) {
        for (int x = -40; x <= 360; x += 23)
            for (int y = -40; y <= 240; y += 17) {
                if (in_window(x, y)) continue;
                for (int order = 0; order < 2; ++order) {
                    int x1 = a.first, y1 = a.second, x2 = x, y2 = y;
                    if (order) std::swap(x1, x2), std::swap(y1, y2);
                    const Segment s{x1, y1, x2, y2};
                    ASSERT_EQ(clip_line(&x1, &y1, &x2, &y2), 1) << name(s);
                    ASSERT_TRUE(in_window(x1, y1)) << name(s) << " -> " << x1 << "," << y1;
                    ASSERT_TRUE(in_window(x2, y2)) << name(s) << " -> " << x2 << "," << y2;
                    // The inside end point stays where it was.
                    EXPECT_EQ(order ? Pixel(x2, y2) : Pixel(x1, y1), a);
                    ++checked;
                }
            }
    }
    EXPECT_GT(checked, 1000);
}

TEST_F(Clip, ClipLineFollowsTheWindowGlobals) {
    poly_clip_min_x = 0;
    poly_clip_min_y = 0;
    poly_clip_max_x = 319;
    poly_clip_max_y = 199;
    int x1 = -10, y1 = 100, x2 = 400, y2 = 100;
    EXPECT_EQ(clip_line(&x1, &y1, &x2, &y2), 1);
    EXPECT_EQ(Pixel(x1, y1), Pixel(0, 100));
    EXPECT_EQ(Pixel(x2, y2), Pixel(319, 100));
}

TEST_F(Clip, FarAwayEndPointsDoNotOverflow) {
    int x1 = -2000000000, y1 = -2000000000, x2 = 2000000000, y2 = 2000000000;
    EXPECT_EQ(clip_line(&x1, &y1, &x2, &y2), 1);
    EXPECT_TRUE(in_window(x1, y1));
    EXPECT_TRUE(in_window(x2, y2));
}

TEST_F(Clip, DrawBoundaryOutlinesTheWindow) {
    draw_boundary(0x10F);   // low 8 bits: colour 15
    Pixels expected;
    for (int x = 130; x <= 190; ++x) expected.insert({x, 70}), expected.insert({x, 130});
    for (int y = 70; y <= 130; ++y) expected.insert({130, y}), expected.insert({190, y});
    EXPECT_EQ(drawn(), expected);
    for (const Pixel& p : expected) EXPECT_EQ(vpc::vga_memory()[p.second * 320 + p.first], 15);

    fill_screen(0);
    poly_clip_min_x = 10;
    poly_clip_min_y = 20;
    poly_clip_max_x = 12;
    poly_clip_max_y = 21;
    draw_boundary(3);
    EXPECT_EQ(drawn(), (Pixels{{10, 20}, {11, 20}, {12, 20}, {10, 21}, {11, 21}, {12, 21}}));
}

polygon two_point(float ax, float ay, float bx, float by, int closed) {
    return tvtest::make_polygon({{ax, ay}, {bx, by}}, 6, closed);
}

TEST_F(Clip, DrawPolygonClipDrawsTheClippedEdges) {
    polygon p = two_point(100, 100, 160, 100, 0);
    draw_polygon_clip(&p);
    Pixels expected;
    for (int x = 130; x <= 160; ++x) expected.insert({x, 100});
    EXPECT_EQ(drawn(), expected);
    EXPECT_EQ(p.vertices[0].x, 100.0f);   // the polygon itself is not changed

    // An edge wholly outside draws nothing; local origin and truncation apply.
    fill_screen(0);
    polygon q = two_point(-0.5f, 10.9f, 100.9f, 10.2f, 1);
    q.lxo = 60;
    q.lyo = 30;   // (60, 40) to (160, 40): above the window
    draw_polygon_clip(&q);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(Clip, ClippedOutlineMatchesTheUnclippedOneInsideTheWindow) {
    polygon p = tvtest::make_polygon({{-20, -20}, {20, -20}, {20, 20}, {-20, 20}}, 4, 1, 160, 100);
    draw_polygon(&p);
    const Pixels plain = drawn();
    fill_screen(0);
    draw_polygon_clip(&p);
    EXPECT_EQ(drawn(), plain);
}

TEST_F(Clip, LargePolygonIsCutAtTheWindow) {
    // A wedge from (10, 80) to (310, 100) and back to (10, 120): its two long
    // edges cross the window, the short one lies left of it.
    polygon p = tvtest::make_polygon({{-150, -20}, {150, 0}, {-150, 20}}, 4, 1, 160, 100);
    draw_polygon_clip(&p);
    const Pixels got = drawn();
    fill_screen(0);
    bline(130, 88, 190, 92, 4);
    bline(190, 108, 130, 112, 4);
    EXPECT_EQ(got, drawn());
    for (const Pixel& q : got) EXPECT_TRUE(in_window(q.first, q.second)) << q.first << "," << q.second;
}

// bline's walk from (x0, y0) to (x1, y1), step by step as bline takes it but
// on coordinates, keeping the pixels inside the window.  The walk is
// monotone in x and in y, so once it has been inside and left, nothing later
// comes back: the model stops there, which keeps far end points cheap.
Pixels bline_in_window_model(int x0, int y0, int x1, int y1) {
    Pixels out;
    long long x = x0, y = y0;
    long long dx = static_cast<long long>(x1) - x0, dy = static_cast<long long>(y1) - y0;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    if (dx < 0) dx = -dx;
    if (dy < 0) dy = -dy;
    long long error = 0;
    const long long steps = dx > dy ? dx : dy;
    bool was_inside = false;
    for (long long i = 0; i <= steps; ++i) {
        const bool in = x >= poly_clip_min_x && x <= poly_clip_max_x && y >= poly_clip_min_y && y <= poly_clip_max_y;
        if (in) out.insert({static_cast<int>(x), static_cast<int>(y)});
        if (was_inside && !in) break;
        was_inside = was_inside || in;
        if (dx > dy) {
            error += dy;
            if (error > dx) error -= dx, y += sy;
            x += sx;
        } else {
            error += dx;
            if (error > 0) error -= dy, x += sx;
            y += sy;
        }
    }
    return out;
}

// What draw_polygon_clip must draw of one edge: clip_line's segment as bline
// walks it, inside the window only.
Pixels clipped_edge_model(const Segment& s) {
    int x1 = s.x1, y1 = s.y1, x2 = s.x2, y2 = s.y2;
    if (!clip_line(&x1, &y1, &x2, &y2)) return {};
    return bline_in_window_model(x1, y1, x2, y2);
}

TEST_F(Clip, CornerCaseEdgeDrawsBlinesPixelsInsideTheWindow) {
    // clip_line gives (130, 130) to (248, 169): end point 2 stays outside.
    // bline's first four pixels run along the window's bottom row, the fifth
    // steps down out of it.
    polygon p = two_point(62, 108, 248, 169, 0);
    draw_polygon_clip(&p);
    const Pixels expected{{130, 130}, {131, 130}, {132, 130}, {133, 130}};
    EXPECT_EQ(drawn(), expected);
    for (const Pixel& q : expected) EXPECT_EQ(vpc::vga_memory()[q.second * 320 + q.first], 6);

    // The same pixels as bline itself draws there.
    fill_screen(0);
    bline(130, 130, 248, 169, 6);
    Pixels inside;
    for (const Pixel& q : drawn())
        if (in_window(q.first, q.second)) inside.insert(q);
    EXPECT_EQ(inside, expected);
}

TEST_F(Clip, CornerCaseEdgesDrawOnlyInsideTheWindow) {
    // clip_line leaves one end point outside for these, some of them off the
    // screen, where a line would wrap through the whole window, some far off.
    const Segment corner_cases[] = {{62, 108, 248, 169},      {27, 92, 568, 294},        {419, -12, -165, 351},
                                    {182, 216, 204, -17},     {95, 102, 1145, -872},     {303, 61, -1687, 1283},
                                    {95, 79, 310496, -81020}, {106, 121, 380564, 149458}, {193, 71, -397970, -186733},
                                    {188, 20, 310, 2936},      {159, -21, -216, 1147},    {14, 82, 1787645014, -191639918}};
    for (const Segment& s : corner_cases) {
        SCOPED_TRACE(name(s));
        fill_screen(0);
        int x1 = s.x1, y1 = s.y1, x2 = s.x2, y2 = s.y2;
        ASSERT_EQ(clip_line(&x1, &y1, &x2, &y2), 1);
        ASSERT_FALSE(in_window(x1, y1) && in_window(x2, y2));

        polygon p = two_point(static_cast<float>(s.x1), static_cast<float>(s.y1), static_cast<float>(s.x2),
                              static_cast<float>(s.y2), 0);
        // The float vertices round the far one; the model takes what the
        // polygon holds.
        const Segment held{static_cast<int>(p.vertices[0].x), static_cast<int>(p.vertices[0].y),
                           static_cast<int>(p.vertices[1].x), static_cast<int>(p.vertices[1].y)};
        draw_polygon_clip(&p);
        const Pixels got = drawn();
        EXPECT_EQ(got, clipped_edge_model(held));
        EXPECT_FALSE(got.empty());
        for (const Pixel& q : got) EXPECT_TRUE(in_window(q.first, q.second)) << q.first << "," << q.second;
    }
}

TEST_F(Clip, PolygonWithACornerCaseEdge) {
    // A triangle whose first edge is the corner case above; its other two
    // edges each have one end point inside the window.
    polygon p = tvtest::make_polygon({{62, 108}, {248, 169}, {160, 100}}, 9, 1);
    draw_polygon_clip(&p);
    Pixels expected;
    for (const Segment& e : {Segment{62, 108, 248, 169}, Segment{248, 169, 160, 100}, Segment{160, 100, 62, 108}})
        for (const Pixel& q : clipped_edge_model(e)) expected.insert(q);
    EXPECT_EQ(drawn(), expected);
    EXPECT_TRUE(expected.count({133, 130})) << "the corner edge's own pixels are there";
    for (const Pixel& q : drawn()) EXPECT_TRUE(in_window(q.first, q.second)) << q.first << "," << q.second;
}

} // namespace
