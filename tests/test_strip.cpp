// The palette strip: its contents, the window copy, the scroll steps with
// their two ceilings, and colour picking in the running editor.
#include "testutil.h"

#include "vpc/dos.h"

namespace {

using tvtest::EditorDirTest;

// A machine in mode 13h with a fresh strip.
class StripTest : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::reset();
        vpc::set_console_echo(false);
        setvmode(0x13);
        scroll_buffer = dos::farmalloc(STRIP_BYTES);
        ASSERT_TRUE(static_cast<bool>(scroll_buffer));
        scroll_height = 9;
    }
    static uint8_t strip(int x, int y) { return scroll_buffer[static_cast<long>(y) * STRIP_WIDTH + x]; }
};

TEST_F(StripTest, DrawPaletteFillsTwoBandsOfBars) {
    vpc::far_memset(scroll_buffer, 0xEE, STRIP_BYTES);
    draw_palette();
    for (int y = 0; y < STRIP_ROWS; ++y) {
        for (int x = 0; x < STRIP_WIDTH; ++x) {
            const int want = x >= 384 ? 0 : (y <= 4 ? x / 3 : 128 + x / 3);
            ASSERT_EQ(strip(x, y), want) << x << "," << y;
        }
    }
    // The named corners of the bands.
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(strip(x, 0), 0);
        EXPECT_EQ(strip(381 + x, 4), 127);
        EXPECT_EQ(strip(x, 5), 128);
        EXPECT_EQ(strip(381 + x, 9), 255);
    }
    for (int y = 0; y < STRIP_ROWS; ++y) EXPECT_EQ(strip(384, y), 0);
}

TEST_F(StripTest, VlineAndPlotScrollAddressRowsOf640) {
    vpc::far_memset(scroll_buffer, 0, STRIP_BYTES);
    vline_scroll(2, 6, 500, 77);
    for (int y = 0; y < STRIP_ROWS; ++y) EXPECT_EQ(strip(500, y), (y >= 2 && y <= 6) ? 77 : 0) << y;
    EXPECT_EQ(strip(499, 3), 0);
    EXPECT_EQ(strip(501, 3), 0);
    plot_scroll(639, 9, 5);
    EXPECT_EQ(scroll_buffer[6399], 5);
    plot_scroll(0, 0, 6);
    EXPECT_EQ(scroll_buffer[0], 6);
}

TEST_F(StripTest, ShowViewPortCopiesScrollHeightRowsOf124) {
    draw_palette();
    vpc::far_memset(video_buffer, 200, 64000);
    const vpc::far_ptr<uint8_t> screen = video_buffer;
    for (const int rows : {9, 3}) {
        SCOPED_TRACE(rows);
        scroll_height = static_cast<uint16_t>(rows);
        show_view_port(scroll_buffer, 30, 50, 10);
        for (int y = 48; y < 62; ++y) {
            for (int x = 8; x < 136; ++x) {
                const bool in = x >= 10 && x < 134 && y >= 50 && y < 50 + rows;
                const int want = in ? tvtest::strip_window_pixel(30, x - 10, y - 50) : 200;
                ASSERT_EQ(screen[y * 320 + x], want) << x << "," << y;
            }
        }
        vpc::far_memset(video_buffer, 200, 64000);
    }
}

// Each step: where it starts and where it must end.
struct StepCase {
    const char* name;
    void (*step)(int*);
    int from, to;
};

TEST_F(StripTest, ScrollStepsMoveByFourWithTheirOwnLimits) {
    draw_palette();
    const StepCase cases[] = {
        {"key right", scroll_key_right, 0, 4},
        {"key right to 480", scroll_key_right, 476, 480},
        {"key right stops at 480", scroll_key_right, 480, 480},
        {"key right past 222", scroll_key_right, 220, 224},
        {"key left", scroll_key_left, 480, 476},
        {"key left to 0", scroll_key_left, 2, 0},
        {"key left at 0", scroll_key_left, 0, 0},
        {"arrow right", scroll_arrow_right, 0, 4},
        {"arrow right clamps to 222", scroll_arrow_right, 220, 222},
        {"arrow right at 222", scroll_arrow_right, 222, 222},
        {"arrow right from 480 jumps back", scroll_arrow_right, 480, 222},
        {"arrow left from 222", scroll_arrow_left, 222, 218},
        {"arrow left from 2 clamps", scroll_arrow_left, 2, 0},
        {"arrow left at 0", scroll_arrow_left, 0, 0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        int sx = c.from;
        const uint32_t ticks = vpc::tick_count();
        c.step(&sx);
        EXPECT_EQ(sx, c.to);
        EXPECT_GE(vpc::tick_count(), ticks + 1) << "each step waits a tick";
        // The window is redrawn at the new position.
        const vpc::far_ptr<uint8_t> screen = video_buffer;
        for (int col = 0; col < VIEW_PORT_WIDTH; ++col)
            for (int y = 0; y < 9; ++y)
                ASSERT_EQ(screen[y * 320 + VIEW_PORT_X + col], tvtest::strip_window_pixel(sx, col, y));
    }
}

// The editor's scroll position, read off the window; -1 if it shows none.
// (Positions from 384 on all show black and read as 384.)
int shown_sx(const vpc::Session& s) {
    for (int sx = 0; sx <= SCROLL_KEY_MAX; ++sx)
        if (tvtest::window_shows(s, sx)) return sx;
    return -1;
}

// Holds the left button on an arrow until the window has moved once.
void arrow_step(vpc::Session& s, int x) {
    s.mouse_move(x, 19);
    s.run_frames(1);
    const int from = shown_sx(s);
    s.mouse_down(0);
    s.run_until([&] { return shown_sx(s) != from; }, 70);
    s.mouse_up(0);
    s.run_frames(2);
}

TEST_F(EditorDirTest, ArrowsStopAt222AndKeysAt480) {
    vpc::reset();
    vpc::Session s(tintorvanel_main);
    tvtest::start_editor(s);

    // Holding the right arrow scrolls every pass and stops at 222.
    s.mouse_move(175, 19);
    s.run_frames(1);
    s.mouse_down(0);
    s.run_ticks(70);
    s.mouse_up(0);
    s.run_frames(2);
    EXPECT_EQ(shown_sx(s), 222);

    // Going left from 222 keeps the 2-off positions: 218, 214, ... 2, 0.
    for (int want = 218; want >= 2; want -= 4) {
        arrow_step(s, 140);
        ASSERT_EQ(shown_sx(s), want);
    }
    arrow_step(s, 140);
    EXPECT_EQ(shown_sx(s), 0);

    // The ">" key goes on to 480, where the window is all black.
    s.mouse_move(160, 120);
    for (int i = 0; i < 125; ++i) tvtest::command_key(s, ">");
    EXPECT_EQ(shown_sx(s), 384);
    EXPECT_TRUE(tvtest::window_shows(s, 480));
    // One right-arrow step from there jumps back to 222.
    arrow_step(s, 175);
    EXPECT_EQ(shown_sx(s), 222);
}

TEST_F(EditorDirTest, KeyScrollingStopsAt480) {
    vpc::reset();
    vpc::Session s(tintorvanel_main);
    tvtest::start_editor(s);
    s.mouse_move(160, 120);
    for (int i = 0; i < 130; ++i) tvtest::command_key(s, ">");   // would pass 480 without the clamp
    // 24 steps back from 480 give 384, the first all-black position; one more
    // shows the last bar at the window's right edge.
    for (int i = 0; i < 24; ++i) tvtest::command_key(s, "<");
    EXPECT_TRUE(tvtest::window_shows(s, 384));
    tvtest::command_key(s, "<");
    EXPECT_TRUE(tvtest::window_shows(s, 380));
}

TEST_F(EditorDirTest, PickingTakesTheScreenColourUnderThePointer) {
    vpc::reset();
    vpc::Session s(tintorvanel_main);
    tvtest::start_editor(s);

    tvtest::click(s, VIEW_PORT_X + 30, 2, 0);     // strip column 30: index 10
    EXPECT_TRUE(tvtest::well_is(s, 1, 10));
    tvtest::click(s, VIEW_PORT_X + 123, 8, 1);    // column 123, lower band: 128 + 41
    EXPECT_TRUE(tvtest::well_is(s, 2, 169));
    EXPECT_TRUE(tvtest::well_is(s, 1, 10));

    // Outside the window but inside the zone: the menu picture's colour.
    tvtest::click(s, 94, 4, 0);
    EXPECT_TRUE(tvtest::well_is(s, 1, tvtest::menu_pixel(94, 4)));
    tvtest::click(s, 150, 9, 1);
    EXPECT_TRUE(tvtest::well_is(s, 2, tvtest::menu_pixel(150, 9)));

    // Scrolling changes neither colour nor well.
    tvtest::command_key(s, ">");
    EXPECT_TRUE(tvtest::well_is(s, 1, tvtest::menu_pixel(94, 4)));
    EXPECT_TRUE(tvtest::well_is(s, 2, tvtest::menu_pixel(150, 9)));

    // Scrolled by 4, column 95 + 30 shows strip column 34: index 11.
    tvtest::click(s, VIEW_PORT_X + 30, 0, 0);
    EXPECT_TRUE(tvtest::well_is(s, 1, 11));
    // The black part past the bars gives colour 0.
    for (int i = 0; i < 100; ++i) tvtest::command_key(s, ">");
    tvtest::click(s, VIEW_PORT_X + 10, 4, 0);
    EXPECT_TRUE(tvtest::well_is(s, 1, 0));
    EXPECT_TRUE(tvtest::well_is(s, 2, tvtest::menu_pixel(150, 9)));
}

// The pick reads the screen after redrawing the window, so paint that lies
// over the window does not become the colour.
TEST_F(EditorDirTest, PickRedrawsTheWindowFirst) {
    vpc::reset();
    vpc::Session s(tintorvanel_main);
    tvtest::start_editor(s);
    // Write over the window, as the console or a stray dab could.
    vpc::far_memset(video_buffer + (4 * 320 + VIEW_PORT_X), 250, VIEW_PORT_WIDTH);
    tvtest::click(s, VIEW_PORT_X + 60, 4, 0);
    EXPECT_TRUE(tvtest::well_is(s, 1, 20));
    EXPECT_TRUE(tvtest::window_shows(s, 0));
}

// Holding a button in the pick zone freezes the loop until it is released.
TEST_F(EditorDirTest, PickWaitsForRelease) {
    vpc::reset();
    vpc::Session s(tintorvanel_main);
    tvtest::start_editor(s);
    s.mouse_move(VIEW_PORT_X + 3, 2);
    s.run_frames(2);
    s.mouse_down(1);
    s.run_frames(2);
    s.mouse_move(VIEW_PORT_X + 6, 2);   // still in the zone, button held
    s.run_frames(4);
    EXPECT_TRUE(tvtest::well_is(s, 2, 1));
    EXPECT_TRUE(tvtest::text_at(s, READOUT_X, READOUT_Y, "(x= 98, y =  2)", READOUT_COLOR, true));
    s.mouse_up(1);
    s.run_frames(3);
    EXPECT_TRUE(tvtest::text_at(s, READOUT_X, READOUT_Y, "(x=101, y =  2)", READOUT_COLOR, true));
    EXPECT_TRUE(tvtest::well_is(s, 2, 1));
}

} // namespace
