// The console's two copies of what a program prints: the log, which keeps a
// bounded tail however long the program prints, and the echo on standard
// error, off until asked and then shown as a terminal shows text.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "vpc/dos.h"
#include "vpc/headless.h"
#include "vpc/machine.h"

namespace {

// What `body` writes to standard error.
std::string stderr_of(const std::function<void()>& body) {
    const std::string path = ::testing::TempDir() + "tv_console_" + std::to_string(::getpid()) + ".txt";
    std::fflush(stderr);
    const int saved = ::dup(2);
    std::FILE* f = std::fopen(path.c_str(), "w");
    ::dup2(::fileno(f), 2);
    body();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(f);
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(path.c_str());
    return text;
}

void mode_13h() {
    dos::REGS r{};
    r.x.ax = 0x13;
    dos::int86(0x10, &r, &r);
}

// A program's printing for hours costs no more than its last 64 KiB: the log
// is the tail of what was written, byte for byte, and its memory stays
// bounded too.
TEST(Console, TheLogKeepsABoundedTail) {
    vpc::set_console_echo(false);
    vpc::reset();
    std::string all;
    for (int i = 0; i < 40000; ++i) {
        char line[40];
        std::snprintf(line, sizeof line, "status %6d: S:FULL L:FULL\n", i);
        dos::printf("%s", line);
        all += line;
    }
    const std::string& log = vpc::console_log();
    ASSERT_EQ(log.size(), vpc::CONSOLE_LOG_BYTES);
    EXPECT_EQ(log, all.substr(all.size() - vpc::CONSOLE_LOG_BYTES));
    EXPECT_LE(log.capacity(), 4 * vpc::CONSOLE_LOG_BYTES) << "the whole history was held at some time";
    // One write longer than the whole log keeps its own end.
    const std::string big(3 * vpc::CONSOLE_LOG_BYTES, 'x');
    dos::printf("%s!", big.c_str());
    EXPECT_EQ(vpc::console_log(), big.substr(0, vpc::CONSOLE_LOG_BYTES - 1) + "!");
    vpc::reset();
    EXPECT_EQ(vpc::console_log(), "");
}

// Unasked, nothing goes to the terminal (the program's text is on its
// screen); the log has it all the same.
TEST(Console, TheEchoIsOffUntilAsked) {
    vpc::reset();
    const std::string shown = stderr_of([] {
        vpc::Session s([] {
            dos::printf("S:FULL");
            return 0;
        });
        s.run_to_end(10);
        EXPECT_EQ(s.console(), "S:FULL");
    });
    EXPECT_EQ(shown, "");
}

// Asked for, the text comes out as a terminal shows it: a line for each row
// written on, ended where the cursor leaves the row or the program ends,
// backspaces and carriage returns moving back along it, blank rows left out.
TEST(Console, TheEchoShowsTextAsATerminalDoes) {
    struct Case {
        const char* what;
        std::function<void()> print;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"a line without a newline at the end", [] { dos::printf("S:FULL L:FULL"); }, "S:FULL L:FULL\n"},
        {"lines, an empty one kept", [] { dos::printf("one\n\ntwo\n"); }, "one\n\ntwo\n"},
        {"backspace moves back and the space erases",
         [] {
             dos::printf("S:ab");
             dos::printf("%c %c", 8, 8);
             dos::printf("c");
         },
         "S:ac\n"},
        {"a carriage return writes over the line", [] { dos::printf("12345\rab"); }, "ab345\n"},
        {"a tab to the next multiple of 8", [] { dos::printf("a\tb"); }, "a       b\n"},
        {"the editor's prompt: blanks, name, blanks, message",
         [] {
             mode_13h();
             dos::gotoxy(2, 3);
             dos::printf("             ");
             dos::gotoxy(2, 3);
             dos::printf("S:");
             dos::printf("FULL");
             dos::gotoxy(2, 3);
             dos::printf("          ");
             dos::gotoxy(2, 3);
             dos::printf("Save failed!");
             dos::gotoxy(2, 3);
             dos::printf("            ");
         },
         "S:FULL\nSave failed!\n"},
        {"rows of 40 in mode 13h",
         [] {
             mode_13h();
             dos::printf("%s", std::string(45, 'w').c_str());
         },
         std::string(40, 'w') + "\n" + std::string(5, 'w') + "\n"},
        {"a mode set ends the line", [] {
             dos::printf("text mode");
             mode_13h();
             dos::printf("graphics");
         },
         "text mode\ngraphics\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vpc::set_console_echo(true);
        const std::string shown = stderr_of([&] {
            vpc::Session s([&] {
                c.print();
                return 0;
            });
            s.run_to_end(10);
        });
        vpc::set_console_echo(false);
        EXPECT_EQ(shown, c.shown);
    }
}

} // namespace
