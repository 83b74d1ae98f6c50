// Canvas files: the typed name, the exact round trip, short and long files,
// files that cannot be opened or read, and saves that fail without losing the
// file they would have replaced.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "fsutil.h"
#include "testutil.h"

#include "vpc/dos.h"

namespace {

using tvtest::EditorDirTest;

// Presses a key by name ("Enter", "Left", "Backspace") or types a character.
void key(const std::string& k) {
    if (k.size() == 1) {
        ASSERT_TRUE(vpc::type_char(k[0])) << k;
    } else {
        const uint8_t scan = vpc::scan_code_by_name(k);
        ASSERT_NE(scan, 0) << k;
        vpc::key_down(scan);
        vpc::key_up(scan);
    }
}
void keys(const std::vector<std::string>& ks) {
    for (const auto& k : ks) key(k);
}
// Characters of a name, then Enter.
void type_name(const std::string& name) {
    for (char c : name) key(std::string(1, c));
    key("Enter");
}

// The canvas value the tests paint at (x, y): every index occurs.
uint8_t pattern(int x, int y) { return static_cast<uint8_t>(x * 7 + y * 13 + (x >> 3)); }

class CanvasFileTest : public EditorDirTest {
protected:
    void SetUp() override {
        EditorDirTest::SetUp();
        vpc::reset();
        vpc::set_console_echo(false);
        setvmode(0x13);
        file_name[0] = 0;
    }
    static void paint(uint8_t (*f)(int, int)) {
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) put_pixel(x, y, f(x, y));
    }
    static uint8_t at(int x, int y) { return static_cast<uint8_t>(get_pixel(x, y)); }
    // Whether the canvas rows hold `f`.
    static bool canvas_is(uint8_t (*f)(int, int)) {
        for (int x = 0; x < 320; ++x)
            for (int y = CANVAS_TOP; y < 200; ++y)
                if (at(x, y) != f(x, y)) return false;
        return true;
    }
    static std::vector<uint8_t> file_of(uint8_t (*f)(int, int)) {
        std::vector<uint8_t> bytes;
        for (int x = 0; x < 320; ++x)
            for (int y = CANVAS_TOP; y < 200; ++y) bytes.push_back(f(x, y));
        return bytes;
    }
};

struct LineCase {
    const char* name;
    std::vector<std::string> keys;   // Enter is added at the end
    std::string result;
    std::string echo;
};

TEST_F(CanvasFileTest, GetLineTakesUpToEightNameCharacters) {
    const std::vector<LineCase> cases = {
        {"plain", {"a", "B", "3"}, "aB3", "aB3"},
        {"Enter alone", {}, "", ""},
        {"backspace takes one back", {"a", "b", "Backspace", "c"}, "ac", "ab\b \bc"},
        {"backspace with nothing typed", {"Backspace", "a"}, "a", "a"},
        {"ninth refused", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "12345678", "12345678"},
        {"backspace frees a place",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "Backspace", "x"}, "1234567x", "12345678\b \bx"},
        {"point, space, minus, slash, brace refused", {".", " ", "-", "/", "{", "~"}, "", ""},
        {"range ends and signs", {"0", "z", ":", "\\", "@", "[", "`"}, "0z:\\@[`", "0z:\\@[`"},
        {"left arrow types K", {"Left"}, "K", "K"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        vpc::reset();
        vpc::set_console_echo(false);
        setvmode(0x13);
        keys(c.keys);
        key("Enter");
        char buffer[14];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(get_line(buffer), buffer);
        EXPECT_EQ(std::string(buffer), c.result);
        EXPECT_EQ(vpc::console_log(), c.echo);
        EXPECT_EQ(vpc::keys_waiting(), 0);
    }
}

TEST_F(CanvasFileTest, SaveWritesColumnsAndLoadRestoresExactly) {
    paint(pattern);
    type_name("RT");
    save_file();
    EXPECT_STREQ(file_name, "RT.NSI");
    const std::vector<uint8_t> bytes = tvtest::read_file(path("RT.NSI"));
    ASSERT_EQ(bytes.size(), static_cast<size_t>(CANVAS_FILE_BYTES));
    EXPECT_EQ(bytes, file_of(pattern));
    EXPECT_EQ(bytes[0], pattern(0, 36));
    EXPECT_EQ(bytes[163], pattern(0, 199));
    EXPECT_EQ(bytes[164], pattern(1, 36));
    EXPECT_EQ(bytes[52479], pattern(319, 199));
    // The prompt went to the console: blanks, "S:", the name, blanks.
    EXPECT_EQ(vpc::console_log(), "             S:RT          ");
    EXPECT_EQ(other_files(), std::vector<std::string>{"RT.NSI"}) << "no temporary file left";

    // Wipe everything, keep a mark in the menu bar, load.
    fill_screen(3);
    put_pixel(5, 35, 9);
    type_name("RT");
    EXPECT_EQ(load_file(), 1);
    EXPECT_STREQ(file_name, "RT.NSI");
    EXPECT_TRUE(canvas_is(pattern));
    EXPECT_EQ(at(5, 35), 9) << "row 35 is not part of the file";
    EXPECT_EQ(at(300, 30), 3);
}

TEST_F(CanvasFileTest, EmptyNameGivesDotNsi) {
    paint(pattern);
    type_name("");
    save_file();
    EXPECT_STREQ(file_name, ".NSI");
    EXPECT_EQ(tvtest::read_file(path(".NSI")).size(), static_cast<size_t>(CANVAS_FILE_BYTES));
}

TEST_F(CanvasFileTest, ShortAndLongFilesLoad) {
    // Empty: all 255.
    tvtest::write_file(path("EMPTY.NSI"), {});
    paint(pattern);
    type_name("EMPTY");
    EXPECT_EQ(load_file(), 1);
    EXPECT_TRUE(canvas_is([](int, int) -> uint8_t { return 255; }));

    // Short: its bytes, then 255.
    std::vector<uint8_t> part(1000);
    for (size_t i = 0; i < part.size(); ++i) part[i] = static_cast<uint8_t>(i % 200);
    tvtest::write_file(path("PART.NSI"), part);
    paint(pattern);
    type_name("PART");
    EXPECT_EQ(load_file(), 1);
    for (int k = 0; k < CANVAS_FILE_BYTES; ++k) {
        const int want = k < 1000 ? k % 200 : 255;
        ASSERT_EQ(at(k / 164, 36 + k % 164), want) << k;
    }

    // Long: the first 52,480 bytes.
    std::vector<uint8_t> long_file = file_of(pattern);
    long_file.resize(CANVAS_FILE_BYTES + 5000, 1);
    tvtest::write_file(path("LONG.NSI"), long_file);
    fill_screen(0);
    type_name("LONG");
    EXPECT_EQ(load_file(), 1);
    EXPECT_TRUE(canvas_is(pattern));
}

// Files ending at every kind of place in the canvas: inside a column, at a
// column's end, at the ends of the screen's 8-pixel groups of rows and
// columns, one byte short of whole.  Each byte differs from its neighbours in
// the file and on the screen.
TEST_F(CanvasFileTest, FilesOfEveryLengthLoadPixelForPixel) {
    const auto file_byte = [](long k) { return static_cast<uint8_t>((k * 37 + k / 164 * 11) % 251); };
    for (long length : {1L, 7L, 8L, 9L, 155L, 156L, 157L, 160L, 163L, 164L, 165L, 8 * 164L - 1, 8 * 164L,
                        8 * 164L + 1, 16 * 164L + 100, 52479L}) {
        SCOPED_TRACE("a file of " + std::to_string(length) + " bytes");
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        for (long k = 0; k < length; ++k) bytes[static_cast<size_t>(k)] = file_byte(k);
        tvtest::write_file(path("CUT.NSI"), bytes);
        fill_screen(3);
        type_name("CUT");
        ASSERT_EQ(load_file(), 1);
        for (long k = 0; k < CANVAS_FILE_BYTES; ++k)
            ASSERT_EQ(at(static_cast<int>(k / 164), static_cast<int>(36 + k % 164)), k < length ? file_byte(k) : 255)
                << "file byte " << k;
        EXPECT_EQ(at(319, 35), 3);
    }
}

// Where the video window is not plain memory (VGA memory unchained, the map
// mask choosing the planes), the loader paints exactly what put_pixel would.
TEST_F(CanvasFileTest, UnchainedVideoMemoryGetsWhatPutPixelGives) {
    const std::vector<uint8_t> bytes = file_of(pattern);
    tvtest::write_file(path("Z.NSI"), bytes);
    auto prepare = [](uint8_t map_mask) {
        vpc::reset();
        vpc::set_console_echo(false);
        set_mode_z();
        dos::outp(0x3C4, 0x02);
        dos::outp(0x3C5, map_mask);
    };
    auto memory = [] {
        const uint8_t* v = vpc::vga_memory();
        return std::vector<uint8_t>(v, v + 4 * 65536);
    };
    for (uint8_t map_mask : {uint8_t{0x0F}, uint8_t{0x01}, uint8_t{0x04}, uint8_t{0x06}}) {
        SCOPED_TRACE("map mask " + std::to_string(map_mask));
        prepare(map_mask);
        for (int x = 0; x < 320; ++x)
            for (int y = CANVAS_TOP; y < 200; ++y) put_pixel(x, y, bytes[static_cast<size_t>(x * 164 + y - CANVAS_TOP)]);
        const std::vector<uint8_t> want = memory();

        prepare(map_mask);
        type_name("Z");
        ASSERT_EQ(load_file(), 1);
        // The prompt drew its cells through the window too; compare the
        // canvas part of every plane.
        const std::vector<uint8_t> got = memory();
        for (size_t i = static_cast<size_t>(CANVAS_TOP) * 320 * 4; i < want.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << "plane " << i % 4 << ", byte " << i / 4;
        size_t changed = 0;
        for (size_t i = 0; i < want.size(); ++i) changed += want[i] != 0;
        EXPECT_GT(changed, 10000u) << "the planes of the mask took the canvas";
    }
}

TEST_F(CanvasFileTest, MissingFileLeavesCanvasAlone) {
    paint(pattern);
    type_name("NOPE");
    EXPECT_EQ(load_file(), 0);
    EXPECT_TRUE(canvas_is(pattern));
    EXPECT_STREQ(file_name, "NOPE.NSI");
}

// A failed save leaves the file it would have replaced whole, leaves no
// temporary file behind and says so in the prompt cells.
TEST_F(CanvasFileTest, FailedSaveKeepsTheOldFile) {
    const std::vector<uint8_t> old_bytes = file_of(pattern);
    tvtest::write_file(path("KEEP.NSI"), old_bytes);
    fill_screen(44);

    // Files may not grow past 1000 bytes: the write fails half-way.
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    small.rlim_cur = 1000;
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    type_name("KEEP");
    save_file();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(tvtest::read_file(path("KEEP.NSI")), old_bytes);
    EXPECT_EQ(other_files(), std::vector<std::string>{"KEEP.NSI"});
    EXPECT_NE(vpc::console_log().find("Save failed!"), std::string::npos);

    // Saving again without the limit replaces it.
    type_name("KEEP");
    save_file();
    EXPECT_EQ(tvtest::read_file(path("KEEP.NSI")), std::vector<uint8_t>(CANVAS_FILE_BYTES, 44));
}

TEST_F(CanvasFileTest, SaveOverADirectoryFails) {
    ASSERT_EQ(mkdir(path("DIR.NSI").c_str(), 0755), 0);
    paint(pattern);
    type_name("DIR");
    save_file();
    EXPECT_TRUE(std::filesystem::is_directory(path("DIR.NSI")));
    EXPECT_EQ(other_files(), std::vector<std::string>{"DIR.NSI"});
    EXPECT_NE(vpc::console_log().find("Save failed!"), std::string::npos);
}

TEST_F(CanvasFileTest, SaveKeepsTheReplacedFilesPermissions) {
    tvtest::write_file(path("MODE.NSI"), {1, 2, 3});
    ASSERT_EQ(chmod(path("MODE.NSI").c_str(), 0640), 0);
    paint(pattern);
    type_name("MODE");
    save_file();
    struct stat st {};
    ASSERT_EQ(stat(path("MODE.NSI").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(st.st_size, CANVAS_FILE_BYTES);
}

// A name that cannot be read as a canvas is one that cannot be opened: the
// result is 0 and the canvas stays as it was.
TEST_F(CanvasFileTest, UnreadableNamesLoadNothing) {
    ASSERT_EQ(mkdir(path("DIR.NSI").c_str(), 0755), 0);
    // Reading the start of a process's memory file fails with an I/O error.
    ASSERT_EQ(symlink("/proc/self/mem", path("IOERR.NSI").c_str()), 0);
    for (const char* name : {"DIR", "IOERR"}) {
        SCOPED_TRACE(name);
        paint(pattern);
        type_name(name);
        EXPECT_EQ(load_file(), 0);
        EXPECT_TRUE(canvas_is(pattern));
    }
}

// Saves that must not go through, each tried by a user who is not root (root
// may write any file): the file under the name, and everything else in the
// directory, stays byte for byte as it was, and the failure is shown.
TEST_F(CanvasFileTest, SaveNeverReplacesWhatTheUserCouldNotWrite) {
    const std::vector<uint8_t> old_bytes = file_of(pattern);
    struct Case {
        const char* what;
        const char* name;
        std::function<void(const std::string& dir)> prepare;
    };
    std::vector<Case> cases = {
        {"a read-only canvas", "RO",
         [&](const std::string& d) {
             tvtest::write_file(d + "/RO.NSI", old_bytes);
             chmod((d + "/RO.NSI").c_str(), 0444);
         }},
        {"another user's canvas in a shared directory", "THEIRS",
         [&](const std::string& d) {
             tvtest::write_file(d + "/THEIRS.NSI", old_bytes);
             chmod((d + "/THEIRS.NSI").c_str(), 0644);
         }},
        {"a link to a read-only canvas", "LINK",
         [&](const std::string& d) {
             mkdir((d + "/keep").c_str(), 0777);
             tvtest::write_file(d + "/keep/REAL.NSI", old_bytes);
             chmod((d + "/keep/REAL.NSI").c_str(), 0444);
             symlink("keep/REAL.NSI", (d + "/LINK.NSI").c_str());
         }},
        {"a directory", "DIR", [&](const std::string& d) { mkdir((d + "/DIR.NSI").c_str(), 0777); }},
    };
    // Run by a user who is not root, the second file is that user's own.
    if (geteuid() != 0) cases.erase(cases.begin() + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string d = path(c.name);
        ASSERT_EQ(mkdir(d.c_str(), 0777), 0);
        ASSERT_EQ(chmod(d.c_str(), 0777), 0) << "the user may write the directory itself";
        c.prepare(d);
        const tvtest::DirSnapshot before = tvtest::snapshot(d);
        const tvtest::DirSnapshot before_sub =
            std::filesystem::exists(d + "/keep") ? tvtest::snapshot(d + "/keep") : tvtest::DirSnapshot{};
        ASSERT_EQ(chdir(d.c_str()), 0);
        // A fresh machine: keys typed for a save in a child stay behind here.
        vpc::reset();
        vpc::set_console_echo(false);
        setvmode(0x13);
        paint([](int x, int y) -> uint8_t { return static_cast<uint8_t>(x ^ y); });
        type_name(c.name);
        std::string why;
        const size_t log_from = vpc::console_log().size();
        const int failed_shown = tvtest::run_unprivileged(
            [log_from] {
                save_file();
                return vpc::console_log().find("Save failed!", log_from) != std::string::npos ? 1 : 0;
            },
            &why);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        if (failed_shown < 0) GTEST_SKIP() << "cannot run as a user without privileges: " << why;
        EXPECT_EQ(failed_shown, 1) << "\"Save failed!\" is shown";
        const tvtest::DirSnapshot after = tvtest::snapshot(d);
        EXPECT_TRUE(after == before) << "before: " << tvtest::names_of(before)
                                     << "\nafter:  " << tvtest::names_of(after);
        if (!before_sub.empty()) {
            const tvtest::DirSnapshot after_sub = tvtest::snapshot(d + "/keep");
            EXPECT_TRUE(after_sub == before_sub) << "after: " << tvtest::names_of(after_sub);
        }
    }
}

// A pipe under the name, with no program at its other end, is never
// waited on: the save fails at once with its message and the load loads
// nothing, the editor goes on, and the pipe stays a pipe.
TEST_F(CanvasFileTest, APipeNothingReadsOrWritesIsNotWaitedOn) {
    std::signal(SIGPIPE, SIG_DFL);
    ASSERT_EQ(mkfifo(path("PIPE.NSI").c_str(), 0666), 0);
    paint(pattern);
    bool waited = false;
    {
        tvtest::PipeWatchdog watchdog(dir_);
        type_name("PIPE");
        const size_t log_from = vpc::console_log().size();
        save_file();
        EXPECT_NE(vpc::console_log().find("Save failed!", log_from), std::string::npos);
        type_name("PIPE");
        EXPECT_EQ(load_file(), 0);
        waited = watchdog.fired();
    }
    EXPECT_FALSE(waited) << "the save or the load waited on the pipe";
    EXPECT_TRUE(canvas_is(pattern));
    struct stat st {};
    ASSERT_EQ(lstat(path("PIPE.NSI").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A link saves to the file it points to and stays a link; that file keeps
// its permissions, and no temporary file is left in either directory.
TEST_F(CanvasFileTest, SaveWritesThroughALink) {
    ASSERT_EQ(mkdir(path("art").c_str(), 0755), 0);
    tvtest::write_file(path("art/REAL.NSI"), {1, 2, 3});
    ASSERT_EQ(chmod(path("art/REAL.NSI").c_str(), 0640), 0);
    ASSERT_EQ(symlink("art/REAL.NSI", path("LINK.NSI").c_str()), 0);
    paint(pattern);
    type_name("LINK");
    save_file();
    EXPECT_EQ(vpc::console_log().find("Save failed!"), std::string::npos);
    ASSERT_TRUE(std::filesystem::is_symlink(path("LINK.NSI")));
    EXPECT_EQ(std::filesystem::read_symlink(path("LINK.NSI")).string(), "art/REAL.NSI");
    EXPECT_EQ(tvtest::read_file(path("art/REAL.NSI")), file_of(pattern));
    struct stat st {};
    ASSERT_EQ(stat(path("art/REAL.NSI").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
    for (const auto& e : std::filesystem::directory_iterator(path("art"))) names.push_back("art/" + e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"LINK.NSI", "TNTitle.pcx", "art", "art/REAL.NSI",
                                               "eyes.pcx", "menu.pcx"}));
}

// On a full disk the save fails and the older canvas of the same name stays.
TEST_F(CanvasFileTest, SaveOnAFullDiskKeepsTheOlderCanvas) {
    const std::string d = path("small");
    ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    std::string why;
    if (!tvtest::mount_small_fs(d, 64 * 1024, &why)) GTEST_SKIP() << "no small filesystem: " << why;
    const std::vector<uint8_t> old_bytes = file_of(pattern);
    tvtest::write_file(d + "/KEEP.NSI", old_bytes);   // 13 of the 16 pages
    const tvtest::DirSnapshot before = tvtest::snapshot(d);
    ASSERT_EQ(chdir(d.c_str()), 0);
    fill_screen(44);
    type_name("KEEP");
    save_file();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    EXPECT_NE(vpc::console_log().find("Save failed!"), std::string::npos);
    EXPECT_TRUE(tvtest::snapshot(d) == before) << tvtest::names_of(tvtest::snapshot(d));
    umount2(d.c_str(), MNT_DETACH);
}

// Through the icons of the running editor: the prompt over the title label,
// the label redrawn afterwards, the failure message shown for a moment.
TEST_F(EditorDirTest, SaveAndLoadIconsPromptInTheMenuBar) {
    vpc::reset();
    vpc::Session s(tintorvanel_main);
    tvtest::start_editor(s, "3");
    s.mouse_move(160, 120);
    s.run_frames(2);
    s.mouse_down(0);
    s.run_frames(2);
    s.mouse_up(0);
    s.run_frames(2);
    const std::vector<uint8_t> painted = tvtest::screen_bytes(s);

    tvtest::click(s, 230, 10);   // save icon
    s.type("Pic");
    s.run_frames(3);
    EXPECT_TRUE(tvtest::text_at(s, 8, 16, "S:Pic", 15, true));
    s.press("Enter");
    s.run_frames(5);
    EXPECT_TRUE(tvtest::text_at(s, 9, 16, TITLE_LABEL, TITLE_LABEL_COLOR, true));
    const std::vector<uint8_t> saved = tvtest::read_file(path("Pic.NSI"));
    ASSERT_EQ(saved.size(), static_cast<size_t>(CANVAS_FILE_BYTES));
    EXPECT_EQ(saved[158 * 164 + (117 - 36)], 0) << "the dab at (158..160, 117..119)";

    tvtest::command_key(s, "c");
    EXPECT_EQ(s.pixel(159, 118), tvtest::CANVAS_COLOR);
    tvtest::click(s, 265, 10);   // load icon
    s.type("Pic");
    s.run_frames(3);
    EXPECT_TRUE(tvtest::text_at(s, 8, 16, "L:Pic", 15, true));
    s.press("Enter");
    s.run_frames(5);
    for (int y = CANVAS_TOP; y < 200; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_EQ(s.pixel(x, y), painted[y * 320 + x]) << x << "," << y;
    EXPECT_TRUE(tvtest::text_at(s, 9, 16, TITLE_LABEL, TITLE_LABEL_COLOR, true));

    // A failing save shows its message in the prompt cells.
    ASSERT_EQ(mkdir(path("X.NSI").c_str(), 0755), 0);
    tvtest::click(s, 230, 10);
    s.type("X");
    s.press("Enter");
    EXPECT_TRUE(s.run_until([&] { return tvtest::text_at(s, 8, 16, "Save failed!", 15, true); }, 70));
    s.run_ticks(40);
    EXPECT_TRUE(tvtest::text_at(s, 9, 16, TITLE_LABEL, TITLE_LABEL_COLOR, true));
    EXPECT_FALSE(s.finished());
}

} // namespace
