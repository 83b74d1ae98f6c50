// The window's presentation arithmetic, without a window: the 4:3 viewport,
// the nearest-pixel maps, the changed rectangles between two frames, and
// that redrawing only those rectangles gives the same window as a full
// redraw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "../vpc/src/backends/window/present.h"

namespace {

using vpc::PixelRect;

std::string str(const PixelRect& r) {
    return "{" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," +
           std::to_string(r.h) + "}";
}

std::string str(const std::vector<PixelRect>& rs) {
    std::string s;
    for (const PixelRect& r : rs) s += str(r);
    return s;
}

// --- viewport ---------------------------------------------------------------------------

TEST(Present, ViewportIsTheLargestCentred4By3Rectangle) {
    struct Case {
        int w, h;
        PixelRect want;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},     // exactly 4:3
        {960, 720, {0, 0, 960, 720}},
        {1000, 600, {100, 0, 800, 600}},  // wide: bars left and right
        {500, 700, {0, 162, 500, 375}},   // tall: bars above and below (325 rows, odd)
        {961, 720, {0, 0, 960, 720}},     // one column too many: the bar rounds down to 0
        {1001, 601, {100, 0, 801, 601}},  // 4 * 601 / 3 = 801.33
        {1000, 602, {98, 0, 803, 602}},   // 4 * 602 / 3 = 802.67, rounded up
        {1, 1, {0, 0, 1, 1}},
        {1, 1000, {0, 499, 1, 1}},        // never narrower than one pixel
        {0, 0, {0, 0, 0, 0}},
        {0, 480, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str(vpc::viewport_in(c.w, c.h)), str(c.want)) << c.w << " x " << c.h;
    }
}

// --- scale maps -------------------------------------------------------------------------

// A frame whose every pixel holds its own index (as R, G, B), so that a
// window pixel tells which frame pixel it shows.
std::vector<uint32_t> indexed_frame(int w, int h) {
    std::vector<uint32_t> f(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint32_t>(i) | 0xFF000000u;
    return f;
}

// Window pixels in the frame's own byte order, alpha set.
const vpc::PixelLayout SAME_ORDER{0, 8, 16, 0, 0, 0, 0xFF000000u};
constexpr uint32_t BAR = 0x00000000u;       // alpha 0: never a picture pixel
constexpr uint32_t UNDRAWN = 0x5A5A5A5Au;   // alpha 5A: never written

struct Window {
    int w, h;
    std::vector<uint32_t> px;
    Window(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_, UNDRAWN) {}
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    int pitch() const { return w * 4; }
};

void draw_all(const vpc::ScaleMap& map, const std::vector<uint32_t>& frame, Window& win) {
    vpc::fill_bars(map, win.px.data(), win.pitch(), BAR);
    vpc::scale_into(map, frame.data(), map.view, win.px.data(), win.pitch(), SAME_ORDER);
}

struct MapCase {
    int src_w, src_h, win_w, win_h;
};

std::string map_case_name(const ::testing::TestParamInfo<MapCase>& i) {
    const MapCase& c = i.param;
    return std::to_string(c.src_w) + "x" + std::to_string(c.src_h) + "_in_" + std::to_string(c.win_w) + "x" +
           std::to_string(c.win_h);
}

// Windows whose viewport is at least as large as the frame.
class MagnifyTest : public ::testing::TestWithParam<MapCase> {};
// Any window, including those smaller than the frame.
class ScaleMapTest : public ::testing::TestWithParam<MapCase> {};

// Every window pixel inside the viewport shows the frame pixel under its
// centre (the nearest one), every pixel outside is a bar, and every frame
// pixel is shown.
TEST_P(MagnifyTest, EveryWindowPixelShowsTheFramePixelUnderItsCentre) {
    const MapCase c = GetParam();
    vpc::ScaleMap map;
    vpc::build_scale_map(map, c.src_w, c.src_h, c.win_w, c.win_h);
    const PixelRect v = map.view;
    ASSERT_EQ(str(v), str(vpc::viewport_in(c.win_w, c.win_h)));
    const std::vector<uint32_t> frame = indexed_frame(c.src_w, c.src_h);
    Window win(c.win_w, c.win_h);
    draw_all(map, frame, win);

    std::vector<int> shown(frame.size(), 0);
    for (int y = 0; y < c.win_h; ++y)
        for (int x = 0; x < c.win_w; ++x) {
            const uint32_t p = win.at(x, y);
            const bool inside = x >= v.x && x < v.x + v.w && y >= v.y && y < v.y + v.h;
            if (!inside) {
                ASSERT_EQ(p, BAR) << "window pixel (" << x << ", " << y << ") outside the viewport";
                continue;
            }
            ASSERT_EQ(p >> 24, 0xFFu) << "window pixel (" << x << ", " << y << ") not drawn";
            const int n = static_cast<int>(p & 0xFFFFFF);
            ASSERT_LT(n, c.src_w * c.src_h);
            const int sx = n % c.src_w, sy = n / c.src_w;
            // Centre of viewport column i is i + 1/2; frame column s covers
            // [s * v.w / src_w, (s + 1) * v.w / src_w).  In integers:
            const int64_t cx = 2 * (x - v.x) + 1, cy = 2 * (y - v.y) + 1;
            ASSERT_TRUE(2LL * sx * v.w <= cx * c.src_w && cx * c.src_w < 2LL * (sx + 1) * v.w)
                << "window column " << x << " shows frame column " << sx;
            ASSERT_TRUE(2LL * sy * v.h <= cy * c.src_h && cy * c.src_h < 2LL * (sy + 1) * v.h)
                << "window row " << y << " shows frame row " << sy;
            ++shown[n];
        }
    for (size_t n = 0; n < shown.size(); ++n)
        ASSERT_GT(shown[n], 0) << "frame pixel " << n % c.src_w << ", " << n / c.src_w << " never shown";
}

#define MAGNIFYING_WINDOWS                                                                              \
    MapCase{320, 200, 640, 480},       /* scale 2 */                                                   \
        MapCase{320, 200, 960, 720},   /* scale 3 */                                                   \
        MapCase{320, 200, 1000, 600},  /* wide, odd factors */                                         \
        MapCase{320, 200, 500, 700},   /* tall, odd rows */                                            \
        MapCase{320, 400, 640, 480},   /* mode Z */                                                    \
        MapCase{640, 200, 640, 480}    /* text mode */
#define SHRINKING_WINDOWS                                                                               \
    MapCase{640, 200, 320, 240},       /* text mode at scale 1 */                                      \
        MapCase{320, 400, 320, 240},   /* mode Z at scale 1 */                                         \
        MapCase{320, 200, 160, 120}    /* the smallest window */

INSTANTIATE_TEST_SUITE_P(Windows, MagnifyTest, ::testing::Values(MAGNIFYING_WINDOWS), map_case_name);
INSTANTIATE_TEST_SUITE_P(Windows, ScaleMapTest, ::testing::Values(MAGNIFYING_WINDOWS, SHRINKING_WINDOWS),
                         map_case_name);

// A window smaller than the frame shows the average of the frame pixels
// each window pixel covers, so that no frame row or column (a glyph's
// stroke, a one-line rule) is dropped.
TEST(Present, AShrunkPictureAveragesAndDropsNothing) {
    // Text mode at scale 1: columns alternately black and white are grey.
    {
        vpc::ScaleMap map;
        vpc::build_scale_map(map, 640, 200, 320, 240);
        std::vector<uint32_t> frame(640 * 200);
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = (i % 2) ? 0xFFFFFFFFu : 0xFF000000u;
        Window win(320, 240);
        draw_all(map, frame, win);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) ASSERT_EQ(win.at(x, y), 0xFF808080u) << x << ", " << y;
    }
    // Any single frame row or column, lit on black, lights some window pixel.
    for (const MapCase& c : {MapCase{640, 200, 320, 240}, MapCase{320, 400, 320, 240}, MapCase{320, 200, 160, 120}}) {
        vpc::ScaleMap map;
        vpc::build_scale_map(map, c.src_w, c.src_h, c.win_w, c.win_h);
        const PixelRect v = map.view;
        Window win(c.win_w, c.win_h);
        for (int row = 0; row < c.src_h; ++row) {
            std::vector<uint32_t> frame(static_cast<size_t>(c.src_w) * c.src_h, 0xFF000000u);
            std::fill(frame.begin() + static_cast<std::ptrdiff_t>(row) * c.src_w,
                      frame.begin() + static_cast<std::ptrdiff_t>(row + 1) * c.src_w, 0xFFFFFFFFu);
            vpc::scale_into(map, frame.data(), PixelRect{v.x, v.y, 1, v.h}, win.px.data(), win.pitch(), SAME_ORDER);
            bool lit = false;
            for (int y = v.y; y < v.y + v.h; ++y) lit |= win.at(v.x, y) != 0xFF000000u;
            ASSERT_TRUE(lit) << "frame row " << row << " dropped in " << map_case_name({c, 0});
        }
        for (int col = 0; col < c.src_w; ++col) {
            std::vector<uint32_t> frame(static_cast<size_t>(c.src_w) * c.src_h, 0xFF000000u);
            for (int y = 0; y < c.src_h; ++y) frame[static_cast<size_t>(y) * c.src_w + col] = 0xFFFFFFFFu;
            vpc::scale_into(map, frame.data(), PixelRect{v.x, v.y, v.w, 1}, win.px.data(), win.pitch(), SAME_ORDER);
            bool lit = false;
            for (int x = v.x; x < v.x + v.w; ++x) lit |= win.at(x, v.y) != 0xFF000000u;
            ASSERT_TRUE(lit) << "frame column " << col << " dropped in " << map_case_name({c, 0});
        }
    }
}

// At scale 2 (640 x 480) every frame column is two window columns and the
// rows are 2 or 3 window rows high (2.4 on average), never anything else.
TEST(Present, ScaleTwoGivesWholeColumnsAndRowsOfTwoOrThree) {
    vpc::ScaleMap map;
    vpc::build_scale_map(map, 320, 200, 640, 480);
    for (int s = 0; s < 320; ++s) EXPECT_EQ(map.first_x[s + 1] - map.first_x[s], 2) << "column " << s;
    int threes = 0;
    for (int s = 0; s < 200; ++s) {
        const int rows = map.first_y[s + 1] - map.first_y[s];
        EXPECT_TRUE(rows == 2 || rows == 3) << "row " << s << " is " << rows << " high";
        threes += rows == 3;
    }
    EXPECT_EQ(threes, 80);   // 200 * 2 + 80 = 480
}

// window_rect_of gives exactly the window pixels that show any of the frame
// rectangle: those that change when the rectangle turns from black to white.
TEST(Present, WindowRectIsExactlyThePixelsShowingTheFrameRect) {
    struct Case {
        int src_w, src_h, win_w, win_h;
        PixelRect src;
    };
    const Case cases[] = {
        {320, 200, 640, 480, {0, 0, 1, 1}},
        {320, 200, 640, 480, {319, 199, 1, 1}},
        {320, 200, 1000, 600, {100, 57, 17, 9}},
        {320, 200, 500, 700, {3, 198, 300, 2}},
        {640, 200, 320, 240, {1, 5, 1, 1}},        // shrunk: half a window pixel
        {640, 200, 320, 240, {1, 5, 2, 1}},        // straddles two window columns
        {320, 400, 320, 240, {0, 2, 320, 1}},      // mode Z, shrunk: one of the rows averaged
        {320, 200, 640, 480, {300, 190, 50, 50}},  // partly outside the frame
    };
    for (const Case& c : cases) {
        vpc::ScaleMap map;
        vpc::build_scale_map(map, c.src_w, c.src_h, c.win_w, c.win_h);
        std::vector<uint32_t> dark(static_cast<size_t>(c.src_w) * c.src_h, 0xFF000000u), lit = dark;
        for (int y = c.src.y; y < std::min(c.src_h, c.src.y + c.src.h); ++y)
            for (int x = c.src.x; x < std::min(c.src_w, c.src.x + c.src.w); ++x)
                lit[static_cast<size_t>(y) * c.src_w + x] = 0xFFFFFFFFu;
        Window before(c.win_w, c.win_h), after(c.win_w, c.win_h);
        draw_all(map, dark, before);
        draw_all(map, lit, after);
        int x0 = c.win_w, y0 = c.win_h, x1 = -1, y1 = -1, count = 0;
        for (int y = 0; y < c.win_h; ++y)
            for (int x = 0; x < c.win_w; ++x) {
                if (before.at(x, y) == after.at(x, y)) continue;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                ++count;
            }
        const PixelRect got = vpc::window_rect_of(map, c.src);
        const PixelRect want = count ? PixelRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1} : PixelRect{};
        EXPECT_EQ(str(got), str(want)) << "frame rect " << str(c.src) << " in " << c.win_w << " x " << c.win_h;
        EXPECT_EQ(count, want.w * want.h) << "the pixels showing " << str(c.src) << " are not one rectangle";
    }
}

// --- changed rectangles -------------------------------------------------------------------

// Two 320 x 200 frames, the second with a few pixels changed.
struct ChangedRects : ::testing::Test {
    static constexpr int W = 320, H = 200;
    std::vector<uint32_t> before = std::vector<uint32_t>(W * H, 0xFF808080u);
    std::vector<uint32_t> after = before;
    std::vector<PixelRect> rects;
    void change(int x, int y) { after[static_cast<size_t>(y) * W + x] ^= 0x00FFFFFFu; }
    std::string found(int max_rects = 8) {
        vpc::find_changed_rects(before.data(), after.data(), W, H, max_rects, rects);
        return str(rects);
    }
};

TEST_F(ChangedRects, NoChangeGivesNoRectangle) { EXPECT_EQ(found(), ""); }

TEST_F(ChangedRects, OnePixel) {
    change(5, 7);
    EXPECT_EQ(found(), "{5,7,1,1}");
}

TEST_F(ChangedRects, TheFrameCornersAreTheirOwnRectangles) {
    change(0, 0);
    change(319, 199);
    EXPECT_EQ(found(), "{0,0,1,1}{319,199,1,1}");
}

TEST_F(ChangedRects, ConsecutiveRowsJoinAndSpanTheirColumns) {
    change(10, 20);
    change(12, 21);
    change(8, 22);
    change(150, 100);   // rows apart: a rectangle of its own
    EXPECT_EQ(found(), "{8,20,5,3}{150,100,1,1}");
}

TEST_F(ChangedRects, WholeRowsAndAWholeFrame) {
    for (int x = 0; x < W; ++x) change(x, 50);
    EXPECT_EQ(found(), "{0,50,320,1}");
    for (int y = 0; y < H; ++y) change(0, y);
    EXPECT_EQ(found(), "{0,0,320,200}");   // column 0 everywhere, row 50 whole
}

// Beyond the limit the neighbours that add the fewest unchanged pixels join.
TEST_F(ChangedRects, TooManyRectanglesJoinCheapestFirst) {
    for (int y : {0, 2, 100, 102, 199}) change(0, y);
    EXPECT_EQ(found(8), "{0,0,1,1}{0,2,1,1}{0,100,1,1}{0,102,1,1}{0,199,1,1}");
    EXPECT_EQ(found(3), "{0,0,1,3}{0,100,1,3}{0,199,1,1}");
    EXPECT_EQ(found(2), "{0,0,1,3}{0,100,1,100}");
    EXPECT_EQ(found(1), "{0,0,1,200}");
    EXPECT_EQ(found(0), "{0,0,1,200}");   // at least one
}

// Scattered changes: the rectangles cover every changed pixel, do not overlap
// and stay inside the frame.
TEST_F(ChangedRects, RectanglesCoverEveryChangeWithoutOverlap) {
    uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1103515245u + 12345u;
        change(static_cast<int>((seed >> 8) % W), static_cast<int>((seed >> 20) % H));
    }
    for (int max_rects : {1, 4, 8, 1000}) {
        found(max_rects);
        ASSERT_FALSE(rects.empty());
        EXPECT_LE(rects.size(), static_cast<size_t>(max_rects));
        std::vector<int> cover(W * H, 0);
        for (const PixelRect& r : rects) {
            ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= W && r.y + r.h <= H) << str(r);
            for (int y = r.y; y < r.y + r.h; ++y)
                for (int x = r.x; x < r.x + r.w; ++x) ++cover[y * W + x];
        }
        for (int i = 0; i < W * H; ++i) {
            ASSERT_LE(cover[i], 1) << "pixel " << i % W << ", " << i / W << " in two rectangles";
            if (before[i] != after[i]) {
                ASSERT_EQ(cover[i], 1) << "change at " << i % W << ", " << i / W << " missed";
            }
        }
    }
}

// --- redrawing only the changes ------------------------------------------------------------

// A window drawn for one frame and then updated with only the changed
// rectangles of the next is the same as the next frame drawn whole.
TEST_P(ScaleMapTest, RedrawingTheChangedRectanglesEqualsAFullRedraw) {
    const MapCase c = GetParam();
    vpc::ScaleMap map;
    vpc::build_scale_map(map, c.src_w, c.src_h, c.win_w, c.win_h);
    std::vector<uint32_t> a = indexed_frame(c.src_w, c.src_h);
    std::vector<uint32_t> b = a;
    auto paint = [&](int x0, int y0, int w, int h) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) b[static_cast<size_t>(y) * c.src_w + x] = 0xFF00FF00u ^ (x * 7 + y);
    };
    paint(0, 0, 1, 1);                              // a corner
    paint(c.src_w - 1, c.src_h - 1, 1, 1);          // the other
    paint(c.src_w / 3, c.src_h / 2, 5, 3);          // a dab
    paint(c.src_w / 3 + 9, c.src_h / 2 + 1, 11, 16);  // a pointer beside it
    paint(7, 3, 120, 8);                            // a readout

    Window partial(c.win_w, c.win_h), whole(c.win_w, c.win_h);
    draw_all(map, a, partial);
    std::vector<PixelRect> changed;
    vpc::find_changed_rects(a.data(), b.data(), c.src_w, c.src_h, 8, changed);
    for (const PixelRect& r : changed)
        vpc::scale_into(map, b.data(), vpc::window_rect_of(map, r), partial.px.data(), partial.pitch(), SAME_ORDER);
    draw_all(map, b, whole);
    for (int y = 0; y < c.win_h; ++y)
        for (int x = 0; x < c.win_w; ++x)
            ASSERT_EQ(partial.at(x, y), whole.at(x, y)) << "window pixel (" << x << ", " << y << ")";
}

// --- window pixels -------------------------------------------------------------------------

TEST(Present, FramePixelsBecomeWindowPixels) {
    struct Case {
        vpc::PixelLayout layout;
        uint32_t rgba, want;
    };
    const Case cases[] = {
        {{16, 8, 0, 0, 0, 0, 0}, 0xFF332211u, 0x00112233u},                  // X11's XRGB: R high
        {{16, 8, 0, 0, 0, 0, 0xFF000000u}, 0x00332211u, 0xFF112233u},        // ARGB, alpha always set
        {{0, 8, 16, 0, 0, 0, 0xFF000000u}, 0x7F332211u, 0xFF332211u},        // the frame's own order
        {{0, 10, 20, 0, 0, 0, 0xC0000000u}, 0xFF030201u, 0xC0300801u},       // 10-bit fields, 8 bits each
    };
    for (const Case& c : cases) EXPECT_EQ(vpc::window_pixel(c.rgba, c.layout), c.want) << std::hex << c.rgba;
}

} // namespace
