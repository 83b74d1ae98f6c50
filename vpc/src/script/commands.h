// The one table of the script language: every command with its arguments,
// their ranges, its check and what it does.  The reader checks and runs
// lines through it, the writer formats its lines through it, and the
// reference (the list in docs/scripts.md) is printed from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vpc/script.h"

namespace vpc::script {

// A range of whole numbers an argument takes.
struct Range {
    int64_t lo;
    int64_t hi;
};
// Pointer places: mode 13h screen pixels.
constexpr Range X_RANGE{0, 319};
constexpr Range Y_RANGE{0, 199};
// Joysticks 1 and 2, their axes in per cent of the way from the centre, and
// their fire buttons 1 and 2.
constexpr Range STICK_RANGE{1, 2};
constexpr Range AXIS_RANGE{-100, 100};
constexpr Range FIRE_RANGE{1, 2};
// Seconds since 1970 that the program's time of day can hold (a 32-bit
// signed long).
constexpr Range TIME_RANGE{0, 2147483647};

// The units of a wait, each with the most a wait may last: a day of virtual
// time (a tick is 65536 / 1193182 s, a frame 14368000000 / 1007 ns).
struct WaitUnit {
    const char* name;
    int64_t most;
};
constexpr int64_t DAY_SECONDS = 86400;
constexpr WaitUnit WAIT_FRAMES{"frames", DAY_SECONDS * 1000000000LL * 1007 / 14368000000LL};
constexpr WaitUnit WAIT_TICKS{"ticks", DAY_SECONDS * 1193182 / 65536};
constexpr WaitUnit WAIT_MS{"ms", DAY_SECONDS * 1000};
constexpr WaitUnit WAIT_UNITS[] = {WAIT_FRAMES, WAIT_TICKS, WAIT_MS};

// The word after a capture's file that asks for the monitor's shape.
constexpr const char* MONITOR_WORD = "4:3";

// The mouse buttons by name, in the machine's order (0 left, 1 right,
// 2 middle).
constexpr const char* BUTTON_NAMES[] = {"left", "right", "middle"};
int button_of(const std::string& name);   // -1 for none

using Args = std::vector<std::string>;

// A run in progress.  A command's run returns -1 to go on, or the status the
// run ends with.
struct Run {
    ScriptHost& host;
    const std::string& name;
    std::string* message;
    bool time_set = false;   // a time command has replaced the host's clock
    int fail(int status, const std::string& text) {
        if (message) *message = text;
        return status;
    }
};

struct Command {
    const char* name;
    const char* usage;     // its arguments as the reference shows them
    const char* meaning;   // what it does; {x}, {y}, {time}, {stick}, {axis},
                           // {fire}, {frames}, {ticks} and {ms} stand for the
                           // ranges above, {click} for the frames between
                           // two button changes (MOUSE_BUTTON_FRAMES)
    bool rest_of_line;     // takes the rest of the line as one argument, '#' included
    // Checks the words after the command in place (numbers rewritten
    // plainly); false with the reason.
    bool (*check)(Args& args, std::string* why);
    int (*run)(Run& run, const ScriptStep& step);
};

// Every command, in the reference's order.
const std::vector<Command>& commands();
const Command* find_command(const std::string& name);

// What the program on the machine is doing, for a run that must say why it
// has not ended: "waiting for a key (reading the keyboard); the keyboard
// buffer is empty: ...", "in a frame wait (...); 2 keys are still in the
// keyboard buffer, unread: ...".
std::string program_state();

// A checked number argument's value.
int64_t number_of(const std::string& word);

} // namespace vpc::script
