// Recorded sessions written as headless scripts.  A replay parks the
// program exactly at the end of each wait when that end is an edge of
// virtual time: a wait of N frames ends at a frame's start, a wait of N
// ticks at a tick, so every line written at such an edge is replayed there.
//
// Keys are held back until their form is known (see script.h): a key's
// press waits for its release, which tells whether it repeated; a Shift
// waits for its release, which tells whether the program read the shift
// state and whether only typed characters came meanwhile.  What is
// resolved is written in order; typed characters are gathered into one
// "type" line while the program reads no clock between them.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "script/commands.h"
#include "vpc/machine.h"

namespace vpc {

using script::WAIT_FRAMES;
using script::WAIT_TICKS;

namespace {

constexpr uint8_t SCAN_LSHIFT = 0x2A;
constexpr uint8_t SCAN_RSHIFT = 0x36;
constexpr uint8_t SCAN_CTRL = 0x1D;
constexpr uint8_t SCAN_ALT = 0x38;
constexpr uint8_t SCAN_SPACE = 0x39;

bool is_shift(uint8_t scan) { return scan == SCAN_LSHIFT || scan == SCAN_RSHIFT; }

// The printable character a key made, from the shift state just after its
// make; 0 when it made none that `type` would make with the same key (Ctrl
// or Alt held, a key without a character).
char typed_char(uint8_t scan, uint8_t flags) {
    if (flags & 0x0C) return 0;
    if (scan == SCAN_SPACE) return ' ';
    const std::string name = scan_code_name(scan);
    if (name.size() != 1) return 0;
    bool up = (flags & 0x03) != 0;
    if (std::isalpha(static_cast<unsigned char>(name[0])) && (flags & 0x40)) up = !up;
    if (!up) return name[0];
    for (const char c : key_characters()) {
        bool shifted = false;
        if (scan_code_by_name(std::string(1, c), &shifted) == scan && shifted) return c;
    }
    return 0;
}

} // namespace

// The key events not yet written, in order, each with what decides its form.
struct ScriptWriter::Keys {
    enum Kind { LINE, COMMENT, PRESS, RELEASE, SHIFT_PRESS, SHIFT_RELEASE };
    enum State { OPEN, FOLDED, RAW };
    struct Event {
        Kind kind = LINE;
        int64_t at = 0;
        ScriptStep step;                 // LINE
        bool held = false;               // LINE: written only if keep_held(true) says so
        std::string text;                // COMMENT
        uint8_t scan = 0;
        State state = OPEN;              // PRESS, SHIFT_PRESS
        char typed = 0;                  // PRESS: the character it typed
        uint64_t clock_reads = 0;        // PRESS: at its make
        uint64_t repeats = 0;            // PRESS: the typematic's count at its make
        std::vector<uint64_t> shifts;    // PRESS: the SHIFT_PRESS events held at its make
        uint64_t shift_reads = 0;        // SHIFT_PRESS: at its make
        bool blocked = false;            // SHIFT_PRESS: something came that needs it
        bool released = false;           // SHIFT_PRESS: its release has come
        uint64_t release_reads = 0;      // SHIFT_PRESS: shift reads then
        std::vector<uint64_t> scope;     // SHIFT_PRESS: the PRESS events made while it was held
        uint64_t press = 0;              // SHIFT_RELEASE: its SHIFT_PRESS
    };
    std::deque<Event> events;
    uint64_t first = 0;                  // the number of events[0]
    int64_t open_press[256];             // event number of a held key's PRESS, or -1
    int64_t open_shift[256];             // the same for a held Shift
    std::unordered_map<uint64_t, State> shifts_written;   // SHIFT_PRESS events no longer held here

    Keys() { forget_held(); }
    void forget_held() {
        std::fill(std::begin(open_press), std::end(open_press), -1);
        std::fill(std::begin(open_shift), std::end(open_shift), -1);
    }
    bool held(int64_t n) const {
        return n >= 0 && static_cast<uint64_t>(n) >= first && static_cast<uint64_t>(n) < first + events.size();
    }
    Event& at(int64_t n) { return events[static_cast<uint64_t>(n) - first]; }
    State shift_state(uint64_t n) {
        if (held(static_cast<int64_t>(n))) return at(static_cast<int64_t>(n)).state;
        const auto it = shifts_written.find(n);
        return it == shifts_written.end() ? RAW : it->second;
    }
    int64_t add(Event e) {
        events.push_back(std::move(e));
        return static_cast<int64_t>(first + events.size() - 1);
    }

    void try_resolve_shift(int64_t n);
    void resolve_press(int64_t n, State state);
    void expire(uint64_t repeats);
    void make(int64_t t, uint8_t scan);
    void brk(int64_t t, uint8_t scan);
};

// A Shift is left out, once released, when the program did not read the
// shift state meanwhile and every key made while it was held typed a
// character and was let go before it repeated.
void ScriptWriter::Keys::try_resolve_shift(int64_t n) {
    if (!held(n)) return;
    Event& s = at(n);
    if (s.state != OPEN || !s.released) return;
    for (uint64_t p : s.scope) {
        if (!held(static_cast<int64_t>(p))) continue;
        const Event& e = at(static_cast<int64_t>(p));
        if (e.state == OPEN) return;
        if (e.state == RAW || !e.typed) s.blocked = true;
    }
    s.state = !s.blocked && s.release_reads == s.shift_reads ? FOLDED : RAW;
}

void ScriptWriter::Keys::resolve_press(int64_t n, State state) {
    at(n).state = state;
    const std::vector<uint64_t> shifts = at(n).shifts;
    for (uint64_t s : shifts) {
        if (!held(static_cast<int64_t>(s))) continue;
        if (state == RAW) at(static_cast<int64_t>(s)).blocked = true;
        try_resolve_shift(static_cast<int64_t>(s));
    }
}

// A held key that has repeated since its make (or while another key made
// since repeated) is written as it happened.
void ScriptWriter::Keys::expire(uint64_t repeats) {
    for (int64_t n : open_press)
        if (held(n) && at(n).state == OPEN && at(n).repeats != repeats) resolve_press(n, RAW);
}

void ScriptWriter::Keys::make(int64_t t, uint8_t scan) {
    Event e;
    e.at = t;
    e.scan = scan;
    if (is_shift(scan)) {
        // Made again without a break between: as it happened.
        if (held(open_shift[scan])) at(open_shift[scan]).state = RAW;
        e.kind = SHIFT_PRESS;
        e.shift_reads = shift_reads();
        // Left out, the Shift would no longer stop the repeat of a key held
        // before it.
        for (int64_t n : open_press) e.blocked |= held(n);
        open_shift[scan] = add(std::move(e));
        return;
    }
    if (held(open_press[scan])) resolve_press(open_press[scan], RAW);
    e.kind = PRESS;
    e.typed = typed_char(scan, shift_flags());
    e.clock_reads = clock_reads();
    e.repeats = typematic_repeats();
    // Ctrl and Alt are written as they happened: their hold is what they do.
    if ((scan & 0x7F) == SCAN_CTRL || (scan & 0x7F) == SCAN_ALT) e.state = RAW;
    for (int64_t n : open_shift) {
        if (!held(n)) continue;
        e.shifts.push_back(static_cast<uint64_t>(n));
        // A Shift that changes more than a character stays.
        if (!e.typed) at(n).blocked = true;
    }
    const int64_t id = add(std::move(e));
    for (uint64_t s : at(id).shifts) at(static_cast<int64_t>(s)).scope.push_back(static_cast<uint64_t>(id));
    open_press[scan] = id;
}

void ScriptWriter::Keys::brk(int64_t t, uint8_t scan) {
    Event e;
    e.at = t;
    e.scan = scan;
    e.kind = RELEASE;
    if (is_shift(scan) && held(open_shift[scan])) {
        const int64_t n = open_shift[scan];
        open_shift[scan] = -1;
        at(n).released = true;
        at(n).release_reads = shift_reads();
        e.kind = SHIFT_RELEASE;
        e.press = static_cast<uint64_t>(n);
        add(std::move(e));
        try_resolve_shift(n);
        return;
    }
    if (!is_shift(scan) && held(open_press[scan])) {
        const int64_t n = open_press[scan];
        open_press[scan] = -1;
        // Its release is invisible unless it repeated.
        if (at(n).state == OPEN) resolve_press(n, typematic_repeats() == at(n).repeats ? FOLDED : RAW);
        if (at(n).state == FOLDED) return;
    }
    // Otherwise (a key pressed before the recording began, Ctrl or Alt, a
    // key that repeated) its release as it happened.
    add(std::move(e));
}

ScriptWriter::ScriptWriter() : keys_(std::make_unique<Keys>()) {}

ScriptWriter::~ScriptWriter() { close(nullptr); }

bool ScriptWriter::open(const std::string& path, std::string* error) {
    close(nullptr);
    error_.clear();
    at_ = 0;
    keys_ = std::make_unique<Keys>();
    typing_ = recording_ = false;
    holding_ = held_waiting_ = false;
    held_text_.clear();
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    put("# A session recorded in a window: the same input at the same moments of the\n"
        "# virtual PC's time.  Replay it with: tintorvanel --headless --script FILE\n");
    if (!error_.empty()) {
        if (error) *error = error_;
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    return true;
}

void ScriptWriter::put(const std::string& text) {
    if (!file_ || !error_.empty()) return;
    if (holding_) {
        held_text_ += text;
        return;
    }
    if (std::fputs(text.c_str(), file_) < 0 || std::fflush(file_) != 0)
        error_ = path_ + ": " + std::strerror(errno);
}

// The wait from the last line to `at`, in frames when `at` begins a frame,
// in ticks otherwise.
void ScriptWriter::wait_to(int64_t at) {
    if (!file_ || at <= at_) return;
    const int64_t f = frames_at(at);
    if (frame_time(f) == at) {
        for (int64_t n = f - frames_at(at_); n > 0;) {
            const int64_t step = std::min(n, WAIT_FRAMES.most);
            put(format_step({0, "wait", {std::to_string(step), WAIT_FRAMES.name}}) + "\n");
            n -= step;
        }
    } else {
        // A tick (the only other edge a caller may name); anything else goes
        // on to the tick at or after it.
        uint32_t t = ticks_at(at);
        if (tick_time(t) != at) ++t;
        for (int64_t n = static_cast<uint32_t>(t - ticks_at(at_)); n > 0;) {
            const int64_t step = std::min(n, WAIT_TICKS.most);
            put(format_step({0, "wait", {std::to_string(step), WAIT_TICKS.name}}) + "\n");
            n -= step;
        }
    }
    at_ = at;
}

// The gathered "type" line, written.  Spaces at its end are written as
// "key Space", which does the same and does not hang invisibly off a line.
void ScriptWriter::end_typed() {
    if (!typing_) return;
    typing_ = false;
    size_t keep = typed_.size();
    while (keep > 0 && typed_[keep - 1] == ' ') --keep;
    wait_to(typed_at_);
    if (keep > 0) put(format_step({0, "type", {typed_.substr(0, keep)}}) + "\n");
    for (size_t i = keep; i < typed_.size(); ++i) put("key Space\n");
}

void ScriptWriter::write_typed(int64_t at, char c, uint64_t clock_reads) {
    // Gathered when nothing came between and the program read no clock
    // since the last character: it cannot tell that they came together.
    if (typing_ && !recording_ && clock_reads == typed_clock_reads_) {
        typed_ += c;
        return;
    }
    end_typed();
    typing_ = true;
    typed_at_ = at;
    typed_ = std::string(1, c);
    typed_clock_reads_ = clock_reads;
}

void ScriptWriter::write_step(int64_t at, const ScriptStep& s, bool held) {
    end_typed();
    wait_to(at);
    if (held) {
        // The held line and everything after it, in memory until it is
        // kept or left out.
        holding_ = true;
        held_text_.clear();
        put(format_step(s) + "\n");
        held_line_ = held_text_.size();
        return;
    }
    put(format_step(s) + "\n");
    if (s.command == "record" || s.command == "recordp") recording_ = true;
    if (s.command == "stop") recording_ = false;
}

void ScriptWriter::write_comment(const std::string& text) {
    end_typed();
    put("# " + text + "\n");
}

// Writes the events whose form is known, in order, up to the first that is
// still open; with `all`, every one, those still open as they happened.
void ScriptWriter::flush(bool all) {
    Keys& k = *keys_;
    while (!k.events.empty()) {
        Keys::Event& e = k.events.front();
        if (!all && e.state == Keys::OPEN && (e.kind == Keys::PRESS || e.kind == Keys::SHIFT_PRESS)) return;
        const std::string name = scan_code_name(e.scan);
        switch (e.kind) {
        case Keys::LINE:
            if (!e.step.command.empty()) write_step(e.at, e.step, e.held);
            break;
        case Keys::COMMENT: write_comment(e.text); break;
        case Keys::RELEASE: write_step(e.at, {0, "keyup", {name}}); break;
        case Keys::SHIFT_RELEASE:
            if (k.shift_state(e.press) != Keys::FOLDED) write_step(e.at, {0, "keyup", {name}});
            break;
        case Keys::SHIFT_PRESS:
            if (e.state == Keys::OPEN) e.state = Keys::RAW;
            if (e.state == Keys::RAW) write_step(e.at, {0, "keydown", {name}});
            k.shifts_written[k.first] = e.state;
            break;
        case Keys::PRESS: {
            // A typed character: every Shift held at its make left out.
            bool shifts_out = true;
            for (uint64_t n : e.shifts) shifts_out &= k.shift_state(n) == Keys::FOLDED;
            if (e.state == Keys::FOLDED && e.typed && shifts_out) {
                write_typed(e.at, e.typed, e.clock_reads);
            } else if (e.state == Keys::FOLDED && !e.typed) {
                write_step(e.at, {0, "key", {name}});
            } else {
                write_step(e.at, {0, "keydown", {name}});
                // Let go before it repeated, with a Shift that stays: its
                // release, which the program cannot see, at once.
                if (e.state == Keys::FOLDED) write_step(e.at, {0, "keyup", {name}});
            }
            break;
        }
        }
        k.events.pop_front();
        ++k.first;
    }
}

void ScriptWriter::step(int64_t at, ScriptStep s) {
    if (!file_) return;
    keys_->expire(typematic_repeats());
    Keys::Event e;
    e.kind = Keys::LINE;
    e.at = at;
    e.step = std::move(s);
    keys_->add(std::move(e));
    flush(false);
}

void ScriptWriter::comment(const std::string& text) {
    if (!file_) return;
    Keys::Event e;
    e.kind = Keys::COMMENT;
    e.text = text;
    keys_->add(std::move(e));
    flush(false);
}

void ScriptWriter::move(int64_t at, int x, int y) { step(at, {0, "move", {std::to_string(x), std::to_string(y)}}); }

void ScriptWriter::button(int64_t at, int button, bool down) {
    if (button < 0 || button > 2) return;
    step(at, {0, down ? "down" : "up", {script::BUTTON_NAMES[button]}});
}

void ScriptWriter::key(int64_t at, uint8_t scan, bool down) {
    // Bit 7 names a key sent with E0h where it has a name of its own
    // (RCtrl); otherwise the key is its twin's.
    if (scan_code_name(scan).empty()) scan &= 0x7F;
    if (!file_ || scan_code_name(scan).empty()) return;
    keys_->expire(typematic_repeats());
    if (down) keys_->make(at, scan);
    else keys_->brk(at, scan);
    flush(false);
}

void ScriptWriter::time_of_day(int64_t at, int64_t seconds) { step(at, {0, "time", {std::to_string(seconds)}}); }

void ScriptWriter::shot(int64_t at, const std::string& file, bool pointer, CaptureShape shape) {
    ScriptStep s{0, pointer ? "shotp" : "shot", {file}};
    if (shape == CaptureShape::Monitor) s.args.push_back(script::MONITOR_WORD);
    step(at, s);
}

void ScriptWriter::record(int64_t at, const std::string& file, bool pointer, CaptureShape shape) {
    ScriptStep s{0, pointer ? "recordp" : "record", {file}};
    if (shape == CaptureShape::Monitor) s.args.push_back(script::MONITOR_WORD);
    step(at, s);
}

void ScriptWriter::stop(int64_t at) { step(at, {0, "stop", {}}); }

void ScriptWriter::record_held(int64_t at, const std::string& file) {
    if (!file_) return;
    keep_held(false);   // one at a time
    keys_->expire(typematic_repeats());
    Keys::Event e;
    e.kind = Keys::LINE;
    e.at = at;
    e.step = {0, "record", {file}};
    e.held = true;
    keys_->add(std::move(e));
    held_waiting_ = true;
    flush(false);
}

void ScriptWriter::keep_held(bool keep) {
    if (!held_waiting_) return;
    held_waiting_ = false;
    // Still among the events not written: kept as a line of its own, or
    // taken out (the events stay numbered as they were).
    for (Keys::Event& e : keys_->events) {
        if (e.kind == Keys::LINE && e.held) {
            e.held = false;
            if (!keep) e.step.command.clear();   // written as nothing
            return;
        }
    }
    if (!holding_) return;
    holding_ = false;
    const std::string text = keep ? held_text_ : held_text_.substr(held_line_);
    held_text_.clear();
    put(text);
}

bool ScriptWriter::holding() const { return held_waiting_; }

void ScriptWriter::wait_until(int64_t at) {
    if (!file_) return;
    flush(true);
    keys_->forget_held();
    keys_->shifts_written.clear();
    end_typed();
    wait_to(at);
}

bool ScriptWriter::close(std::string* error) {
    if (!file_) {
        if (error) *error = error_;
        return error_.empty();
    }
    wait_until(at_);
    keep_held(false);
    if (std::fclose(file_) != 0 && error_.empty()) error_ = path_ + ": " + std::strerror(errno);
    file_ = nullptr;
    if (error) *error = error_;
    return error_.empty();
}

} // namespace vpc
