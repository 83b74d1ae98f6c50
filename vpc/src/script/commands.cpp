// The commands of the script language: how each checks its words and what
// it does to the program it drives.  A new command is one row of the table
// at the end and its two functions.
#include "script/commands.h"

#include <algorithm>
#include <cstdio>

#include "vpc/machine.h"

namespace vpc::script {

namespace {

// A number written as decimal digits with an optional sign.  Values beyond
// any range a command takes are held at a large bound, so that no text can
// overflow; the caller checks the range.
bool read_number(const std::string& s, int64_t* out) {
    size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) ++i;
    if (i == s.size()) return false;
    constexpr int64_t BOUND = 1000000000000000LL;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = std::min(BOUND, v * 10 + (s[i] - '0'));
    }
    *out = negative ? -v : v;
    return true;
}

// Checks that `word` is a number in `range` and writes it plainly; `what`
// names it in the message.
bool number_arg(std::string& word, const char* what, Range range, std::string* why) {
    int64_t v = 0;
    if (!read_number(word, &v)) {
        *why = std::string(what) + " must be a whole number, not '" + word + "'";
        return false;
    }
    if (v < range.lo || v > range.hi) {
        *why = std::string(what) + " must be from " + std::to_string(range.lo) + " to " +
               std::to_string(range.hi) + ", not " + word;
        return false;
    }
    word = std::to_string(v);
    return true;
}

bool check_xy(Args& a, size_t at, std::string* why) {
    return number_arg(a[at], "X", X_RANGE, why) && number_arg(a[at + 1], "Y", Y_RANGE, why);
}

bool check_button(Args& a, std::string* why) {
    if (a.empty() || button_of(a[0]) < 0) {
        *why = "the button is left, right or middle";
        return false;
    }
    return true;
}

// Exactly `n` words, or the message `usage`.
bool count_is(const Args& a, size_t n, const char* usage, std::string* why) {
    if (a.size() == n) return true;
    *why = usage;
    return false;
}

bool check_move(Args& a, std::string* why) { return count_is(a, 2, "move takes X Y", why) && check_xy(a, 0, why); }

bool check_press(Args& a, std::string* why) {
    return count_is(a, 1, "takes one button: left, right or middle", why) && check_button(a, why);
}

bool check_click(Args& a, std::string* why) {
    if (a.size() != 1 && a.size() != 3) {
        *why = "click takes a button and optionally X Y";
        return false;
    }
    return check_button(a, why) && (a.size() == 1 || check_xy(a, 1, why));
}

bool check_key(Args& a, std::string* why) {
    if (a.size() != 1 || scan_code_by_name(a[0]) == 0) {
        *why = "unknown key '" + (a.empty() ? std::string() : a[0]) + "'";
        return false;
    }
    return true;
}

bool check_type(Args& a, std::string* why) {
    if (a.size() != 1) {
        *why = "type takes one text";
        return false;
    }
    // A carriage return inside a line is a damaged line end, not Enter.
    if (a[0].find('\r') != std::string::npos) {
        *why = "a carriage return inside the text to type (for Enter write key Enter)";
        return false;
    }
    for (const char c : a[0]) {
        if (c == '\0' || scan_code_by_name(std::string(1, c)) == 0) {
            char code[8];
            std::snprintf(code, sizeof code, "%02X", static_cast<unsigned char>(c));
            *why = "a character of '" + a[0] + "' has no key (byte " + code + "h)";
            return false;
        }
    }
    return true;
}

bool check_wait(Args& a, std::string* why) {
    if (!count_is(a, 2, "wait takes N frames|ticks|ms", why)) return false;
    const WaitUnit* unit = nullptr;
    for (const WaitUnit& u : WAIT_UNITS)
        if (a[1] == u.name) unit = &u;
    if (!unit) {
        *why = "wait takes N frames|ticks|ms, not '" + a[1] + "'";
        return false;
    }
    int64_t n = 0;
    if (!read_number(a[0], &n) || n < 0) {
        *why = "wait takes a whole number from 0, not '" + a[0] + "'";
        return false;
    }
    if (n > unit->most) {
        *why = "wait " + a[0] + " " + a[1] + " is longer than a day of virtual time (at most " +
               std::to_string(unit->most) + " " + a[1] + ")";
        return false;
    }
    a[0] = std::to_string(n);
    return true;
}

bool check_file(Args& a, std::string* why) { return count_is(a, 1, "takes one file name", why); }
bool check_end(Args& a, std::string* why) { return count_is(a, 0, "end takes nothing", why); }
bool check_stop(Args& a, std::string* why) { return count_is(a, 0, "stop takes nothing", why); }

bool check_time(Args& a, std::string* why) {
    return count_is(a, 1, "time takes the seconds since 1970-01-01 00:00 UTC", why) &&
           number_arg(a[0], "the time", TIME_RANGE, why);
}

// joystick N X Y | joystick N off
bool check_joystick(Args& a, std::string* why) {
    if (a.size() == 2 && a[1] == "off") return number_arg(a[0], "the joystick", STICK_RANGE, why);
    if (a.size() != 3) {
        *why = "joystick takes N X Y or N off";
        return false;
    }
    return number_arg(a[0], "the joystick", STICK_RANGE, why) && number_arg(a[1], "X", AXIS_RANGE, why) &&
           number_arg(a[2], "Y", AXIS_RANGE, why);
}

// joybutton N B down|up
bool check_joybutton(Args& a, std::string* why) {
    if (a.size() != 3 || (a[2] != "down" && a[2] != "up")) {
        *why = "joybutton takes N B down|up";
        return false;
    }
    return number_arg(a[0], "the joystick", STICK_RANGE, why) &&
           number_arg(a[1], "the fire button", FIRE_RANGE, why);
}

int as_int(const std::string& word) { return static_cast<int>(number_of(word)); }

int run_move(Run& r, const ScriptStep& c) {
    r.host.mouse_move(as_int(c.args[0]), as_int(c.args[1]));
    return -1;
}
int run_down(Run& r, const ScriptStep& c) {
    r.host.mouse_button(button_of(c.args[0]), true);
    return -1;
}
int run_up(Run& r, const ScriptStep& c) {
    r.host.mouse_button(button_of(c.args[0]), false);
    return -1;
}
int run_click(Run& r, const ScriptStep& c) {
    if (c.args.size() == 3) r.host.mouse_move(as_int(c.args[1]), as_int(c.args[2]));
    r.host.mouse_button(button_of(c.args[0]), true);
    r.host.run_frames(2);
    r.host.mouse_button(button_of(c.args[0]), false);
    r.host.run_frames(2);
    return -1;
}
int run_key(Run& r, const ScriptStep& c) {
    r.host.press(c.args[0]);
    return -1;
}
int run_keydown(Run& r, const ScriptStep& c) {
    r.host.key(scan_code_by_name(c.args[0]), true);
    return -1;
}
int run_keyup(Run& r, const ScriptStep& c) {
    r.host.key(scan_code_by_name(c.args[0]), false);
    return -1;
}
int run_type(Run& r, const ScriptStep& c) {
    if (!r.host.type(c.args[0]))
        return r.fail(2, r.name + ":" + std::to_string(c.line) + ": a character of '" + c.args[0] + "' has no key");
    return -1;
}
int run_wait(Run& r, const ScriptStep& c) {
    const int64_t n = number_of(c.args[0]);
    if (c.args[1] == WAIT_FRAMES.name) r.host.run_frames(n);
    else if (c.args[1] == WAIT_TICKS.name) r.host.run_ticks(n);
    else r.host.run_ns(n * 1000000);
    return -1;
}
int run_shot(Run& r, const ScriptStep& c) {
    std::string error;
    if (!r.host.shot(c.args[0], c.command == "shotp", &error))
        return r.fail(2, c.args[0] + ": cannot write the screenshot");
    return -1;
}
// A file that cannot be written is said on standard error; the run goes on
// without a recording.
int run_record(Run& r, const ScriptStep& c) {
    std::string error;
    if (!r.host.record(c.args[0], c.command == "recordp", &error))
        std::fprintf(stderr, "%s:%d: not recording: %s\n", r.name.c_str(), c.line, error.c_str());
    return -1;
}
int run_stop(Run& r, const ScriptStep& c) {
    std::string error;
    if (!r.host.stop_recording(&error) && !error.empty())
        std::fprintf(stderr, "%s:%d: the recording failed: %s\n", r.name.c_str(), c.line, error.c_str());
    return -1;
}
int run_time(Run& r, const ScriptStep& c) {
    const int64_t seconds = number_of(c.args[0]);
    set_time_source([seconds] { return seconds; });
    r.time_set = true;
    return -1;
}
int run_joystick(Run&, const ScriptStep& c) {
    const int stick = as_int(c.args[0]) - 1;
    if (c.args[1] == "off") {
        joystick_connect(stick, false);
        return -1;
    }
    joystick_connect(stick, true);
    joystick_axis(stick, 0, as_int(c.args[1]) / 100.0);
    joystick_axis(stick, 1, as_int(c.args[2]) / 100.0);
    return -1;
}
int run_joybutton(Run&, const ScriptStep& c) {
    joystick_button(as_int(c.args[0]) - 1, as_int(c.args[1]) - 1, c.args[2] == "down");
    return -1;
}
int run_end(Run& r, const ScriptStep& c) {
    if (!r.host.finished())
        return r.fail(3, r.name + ":" + std::to_string(c.line) + ": the program is still running (waiting for input)");
    return -1;
}

} // namespace

int button_of(const std::string& name) {
    for (int b = 0; b < 3; ++b)
        if (name == BUTTON_NAMES[b]) return b;
    return -1;
}

int64_t number_of(const std::string& word) {
    int64_t v = 0;
    read_number(word, &v);
    return v;
}

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"move", "X Y", "pointer to screen pixel (X, Y): X {x}, Y {y}", false, check_move, run_move},
        {"down", "left|right|middle", "press a button", false, check_press, run_down},
        {"up", "left|right|middle", "release a button", false, check_press, run_up},
        {"click", "BUTTON [X Y]", "move (if given), press, 2 frames, release, 2 frames", false, check_click,
         run_click},
        {"key", "NAME", "press and release a key: key q, key Enter, key PageDown, key F2", false, check_key,
         run_key},
        {"keydown", "NAME", "press a key and hold it", false, check_key, run_keydown},
        {"keyup", "NAME", "release a held key", false, check_key, run_keyup},
        {"type", "TEXT", "type the rest of the line ('#' included), each character by its key", true,
         check_type, run_type},
        {"wait", "N frames|ticks|ms",
         "let the program run; at most a day of virtual time ({frames} frames, {ticks} ticks, {ms} ms)", false,
         check_wait, run_wait},
        {"shot", "FILE.png", "write the screen as the program drew it", false, check_file, run_shot},
        {"shotp", "FILE.png", "the same with the mouse pointer", false, check_file, run_shot},
        {"record", "FILE.gif", "record the screen as an animated GIF in virtual time", false, check_file,
         run_record},
        {"recordp", "FILE.gif", "the same with the mouse pointer", false, check_file, run_record},
        {"stop", "", "end the recording (it also ends with the script)", false, check_stop, run_stop},
        {"joystick", "N X Y|off",
         "joystick N ({stick}) plugged in with its stick at X, Y, each {axis} (per cent of the way from the "
         "centre to the left or top, right or bottom); off unplugs it",
         false, check_joystick, run_joystick},
        {"joybutton", "N B down|up", "press or release fire button B ({fire}) of joystick N", false,
         check_joybutton, run_joybutton},
        {"time", "N",
         "the time of day the program reads from here on, in seconds since 1970 (UTC), {time}; "
         "without it, the host's clock",
         false, check_time, run_time},
        {"end", "", "the program must have ended by now", false, check_end, run_end},
    };
    return table;
}

const Command* find_command(const std::string& name) {
    for (const Command& c : commands())
        if (name == c.name) return &c;
    return nullptr;
}

} // namespace vpc::script
