// The commands of the script language: how each checks its words and what
// it does to the program it drives.  A new command is one row of the table
// at the end and its two functions.
#include "script/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "vpc/machine.h"
#include "common/text.h"

namespace vpc::script {

namespace {

// A number written as decimal digits with an optional sign.  Values beyond
// any range a command takes are held at a large bound, so that no text can
// overflow; the caller checks the range.
bool read_number(const std::string& s, int64_t* out) {
    size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) ++i;
    // An empty word and a lone sign both end here; without this test the loop would not run and
    // they would pass as 0.
    if (i == s.size()) return false;
    constexpr int64_t BOUND = 1000000000000000LL;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        // Clamping after each digit keeps v at or below 10^15, so the next v * 10 + 9 is at most
        // about 10^16, far below the int64_t limit of about 9.2 * 10^18. A text of thirty nines
        // therefore reads as 10^15.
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
    // A number too long to hold arrives as the reader's bound and is refused by a range that ends
    // below it. The message quotes the word as written, since it is not rewritten until it has
    // passed.
    if (v < range.lo || v > range.hi) {
        *why = std::string(what) + " must be from " + std::to_string(range.lo) + " to " +
               std::to_string(range.hi) + ", not " + word;
        return false;
    }
    // The word itself is replaced, so "+007" becomes "7" and "-0" becomes "0", and the run
    // functions later parse the plain form.
    word = std::to_string(v);
    return true;
}

// Reads a[at] and a[at + 1] without testing the size, so callers must have checked the word count
// first. X is rewritten before Y is looked at, so a bad Y leaves X already in its plain form.
bool check_xy(Args& a, size_t at, std::string* why) {
    return number_arg(a[at], "X", X_RANGE, why) && number_arg(a[at + 1], "Y", Y_RANGE, why);
}

// Tests the first word against the names in button_of, which compares exactly: "Left" is refused.
// The empty test must come first, because a[0] does not exist in an empty list.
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

// The order of the two checks matters: the count must hold before check_xy may index the words.
bool check_move(Args& a, std::string* why) { return count_is(a, 2, "move takes X Y", why) && check_xy(a, 0, why); }

// Serves both down and up, which is why its usage message does not begin with a command name.
bool check_press(Args& a, std::string* why) {
    return count_is(a, 1, "takes one button: left, right or middle", why) && check_button(a, why);
}

// Takes one word or three. Two words, a button and a lone X, are refused here, so run_click can
// take a count of three to mean that a position was given.
bool check_click(Args& a, std::string* why) {
    if (a.size() != 1 && a.size() != 3) {
        *why = "click takes a button and optionally X Y";
        return false;
    }
    return check_button(a, why) && (a.size() == 1 || check_xy(a, 1, why));
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 7Fh can have.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The key names nearest to a name that is none, best first: the same name
// in another case; the name another keyboard or program gives the key; the
// names that hold it or that it holds ("Shift": LShift, RShift); else the
// names a typing slip away.
std::vector<std::string> nearest_keys(const std::string& word) {
    static const struct {
        const char* other;
        const char* name;
    } aliases[] = {
        {"return", "Enter"},  {"escape", "Esc"},      {"control", "Ctrl"},  {"del", "Delete"},
        {"ins", "Insert"},    {"pgup", "PageUp"},     {"pgdn", "PageDown"}, {"pgdown", "PageDown"},
        {"spacebar", "Space"}, {"bs", "Backspace"},   {"altgr", "Alt"},     {"option", "Alt"},
    };
    const std::string w = lower(word);
    const std::vector<std::string> names = key_names();
    for (const std::string& n : names)
        if (lower(n) == w) return {n};
    for (const auto& a : aliases)
        if (w == a.other) return {a.name};
    // The names that hold the word or that it holds, and those a slip away,
    // nearest first.
    const size_t most = std::max<size_t>(1, w.size() / 3);
    std::vector<std::pair<size_t, size_t>> near;   // (distance, place in the table)
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string l = lower(names[i]);
        // No edit distance is less than the difference in length, and one
        // that holds the other is exactly that far from it: the full
        // distance is worked out only for names it may bring near enough
        // (a word of any length against the key names' few letters).
        const size_t gap = w.size() > l.size() ? w.size() - l.size() : l.size() - w.size();
        const bool holds = w.size() >= 2 && (l.find(w) != std::string::npos || (l.size() >= 3 && w.find(l) != std::string::npos));
        if (holds) {
            near.emplace_back(gap, i);
        } else if (w.size() >= 3 && gap <= most) {
            const size_t d = vpc::text::slips(w, l);
            if (d <= most) near.emplace_back(d, i);
        }
    }
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> found;
    for (size_t i = 0; i < near.size() && i < 4; ++i) found.push_back(names[near[i].second]);
    return found;
}

// "A", "A or B", "A, B or C".
std::string alternatives(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
        out += names[i];
    }
    return out;
}

// A scan code of 0 means that no key has the name. Suggestions are looked for just when there is
// exactly one word; otherwise the message points to the list of key names.
bool check_key(Args& a, std::string* why) {
    if (a.size() != 1 || scan_code_by_name(a[0]) == 0) {
        *why = "unknown key '" + (a.empty() ? std::string() : a[0]) + "'";
        const std::vector<std::string> near = a.size() == 1 ? nearest_keys(a[0]) : std::vector<std::string>();
        if (!near.empty()) *why += " (did you mean " + alternatives(near) + "?)";
        else *why += " (the key names: tintorvanel --script-help)";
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
    // The text is looked up byte by byte, so a letter that UTF-8 writes as several bytes is judged
    // by each of them and not as one character. The message gives the first byte that has no key.
    for (const char c : a[0]) {
        if (c == '\0' || scan_code_by_name(std::string(1, c)) == 0) {
            // Two hex digits and the terminator fit easily. The cast to unsigned char matters: a
            // negative char would be sign-extended, and byte E9h would print as FFFFFFE9.
            char code[8];
            std::snprintf(code, sizeof code, "%02X", static_cast<unsigned char>(c));
            *why = "a character of '" + a[0] + "' has no key (byte " + code + "h)";
            return false;
        }
    }
    return true;
}

// Settles the unit first, because the upper limit depends on it. The unit word is left as written,
// and run_wait later compares it with the same names.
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
    // Zero is allowed: "wait 0 frames" passes. Negative numbers share the message for text that is
    // not a number.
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

// A capture's file and, after it, optionally the word for the monitor's
// shape.
bool check_capture(Args& a, std::string* why) {
    // The shape word must match exactly. The file name is not examined here; check_shot,
    // check_record and check_recordp add their own rules after this one.
    if (a.size() == 2 && a[1] == MONITOR_WORD) return true;
    if (a.size() == 2) {
        *why = "takes one file name and optionally " + std::string(MONITOR_WORD) + ", not '" + a[1] + "'";
        return false;
    }
    // What is left is one word, which passes, or none or more than two, which fail with the usage
    // text.
    return count_is(a, 1, "takes one file name and optionally 4:3", why);
}

// A screenshot's file must be one that can be written, found before the run
// rather than after steps that have already written files of their own: an
// existing file that may be written, or a new name in a directory that
// exists and may be written.
bool check_shot(Args& a, std::string* why) {
    // The shape of the words is checked first, since the path is read from a[0]. The answer holds
    // for this moment alone, so run_shot still handles a write that fails later.
    if (!check_capture(a, why)) return false;
    const std::string& path = a[0];
    // Writes the reason and returns false, so that each refusal below can be a single return
    // statement.
    auto refuse = [&](const std::string& reason) {
        *why = "cannot write the screenshot " + path + ": " + reason;
        return false;
    };
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return refuse("it is a directory");
        if (::access(path.c_str(), W_OK) != 0) return refuse(std::strerror(errno));
        return true;
    }
    // ENOENT alone can mean a new file. Other errors, such as a path component that may not be
    // searched, are refused with the system's text.
    if (errno != ENOENT) return refuse(std::strerror(errno));
    // ENOENT is also what a missing directory gives, so the parent is tested by itself:
    // "out/a.png" without "out" is refused as "there is no directory out". A bare "a.png" has an
    // empty parent, which stands for the current directory.
    std::string dir = std::filesystem::path(path).parent_path().string();
    if (dir.empty()) dir = ".";
    if (::stat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT) return refuse("there is no directory " + dir);
        return refuse(std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) return refuse(dir + " is not a directory");
    // Creating a file needs both write and search permission on its directory, hence the two flags
    // together.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return refuse("the directory " + dir + ": " + std::strerror(errno));
    return true;
}

// A recording's kind goes by its file's extension: FILE.wav records the
// sound, any other the screen.
bool is_wav(const std::string& name) {
    // Shorter names cannot hold the extension, and the subtraction below would wrap around. The
    // comparison ignores the case of ASCII letters, so "Song.WAV" is a sound.
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& ch : ext) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    return ext == ".wav";
}

// A sound recording takes, after its file, the channel of one device, or
// nothing for the mix.
bool check_record(Args& a, std::string* why) {
    if (a.size() == 2 && is_wav(a[0])) {
        if (a[1] == MONITOR_WORD) {
            *why = "a sound has no shape: record FILE.wav takes no " + std::string(MONITOR_WORD);
            return false;
        }
        const std::vector<std::string> channels = sound_channels();
        if (std::find(channels.begin(), channels.end(), a[1]) == channels.end()) {
            std::string list;
            for (const std::string& c : channels) list += (list.empty() ? "" : ", ") + c;
            *why = "there is no sound channel '" + a[1] + "' (the channels: " + list + ")";
            return false;
        }
        return true;
    }
    return check_capture(a, why);
}

// A .wav name is refused because run_record picks sound by the extension and would drop the wish
// for the pointer.
bool check_recordp(Args& a, std::string* why) {
    if (!check_capture(a, why)) return false;
    if (is_wav(a[0])) {
        *why = "recordp records the screen with the pointer: FILE.gif (the sound is record FILE.wav)";
        return false;
    }
    return true;
}
bool check_end(Args& a, std::string* why) { return count_is(a, 0, "end takes nothing", why); }
bool check_stop(Args& a, std::string* why) { return count_is(a, 0, "stop takes nothing", why); }

bool check_time(Args& a, std::string* why) {
    return count_is(a, 1, "time takes the seconds since 1970-01-01 00:00 UTC", why) &&
           number_arg(a[0], "the time", TIME_RANGE, why);
}

// joystick N X Y | joystick N off
bool check_joystick(Args& a, std::string* why) {
    // The form with "off" is told by having exactly two words, so "joystick 1 50" falls through to
    // the usage message.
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

// Narrows without a test, relying on the check functions to have limited the word to a range.
int as_int(const std::string& word) { return static_cast<int>(number_of(word)); }

// The count is tested before args[1] is read, since the shape word is optional. No second word
// means the raw picture.
CaptureShape shape_of(const ScriptStep& c) {
    return c.args.size() > 1 && c.args[1] == MONITOR_WORD ? CaptureShape::Monitor : CaptureShape::Raw;
}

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
// Press and release are each followed by the frames the machine holds the
// next button change for, as the window and the page hold one.
int run_click(Run& r, const ScriptStep& c) {
    if (c.args.size() == 3) r.host.mouse_move(as_int(c.args[1]), as_int(c.args[2]));
    r.host.mouse_button(button_of(c.args[0]), true);
    r.host.run_frames(mouse_button_frames_left());
    r.host.mouse_button(button_of(c.args[0]), false);
    r.host.run_frames(mouse_button_frames_left());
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
    if (!r.host.shot(c.args[0], c.command == "shotp", shape_of(c), &error))
        return r.fail(2, r.name + ":" + std::to_string(c.line) + ": cannot write the screenshot " + c.args[0] +
                             (error.empty() ? std::string() : " (" + error + ")"));
    return -1;
}
// A file that cannot be written is said on standard error; the run goes on
// without a recording.
int run_record(Run& r, const ScriptStep& c) {
    std::string error;
    const bool ok = is_wav(c.args[0]) ? r.host.record_sound(c.args[0], c.args.size() > 1 ? c.args[1] : "", &error)
                                      : r.host.record(c.args[0], c.command == "recordp", shape_of(c), &error);
    if (!ok)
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
// How many frames a script would have needed: the program is run on for
// up to LOOK_AHEAD_FRAMES (ten seconds) to see when it takes the keys still
// waiting for it and when it ends.  (The run ends anyway: a recording still
// on is closed first, so that it stops at the `end` line.)
constexpr int64_t LOOK_AHEAD_FRAMES = 701;

// Runs the program on, so the machine is no longer where the script left it; run_end calls this
// when it is about to fail. Returns a text to append to the message.
std::string look_ahead(Run& r) {
    if (r.host.recording()) {
        std::string error;
        r.host.stop_recording(&error);
    }
    // Counted before the first extra frame, so that the message speaks of the keys waiting at the
    // `end` line.
    const int keys = keys_waiting();
    int64_t taken = -1;
    // One frame at a time, so the count reported is exact. If the program ends after 12 frames the
    // advice is to wait 12 frames, and when the keys were taken is then left out.
    for (int64_t n = 1; n <= LOOK_AHEAD_FRAMES; ++n) {
        r.host.run_frames(1);
        // Records the first frame at which the buffer is empty; the test on taken keeps later
        // frames from replacing it.
        if (keys > 0 && taken < 0 && keys_waiting() == 0) taken = n;
        if (r.host.finished()) {
            const std::string frames = std::to_string(n);
            return "; it ends " + frames + (n == 1 ? " frame" : " frames") + " later: wait " + frames +
                   " frames before this line";
        }
    }
    if (taken > 0)
        return "; it takes " + std::string(keys == 1 ? "that key " : "those keys ") + std::to_string(taken) +
               (taken == 1 ? " frame" : " frames") + " later (wait " + std::to_string(taken) +
               " frames), and ten seconds on it is still running: " + program_state();
    // The state is read here, after the extra frames, so it describes the program ten seconds on
    // and may differ from the one run_end put at the start of the message.
    return "; ten seconds on it is still running: " + program_state();
}

int run_joystick(Run&, const ScriptStep& c) {
    // Scripts count joysticks from 1, the machine from 0.
    const int stick = as_int(c.args[0]) - 1;
    // Must return before args[2] is read, since the "off" form has just two words.
    if (c.args[1] == "off") {
        joystick_connect(stick, false);
        return -1;
    }
    joystick_connect(stick, true);
    // Per cent becomes a fraction: -50 gives -0.5, halfway to the left. Axis 0 is X and axis 1 is
    // Y.
    joystick_axis(stick, 0, as_int(c.args[1]) / 100.0);
    joystick_axis(stick, 1, as_int(c.args[2]) / 100.0);
    return -1;
}
int run_joybutton(Run&, const ScriptStep& c) {
    joystick_button(as_int(c.args[0]) - 1, as_int(c.args[1]) - 1, c.args[2] == "down");
    return -1;
}
// Succeeds if the program has finished. Otherwise it fails with 3, where the shot and type
// commands use 2.
int run_end(Run& r, const ScriptStep& c) {
    if (r.host.finished()) return -1;
    // The state must be read before look_ahead runs the program on, or the message would describe
    // a later moment.
    std::string text = r.name + ":" + std::to_string(c.line) + ": the program is still running: " + program_state();
    text += look_ahead(r);
    return r.fail(3, text);
}

// "the keyboard", "the keyboard and the mouse", ...
std::string devices(unsigned reads) {
    // The names are collected first, so that the joining loop knows which is last and puts "and"
    // before it. No known bit set gives an empty string.
    std::vector<std::string> names;
    if (reads & READ_RETRACE) names.push_back("the retrace");
    if (reads & READ_TICKS) names.push_back("the timer ticks");
    if (reads & READ_KEYBOARD) names.push_back("the keyboard");
    if (reads & READ_MOUSE) names.push_back("the mouse");
    if (reads & READ_GAME_PORT) names.push_back("the joysticks");
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
        out += names[i];
    }
    return out;
}

} // namespace

// Says in words what the program is doing, for messages: first what it waits on, then the devices
// it reads, then the state of the keyboard buffer.
std::string program_state() {
    const ProgramActivity a = program_activity();
    const int keys = keys_waiting();
    if (!a.started)
        return "it has not run yet (a script gives it time only in its waits)";
    std::string what;
    const unsigned input = READ_KEYBOARD | READ_MOUSE | READ_GAME_PORT;
    // The order of the cases sets their rank: a loop that reads both the retrace and the keyboard
    // counts as a frame wait. A key wait needs the keyboard to be the one input device read;
    // keyboard and mouse together give "waiting for input".
    if (!a.waiting) {
        what = "computing";
    } else if (a.waits_on & READ_RETRACE) {
        what = "in a frame wait";
    } else if (a.waits_on & READ_TICKS) {
        what = "in a timed wait";
    } else if ((a.waits_on & input) == READ_KEYBOARD) {
        what = "waiting for a key";
    } else if ((a.waits_on & input) == READ_MOUSE) {
        what = "waiting for the mouse";
    } else if (a.waits_on & input) {
        what = "waiting for input";
    } else {
        what = "waiting";
    }
    // Recent reads are joined with those of the wait, so a program in a frame wait that also
    // polled the keyboard shows as "in a frame wait (reading the retrace and the keyboard)".
    const unsigned reads = a.lately | a.waits_on;
    if (reads) what += " (reading " + devices(reads) + ")";
    // When no key is buffered, the key wait is recognised by the start of the text, not by
    // equality, because the list of devices has been appended by now.
    if (keys > 0)
        what += ", with " + std::to_string(keys) + (keys == 1 ? " key" : " keys") + " in the keyboard buffer it has not read";
    else if (what.rfind("waiting for a key", 0) == 0)
        what += ", and no key is waiting: it needs one to go on";
    return what;
}

// The index found is the number handed to mouse_button. The match is exact, and -1 means no such
// button.
int button_of(const std::string& name) {
    for (int b = 0; b < 3; ++b)
        if (name == BUTTON_NAMES[b]) return b;
    return -1;
}

// A word that is not a number gives 0, because read_number leaves v untouched when it fails.
// Callers therefore depend on the word having been checked.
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
        {"click", "BUTTON [X Y]", "move (if given), press, {click} frames, release, {click} frames", false, check_click,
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
        {"shot", "FILE.png [4:3]",
         "write the screen as the program drew it, pixel for pixel (320 x 200 in mode 13h); with 4:3, as "
         "the monitor shows it, 640 x 480; the file must be one that can be written",
         false, check_shot, run_shot},
        {"shotp", "FILE.png [4:3]", "the same with the mouse pointer", false, check_shot, run_shot},
        {"record", "FILE.gif [4:3]|FILE.wav",
         "record the screen as an animated GIF in virtual time, raw or 4:3 as shot; FILE.wav records the "
         "sound, every device mixed (16-bit, 48,000 Hz); FILE.wav CHANNEL one device's own samples (card: "
         "the sound card's, 8-bit at its rate)",
         false, check_record, run_record},
        {"recordp", "FILE.gif [4:3]", "record the screen with the mouse pointer", false, check_recordp, run_record},
        {"stop", "", "end the recordings, picture and sound (they also end with the script)", false, check_stop,
         run_stop},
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

// Compares names exactly, in table order, and returns a pointer into the shared table, which the
// caller must not free. An unknown name gives nullptr.
const Command* find_command(const std::string& name) {
    for (const Command& c : commands())
        if (name == c.name) return &c;
    return nullptr;
}

} // namespace vpc::script
