// The paint program's loop, run headless: start-up, the readout, the brushes
// at the canvas edges, the keyboard commands (typed ahead at the title and
// extended keys) and the clear sequence.
#include <cctype>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "testutil.h"

namespace {

using tvtest::EditorDirTest;

using Pixel = std::pair<int, int>;

// Pixels that differ between two screens, outside the coordinate readout.
std::set<Pixel> changed(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    std::set<Pixel> out;
    for (int i = 0; i < 64000; ++i) {
        const int x = i % 320, y = i / 320;
        const bool readout = x >= READOUT_X && x < READOUT_X + 120 && y >= READOUT_Y && y < READOUT_Y + 8;
        if (!readout && before[i] != after[i]) out.insert({x, y});
    }
    return out;
}

// Left colour 10 and right colour 148, picked from the strip at scroll 0.
void pick_test_colours(vpc::Session& s) {
    tvtest::click(s, VIEW_PORT_X + 30, 2, 0);
    tvtest::click(s, VIEW_PORT_X + 60, 6, 1);
}

constexpr uint8_t LEFT_COLOUR = 10;
constexpr uint8_t RIGHT_COLOUR = 148;

TEST_F(EditorDirTest, StartUpDrawsTheMenuBar) {
    vpc::reset();
    vpc::Session s(tintorvanel_main);
    tvtest::start_editor(s);
    ASSERT_FALSE(s.finished());
    EXPECT_EQ(vpc::video_mode(), 0x13);
    EXPECT_TRUE(vpc::mouse_pointer_shown());

    // Canvas and the icons come from the menu picture.
    for (Pixel p : {Pixel{0, 36}, Pixel{160, 100}, Pixel{319, 199}, Pixel{10, 8}, Pixel{40, 8},
                    Pixel{140, 20}, Pixel{170, 20}, Pixel{230, 10}, Pixel{260, 10}, Pixel{94, 9}})
        EXPECT_EQ(s.pixel(p.first, p.second), tvtest::menu_pixel(p.first, p.second))
            << p.first << "," << p.second;

    EXPECT_TRUE(tvtest::window_shows(s, 0));
    // Row 9 under the window is the menu picture's (only 9 strip rows show).
    EXPECT_EQ(s.pixel(100, 9), tvtest::menu_pixel(100, 9));

    // Well outlines in colour 2 through their corners, insides in colour 0.
    for (Pixel p : {Pixel{63, 2}, Pixel{71, 2}, Pixel{63, 12}, Pixel{71, 12}, Pixel{67, 2}, Pixel{63, 7},
                    Pixel{76, 2}, Pixel{84, 12}, Pixel{80, 12}, Pixel{84, 7}})
        EXPECT_EQ(s.pixel(p.first, p.second), 2) << p.first << "," << p.second;
    EXPECT_TRUE(tvtest::well_is(s, 1, 0));
    EXPECT_TRUE(tvtest::well_is(s, 2, 0));

    EXPECT_TRUE(tvtest::text_at(s, 9, 16, "Tintorvanel  ", 55, true));

    // The eyes picture's palette is the one in the registers, except that
    // register 0 is black.
    uint8_t rgb[3];
    vpc::dac_read(0, rgb);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
    for (int i : {1, 7, 100, 255}) {
        vpc::dac_read(i, rgb);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(rgb[c], tvtest::eyes_palette_byte(i, c) >> 2) << i;
    }
}

TEST_F(EditorDirTest, ReadoutShowsThePointerInScreenPixels) {
    vpc::reset();
    vpc::Session s(tintorvanel_main);
    tvtest::start_editor(s);
    s.mouse_move(123, 45);
    s.run_frames(2);
    EXPECT_TRUE(tvtest::text_at(s, READOUT_X, READOUT_Y, "(x=123, y = 45)", READOUT_COLOR, true));
    s.mouse_move(7, 199);
    s.run_frames(2);
    EXPECT_TRUE(tvtest::text_at(s, READOUT_X, READOUT_Y, "(x=  7, y =199)", READOUT_COLOR, true));
}

struct DabCase {
    const char* name;
    const char* brush_key;   // "1" small, "2" medium, "3" large
    int x, y;
    bool left, right;        // buttons held
    uint8_t colour;          // expected colour of the painted pixels
    std::set<Pixel> painted;
};

// Each case a session of its own: the brush chosen at the title, the test
// colours picked, one press of the buttons at (x, y).  (A table laid out by
// hand, one case a line or two.)
// clang-format off
const DabCase DAB_CASES[] = {
    {"small", "1", 100, 100, true, false, LEFT_COLOUR, {{99, 99}}},
    {"medium", "2", 100, 100, true, false, LEFT_COLOUR, {{99, 99}, {98, 99}, {99, 98}, {98, 98}}},
    {"large", "3", 100, 100, true, false, LEFT_COLOUR,
     {{100, 99}, {99, 99}, {98, 99}, {100, 98}, {99, 98}, {98, 98}, {100, 97}, {99, 97}, {98, 97}}},
    {"right button paints colour 2", "2", 50, 150, false, true, RIGHT_COLOUR,
     {{49, 149}, {48, 149}, {49, 148}, {48, 148}}},
    // Row 36 reaches into the menu bar's bottom rows.
    {"small at top row", "1", 150, 36, true, false, LEFT_COLOUR, {{149, 35}}},
    {"large at top row", "3", 150, 36, true, false, LEFT_COLOUR,
     {{150, 35}, {149, 35}, {148, 35}, {150, 34}, {149, 34}, {148, 34}, {150, 33}, {149, 33}, {148, 33}}},
    // At x = 1 column -1 is column 319 of the row above.
    {"small at x=1", "1", 1, 36, true, false, LEFT_COLOUR, {{0, 35}}},
    {"medium at x=1", "2", 1, 36, true, false, LEFT_COLOUR, {{0, 35}, {319, 34}, {0, 34}, {319, 33}}},
    {"large at x=1", "3", 1, 100, true, false, LEFT_COLOUR,
     {{1, 99}, {0, 99}, {319, 98}, {1, 98}, {0, 98}, {319, 97}, {1, 97}, {0, 97}, {319, 96}}},
    // Only the large brush reaches column 319; none reaches row 199.
    {"small at bottom right", "1", 319, 199, true, false, LEFT_COLOUR, {{318, 198}}},
    {"medium at bottom right", "2", 319, 199, true, false, LEFT_COLOUR,
     {{318, 198}, {317, 198}, {318, 197}, {317, 197}}},
    {"large at bottom right", "3", 319, 199, true, false, LEFT_COLOUR,
     {{319, 198}, {318, 198}, {317, 198}, {319, 197}, {318, 197}, {317, 197}, {319, 196}, {318, 196},
      {317, 196}}},
    {"column 0 is not canvas", "3", 0, 100, true, false, 0, {}},
    {"row 35 is not canvas", "3", 100, 35, true, false, 0, {}},
    {"both buttons paint nothing", "3", 100, 100, true, true, 0, {}},
};
// clang-format on

std::ostream& operator<<(std::ostream& os, const DabCase& c) { return os << c.name; }

class EditorDab : public EditorDirTest, public ::testing::WithParamInterface<DabCase> {};

TEST_P(EditorDab, BrushesPaintAboveLeftOfThePointerUnclipped) {
    const DabCase& c = GetParam();
    vpc::reset();
    vpc::Session s(tintorvanel_main);
    tvtest::start_editor(s, c.brush_key);
    pick_test_colours(s);
    s.mouse_move(c.x, c.y);
    s.run_frames(3);
    const std::vector<uint8_t> before = tvtest::screen_bytes(s);
    if (c.left) s.mouse_down(0);
    if (c.right) s.mouse_down(1);
    s.run_frames(4);
    if (c.left) s.mouse_up(0);
    if (c.right) s.mouse_up(1);
    s.run_frames(2);
    const std::vector<uint8_t> after = tvtest::screen_bytes(s);
    EXPECT_EQ(changed(before, after), c.painted);
    for (Pixel p : c.painted) EXPECT_EQ(s.pixel(p.first, p.second), c.colour) << p.first << "," << p.second;
}

INSTANTIATE_TEST_SUITE_P(Brushes, EditorDab, ::testing::ValuesIn(DAB_CASES),
                         [](const ::testing::TestParamInfo<DabCase>& p) {
                             std::string name;
                             for (const char* q = p.param.name; *q; ++q)
                                 name += std::isalnum(static_cast<unsigned char>(*q)) ? *q : '_';
                             return name;
                         });

TEST_F(EditorDirTest, FastStrokeLeavesOneDabPerPass) {
    vpc::reset();
    vpc::Session s(tintorvanel_main);
    tvtest::start_editor(s, "1");
    s.mouse_move(100, 100);
    s.run_frames(2);
    s.mouse_down(0);
    s.run_frames(2);
    s.mouse_move(110, 100);
    s.run_frames(2);
    s.mouse_up(0);
    s.run_frames(2);
    EXPECT_EQ(s.pixel(99, 99), 0);
    EXPECT_EQ(s.pixel(109, 99), 0);
    for (int x = 100; x < 109; ++x) EXPECT_EQ(s.pixel(x, 99), tvtest::CANVAS_COLOR) << x;
}

// A key typed at the title screen is the loop's first command.
TEST_F(EditorDirTest, KeyTypedAtTitleIsTheFirstCommand) {
    {
        vpc::reset();
        vpc::Session s(tintorvanel_main);
        tvtest::start_editor(s, "3");
        const std::vector<uint8_t> before = tvtest::screen_bytes(s);
        s.mouse_move(200, 150);
        s.run_frames(2);
        s.mouse_down(0);
        s.run_frames(2);
        s.mouse_up(0);
        s.run_frames(2);
        EXPECT_EQ(changed(before, tvtest::screen_bytes(s)).size(), 9u) << "large brush";
    }
    {
        vpc::reset();
        vpc::Session s(tintorvanel_main);
        tvtest::start_editor(s, "q");
        ASSERT_FALSE(s.finished());
        // The exit screen waits for its key over the menu picture.
        EXPECT_EQ(vpc::video_mode(), 0x13);
        EXPECT_TRUE(tvtest::text_at(s, 35, 190, CONTINUE_TEXT, 59, false));
        s.type("x");
        ASSERT_TRUE(s.run_to_end(70 * 5));
        EXPECT_EQ(s.exit_status(), 0);
        EXPECT_EQ(vpc::video_mode(), 3);
    }
}

// An extended key reaches the loop as 0 and then its scan code, which is
// looked up like a character.
TEST_F(EditorDirTest, ExtendedKeysActByTheirScanCodes) {
    {
        vpc::reset();
        vpc::Session s(tintorvanel_main);
        tvtest::start_editor(s);
        s.press("F4");   // 0x3E, ">"
        s.run_frames(10);
        EXPECT_TRUE(tvtest::window_shows(s, 4));
        s.press("F2");   // 0x3C, "<"
        s.run_frames(10);
        EXPECT_TRUE(tvtest::window_shows(s, 0));
    }
    {
        vpc::reset();
        vpc::Session s(tintorvanel_main);
        tvtest::start_editor(s);
        s.press("PageDown");   // 0x51, "Q"
        s.run_frames(10);
        ASSERT_FALSE(s.finished());
        EXPECT_TRUE(tvtest::text_at(s, 35, 190, CONTINUE_TEXT, 59, false));
        s.press("Enter");
        ASSERT_TRUE(s.run_to_end(70 * 5));
        EXPECT_EQ(s.exit_status(), 0);
        EXPECT_EQ(vpc::video_mode(), 3);
    }
}

// Clearing restores the menu picture and redraws the editor's own parts
// with the settings unchanged; by key and by the icon.
TEST_F(EditorDirTest, ClearRestoresTheMenuPictureAndKeepsSettings) {
    for (const bool by_icon : {false, true}) {
        SCOPED_TRACE(by_icon ? "icon" : "key");
        vpc::reset();
        vpc::Session s(tintorvanel_main);
        tvtest::start_editor(s, "3");
        pick_test_colours(s);
        tvtest::command_key(s, ">");
        tvtest::command_key(s, ">");
        s.mouse_move(150, 36);   // a dab reaching into the menu bar
        s.run_frames(2);
        s.mouse_down(0);
        s.run_frames(2);
        s.mouse_up(0);
        s.run_frames(2);
        ASSERT_EQ(s.pixel(150, 33), LEFT_COLOUR);
        const std::vector<uint8_t> painted = tvtest::screen_bytes(s);

        if (by_icon) {
            tvtest::click(s, 40, 8);
        } else {
            s.mouse_move(40, 8);
            s.run_frames(2);
            tvtest::command_key(s, "c");
        }
        for (int y = 33; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                ASSERT_EQ(s.pixel(x, y), tvtest::menu_pixel(x, y)) << x << "," << y;
            }
        }
        EXPECT_TRUE(tvtest::window_shows(s, 8));
        EXPECT_TRUE(tvtest::well_is(s, 1, LEFT_COLOUR));
        EXPECT_TRUE(tvtest::well_is(s, 2, RIGHT_COLOUR));
        EXPECT_EQ(s.pixel(63, 2), 2);
        EXPECT_TRUE(tvtest::text_at(s, 9, 16, TITLE_LABEL, TITLE_LABEL_COLOR, true));
        EXPECT_TRUE(tvtest::text_at(s, READOUT_X, READOUT_Y, "(x= 40, y =  8)", READOUT_COLOR, true));
        uint8_t rgb[3];
        vpc::dac_read(0, rgb);
        EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);

        // Brush and colours are as before.
        s.mouse_move(200, 150);
        s.run_frames(2);
        s.mouse_down(1);
        s.run_frames(2);
        s.mouse_up(1);
        s.run_frames(2);
        EXPECT_EQ(s.pixel(200, 147), RIGHT_COLOUR);
        EXPECT_EQ(s.pixel(198, 149), RIGHT_COLOUR);
    }
}

// Holding the left button on the clear icon clears once and freezes the loop
// (and so the readout) until the button is let go.
TEST_F(EditorDirTest, ClearIconWaitsForRelease) {
    vpc::reset();
    vpc::Session s(tintorvanel_main);
    tvtest::start_editor(s);
    s.mouse_move(40, 8);
    s.run_frames(2);
    s.mouse_down(0);
    s.run_frames(3);
    s.mouse_move(45, 10);
    s.run_frames(5);
    EXPECT_TRUE(tvtest::text_at(s, READOUT_X, READOUT_Y, "(x= 40, y =  8)", READOUT_COLOR, true));
    s.mouse_up(0);
    s.run_frames(3);
    EXPECT_TRUE(tvtest::text_at(s, READOUT_X, READOUT_Y, "(x= 45, y = 10)", READOUT_COLOR, true));
}

TEST_F(EditorDirTest, UnknownKeysDoNothing) {
    vpc::reset();
    vpc::Session s(tintorvanel_main);
    tvtest::start_editor(s);
    s.mouse_move(160, 120);
    s.run_frames(3);
    const std::vector<uint8_t> before = tvtest::screen_bytes(s);
    for (const char* k : {"x", "4", "a", "0"}) tvtest::command_key(s, k);
    s.press("Up");   // 0x48, "H"
    s.run_frames(4);
    EXPECT_FALSE(s.finished());
    EXPECT_TRUE(changed(before, tvtest::screen_bytes(s)).empty());
}

} // namespace

namespace {

using tvtest::EditorDirTest;

// The quit key ends the pass at once: the zones are not tested after the
// exit screen, even with the left button held on the about icon.
TEST_F(EditorDirTest, QuitEndsThePassBeforeTheZones) {
    vpc::reset();
    vpc::Session s(tintorvanel_main);
    tvtest::start_editor(s);
    s.mouse_move(10, 8);
    s.mouse_down(0);
    s.type("qx");   // "q" for the pass, "x" for the exit screen
    ASSERT_TRUE(s.run_to_end(70 * 3));
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_EQ(vpc::keys_waiting(), 0);
}

} // namespace
