// Headless sessions: the program runs on its own thread in virtual time and
// strictly alternates with the caller (one mutex, one turn flag), so the
// machine is never touched by both at once.
#include "vpc/headless.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "internal.h"
#include "vpc/gif.h"

namespace vpc {

// Both the virtual-time backend the machine calls and the rendezvous between two threads. The
// caller enters through run(), which sets a stop and passes the turn; the program's thread wakes
// in body() or park(), works until idle_until() reaches the stop, and passes the turn back. The
// turn changes hands under mu, so the side without it is blocked on cv and the machine can be used
// without a lock of its own.
struct Session::State : Backend {
    std::function<int()> program;
    std::thread thread;
    std::mutex mu;
    std::condition_variable cv;
    bool program_turn = false;
    // Set together with status before the last turn goes back, so a caller that reads them after
    // run() returns sees the final values without taking mu.
    bool done = false;
    int status = 0;
    // Virtual time in nanoseconds at which idle_until() parks; INT64_MAX means no time limit, as
    // the destructor sets it.
    int64_t stop_at = 0;
    std::function<bool()> stop_when;
    // Frame count just after the reset, so that frames() counts from the start of the session.
    int64_t start_frame = 0;

    // A recording takes the picture at the first wait after a frame began
    // (the program has done its pass), or at the next frame's start when
    // the program did not wait at all.
    GifRecorder recorder;
    bool record_pointer = false;
    // A frame has begun and its picture is still to be taken. capture() clears it, so one frame
    // gives one picture at most, however often the program waits within it.
    bool armed = false;
    std::string record_error;
    Frame picture;

    // Disarms first, so the early return also uses up the frame. An unchanged display adds no
    // picture; the next one added carries its own frame number, which is how the recorder learns
    // of the gap.
    void capture() {
        armed = false;
        if (!recorder.active() || !display_changed()) return;
        scan_out(picture, record_pointer);
        std::string err;
        if (!recorder.add(picture, frame_count(), &err)) {
            // Kept because nobody is waiting for a result here: stop_recording() hands the text on
            // later.
            record_error = err;
            std::fprintf(stderr, "recording stopped: %s\n", err.c_str());
        }
    }

    void frame_started() override {
        if (armed) capture();
        armed = true;
    }

    int64_t now_ns() override { return m().virtual_now; }

    // The clock only moves forward; a time already past leaves it alone but still tests the stop.
    // The clock moves before the test, so a wait can overshoot: at 100 with stop_at 300, a wait
    // until 500 parks at 500, and the next run_ns() counts from there.
    void idle_until(int64_t t) override {
        if (armed) capture();
        Machine& mc = m();
        if (t > mc.virtual_now) mc.virtual_now = t;
        // The one place where a running program gives up its turn. Code that never waits keeps the
        // caller blocked in run() until the program ends. stop_when is evaluated on the program's
        // thread while the caller is blocked.
        if (mc.virtual_now >= stop_at || (stop_when && stop_when())) park();
    }

    // Where the program would have parked had it slept from edge to edge:
    // the first edge at or after the stop.  Not while a condition is tested
    // at every edge.
    int64_t quiet_until(int64_t edge) override {
        if (stop_when || edge >= stop_at || stop_at == INT64_MAX) return edge;
        // Subtracting one lets an edge exactly at stop_at count, and max() keeps the answer from
        // falling before the edge that was asked about.
        return std::max(edge, next_edge_after(stop_at - 1));
    }

    // Program side: give the turn back and wait for it again.
    void park() {
        // The wait releases mu, which lets the caller's wait in run() finish. When the turn
        // returns, the program carries on inside the idle_until() call that parked it.
        std::unique_lock<std::mutex> lk(mu);
        program_turn = false;
        cv.notify_all();
        cv.wait(lk, [this] { return program_turn; });
    }

    // Caller side: let the program run until it parks or ends.
    void run(int64_t until, std::function<bool()> when) {
        std::unique_lock<std::mutex> lk(mu);
        // After the program has ended there is nobody to hand the turn to, so waiting would never
        // finish; every later run becomes a no-op.
        if (done) return;
        // Both stop conditions are in place before the turn changes, since the program may test
        // them at its very next wait.
        stop_at = until;
        stop_when = std::move(when);
        program_turn = true;
        cv.notify_all();
        cv.wait(lk, [this] { return !program_turn; });
        // The condition may refer to locals of the caller, as the one from run_until() does, so it
        // must not outlive this call. Clearing it also lets quiet_until() skip edges again on a
        // plain timed run.
        stop_when = nullptr;
    }

    void body() {
        {
            // Holds the program back until the first run(), so constructing a session executes
            // none of it. The inner scope drops mu before run_program(), because park() locks the
            // same non-recursive mutex.
            std::unique_lock<std::mutex> lk(mu);
            cv.wait(lk, [this] { return program_turn; });
        }
        const int st = run_program(program);
        std::unique_lock<std::mutex> lk(mu);
        status = st;
        done = true;
        program_turn = false;
        cv.notify_all();
    }
};

// The order matters: the backend is installed before the reset, start_frame is read after it, and
// the thread starts last, when all it uses is ready. The thread holds a plain pointer to the
// State, which stays valid because the destructor joins before st_ is freed.
Session::Session(std::function<int()> program) : st_(std::make_unique<State>()) {
    st_->program = std::move(program);
    set_backend(st_.get());
    reset();
    st_->start_frame = frame_count();
    st_->thread = std::thread([s = st_.get()] { s->body(); });
}

// Finishes an open recording, then makes a program that is still running unwind. The abort is
// requested before the turn is handed over, and the time limit is lifted so that idle_until() does
// not park again on the way out.
Session::~Session() {
    if (st_->recorder.active()) stop_recording(nullptr);
    if (!st_->done) {
        request_abort();
        std::unique_lock<std::mutex> lk(st_->mu);
        st_->stop_at = INT64_MAX;
        st_->program_turn = true;
        st_->cv.notify_all();
        // Waits for done, not merely for the turn, since the thread can be joined only once body()
        // has finished.
        st_->cv.wait(lk, [this] { return st_->done; });
    }
    st_->thread.join();
    // Cleared after the join so that the request does not linger into a later session in the same
    // process.
    m().abort_requested = false;
    set_backend(nullptr);
}

void Session::key_down(uint8_t scan) { vpc::key_down(scan); }
void Session::key_up(uint8_t scan) { vpc::key_up(scan); }
// Down and up follow each other with no virtual time between them; use key_down() and key_up()
// around a run to hold a key.
void Session::press(uint8_t scan) {
    vpc::key_down(scan);
    vpc::key_up(scan);
}
// A one-character name takes the same path as type(), a longer one is pressed by its scan code. An
// unknown name returns false before any key is touched.
bool Session::press(const std::string& name) {
    const uint8_t scan = scan_code_by_name(name);
    if (!scan) return false;
    if (name.size() == 1) return type_char(name[0]);
    press(scan);
    return true;
}
// Stops at the first character without a key; those before it have already been typed.
bool Session::type(const std::string& text) {
    for (char c : text)
        if (!type_char(c)) return false;
    return true;
}
void Session::mouse_move(int x, int y) { mouse_move_pixel(x, y); }
void Session::mouse_down(int button) { mouse_button(button, true); }
void Session::mouse_up(int button) { mouse_button(button, false); }

// True means the program is still running, here and in run_frames() and run_ticks().
bool Session::run_ns(int64_t ns) {
    st_->run(m().virtual_now + ns, nullptr);
    return !st_->done;
}
bool Session::run_frames(int frames) {
    // The target is a point on the frame grid, not a length added to the present time. At frame
    // count 10, two frames give frame_time(12), so overshoot from one call does not add up over
    // many.
    const int64_t target = frame_time(frame_count() + frames);
    st_->run(target, nullptr);
    return !st_->done;
}
bool Session::run_ticks(int ticks) {
    const int64_t target = tick_time(m(), tick_count() + static_cast<uint32_t>(ticks));
    st_->run(target, nullptr);
    return !st_->done;
}
// A condition that already holds costs no virtual time. Otherwise it is tested at each of the
// program's waits, up to the frame limit.
bool Session::run_until(const std::function<bool()>& done, int max_frames) {
    if (done()) return true;
    const int64_t target = frame_time(frame_count() + max_frames);
    bool hit = false;
    st_->run(target, [&] { return hit = done(); });
    // hit records that the condition stopped the run. The second test covers a program that made
    // it true and then ended, or reached the limit, without a test in between.
    return hit || done();
}
// True means the program ended within the limit, the opposite sense to run_frames().
bool Session::run_to_end(int max_frames) {
    const int64_t target = frame_time(frame_count() + max_frames);
    st_->run(target, nullptr);
    return st_->done;
}

bool Session::finished() const { return st_->done; }
int Session::exit_status() const { return st_->status; }
int64_t Session::frames() const { return frame_count() - st_->start_frame; }

Frame Session::screen(bool pointer) const {
    Frame f;
    scan_out(f, pointer);
    return f;
}
bool Session::save_png(const std::string& path, bool pointer) const {
    std::string err;
    return vpc::save_png(screen(pointer), path, &err);
}
uint8_t Session::pixel(int x, int y) const {
    // Reads the raw colour number from video memory, without palette or pointer. The offset wraps
    // at 16 bits like a segment offset: y = 205, x = 0 gives 65600, which reads byte 64.
    return vga_memory()[static_cast<uint16_t>(y * 320 + x)];
}
const std::string& Session::console() const { return console_log(); }

bool Session::record_gif(const std::string& path, bool pointer, std::string* error) {
    State& s = *st_;
    // One recording at a time: an open one is finished and its result dropped.
    if (s.recorder.active()) stop_recording(nullptr);
    // An error left by an earlier recording must not be reported as this one's.
    s.record_error.clear();
    s.record_pointer = pointer;
    // The present screen becomes the opening picture, so the file shows something even if the
    // display does not change afterwards.
    scan_out(s.picture, pointer);
    return s.recorder.start(path, s.picture, frame_count(), error);
}

// Stopping when nothing was being recorded counts as success.
bool Session::stop_recording(std::string* error) {
    State& s = *st_;
    if (!s.recorder.active()) {
        // Ended already when a write failed: say so once.
        const bool ok = s.record_error.empty();
        if (!ok && error) *error = s.record_error;
        s.record_error.clear();
        return ok;
    }
    return s.recorder.finish(frame_count(), error);
}

bool Session::recording() const { return st_->recorder.active(); }

// --- scripts ---------------------------------------------------------------------------
namespace {

constexpr int64_t DAY_NS = 86400 * NS_PER_SECOND;
constexpr size_t MAX_SCRIPT_BYTES = size_t{16} << 20;
// The longest waits: a day of virtual time in each unit (a tick is
// 65536 / 1193182 s, a frame 14368000000 / 1007 ns).
constexpr int64_t MAX_WAIT_MS = DAY_NS / 1000000;
constexpr int64_t MAX_WAIT_TICKS = 86400LL * 1193182 / 65536;
// About 6055456 frames. This and the tick limit fit an int, which run_wait() relies on when it
// narrows the number.
constexpr int64_t MAX_WAIT_FRAMES = DAY_NS * 1007 / 14368000000LL;
constexpr int SCREEN_W = 320, SCREEN_H = 200;

// A number written as decimal digits with an optional sign.  Values beyond
// any range a command takes are held at a large bound, so that no text can
// overflow; the caller checks the range.
bool read_number(const std::string& s, int64_t* out) {
    size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) ++i;
    // An empty word or a lone sign is not a number. On failure *out is left untouched.
    if (i == s.size()) return false;
    constexpr int64_t BOUND = 1000000000000000LL;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        // With v held at 1e15, the next step is at most 1e16 + 9, far inside 64 bits. Twenty nines
        // therefore end as 1e15, and the loop still checks the remaining characters.
        v = std::min(BOUND, v * 10 + (s[i] - '0'));
    }
    *out = negative ? -v : v;
    return true;
}

// Checks that `word` is a number from lo to hi; `what` names it in the message.
bool number_arg(const std::string& word, const char* what, int64_t lo, int64_t hi, int64_t* v,
                std::string* why) {
    if (!read_number(word, v)) {
        *why = std::string(what) + " must be a whole number, not '" + word + "'";
        return false;
    }
    // A value held at the bound fails here, since the limits passed in are far smaller. The
    // message quotes the word as written, not the held value.
    if (*v < lo || *v > hi) {
        *why = std::string(what) + " must be from " + std::to_string(lo) + " to " + std::to_string(hi) +
               ", not " + word;
        return false;
    }
    return true;
}

int button_of(const std::string& s) {
    if (s == "left") return 0;
    if (s == "right") return 1;
    if (s == "middle") return 2;
    return -1;
}

// The number a checked word gives.
int64_t num(const std::string& word) {
    // Stays 0 if the word cannot be read, which does not happen for a word its check has accepted.
    int64_t v = 0;
    read_number(word, &v);
    return v;
}

// Words of a step: checked in place, numbers rewritten plainly.
using Args = std::vector<std::string>;

// The caller has made sure that two words stand at `at`. They are rewritten only when both pass,
// so "+5 007" becomes "5 7" and a failed pair stays as typed.
bool check_xy(Args& a, size_t at, std::string* why) {
    int64_t x = 0, y = 0;
    if (!number_arg(a[at], "X", 0, SCREEN_W - 1, &x, why) || !number_arg(a[at + 1], "Y", 0, SCREEN_H - 1, &y, why))
        return false;
    a[at] = std::to_string(x);
    a[at + 1] = std::to_string(y);
    return true;
}

bool check_button(Args& a, std::string* why) {
    if (a.empty() || button_of(a[0]) < 0) {
        *why = "the button is left, right or middle";
        return false;
    }
    return true;
}

bool check_move(Args& a, std::string* why) {
    if (a.size() != 2) {
        *why = "move takes X Y";
        return false;
    }
    return check_xy(a, 0, why);
}

bool check_press(Args& a, std::string* why) {
    if (a.size() != 1) {
        *why = "takes one button: left, right or middle";
        return false;
    }
    return check_button(a, why);
}

bool check_click(Args& a, std::string* why) {
    // Two words would be an X without a Y. With three, the coordinates start at index 1, after the
    // button.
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

// Reads a[0] without a size test: parse_script() always supplies one text for this command, and
// run_script() checks the count first. An empty text passes and types nothing.
bool check_type(Args& a, std::string* why) {
    // A carriage return inside a line is a damaged line end, not Enter.
    if (a[0].find('\r') != std::string::npos) {
        *why = "a carriage return inside the text to type (for Enter write key Enter)";
        return false;
    }
    for (const char c : a[0]) {
        if (c == '\0' || scan_code_by_name(std::string(1, c)) == 0) {
            // Without the unsigned step a byte such as E9h could be sign-extended and print as
            // FFFFFFE9 instead of two digits.
            const unsigned char u = static_cast<unsigned char>(c);
            char code[8];
            std::snprintf(code, sizeof code, "%02X", u);
            *why = "a character of '" + a[0] + "' has no key (byte " + code + "h)";
            return false;
        }
    }
    return true;
}

bool check_wait(Args& a, std::string* why) {
    if (a.size() != 2) {
        *why = "wait takes N frames|ticks|ms";
        return false;
    }
    // The unit is settled first because the limit depends on it; a number held at the parser's
    // bound then fails as longer than a day.
    int64_t most = 0;
    if (a[1] == "frames") most = MAX_WAIT_FRAMES;
    else if (a[1] == "ticks") most = MAX_WAIT_TICKS;
    else if (a[1] == "ms") most = MAX_WAIT_MS;
    else {
        *why = "wait takes N frames|ticks|ms, not '" + a[1] + "'";
        return false;
    }
    int64_t n = 0;
    if (!read_number(a[0], &n) || n < 0) {
        *why = "wait takes a whole number from 0, not '" + a[0] + "'";
        return false;
    }
    if (n > most) {
        *why = "wait " + a[0] + " " + a[1] + " is longer than a day of virtual time (at most " +
               std::to_string(most) + " " + a[1] + ")";
        return false;
    }
    a[0] = std::to_string(n);
    return true;
}

// Only the word count is checked; whether the file can be written shows when the step runs.
bool check_file(Args& a, std::string* why) {
    if (a.size() != 1) {
        *why = "takes one file name";
        return false;
    }
    return true;
}

bool check_nothing(Args& a, std::string* why) {
    if (!a.empty()) {
        *why = "end takes nothing";
        return false;
    }
    return true;
}

bool check_stop(Args& a, std::string* why) {
    if (!a.empty()) {
        *why = "stop takes nothing";
        return false;
    }
    return true;
}

// Seconds since 1970 that dos::time can give: a 32-bit signed long.
bool check_time(Args& a, std::string* why) {
    if (a.size() != 1) {
        *why = "time takes the seconds since 1970-01-01 00:00 UTC";
        return false;
    }
    int64_t v = 0;
    if (!number_arg(a[0], "the time", 0, 2147483647, &v, why)) return false;
    a[0] = std::to_string(v);
    return true;
}

// A run in progress.  Each command's run returns -1 to go on, or the status
// the run ends with.
struct Run {
    // References into run_script()'s arguments and locals, so a Run must not outlive that call.
    Session& s;
    const std::string& name;
    std::string* message;
    bool time_set = false;   // a time command has replaced the host's clock
    // The statuses in use are 2 for a script or output error and 3 for a program that is still
    // running.
    int fail(int status, const std::string& text) {
        if (message) *message = text;
        return status;
    }
};

int run_move(Run& r, const ScriptStep& c) {
    r.s.mouse_move(static_cast<int>(num(c.args[0])), static_cast<int>(num(c.args[1])));
    return -1;
}
int run_down(Run& r, const ScriptStep& c) {
    r.s.mouse_down(button_of(c.args[0]));
    return -1;
}
int run_up(Run& r, const ScriptStep& c) {
    r.s.mouse_up(button_of(c.args[0]));
    return -1;
}
int run_click(Run& r, const ScriptStep& c) {
    // The pointer moves before the button goes down. Two frames then pass with the button held and
    // two after its release, giving the program time to see both states.
    if (c.args.size() == 3) r.s.mouse_move(static_cast<int>(num(c.args[1])), static_cast<int>(num(c.args[2])));
    r.s.mouse_down(button_of(c.args[0]));
    r.s.run_frames(2);
    r.s.mouse_up(button_of(c.args[0]));
    r.s.run_frames(2);
    return -1;
}
int run_key(Run& r, const ScriptStep& c) {
    // The result can be ignored: check_key() has already found a scan code for the name.
    r.s.press(c.args[0]);
    return -1;
}
int run_keydown(Run& r, const ScriptStep& c) {
    r.s.key_down(scan_code_by_name(c.args[0]));
    return -1;
}
int run_keyup(Run& r, const ScriptStep& c) {
    r.s.key_up(scan_code_by_name(c.args[0]));
    return -1;
}
int run_type(Run& r, const ScriptStep& c) {
    if (!r.s.type(c.args[0]))
        return r.fail(2, r.name + ":" + std::to_string(c.line) + ": a character of '" + c.args[0] + "' has no key");
    return -1;
}
int run_wait(Run& r, const ScriptStep& c) {
    // The day limit keeps both casts to int and the product with 1000000 in range. A wait of 0 ms
    // still passes the turn: the target is the present time, so the program parks at its next
    // wait.
    const int64_t n = num(c.args[0]);
    if (c.args[1] == "frames") r.s.run_frames(static_cast<int>(n));
    else if (c.args[1] == "ticks") r.s.run_ticks(static_cast<int>(n));
    else r.s.run_ns(n * 1000000);
    return -1;
}
int run_shot(Run& r, const ScriptStep& c) {
    if (!r.s.save_png(c.args[0], c.command == "shotp")) return r.fail(2, c.args[0] + ": cannot write the screenshot");
    return -1;
}
// A file that cannot be written is said on standard error; the run goes on
// without a recording.
int run_record(Run& r, const ScriptStep& c) {
    std::string error;
    if (!r.s.record_gif(c.args[0], c.command == "recordp", &error))
        std::fprintf(stderr, "%s:%d: not recording: %s\n", r.name.c_str(), c.line, error.c_str());
    return -1;
}
int run_stop(Run& r, const ScriptStep& c) {
    std::string error;
    if (!r.s.stop_recording(&error) && !error.empty())
        std::fprintf(stderr, "%s:%d: the recording failed: %s\n", r.name.c_str(), c.line, error.c_str());
    return -1;
}
int run_time(Run& r, const ScriptStep& c) {
    const int64_t seconds = num(c.args[0]);
    // The clock stands still at this value until another time command; it does not advance with
    // virtual time. The number is captured by value because the source outlives this function.
    set_time_source([seconds] { return seconds; });
    r.time_set = true;
    return -1;
}
int run_end(Run& r, const ScriptStep& c) {
    // Tests without waiting, so a script needs a wait before it if the program takes time to
    // finish. On success the script goes on to its next step.
    if (!r.s.finished())
        return r.fail(3, r.name + ":" + std::to_string(c.line) + ": the program is still running (waiting for input)");
    return -1;
}

// check may rewrite the arguments in place and reports through *why; run is called only on steps
// whose check has passed, so it converts words without testing them again.
struct CommandDef {
    const char* name;
    bool rest_of_line;   // takes the rest of the line as one argument, '#' included
    bool (*check)(Args& args, std::string* why);
    int (*run)(Run& r, const ScriptStep& step);
};

// Every command of the format.  A new command is one row here and its two
// functions above.
const CommandDef COMMANDS[] = {
    {"move", false, check_move, run_move},
    {"down", false, check_press, run_down},
    {"up", false, check_press, run_up},
    {"click", false, check_click, run_click},
    {"key", false, check_key, run_key},
    {"keydown", false, check_key, run_keydown},
    {"keyup", false, check_key, run_keyup},
    {"type", true, check_type, run_type},
    {"wait", false, check_wait, run_wait},
    {"shot", false, check_file, run_shot},
    {"shotp", false, check_file, run_shot},
    {"record", false, check_file, run_record},
    {"recordp", false, check_file, run_record},
    {"stop", false, check_stop, run_stop},
    {"time", false, check_time, run_time},
    {"end", false, check_nothing, run_end},
};

// Names match exactly, case included; null means there is no such command.
const CommandDef* command_def(const std::string& name) {
    for (const CommandDef& d : COMMANDS)
        if (name == d.name) return &d;
    return nullptr;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// Splits `line` into words separated by blanks.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        const size_t b = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        // Blanks at the end of the line leave an empty range, which must not become an empty word.
        if (i > b) w.push_back(line.substr(b, i - b));
    }
    return w;
}

} // namespace

// Stops at the first bad line and leaves the script empty, so a caller cannot run half of one.
// Accepted steps hold the arguments as rewritten by their checks.
bool parse_script(const std::string& text, const std::string& name, Script* script, std::string* message) {
    script->steps.clear();
    int lineno = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(at, eol - at);
        // For a last line without a newline this lands one past the end of the text and stops the
        // loop.
        at = eol + 1;
        ++lineno;
        if (!line.empty() && line.back() == '\r') line.pop_back();

        size_t b = 0;
        while (b < line.size() && is_blank(line[b])) ++b;
        size_t e = b;
        while (e < line.size() && !is_blank(line[e])) ++e;
        const std::string op = line.substr(b, e - b);
        if (op.empty() || op[0] == '#') continue;

        ScriptStep step;
        step.line = lineno;
        step.command = op;
        const CommandDef* def = command_def(op);
        std::string why;
        if (!def) {
            why = "unknown command '" + op + "'";
        } else if (def->rest_of_line) {
            // One separator, then the text as it stands.
            step.args.push_back(e < line.size() ? line.substr(e + 1) : std::string());
        } else {
            // The comment may start inside a word: "shot a#1.png" gives the file name "a".
            const size_t hash = line.find('#', e);
            step.args = words_of(line.substr(e, hash == std::string::npos ? std::string::npos : hash - e));
        }
        // An unknown command and a failed check share the error path below; why has been filled in
        // either way.
        if (def && def->check(step.args, &why)) {
            script->steps.push_back(std::move(step));
            continue;
        }
        script->steps.clear();
        if (message) *message = name + ":" + std::to_string(lineno) + ": " + why;
        return false;
    }
    return true;
}

// Writes the stored arguments, so "move +5 007" comes out as "move 5 7" if it was parsed. Comments
// and blank lines are not kept, so line numbers may differ when the result is parsed again.
std::string format_script(const Script& script) {
    std::string out;
    for (const ScriptStep& s : script.steps) {
        out += s.command;
        for (const std::string& a : s.args) {
            out += ' ';
            out += a;
        }
        out += '\n';
    }
    return out;
}

bool read_script_file(const std::string& path, std::string* text, std::string* message) {
    text->clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (message) *message = path + ": cannot open the script (" + std::strerror(errno) + ")";
        return false;
    }
    char buf[65536];
    for (;;) {
        const size_t n = std::fread(buf, 1, sizeof buf, f);
        text->append(buf, n);
        // Tested after each block, so no more than one buffer beyond the limit is ever held, even
        // for an endless input.
        if (text->size() > MAX_SCRIPT_BYTES) {
            std::fclose(f);
            text->clear();
            if (message) *message = path + ": cannot read the script (longer than 16 MiB)";
            return false;
        }
        // A short read means the end or an error; ferror() below tells them apart.
        if (n < sizeof buf) break;
    }
    // A failed read (a directory, an I/O error) is not the end of the script.
    const bool failed = std::ferror(f) != 0;
    // Saved before fclose(), which may change errno.
    const int err = errno;
    std::fclose(f);
    if (failed) {
        text->clear();
        if (message) *message = path + ": cannot read the script (" + std::strerror(err) + ")";
        return false;
    }
    return true;
}

int run_script(const std::function<int()>& program, const Script& script, const std::string& name,
               std::string* message) {
    // A script built by hand is checked as a parsed one is, before anything runs.
    Script checked = script;
    // Works on a copy because the checks rewrite arguments and the caller's script is const. An
    // error returns 2 before a session exists, so the program has not started.
    for (ScriptStep& c : checked.steps) {
        const CommandDef* def = command_def(c.command);
        std::string why = "unknown command '" + c.command + "'";
        // The count is tested before check_type() can read the first argument. The preset text in
        // why stands only when the command is unknown.
        if (def && def->rest_of_line && c.args.size() != 1) why = c.command + " takes one text";
        else if (def && def->check(c.args, &why)) continue;
        if (message) *message = name + ":" + std::to_string(c.line) + ": " + why;
        return 2;
    }
    Session s(program);
    Run r{s, name, message};
    // The host's clock again afterwards, however the run ends.
    struct HostTime {
        Run& r;
        ~HostTime() {
            if (r.time_set) set_time_source(TimeSource());
        }
    } host_time{r};
    for (const ScriptStep& c : checked.steps) {
        // The lookup cannot give null here, as each step passed the loop above. A status from 0 up
        // ends the run early, and the session's destructor then aborts a program still running.
        const int status = command_def(c.command)->run(r, c);
        if (status >= 0) return status;
    }
    // A recording still on ends with the script, not after the time the
    // program is given to end.
    if (s.recording()) run_stop(r, checked.steps.empty() ? ScriptStep{} : checked.steps.back());
    // Ten seconds of virtual time let a program that has had its last input finish.
    if (!s.finished()) s.run_ns(10 * NS_PER_SECOND);
    if (!s.finished())
        return r.fail(3, name + ": the script ended while the program was still running (waiting for input)");
    // An empty message marks the status as the program's own, which tells its exit status 2 or 3
    // from the same numbers returned for script failures.
    if (message) message->clear();
    return s.exit_status();
}

// The path doubles as the script's name in messages. A file that cannot be read or parsed gives 2
// without starting the program.
int run_script(const std::function<int()>& program, const std::string& script_path, std::string* message) {
    std::string text;
    if (!read_script_file(script_path, &text, message)) return 2;
    Script script;
    if (!parse_script(text, script_path, &script, message)) return 2;
    return run_script(program, script, script_path, message);
}

} // namespace vpc
