// Whole runs of the paint program: one driven step by step with checks on the
// way, and the same story from the text script tests/scripts/full_run.txt.
// And a session's life: its program's stack unwound when the session goes
// first, an exception out of the program, programs one after another.
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "gamelib/graph4.h"
#include "vpc/dos.h"

#include "testutil.h"

namespace {

using tvtest::EditorDirTest;

constexpr uint8_t LEFT_COLOUR = 10;
constexpr uint8_t RIGHT_COLOUR = 148;

// The canvas the story paints: three large left dabs at x 100, 104, 108 of
// row 100 and one large right dab at (200, 150) on the blank canvas.
uint8_t painted_canvas(int x, int y) {
    for (int cx : {100, 104, 108})
        if (x >= cx - 2 && x <= cx && y >= 97 && y <= 99) return LEFT_COLOUR;
    if (x >= 198 && x <= 200 && y >= 147 && y <= 149) return RIGHT_COLOUR;
    return tvtest::menu_pixel(x, y);
}

std::vector<uint8_t> canvas_file_of(uint8_t (*f)(int, int)) {
    std::vector<uint8_t> bytes;
    for (int x = 0; x < 320; ++x)
        for (int y = CANVAS_TOP; y < 200; ++y) bytes.push_back(f(x, y));
    return bytes;
}

bool canvas_shows(const vpc::Session& s, uint8_t (*f)(int, int)) {
    for (int y = CANVAS_TOP; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (s.pixel(x, y) != f(x, y)) return false;
    return true;
}

void hold(vpc::Session& s, int button, int frames) {
    s.mouse_down(button);
    s.run_frames(frames);
    s.mouse_up(button);
    s.run_frames(2);
}

TEST_F(EditorDirTest, WholeRunPaintPickScrollClearSaveLoadAbout) {
    vpc::reset();
    vpc::Session s(tintorvanel_main);
    tvtest::start_editor(s, "3");

    tvtest::click(s, VIEW_PORT_X + 30, 2, 0);
    tvtest::click(s, VIEW_PORT_X + 60, 6, 1);
    ASSERT_TRUE(tvtest::well_is(s, 1, LEFT_COLOUR));
    ASSERT_TRUE(tvtest::well_is(s, 2, RIGHT_COLOUR));

    s.mouse_move(100, 100);
    s.mouse_down(0);
    s.run_frames(2);
    s.mouse_move(104, 100);
    s.run_frames(2);
    s.mouse_move(108, 100);
    s.run_frames(2);
    s.mouse_up(0);
    s.mouse_move(200, 150);
    s.run_frames(1);
    hold(s, 1, 3);
    ASSERT_TRUE(canvas_shows(s, painted_canvas));

    tvtest::command_key(s, ">");
    tvtest::command_key(s, ">");
    EXPECT_TRUE(tvtest::window_shows(s, 8));

    tvtest::click(s, 230, 10);
    s.type("FULL");
    s.press("Enter");
    s.run_frames(5);
    EXPECT_EQ(tvtest::read_file(path("FULL.NSI")), canvas_file_of(painted_canvas));

    tvtest::command_key(s, "c");
    EXPECT_TRUE(canvas_shows(s, tvtest::menu_pixel));
    EXPECT_TRUE(tvtest::window_shows(s, 8));

    tvtest::click(s, 265, 10);
    s.type("FULL");
    s.press("Enter");
    s.run_frames(5);
    EXPECT_TRUE(canvas_shows(s, painted_canvas));
    EXPECT_TRUE(tvtest::text_at(s, 9, 16, TITLE_LABEL, TITLE_LABEL_COLOR, true));
    EXPECT_TRUE(tvtest::well_is(s, 1, LEFT_COLOUR));

    // The about screen: texts and eyes over the painting.
    tvtest::click(s, 10, 8);
    ASSERT_FALSE(s.finished());
    EXPECT_TRUE(tvtest::text_at(s, 35, 190, CONTINUE_TEXT, 59, false));
    EXPECT_TRUE(tvtest::text_at(s, 35, 180, VERSION_TEXT, 57, false));
    // One of the eye frames (frame 0 first, but the animation, seeded from
    // the clock, may have moved on during the click).
    bool eye = false;
    for (int f = 0; f < 3; ++f) eye = eye || tvtest::eye_shows(s, 100, f, tvtest::menu_pixel);
    EXPECT_TRUE(eye);
    for (int x = 98; x <= 100; ++x) EXPECT_EQ(s.pixel(x, 98), LEFT_COLOUR);
    EXPECT_EQ(s.pixel(199, 148), RIGHT_COLOUR);

    s.type("x");
    ASSERT_TRUE(s.run_to_end(70 * 3));
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_EQ(vpc::video_mode(), 3);
}

TEST_F(EditorDirTest, FullRunScript) {
    vpc::reset();
    const std::string script = std::string(TV_SOURCE_DIR) + "/tests/scripts/full_run.txt";
    std::string message;
    const int status = vpc::run_script(tintorvanel_main, script, &message);
    ASSERT_EQ(status, 0) << message;
    EXPECT_EQ(vpc::video_mode(), 3);
    // The saved canvas is the painted one, pixel for pixel.
    EXPECT_EQ(tvtest::read_file(path("FULL.NSI")), canvas_file_of(painted_canvas));
    EXPECT_GT(std::filesystem::file_size(path("full_run.png")), 0u);
}

// --- a session's life ----------------------------------------------------------------

int unwound = 0;   // destructors of Guard run
bool machine_in_place = false;   // the machine still had the session's backend then

struct Guard {
    ~Guard() {
        ++unwound;
        machine_in_place = machine_in_place || vpc::backend() != nullptr;
    }
};

// Waits for a key (none comes), `depth` calls deep, each call holding a
// Guard.
void wait_deep(int depth) {
    Guard g;
    if (depth > 1) {
        wait_deep(depth - 1);
        return;
    }
    while (!dos::kbhit()) wait_for_vsync();
}

TEST(SessionLife, ASessionEndedWhileItsProgramWaitsUnwindsTheProgramsStack) {
    vpc::set_console_echo(false);
    for (const int depth : {1, 50}) {
        unwound = 0;
        machine_in_place = false;
        {
            vpc::Session s([depth] {
                wait_deep(depth);
                return 0;
            });
            ASSERT_TRUE(s.run_frames(5));
            EXPECT_EQ(unwound, 0);
        }
        EXPECT_EQ(unwound, depth) << "depth " << depth;
        EXPECT_TRUE(machine_in_place) << "the program unwinds before its session has gone";
    }
}

TEST(SessionLife, AnExceptionLeavingTheProgramComesOutOfTheCallThatRanIt) {
    vpc::set_console_echo(false);
    vpc::Session s([]() -> int {
        for (int i = 0; i < 3; ++i) wait_for_vsync();
        throw std::runtime_error("the program's own failure");
    });
    EXPECT_TRUE(s.run_frames(1));
    EXPECT_THROW(s.run_frames(10), std::runtime_error);
    EXPECT_TRUE(s.finished());
    EXPECT_FALSE(s.run_frames(1)) << "nothing runs after the end";
}

// Programs ending every way, one session after another, each from a reset
// machine, one with a megabyte of locals on its stack.
TEST(SessionLife, SessionsOneAfterAnotherEachEndWithTheirStatus) {
    vpc::set_console_echo(false);
    struct Case {
        const char* name;
        int (*program)();
        int status;
    };
    static const Case cases[] = {
        {"returns", [] { return 7; }, 7},
        {"exits from a wait", [] {
             for (int i = 0; i < 4; ++i) wait_for_vsync();
             dos::exit(3);
             return 0;
         }, 3},
        {"a megabyte of locals", [] {
             char big[1 << 20];
             std::memset(big, 5, sizeof big);
             wait_for_vsync();
             return big[12345] + big[sizeof big - 1];
         }, 10},
    };
    for (int round = 0; round < 40; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            vpc::Session s(c.program);
            EXPECT_EQ(s.frames(), 0);
            ASSERT_TRUE(s.run_to_end(60));
            EXPECT_EQ(s.exit_status(), c.status);
        }
}

} // namespace
