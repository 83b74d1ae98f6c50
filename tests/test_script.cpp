// Headless scripts: the whole script is read and checked before the program
// starts; waits of a program that reads only its input skip ahead to where
// sleeping from edge to edge would have taken it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fsutil.h"
#include "vpc/dos.h"
#include "vpc/headless.h"
#include "vpc/machine.h"

namespace {

// Tests set this to 0 before a run and read it afterwards: still 0 means that the program was not
// entered at all.
std::atomic<int> runs{0};

// Counts its runs, then echoes every key typed until 'z'.
int echo_until_z() {
    ++runs;
    for (;;) {
        // The check for 'z' comes before the printing, so the key that ends the program is not
        // echoed.
        const int k = dos::getch();
        if (k == 'z') return 0;
        dos::printf("%c", k);
    }
}

// Files of this process alone: ctest runs tests side by side.
std::string temp_path(const std::string& name) {
    return ::testing::TempDir() + "tv_script_" + std::to_string(static_cast<long>(::getpid())) + "_" + name;
}

// The one object of this type is global, so its destructor removes the files when the process
// ends. Names that several cases reuse are listed more than once; the later removals just fail,
// and their result is ignored.
struct TempFiles {
    std::vector<std::string> paths;
    ~TempFiles() {
        for (const std::string& p : paths) std::remove(p.c_str());
    }
} temp_files;

// Writing the same name again replaces the file, so a path returned earlier then leads to the new
// text. Binary mode keeps "\r\n" and stray bytes exactly as the case spells them, and the
// temporary stream is closed, hence flushed, before the path is returned.
std::string write_temp(const std::string& name, const std::string& text) {
    const std::string path = temp_path(name);
    temp_files.paths.push_back(path);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A refused script: the line number counts from 1 and has to match exactly, while the last field
// need only occur somewhere in the message.
struct BadScript {
    const char* text;
    int line;
    const char* says;
};

TEST(ScriptCheck, RefusesEveryBadLineBeforeAnythingRuns) {
    const BadScript cases[] = {
        {"move 2000000000 0\n", 1, "X must be from 0 to 319"},
        {"move 0 2000000000\n", 1, "Y must be from 0 to 199"},
        {"move 320 0\n", 1, "X must be from 0 to 319"},
        {"move 0 200\n", 1, "Y must be from 0 to 199"},
        {"move -1 0\n", 1, "X must be from 0 to 319"},
        {"move 99999999999999999999999999 0\n", 1, "X must be from 0 to 319"},
        {"move 1x 0\n", 1, "whole number"},
        {"move 1\n", 1, "move takes X Y"},
        {"click left 10 99999999999999999999\n", 1, "Y must be from 0 to 199"},
        {"click left 10\n", 1, "click takes"},
        {"click nose\n", 1, "left, right or middle"},
        {"down\n", 1, "left, right or middle"},
        {"wait 1 frames\nwait 9223372036854775807 ms\n", 2, "longer than a day"},
        {"wait 4294967296 frames\n", 1, "longer than a day"},
        {"wait 6055457 frames\n", 1, "at most 6055456 frames"},
        {"wait 1573043 ticks\n", 1, "at most 1573042 ticks"},
        {"wait 86400001 ms\n", 1, "at most 86400000 ms"},
        {"wait -1 frames\n", 1, "whole number from 0"},
        {"wait 5 hours\n", 1, "frames|ticks|ms"},
        {"wait 5\n", 1, "frames|ticks|ms"},
        {"wait 3 frames\ntype caf\xC3\xA9\n", 2, "has no key"},
        {"type x\x01y\n", 1, "has no key (byte 01h)"},
        {"key Nope\n", 1, "unknown key 'Nope'"},
        {"keydown\n", 1, "unknown key"},
        {"shot\n", 1, "one file name"},
        {"end now\n", 1, "end takes nothing"},
        {"stop now\n", 1, "stop takes nothing"},
        {"record\n", 1, "one file name"},
        {"recordp a.gif b.gif\n", 1, "one file name"},
        {"time\n", 1, "seconds since 1970"},
        {"time -1\n", 1, "the time must be from 0 to 2147483647"},
        {"time 2147483648\n", 1, "the time must be from 0 to 2147483647"},
        {"time noon\n", 1, "whole number"},
        {"joystick 3 0 0\n", 1, "the joystick must be from 1 to 2"},
        {"joystick 0 off\n", 1, "the joystick must be from 1 to 2"},
        {"joystick 1 101 0\n", 1, "X must be from -100 to 100"},
        {"joystick 1 0 -101\n", 1, "Y must be from -100 to 100"},
        {"joystick 1\n", 1, "joystick takes N X Y or N off"},
        {"joystick 1 on\n", 1, "joystick takes N X Y or N off"},
        {"joybutton 1 3 down\n", 1, "the fire button must be from 1 to 2"},
        {"joybutton 1 1 sideways\n", 1, "joybutton takes N B down|up"},
        {"joybutton 1 1\n", 1, "joybutton takes N B down|up"},
        {"# fine\n\n   \nfly away\n", 4, "unknown command 'fly'"},
        {"wait 3 frames\r\nfly\r\n", 2, "unknown command 'fly'"},
    };
    vpc::set_console_echo(false);
    for (const BadScript& c : cases) {
        SCOPED_TRACE(c.text);
        vpc::Script parsed;
        std::string msg;
        EXPECT_FALSE(vpc::parse_script(c.text, "s.txt", &parsed, &msg));
        // A refusal hands back no steps, not even the good ones read before the bad line, such as
        // the "wait 1 frames" ahead of the overlong wait.
        EXPECT_TRUE(parsed.steps.empty());
        // rfind with position 0 looks only at the start of the message, so this means "begins with
        // file, line and colon".
        EXPECT_EQ(msg.rfind("s.txt:" + std::to_string(c.line) + ": ", 0), 0u) << msg;
        EXPECT_NE(msg.find(c.says), std::string::npos) << msg;

        // The counter is shared by the whole program, so it has to be cleared for each case.
        runs = 0;
        // The same text goes through a file this time. Status 2 is what the runner returns for a
        // refused script; echo_until_z itself can only return 0.
        EXPECT_EQ(vpc::run_script(echo_until_z, write_temp("bad.txt", c.text), &msg), 2);
        EXPECT_EQ(runs, 0) << "the program ran before the bad line was found";
    }
}

// A screenshot that could not be written would end the run with status 2
// after the steps before it had run (and written their files): its file is
// checked with the rest of the script, before the program starts.
TEST(ScriptCheck, RefusesAScreenshotFileThatCannotBeWrittenBeforeAnythingRuns) {
    vpc::set_console_echo(false);
    const std::filesystem::path dir = temp_path("shots");
    // Each entry blocks a screenshot in its own way: a directory that has the picture's name, a
    // directory without write permission, an ordinary file used as if it were a directory, and an
    // existing file that is read-only.
    std::filesystem::create_directories(dir / "folder.png");
    std::filesystem::create_directories(dir / "locked");
    // Without further options the call replaces all permission bits, so the directory can be
    // listed and entered but nothing can be created in it.
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    std::ofstream(dir / "plain") << "x";
    std::ofstream(dir / "read-only.png") << "x";
    std::filesystem::permissions(dir / "read-only.png", std::filesystem::perms::owner_read);
    struct Case {
        std::string file;
        const char* says;
        bool unprivileged;   // root may write anything: the case is tried as another user
    } cases[] = {
        {(dir / "missing" / "x.png").string(), "there is no directory", false},
        {(dir / "folder.png").string(), "it is a directory", false},
        {(dir / "plain" / "x.png").string(), "Not a directory", false},
        {(dir / "locked" / "x.png").string(), "Permission denied", true},
        {(dir / "read-only.png").string(), "Permission denied", true},
    };
    for (const Case& c : cases) {
        for (const char* command : {"shot", "shotp"}) {
            SCOPED_TRACE(std::string(command) + " " + c.file);
            const std::string text = "type ab\nwait 2 frames\n" + std::string(command) + " " + c.file + " 4:3\nkey z\n";
            if (c.unprivileged) {
                std::string why;
                // 0: refused at line 3 with the reason; 1: accepted; 2: wrong message.
                const int got = tvtest::run_unprivileged(
                    [&] {
                        // Parsing alone has to find the fault: no program is started in this
                        // branch, and the verdict goes back to the test as a number.
                        vpc::Script parsed;
                        std::string msg;
                        if (vpc::parse_script(text, "s.txt", &parsed, &msg)) return 1;
                        return msg.rfind("s.txt:3: cannot write the screenshot " + c.file, 0) == 0 &&
                                       msg.find(c.says) != std::string::npos
                                   ? 0
                                   : 2;
                    },
                    &why);
                // A negative result means that the check could not be made as another user, which
                // says nothing about the script reader, so the test is skipped with the reason.
                if (got < 0) GTEST_SKIP() << why;
                EXPECT_EQ(got, 0);
                continue;
            }
            std::string msg;
            runs = 0;
            EXPECT_EQ(vpc::run_script(echo_until_z, write_temp("shot.txt", text), &msg), 2);
            EXPECT_EQ(runs, 0) << "the program ran before the screenshot's file was found unwritable";
            EXPECT_NE(msg.find("shot.txt:3: cannot write the screenshot " + c.file + ": "), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
        }
    }
    // Deleting an entry needs write permission on the directory that holds it, so the locked
    // directory gets its bits back before the tree is removed.
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_all);
    std::filesystem::remove_all(dir);
}

// A file that passes the check but fails when written (a device that
// refuses writes, like /dev/full: a node of its own here) still ends the run
// with status 2, with its line, and the node is left where it was.
TEST(ScriptRun, AScreenshotThatFailsWhenWrittenSaysItsLineAndRemovesNothing) {
    vpc::set_console_echo(false);
    const std::string full = temp_path("full-device");
    // mknod fails if the path exists, so a node left over from an earlier run with the same name
    // has to go first.
    std::remove(full.c_str());
    // Character device 1,7 is /dev/full on Linux: it opens for writing, but writes fail with "No
    // space left on device". Making a node usually takes root rights, hence the skip.
    if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make a device node like /dev/full: " << std::strerror(errno);
    std::string msg;
    EXPECT_EQ(vpc::run_script(echo_until_z, write_temp("full.txt", "type ab\nshot " + full + " 4:3\nkey z\n"), &msg),
              2);
    EXPECT_NE(msg.find("full.txt:2: cannot write the screenshot " + full), std::string::npos) << msg;
    EXPECT_NE(msg.find("No space left on device"), std::string::npos) << msg;
    struct stat st{};
    // Tidying up a half-written picture by deleting its path would take the node away, and this
    // would fail.
    EXPECT_EQ(::stat(full.c_str(), &st), 0) << "the device node is gone";
    // An ordinary file put in the node's place would pass the stat above but not this.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    std::remove(full.c_str());
}

// An unknown key name is answered with the names nearest to it.
TEST(ScriptCheck, AnUnknownKeySuggestsTheNearestNames) {
    // The cases cover wrong case, swapped or missing letters, part of a name, and other common
    // names for a key, such as Return for Enter. Where the expected text stops before the question
    // mark, further suggestions may follow. Xyzzy is near to nothing and gets a pointer to the
    // help instead.
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"keydown Shift", "unknown key 'Shift' (did you mean LShift or RShift?)"},
        {"key enter", "unknown key 'enter' (did you mean Enter?)"},
        {"key Enetr", "unknown key 'Enetr' (did you mean Enter?)"},
        {"key ENETR", "unknown key 'ENETR' (did you mean Enter?)"},
        {"key Bcakspace", "(did you mean Backspace"},
        {"keyup ESC", "unknown key 'ESC' (did you mean Esc?)"},
        {"key Escape", "(did you mean Esc?)"},
        {"key Return", "(did you mean Enter?)"},
        {"key Control", "(did you mean Ctrl?)"},
        {"key Bakspace", "(did you mean Backspace"},
        {"key Kp", "(did you mean Kp5, KpStar, KpPlus or KpMinus?)"},
        {"key Page", "(did you mean PageUp or PageDown?)"},
        {"key Lock", "(did you mean NumLock, CapsLock or ScrollLock?)"},
        {"key Hme", "(did you mean Home?)"},
        {"key PgDn", "(did you mean PageDown?)"},
        {"key Xyzzy", "unknown key 'Xyzzy' (the key names: tintorvanel --script-help)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        vpc::Script parsed;
        std::string msg;
        EXPECT_FALSE(vpc::parse_script(std::string("wait 1 frames\n") + c.line + "\n", "s", &parsed, &msg));
        EXPECT_EQ(msg.rfind("s:2: ", 0), 0u) << msg;
        EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
        // Every name suggested is one the reader takes.
        const size_t open = msg.find("did you mean ");
        if (open == std::string::npos) continue;
        // 13 is the length of "did you mean ", so the slice holds just the names: "LShift or
        // RShift" for the first case.
        std::string names = msg.substr(open + 13, msg.find('?', open) - open - 13);
        // Both separators become a single space, so "Kp5, KpStar, KpPlus or KpMinus" turns into
        // "Kp5 KpStar KpPlus KpMinus". The inner loop ends because a lone space contains neither
        // separator.
        for (const char* sep : {", ", " or "})
            for (size_t at; (at = names.find(sep)) != std::string::npos;) names.replace(at, std::string(sep).size(), " ");
        size_t b = 0;
        while (b < names.size()) {
            // After the last name there is no space and find returns npos; the minimum turns that
            // into the end of the string. The next start then lies past the end, which stops the
            // loop.
            const size_t e = std::min(names.find(' ', b), names.size());
            EXPECT_NE(vpc::scan_code_by_name(names.substr(b, e - b)), 0) << names.substr(b, e - b);
            b = e + 1;
        }
    }
}

TEST(ScriptCheck, TakesTheLimitsThemselves) {
    // These are the largest and smallest values next to the ones refused above, and the looser
    // forms: a plus sign, leading zeros, a '#' that is text after type but starts a comment after
    // move, a click without a position, and a type with nothing to type. The screenshot lines pass
    // only where the working directory can be written, as parsing checks their files.
    const char* good[] = {
        "move 0 0\nmove 319 199\nclick right 319 199\nclick middle\n",
        "wait 6055456 frames\nwait 1573042 ticks\nwait 86400000 ms\nwait 0 ms\n",
        "move +5 007 # a comment\n",
        "type a#b c!\n",
        "type\n",
        "key Enter\nkeydown F2\nkeyup F2\nkey q\nshot a.png\nshotp b.png\nend\n",
        "joystick 1 -100 100\njoystick 2 +0 0\njoystick 2 off\njoybutton 2 2 up\njoybutton 1 1 down\n",
    };
    for (const char* text : good) {
        SCOPED_TRACE(text);
        vpc::Script parsed;
        std::string msg;
        EXPECT_TRUE(vpc::parse_script(text, "s.txt", &parsed, &msg)) << msg;
    }
}

TEST(ScriptCheck, ReadsBackWhatItWrites) {
    vpc::Script a, b;
    std::string msg;
    ASSERT_TRUE(vpc::parse_script("move +5 007 # x\r\n\ttype  a#b \r\nclick left 3 4\nwait 010 ms\ntype\n",
                                  "s", &a, &msg)) << msg;
    ASSERT_EQ(a.steps.size(), 5u);
    // Numbers are stored in plain form, so "+5" and "007" become "5" and "7", and the comment
    // behind them is dropped.
    EXPECT_EQ(a.steps[0].args, (std::vector<std::string>{"5", "7"}));
    // Just one space after the command is taken as the separator. The second space, the '#' and
    // the trailing space belong to the text, while the leading tab and the line end do not.
    EXPECT_EQ(a.steps[1].args, (std::vector<std::string>{" a#b "}));
    EXPECT_EQ(a.steps[1].line, 2);
    // A leading zero does not mean octal: "010" is ten, not eight.
    EXPECT_EQ(a.steps[3].args, (std::vector<std::string>{"10", "ms"}));
    // A bare type keeps one empty argument, not an empty list; a type step without any argument is
    // refused in the next test.
    EXPECT_EQ(a.steps[4].args, (std::vector<std::string>{""}));
    // Writing the steps out and reading them again has to give the same commands and arguments.
    // Line numbers are not compared.
    ASSERT_TRUE(vpc::parse_script(vpc::format_script(a), "s", &b, &msg)) << msg;
    ASSERT_EQ(a.steps.size(), b.steps.size());
    for (size_t i = 0; i < a.steps.size(); ++i) {
        EXPECT_EQ(a.steps[i].command, b.steps[i].command);
        EXPECT_EQ(a.steps[i].args, b.steps[i].args);
    }
}

TEST(ScriptCheck, AScriptBuiltByHandIsCheckedToo) {
    vpc::set_console_echo(false);
    // Steps made directly skip the reader, so they can hold what no line of text would give, such
    // as a missing argument. The text with a zero byte is built with its length, 3, because a
    // plain C string would end after the 'a'.
    const std::vector<vpc::ScriptStep> bad = {
        {1, "move", {}},
        {1, "move", {"400", "1"}},
        {1, "type", {}},
        {1, "type", {"\xC3\xA9"}},
        {1, "type", {std::string("a\0b", 3)}},
        {1, "wait", {"1"}},
        {1, "jump", {}},
    };
    for (const vpc::ScriptStep& step : bad) {
        SCOPED_TRACE(step.command);
        vpc::Script s;
        // A good wait comes first: if steps were checked one at a time while running, the program
        // would have started before the bad one was met.
        s.steps = {{1, "wait", {"1", "frames"}}, step};
        runs = 0;
        std::string msg;
        EXPECT_EQ(vpc::run_script(echo_until_z, s, "hand", &msg), 2);
        EXPECT_EQ(runs, 0);
        // The name handed to run_script stands where the file name would, and the number is the
        // step's own line field, 1 in all these steps.
        EXPECT_EQ(msg.rfind("hand:1: ", 0), 0u) << msg;
    }
}

// Ends with status 0 when the keys before 'z' were exactly "ab", 4 otherwise.
int expects_ab() {
    // The result 4 is kept apart from the runner's own statuses in these tests: 2 for a refused
    // script or a failed screenshot, and 3 for a program still running.
    std::string got;
    for (int k = dos::getch(); k != 'z'; k = dos::getch()) got += static_cast<char>(k);
    return got == "ab" ? 0 : 4;
}

TEST(ScriptRun, CrLfLineEndsAreLineEnds) {
    vpc::set_console_echo(false);
    std::string msg;
    const std::string path = write_temp("crlf.txt", "wait 2 frames\r\ntype ab\r\nwait 2 frames\r\ntype z\r\n");
    // A program that finishes passes its own status through. Had the carriage return been typed
    // with the text, the program would have collected "ab\r" and returned 4.
    EXPECT_EQ(vpc::run_script(expects_ab, path, &msg), 0) << msg;
    // This script has neither a wait nor an end line, yet the program still gets time to read its
    // keys after the last line. With an explicit end straight after the typing, the result would
    // be status 3, as a case further down shows.
    EXPECT_EQ(vpc::run_script(expects_ab, write_temp("lf.txt", "type ab\nkey z\n"), &msg), 0) << msg;
    // A carriage return left inside a line is refused, not typed as Enter.
    EXPECT_EQ(vpc::run_script(expects_ab, write_temp("cr.txt", "type ab\r\r\nkey z\n"), &msg), 2) << msg;
    EXPECT_NE(msg.find(":1: a carriage return"), std::string::npos) << msg;
}

TEST(ScriptRun, AScriptThatCannotBeReadIsRefused) {
    vpc::set_console_echo(false);
    const std::filesystem::path dir = temp_path("dir");
    std::filesystem::create_directories(dir);
    // On Linux a directory can be opened but not read, so the two paths fail at different steps
    // and get different messages.
    struct Case {
        std::string path;
        const char* says;
    } cases[] = {
        {dir.string(), "cannot read the script"},
        {(dir / "missing.txt").string(), "cannot open the script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        runs = 0;
        std::string msg;
        EXPECT_EQ(vpc::run_script(echo_until_z, c.path, &msg), 2);
        EXPECT_EQ(runs, 0);
        EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
        // The fault lies in the file as a whole, so a space follows the colon here and not a line
        // number.
        EXPECT_EQ(msg.rfind(c.path + ": ", 0), 0u) << msg;
    }
    std::filesystem::remove(dir);
}

// --- a program still running at an end ---------------------------------------------------
// A frame loop that takes at most one key a frame and ends after five.
int five_keys_a_frame_each() {
    int got = 0;
    while (got < 5) {
        // Bit 3 of port 3DAh is set during the vertical retrace. This loop waits for it to start
        // and the next one for it to end, so the body runs once a frame.
        while (!(dos::inp(0x3DA) & 8)) {
        }
        while (dos::inp(0x3DA) & 8) {
        }
        // Taking one key and not emptying the buffer is what makes the time needed predictable:
        // five waiting keys take five frames.
        if (dos::kbhit()) {
            dos::getch();
            ++got;
        }
    }
    return 0;
}

// Waits on the timer ticks, glancing at the keyboard, until a key.
int ticking() {
    while (!dos::kbhit()) {
        // The BIOS keeps its count of timer ticks at 0040:006C. Only the low word is watched,
        // which is enough to see it change.
        vpc::far_ptr<uint16_t> t = dos::MK_FP(0x0040, 0x006C);
        const uint16_t start = t[0];
        // The keyboard is looked at only between ticks, so a key may wait up to a tick before the
        // program notices it.
        while (t[0] == start) {
        }
    }
    return dos::getch() == 'z' ? 0 : 4;
}

TEST(ScriptRun, AnEndTooEarlySaysWhatTheProgramDoesAndHowLongItNeeds) {
    vpc::set_console_echo(false);
    // In the second case five keys are typed and two frames pass, so two keys are read, three are
    // left, and the message has to ask for three more frames. In the fourth no wait comes before
    // the end, so the program has had no time at all. The last has no end line, and its message
    // therefore carries no line number.
    const struct {
        int (*program)();
        const char* text;
        std::vector<const char*> says;
    } cases[] = {
        {echo_until_z, "type ab\nwait 3 frames\nend\n",
         {":3: the program is still running: waiting for a key (reading the keyboard), and no key is waiting: "
          "it needs one to go on; ten seconds on it is still running: waiting for a key"}},
        {five_keys_a_frame_each, "wait 2 frames\ntype abcde\nwait 2 frames\nend\n",
         {":4: the program is still running: in a frame wait (reading the retrace and the keyboard), with 3 keys "
          "in the keyboard buffer it has not read; it ends 3 frames later: wait 3 frames before this line"}},
        {ticking, "wait 2 frames\nend\n",
         {":2: the program is still running: in a timed wait (reading the timer ticks and the keyboard)"}},
        {echo_until_z, "type z\nend\n",
         {":2: the program is still running: it has not run yet (a script gives it time only in its waits); "
          "it ends 1 frame later: wait 1 frames before this line"}},
        {echo_until_z, "type ab\nwait 1 frames\n",
         {"s.txt: the script ended while the program was still running: waiting for a key"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string msg;
        // Status 3 stands for a program that was still running when the script stopped it or ran
        // out.
        EXPECT_EQ(vpc::run_script(c.program, write_temp("s.txt", c.text), &msg), 3);
        for (const char* says : c.says) EXPECT_NE(msg.find(says), std::string::npos) << msg;
    }
}

// The frames an end says it needs are the frames it needs: with that wait
// put in, the same script ends with status 0.
TEST(ScriptRun, TheWaitAnEndAsksForIsEnough) {
    vpc::set_console_echo(false);
    for (const char* typed : {"a", "abc", "abcde"}) {
        SCOPED_TRACE(typed);
        const std::string head = std::string("wait 2 frames\ntype ") + typed + "\nwait 1 frames\n";
        // The tail fills the input up to the five keys the program needs: four for "a", two for
        // "abc", and an empty type for "abcde".
        const std::string tail = std::string("type ") + std::string(5 - std::string(typed).size(), 'x') + "\n";
        std::string msg;
        ASSERT_EQ(vpc::run_script(five_keys_a_frame_each, write_temp("s.txt", head + tail + "end\n"), &msg), 3);
        // The space after "wait" matters: without it the search would also match ": waiting for a
        // key".
        const size_t at = msg.find(": wait ");
        ASSERT_NE(at, std::string::npos) << msg;
        // The number starts 7 characters on, the length of ": wait ", and atoi stops at the space
        // behind it.
        const int frames = std::atoi(msg.c_str() + at + 7);
        // A number below 1 would make the shorter wait further down negative, which the reader
        // refuses with status 2.
        ASSERT_GT(frames, 0) << msg;
        EXPECT_EQ(vpc::run_script(five_keys_a_frame_each,
                                  write_temp("s.txt", head + tail + "wait " + std::to_string(frames) + " frames\nend\n"), &msg),
                  0)
            << msg;
        // One frame less has to fail, which shows that the advice is the smallest wait that works
        // and not just a generous one.
        EXPECT_EQ(vpc::run_script(five_keys_a_frame_each,
                                  write_temp("s.txt", head + tail + "wait " + std::to_string(frames - 1) + " frames\nend\n"),
                                  &msg),
                  3)
            << "one frame less would do too: " << frames;
    }
}

// --- waits -------------------------------------------------------------------------------
std::atomic<long> loops{0};

uint32_t read_ticks() {
    vpc::far_ptr<uint16_t> t = dos::MK_FP(0x0040, 0x006C);
    const uint16_t low = t[0];
    // The high word is widened before the shift, so a low word of 1234h and a high word of 1 give
    // 11234h.
    return low | static_cast<uint32_t>(t[1]) << 16;
}

// Waits for a key reading only the keyboard, then reports the tick count.
int input_only() {
    // Both waiting programs use the same counter, so each clears it on entry.
    loops = 0;
    while (!dos::kbhit()) ++loops;
    dos::getch();
    // The tick count printed after the key puts the machine's idea of the time into the console
    // text, where the two runs can be compared.
    dos::printf("%lu", static_cast<unsigned long>(read_ticks()));
    return 0;
}

// The same, glancing at the retrace all the while (so it sleeps edge by edge).
int watching_the_clock() {
    loops = 0;
    while (!dos::kbhit()) {
        ++loops;
        // The value read is thrown away: reading the port is what marks the program as one that
        // watches the clock, so its wait may not be skipped over.
        dos::inp(0x3DA);
    }
    dos::getch();
    dos::printf("%lu", static_cast<unsigned long>(read_ticks()));
    return 0;
}

// Each entry fills in one of the three lengths. The test looks at frames first, then ticks, and
// takes nanoseconds if both are 0.
struct Wait {
    const char* what;
    int64_t ns;   // 0: frames
    int frames;
    int ticks;
};

TEST(ScriptRun, AProgramReadingOnlyItsInputSkipsToWhereEdgeByEdgeLeadsToo) {
    vpc::set_console_echo(false);
    const Wait waits[] = {
        {"1 frame", 0, 1, 0},       {"3 frames", 0, 3, 0},   {"7 ticks", 0, 0, 7},
        {"1 ns", 1, 0, 0},          {"1234 ms", 1234000000, 0, 0},
        {"20000 frames", 0, 20000, 0},
    };
    for (const Wait& w : waits) {
        SCOPED_TRACE(w.what);
        struct Outcome {
            int64_t now;
            std::string console;
            long loops;
        } got[2];
        int (*programs[2])() = {input_only, watching_the_clock};
        for (int p = 0; p < 2; ++p) {
            vpc::Session s(programs[p]);
            // One frame at the start lets the program reach its waiting loop, so that the measured
            // wait begins inside it.
            s.run_frames(1);
            if (w.frames) s.run_frames(w.frames);
            else if (w.ticks) s.run_ticks(w.ticks);
            else s.run_ns(w.ns);
            // The time is taken before the key is sent, so it shows where the wait itself ended
            // and not how long the program took to finish.
            const int64_t parked = vpc::now_ns();
            s.type("k");
            ASSERT_TRUE(s.run_to_end(3)) << "program " << p;
            got[p] = {parked, s.console(), loops.load()};
        }
        EXPECT_EQ(got[0].now, got[1].now);
        EXPECT_EQ(got[0].console, got[1].console);
        // Edge by edge a wait of N frames takes some 70 loops a frame.
        if (w.frames >= 3) {
            // The skipping program's count has to stay small however long the wait is: the same
            // bound holds for 3 frames and for 20000.
            EXPECT_LT(got[0].loops, 200);
            // For 20000 frames this asks for more than 400000 passes. The factor 20 is well below
            // the usual number, to leave room for variation.
            EXPECT_GT(got[1].loops, 20L * w.frames);
        }
    }
}

TEST(ScriptRun, ADayAtThePromptEndsAtTheRightTime) {
    vpc::set_console_echo(false);
    std::string msg;
    // These are the longest waits the reader accepts, one in each unit and each about a day.
    const std::string path =
        write_temp("day.txt", "wait 6055456 frames\nwait 1573042 ticks\nwait 86400000 ms\ntype z\n");
    runs = 0;
    EXPECT_EQ(vpc::run_script(echo_until_z, path, &msg), 0) << msg;
    EXPECT_EQ(runs, 1);
    // Three days of virtual time have passed, give or take the fractions of a
    // frame and a tick that the units do not fill.
    EXPECT_GE(vpc::now_ns(), 3 * 86400 * vpc::NS_PER_SECOND - 200000000LL);
    // The margin of 0.2 seconds is ample: a frame lasts about 14 ms and a tick about 55 ms.
    EXPECT_LT(vpc::now_ns(), 3 * 86400 * vpc::NS_PER_SECOND + 200000000LL);
}

} // namespace

namespace {

// Seeds rand from the time of day, then logs every change of the mouse and
// every key with the frame and tick it was seen at, until 'q'.
int input_logger() {
    // The first number logged depends on the time of day, so a replay that got another time would
    // differ from its first line on.
    dos::srand(static_cast<unsigned>(dos::time(nullptr)));
    dos::printf("rand %d\n", dos::rand());
    dos::REGS r{};
    // Function 0 of interrupt 33h resets the mouse driver. Function 3, used in the loop, returns
    // the buttons in BX, the column in CX and the row in DX.
    r.x.ax = 0;
    dos::int86(0x33, &r, &r);
    // The driver does not report -1, so the first reading differs and is logged even if the mouse
    // has not moved.
    int x = -1, y = -1, b = -1;
    for (;;) {
        while (!(dos::inp(0x3DA) & 8)) {
        }
        r.x.ax = 3;
        dos::int86(0x33, &r, &r);
        if (r.x.cx != x || r.x.dx != y || r.x.bx != b) {
            x = r.x.cx;
            y = r.x.dx;
            b = r.x.bx;
            dos::printf("f%ld t%lu mouse %d %d %d\n", static_cast<long>(vpc::frame_count()),
                        static_cast<unsigned long>(vpc::tick_count()), x, y, b);
        }
        // Unlike the mouse, which is sampled once a pass, the keys are read until none is left, so
        // several that arrive together are all logged with the same frame.
        while (dos::kbhit()) {
            const int k = dos::getch();
            // The shift state as a program reads it, through the keyboard BIOS.
            dos::REGS kr{};
            kr.h.ah = 0x02;
            dos::int86(0x16, &kr, &kr);
            // The mask 73h keeps both Shift keys (01h, 02h) and Scroll, Num and Caps Lock (10h,
            // 20h, 40h). Ctrl, Alt and Insert are left out.
            dos::printf("f%ld t%lu key %d shift %d\n", static_cast<long>(vpc::frame_count()),
                        static_cast<unsigned long>(vpc::tick_count()), k, kr.h.al & 0x73);
            if (k == 'q') return 0;
        }
        // Waiting for the retrace to end keeps the loop from going round again within the same
        // one.
        while (dos::inp(0x3DA) & 8) {
        }
    }
}

} // namespace

namespace {

// At each key, prints what the game port gives: both sticks' axis counts
// and the fire buttons held (bits 10h-80h), until 'q'.
int stick_reporter() {
    for (;;) {
        const int k = dos::getch();
        if (k == 'q') return 0;
        // A fire button that is held reads as 0 in the upper four bits of port 201h, so the value
        // is inverted before masking. The second button of the first stick then gives 20h.
        dos::printf("%u %u %u %u %02X\n", vpc::joystick_count(0, 0), vpc::joystick_count(0, 1),
                    vpc::joystick_count(1, 0), vpc::joystick_count(1, 1), ~dos::inp(0x201) & 0xF0);
    }
}

} // namespace

TEST(ScriptRun, JoysticksArePluggedMovedAndFired) {
    vpc::set_console_echo(false);
    // Each "key x" asks for a report after the changes before it, and the two frames behind it let
    // the program print before the next change is made.
    const std::string path = write_temp("sticks.txt",
                                        "key x\nwait 2 frames\n"
                                        "joystick 1 100 -100\njoybutton 1 2 down\nkey x\nwait 2 frames\n"
                                        "joystick 2 0 0\njoybutton 2 1 down\njoybutton 1 2 up\nkey x\n"
                                        "wait 2 frames\njoystick 1 off\njoybutton 2 1 up\nkey x\n"
                                        "wait 2 frames\nkey q\nwait 2 frames\nend\n");
    std::string msg;
    EXPECT_EQ(vpc::run_script(stick_reporter, path, &msg), 0) << msg;
    // Unplugged sticks count to nothing; a stick far right and up counts 1000
    // across and 1 down; a centred one half way.
    const unsigned mid = vpc::joystick_count(1, 0);
    // The second stick is still plugged in and centred after the run, so its count can be read
    // here. Only a range is required of it.
    EXPECT_GT(mid, 400u);
    EXPECT_LT(mid, 600u);
    char centred[32];
    std::snprintf(centred, sizeof centred, "%u %u", mid, vpc::joystick_count(1, 1));
    // The third line shows 40 and not 60 because the first stick's button was released before that
    // key. The fourth has lost the first stick but keeps the second.
    EXPECT_EQ(vpc::console_log(), "0 0 0 0 00\n"
                                  "1000 1 0 0 20\n"
                                  "1000 1 " + std::string(centred) + " 40\n"
                                  "0 0 " + std::string(centred) + " 00\n");
}

namespace {

// The frame at which the program saw each change of the mouse buttons, and
// the buttons then (interrupt 33h function 3, read until a key comes).
struct ButtonSeen {
    int64_t frame;
    int buttons;
};
// The program takes no arguments, so it leaves what it saw here for the test to read after the
// run.
std::vector<ButtonSeen> buttons_seen;

int button_watcher() {
    buttons_seen.clear();
    // Starting from "no button" means that the idle state is not recorded; the first entry is the
    // first press.
    int last = 0;
    while (!dos::kbhit()) {
        dos::REGS r{};
        r.x.ax = 3;
        dos::int86(0x33, &r, &r);
        if (r.x.bx != last) {
            last = r.x.bx;
            buttons_seen.push_back({vpc::frame_count(), last});
        }
    }
    return dos::getch() == 'q' ? 0 : 4;
}

} // namespace

// A click holds its release, and what follows it, as long as the machine
// holds a button change after another: the window and the page wait as long.
TEST(ScriptRun, AClickIsHeldAsTheMachineHoldsButtonChanges) {
    vpc::set_console_echo(false);
    std::string msg;
    // No wait stands between the clicks: the spacing has to come from the click command itself.
    // The key comes last because it ends the watcher's loop.
    const std::string path = write_temp("clicks.txt", "wait 3 frames\nclick left\nclick right 10 20\nkey q\n"
                                                      "wait 2 frames\nend\n");
    ASSERT_EQ(vpc::run_script(button_watcher, path, &msg), 0) << msg;
    ASSERT_EQ(buttons_seen.size(), 4u);
    // Bit 0 is the left button and bit 1 the right, so this reads left down, up, right down, up.
    const int expected_buttons[] = {1, 0, 2, 0};
    for (size_t i = 0; i < buttons_seen.size(); ++i) {
        EXPECT_EQ(buttons_seen[i].buttons, expected_buttons[i]) << i;
        if (i > 0) {
            EXPECT_EQ(buttons_seen[i].frame - buttons_seen[i - 1].frame, vpc::MOUSE_BUTTON_FRAMES) << i;
        }
    }
    EXPECT_EQ(buttons_seen[0].frame, 3);
    int x = 0, y = 0;
    vpc::mouse_position(&x, &y);
    // The last click was at 10,20. The mouse driver counts 640 across a 320-pixel screen, so x
    // comes back doubled, while y is unchanged.
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 20);
}

TEST(ScriptRun, ARecordingThatCannotBeWrittenLeavesTheRunGoing) {
    vpc::set_console_echo(false);
    // Nothing creates this directory. For a screenshot that would refuse the script; a recording
    // only earns a warning on the error stream, and the later stop line does no harm either.
    const std::string gif = temp_path("no-such-dir") + "/x.gif";
    const std::string path = write_temp("badrecord.txt", "record " + gif + "\nwait 2 frames\ntype ab\nstop\nkey z\n");
    std::string msg;
    ::testing::internal::CaptureStderr();
    const int status = vpc::run_script(expects_ab, path, &msg);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << msg;
    EXPECT_NE(err.find(":1: not recording: " + gif), std::string::npos) << err;
}

TEST(ScriptRun, AWrittenSessionReplaysAtTheSameEdges) {
    // A session driven here, each piece of input at a frame start or a tick,
    // written down as it happens; the replay must log the same.
    const std::string path = temp_path("session.txt");
    temp_files.paths.push_back(path);
    vpc::set_console_echo(false);
    std::string first_log;
    {
        vpc::set_time_source([] { return int64_t{1234567890}; });
        vpc::ScriptWriter w;
        std::string error;
        ASSERT_TRUE(w.open(path, &error)) << error;
        // The time goes into the script at machine time 0, so that the replay has it in place
        // before the program asks for it.
        w.time_of_day(0, 1234567890);
        vpc::Session s(input_logger);
        uint32_t seed = 7;
        // A small generator with a fixed seed makes the session the same on each run. It is
        // separate from the program's own rand, whose sequence must not be disturbed; the result
        // lies in 0 to n-1.
        auto next = [&seed](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        for (int i = 0; i < 60; ++i) {
            // Waiting by frames or by ticks puts the input on both kinds of edge.
            if (next(2)) s.run_frames(1 + static_cast<int>(next(9)));
            else s.run_ticks(1 + static_cast<int>(next(3)));
            // The moment is read once, after the wait; whatever is sent in this round is written
            // down with the same time.
            const int64_t at = vpc::now_ns();
            switch (next(4)) {
            case 0: {
                const int px = static_cast<int>(next(320)), py = static_cast<int>(next(200));
                s.mouse_move(px, py);
                w.move(at, px, py);
                break;
            }
            case 1: {
                // The new state is the opposite of the machine's current one, so presses and
                // releases of the left button alternate.
                const bool down = (vpc::mouse_buttons() & 1) == 0;
                if (down) s.mouse_down(0);
                else s.mouse_up(0);
                w.button(at, 0, down);
                break;
            }
            case 2: {
                const uint8_t scan = next(2) ? 0x2A : 0x3A;   // Shift held, or Caps Lock toggled
                // Shift changes between held and released from one round to another. Caps Lock is
                // pressed each time and released at once below, since the lock changes on the
                // press.
                const bool down = scan == 0x3A || !(vpc::shift_flags() & 0x02);
                if (down) s.key_down(scan);
                else s.key_up(scan);
                w.key(at, scan, down);
                if (scan == 0x3A) {
                    s.key_up(scan);
                    w.key(at, scan, false);
                }
                break;
            }
            default: {
                // These five characters do not include 'q', which would end the program before the
                // session is complete.
                const uint8_t scan = vpc::scan_code_by_name(std::string(1, "abc,/"[next(5)]));
                s.key_down(scan);
                s.key_up(scan);
                w.key(at, scan, true);
                w.key(at, scan, false);
                break;
            }
            }
        }
        s.run_ticks(2);
        const int64_t at = vpc::now_ns();
        if (vpc::shift_flags() & 0x40) {   // Caps Lock off, so that 'q' ends it
            s.key_down(0x3A);
            s.key_up(0x3A);
            w.key(at, 0x3A, true);
            w.key(at, 0x3A, false);
        }
        // A Shift still held would also turn the closing 'q' into a capital, which the program
        // does not take as its end.
        if (vpc::shift_flags() & 0x02) {
            s.key_up(0x2A);
            w.key(at, 0x2A, false);
        }
        s.press(0x10);
        w.key(at, 0x10, true);
        w.key(at, 0x10, false);
        ASSERT_TRUE(s.run_to_end());
        ASSERT_TRUE(w.close(&error)) << error;
        // The text is copied out before the block closes and the session goes away; the replay
        // starts only after that.
        first_log = s.console();
    }
    // 113 is 'q': the log is known to reach the end before it is used as the standard.
    ASSERT_NE(first_log.find("key 113"), std::string::npos) << first_log;
    // Another day on the host: the script gives its own time back.
    vpc::set_time_source([] { return int64_t{42}; });
    std::string message;
    EXPECT_EQ(vpc::run_script(input_logger, path, &message), 0) << message;
    // An empty source gives later tests the host's clock again.
    vpc::set_time_source(vpc::TimeSource());
    // The lines carry frame and tick numbers, so input replayed even one frame late would show up
    // here.
    EXPECT_EQ(vpc::console_log(), first_log);
}

// The reference printed for users is the reader's own table: every command
// it lists is one the reader knows, and every key name it lists is a key.
TEST(ScriptReference, ListsWhatTheReaderTakes) {
    const std::string ref = vpc::script_reference();
    std::vector<std::string> commands;
    size_t at = 0;
    // The commands come first, up to an empty line. A line that starts with a space continues the
    // one before it and names no command.
    while (at < ref.size() && ref[at] != '\n') {
        const size_t eol = ref.find('\n', at);
        const std::string line = ref.substr(at, eol - at);
        if (!line.empty() && line[0] != ' ') commands.push_back(line.substr(0, line.find(' ')));
        at = eol + 1;
    }
    // The order counts as well, so a command added to the reference has to be added here in the
    // same place.
    EXPECT_EQ(commands, (std::vector<std::string>{"move", "down", "up", "click", "key", "keydown", "keyup", "type",
                                                  "wait", "shot", "shotp", "record", "recordp", "stop", "joystick",
                                                  "joybutton", "time",
                                                  "end"}));
    for (const std::string& c : commands) {
        vpc::Script s;
        std::string msg;
        // Most commands are refused without their arguments, so the result is ignored; only the
        // complaint about an unknown command would matter.
        vpc::parse_script(c + "\n", "r", &s, &msg);
        EXPECT_EQ(msg.find("unknown command"), std::string::npos) << c << ": " << msg;
    }
    const size_t names_at = ref.find("Key names:"), chars_at = ref.find("Characters:");
    ASSERT_LT(names_at, chars_at);
    std::vector<std::string> listed;
    std::string word;
    // 10 is the length of "Key names:". The space added at the end closes the last word, which
    // would otherwise not be stored.
    for (const char c : ref.substr(names_at + 10, chars_at - names_at - 10) + " ") {
        if (c != ' ' && c != '\n') word += c;
        else if (!word.empty()) listed.push_back(std::move(word)), word.clear();
    }
    EXPECT_EQ(listed, vpc::key_names());
    for (const std::string& name : listed) {
        vpc::Script s;
        std::string msg;
        EXPECT_TRUE(vpc::parse_script("key " + name + "\n", "r", &s, &msg)) << msg;
    }
    // Each character goes through type on its own, so one that the list offers but the reader
    // cannot type is named by the failure.
    for (const char c : vpc::key_characters()) {
        vpc::Script s;
        std::string msg;
        EXPECT_TRUE(vpc::parse_script(std::string("type ") + c + "\n", "r", &s, &msg)) << msg;
    }
}
