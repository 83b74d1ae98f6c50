// Recorded sessions written as a person would write them: typed text as
// "type" lines (Shift folded in), other presses as "key NAME", held keys as
// "keydown"/"keyup", comments at the program's saves and loads, and still a
// replay that the program cannot tell from the session.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vpc/dos.h"
#include "vpc/headless.h"
#include "vpc/machine.h"
#include "vpc/script.h"

namespace {

constexpr uint8_t LSHIFT = 0x2A;
constexpr uint8_t RSHIFT = 0x36;
constexpr uint8_t ENTER = 0x1C;

std::string temp_path(const std::string& name) {
    return ::testing::TempDir() + "tv_writer_" + std::to_string(static_cast<long>(::getpid())) + "_" + name;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int count_lines(const std::string& text, const std::string& start) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) n += line.rfind(start, 0) == 0;
    return n;
}

// A prompt: echoes each key until '.', reading nothing else.
int prompt() {
    for (int k = dos::getch(); k != '.'; k = dos::getch()) dos::printf("%c", k);
    return 0;
}

// A frame loop: at most a key a frame, logged with the frame it came in.
int frame_loop() {
    for (;;) {
        while (!(dos::inp(0x3DA) & 8)) {
        }
        while (dos::inp(0x3DA) & 8) {
        }
        if (dos::kbhit()) {
            const int k = dos::getch();
            dos::printf("f%ld %d\n", static_cast<long>(vpc::frame_count()), k);
            if (k == '.') return 0;
        }
    }
}

// A prompt that also reads the shift state whenever it looks for a key.
int shift_watcher() {
    int last = -1;
    for (;;) {
        dos::REGS r{};
        r.h.ah = 0x02;
        dos::int86(0x16, &r, &r);
        if ((r.h.al & 0x03) != last) dos::printf("[shift %d]", last = r.h.al & 0x03);
        if (!dos::kbhit()) continue;
        const int k = dos::getch();
        dos::printf("%c", k);
        if (k == '.') return 0;
    }
}

// One session driven here and written down as it goes; every action at a
// frame start or a tick.
class Recorded {
public:
    Recorded(int (*program)(), const std::string& name) : path_(temp_path(name)), program_(program), s_(program) {
        std::string error;
        EXPECT_TRUE(w_.open(path_, &error)) << error;
        s_.run_frames(2);
    }
    ~Recorded() { std::remove(path_.c_str()); }
    void frames(int n) { s_.run_frames(n); }
    void ticks(int n) { s_.run_ticks(n); }
    void down(uint8_t scan) {
        s_.key_down(scan);
        w_.key(vpc::now_ns(), scan, true);
    }
    void up(uint8_t scan) {
        s_.key_up(scan);
        w_.key(vpc::now_ns(), scan, false);
    }
    // Presses and releases `c`'s key `held` frames apart, with Shift around
    // it for a capital (pressed a frame before, let go a frame after).
    void typed(char c, int held = 2) {
        bool shift = false;
        const uint8_t scan = vpc::scan_code_by_name(std::string(1, c), &shift);
        if (shift) {
            down(LSHIFT);
            frames(1);
        }
        down(scan);
        frames(held);
        up(scan);
        if (shift) {
            frames(1);
            up(LSHIFT);
        }
        frames(3);
    }
    // Ends the session; the script, and whether its replay logged the same.
    std::string finish(bool* replayed_alike) {
        EXPECT_TRUE(s_.run_to_end(400)) << "the session's program did not end";
        std::string error;
        w_.wait_until(vpc::now_ns());
        EXPECT_TRUE(w_.close(&error)) << error;
        const std::string log = s_.console();
        const std::string script = read_file(path_);
        std::string message;
        const int status = vpc::run_script(program_, path_, &message);
        EXPECT_EQ(status, 0) << message << "\n" << script;
        *replayed_alike = vpc::console_log() == log;
        EXPECT_TRUE(*replayed_alike) << "session: " << log << "\nreplay: " << vpc::console_log() << "\n" << script;
        return script;
    }

private:
    std::string path_;
    int (*program_)();
    vpc::ScriptWriter w_;
    vpc::Session s_;
};

TEST(ScriptWriter, TextTypedAtAPromptIsOneTypeLine) {
    vpc::set_console_echo(false);
    Recorded r(prompt, "prompt.txt");
    for (char c : std::string("Hello, World!")) r.typed(c);
    r.typed('.');
    bool alike = false;
    const std::string script = r.finish(&alike);
    EXPECT_EQ(count_lines(script, "type Hello, World!."), 1) << script;
    EXPECT_EQ(count_lines(script, "keydown"), 0) << script;
    EXPECT_EQ(count_lines(script, "keyup"), 0) << script;
}

TEST(ScriptWriter, KeysAFrameLoopSeesApartStayApartButFoldTheirShift) {
    vpc::set_console_echo(false);
    Recorded r(frame_loop, "loop.txt");
    for (char c : std::string("Hi")) r.typed(c);
    r.down(ENTER);
    r.frames(2);
    r.up(ENTER);
    r.frames(2);
    r.typed('.');
    bool alike = false;
    const std::string script = r.finish(&alike);
    EXPECT_EQ(count_lines(script, "type H"), 1) << script;
    EXPECT_EQ(count_lines(script, "type i"), 1) << script;
    EXPECT_EQ(count_lines(script, "key Enter"), 1) << script;
    EXPECT_EQ(count_lines(script, "keydown"), 0) << script;
}

TEST(ScriptWriter, AShiftTheProgramWatchesIsKept) {
    vpc::set_console_echo(false);
    Recorded r(shift_watcher, "watched.txt");
    r.typed('H');
    r.typed('i');
    r.typed('.');
    bool alike = false;
    const std::string script = r.finish(&alike);
    EXPECT_EQ(count_lines(script, "keydown LShift"), 1) << script;
    EXPECT_EQ(count_lines(script, "keyup LShift"), 1) << script;
    EXPECT_EQ(count_lines(script, "type H"), 0) << script;
}

TEST(ScriptWriter, AKeyHeldUntilItRepeatsIsHeldInTheScript) {
    vpc::set_console_echo(false);
    for (int (*program)() : {prompt, frame_loop}) {
        Recorded r(program, "held.txt");
        r.typed('a', 50);   // 50 frames: it repeats from 35 frames on
        r.typed('b', 30);   // let go in time
        r.typed('.');
        bool alike = false;
        const std::string script = r.finish(&alike);
        EXPECT_EQ(count_lines(script, "keydown a"), 1) << script;
        EXPECT_EQ(count_lines(script, "keyup a"), 1) << script;
        EXPECT_EQ(count_lines(script, "keydown b"), 0) << script;
    }
}

TEST(ScriptWriter, RolledOverKeysAndBothShiftsReplayAlike) {
    vpc::set_console_echo(false);
    for (int (*program)() : {prompt, frame_loop, shift_watcher}) {
        Recorded r(program, "rolled.txt");
        // "AB" with the right Shift: B pressed before A is let go, Shift let
        // go before B.
        r.down(RSHIFT);
        r.ticks(1);
        r.down(vpc::scan_code_by_name("a"));
        r.frames(2);
        r.down(vpc::scan_code_by_name("b"));
        r.ticks(1);
        r.up(vpc::scan_code_by_name("a"));
        r.frames(1);
        r.up(RSHIFT);
        r.frames(1);
        r.up(vpc::scan_code_by_name("b"));
        r.frames(2);
        r.typed('c');
        r.typed('.');
        bool alike = false;
        r.finish(&alike);
    }
}

// Random typing on every kind of program: the replay always logs the same.
TEST(ScriptWriter, RandomTypingReplaysAlikeOnEveryProgram) {
    vpc::set_console_echo(false);
    uint32_t seed = 11;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const char keys[] = "aZ,/ 7Q";
    for (int (*program)() : {prompt, frame_loop, shift_watcher}) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            Recorded r(program, "random.txt");
            bool held[128] = {};
            for (int i = 0; i < 40; ++i) {
                if (next(2)) r.frames(1 + static_cast<int>(next(12)));
                else r.ticks(1 + static_cast<int>(next(3)));
                const uint8_t scan = next(4) == 0 ? (next(2) ? LSHIFT : RSHIFT)
                                                  : vpc::scan_code_by_name(std::string(1, keys[next(sizeof keys - 1)]));
                if (held[scan]) r.up(scan);
                else r.down(scan);
                held[scan] = !held[scan];
            }
            for (int s = 0; s < 128; ++s)
                if (held[s]) r.up(static_cast<uint8_t>(s));
            r.frames(3);
            r.typed('.');
            bool alike = false;
            r.finish(&alike);
            if (!alike) return;
        }
    }
}

// The program's loads and saves, reported by its run-time, are comments in
// their place.
int saves_and_loads() {
    dos::getch();
    const char data[] = "canvas";
    dos::replace_file("tv_writer_saved.NSI", data, sizeof data);
    dos::getch();
    if (std::FILE* f = dos::fopen("tv_writer_saved.NSI", "rb")) std::fclose(f);
    dos::getch();
    return 0;
}

TEST(ScriptWriter, SavesAndLoadsAreCommentsInTheirPlace) {
    vpc::set_console_echo(false);
    const std::string path = temp_path("files.txt");
    {
        vpc::ScriptWriter w;
        std::string error;
        ASSERT_TRUE(w.open(path, &error)) << error;
        vpc::set_file_hook([&w](const std::string& name, vpc::FileUse use) {
            w.comment(std::string(use == vpc::FileUse::Write ? "the program saves " : "the program loads ") + name);
        });
        vpc::Session s(saves_and_loads);
        for (const char* k : {"s", "l", "q"}) {
            s.run_frames(3);
            s.press(k);
            w.key(vpc::now_ns(), vpc::scan_code_by_name(k), true);
            w.key(vpc::now_ns(), vpc::scan_code_by_name(k), false);
        }
        s.run_frames(3);
        EXPECT_TRUE(s.finished());
        vpc::set_file_hook(nullptr);
        ASSERT_TRUE(w.close(&error)) << error;
    }
    const std::string script = read_file(path);
    std::remove(path.c_str());
    std::remove("tv_writer_saved.NSI");
    const size_t s = script.find("type s\n"), saved = script.find("# the program saves tv_writer_saved.NSI\n"),
                 l = script.find("type l\n"), read = script.find("# the program loads tv_writer_saved.NSI\n");
    ASSERT_NE(saved, std::string::npos) << script;
    ASSERT_NE(read, std::string::npos) << script;
    EXPECT_LT(s, saved) << script;
    EXPECT_LT(saved, l) << script;
    EXPECT_LT(l, read) << script;
}

// A held record line (the WAV file beside a GIF, made only once something
// sounds): kept, it stands where it was written; left out (or never settled
// before the script closes), the script is the same without that one line.
// Settled while the keys before it still wait for their form, and after
// lines have followed it.
TEST(ScriptWriter, AHeldRecordLineIsKeptInItsPlaceOrLeftOut) {
    vpc::set_console_echo(false);
    enum Settle { KEEP, LEAVE_OUT, NEVER };
    struct Case {
        Settle settle;
        bool early;   // settled before any key has been written after it
    };
    const Case cases[] = {{KEEP, false}, {LEAVE_OUT, false}, {NEVER, false}, {KEEP, true}, {LEAVE_OUT, true}};
    auto session = [](const Case& c, const std::string& path) {
        vpc::ScriptWriter w;
        std::string error;
        EXPECT_TRUE(w.open(path, &error)) << error;
        vpc::Session s(frame_loop);
        s.run_frames(3);
        w.record(vpc::now_ns(), "t.gif", true, vpc::CaptureShape::Monitor);
        w.record_held(vpc::now_ns(), "t.wav");
        EXPECT_TRUE(w.holding());
        auto press = [&](const char* k) {
            const uint8_t scan = vpc::scan_code_by_name(k);
            s.key_down(scan);
            w.key(vpc::now_ns(), scan, true);
            s.run_frames(2);
            s.key_up(scan);
            w.key(vpc::now_ns(), scan, false);
            s.run_frames(4);
        };
        auto settle = [&] {
            if (c.settle != NEVER) w.keep_held(c.settle == KEEP);
            EXPECT_EQ(w.holding(), c.settle == NEVER);
        };
        const uint8_t a = vpc::scan_code_by_name("a");
        s.key_down(a);   // its form is not known yet: nothing after the held line is written
        w.key(vpc::now_ns(), a, true);
        if (c.early) settle();
        s.run_frames(2);
        s.key_up(a);
        w.key(vpc::now_ns(), a, false);
        s.run_frames(4);
        press("b");
        if (!c.early) settle();
        press("c");
        w.stop(vpc::now_ns());
        press(".");
        EXPECT_TRUE(s.finished());
        w.wait_until(vpc::now_ns());
        EXPECT_TRUE(w.close(&error)) << error;
        return read_file(path);
    };
    const std::string path = temp_path("held.txt");
    std::string kept;
    for (const Case& c : cases) {
        const std::string script = session(c, path);
        const std::string line = "record t.wav\n";
        const size_t at = script.find(line);
        if (c.settle == KEEP) {
            ASSERT_NE(at, std::string::npos) << script;
            // Right after the GIF's line, and once.
            EXPECT_NE(script.find("recordp t.gif 4:3\n" + line), std::string::npos) << script;
            EXPECT_EQ(script.find(line, at + 1), std::string::npos) << script;
            if (kept.empty()) kept = script;
            EXPECT_EQ(script, kept) << "settled early or late, the script is the same";
        } else {
            EXPECT_EQ(at, std::string::npos) << script;
            ASSERT_FALSE(kept.empty());
            std::string without = kept;
            without.erase(without.find(line), line.size());
            EXPECT_EQ(script, without) << "the rest is not the kept script's";
        }
        // The script replays.
        std::string message;
        EXPECT_EQ(vpc::run_script(frame_loop, path, &message), 0) << message << "\n" << script;
        std::remove("t.gif");
        std::remove("t.wav");
    }
    std::remove(path.c_str());
}

} // namespace
