// The browser backend: the machine runs in real time in a web page, its clock
// is the page's performance clock and its display is a <canvas>.
//
// The program runs on the page's only thread, so whenever it waits the
// backend hands control back to the browser: idle_until suspends the
// program's whole call stack (emscripten's Asyncify) in browser.js until the
// deadline's timer fires or an input event arrives, whichever comes first.
// A program that computes for long without waiting is suspended for one turn
// of the event loop now and then from poll_hook, so the tab stays responsive.
//
// Input is queued by input.js's listeners and taken here at the program's
// polls, on the program's side, by the machine's rules as in the window:
// keys through host_key, mouse button changes held back while
// mouse_button_frames_left says so.  Touch and pen reach the machine as the
// mouse, the page's on-screen keys and the device's own keyboard as keys (the
// latter by character, typed as on a US keyboard).  Gamepads are sampled at the same
// moments, once the program has used the game port and the page has
// announced a pad: until then the page does not even listen for them.
//
// Presenting follows the window: the monitor's picture (scan_out, pointer
// included) goes to the canvas at most once a frame, when the program has
// finished its pass or at the next frame start, and only when it changed.
//
// Sound goes to sound.js as the machine hands it over, each block with its
// place on the machine's clock; the page plays it through Web Audio once the
// user has pressed a key, tapped or clicked (browsers start sound only
// then), and drops it before.  The backend asks for the machine's sound at the
// program's polls and waits, and wakes from a wait when what the page has
// scheduled would run out first.
#include "vpc/browser.h"
#include "vpc/options.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "vpc/machine.h"

extern "C" {
// browser.js
void tv_browser_start(const char* canvas_selector);
int tv_browser_take_event(int32_t* record);   // 0 when the queue is empty
void tv_browser_sleep(double ms);             // suspends; until `ms` or input
void tv_browser_yield();                      // suspends for one turn of the event loop
// Draws the frame's rectangle x, y, w, h (the rest is as last drawn).
void tv_browser_present(const uint32_t* rgba, int width, int height, int x, int y, int w, int h);
void tv_browser_screenshot(const uint32_t* rgba, int width, int height);
void tv_browser_ended(int status);
void tv_browser_note(const char* text);       // on the page's status line
// input.js
void tv_browser_define_key(const char* name, int scan, int shift);   // the keyboard's table
void tv_browser_tap_key(int scan);            // a tap on the screen was given as this key
void tv_browser_watch_pads();                 // the program has used the game port
int tv_browser_pads_seen();                   // 1 once the page has announced a gamepad
// storage.js
int tv_browser_mount_storage(const char* dir);   // suspends; 1 read in, 0 storage refused
int tv_browser_sync_storage();                   // suspends; 1 kept, 0 refused (rolled back)
// sound.js: a block of the machine's output (16-bit signed mono frames),
// its start (as the page's performance.now(), ms) and its frame period
// (ns), and whether silence follows it.
void tv_browser_sound(const int16_t* frames, int count, double start_ms, double period_ns, int ends);
void tv_browser_sound_coming();    // sound may follow soon: wake the page's audio output
double tv_browser_sound_ahead();   // ms of sound scheduled ahead of Web Audio's clock; < 0: none
}

namespace vpc {

namespace {

// The records browser.js queues: [kind, a, b, c, d].
enum EventKind : int32_t {
    EV_KEY = 1,          // scan code, down, gray key, lock flags
    EV_MOVE = 2,         // x, y as millionths of the screen's width and height
    EV_BUTTON = 3,       // button (0 left, 1 right, 2 middle), down, x, y
    EV_SCREENSHOT = 4,
    EV_CHAR = 5,         // a character, typed as on a US keyboard
    EV_TAP = 6,          // a finger put down and lifted in place on the screen
};
// The key a tap on the screen gives a program that waits for a key and
// reads no mouse: Enter, which every "press a key" screen takes and the
// programs' menus read as "go on".
constexpr uint8_t TAP_SCAN = 0x1C;
// How recently (display frames, half a second) the program must have read
// the keyboard for a tap to be a key.
constexpr int64_t TAP_KEYBOARD_FRAMES = 35;
constexpr int RECORD_INTS = 5;
constexpr double FRACTION_UNIT = 1e6;

// Waits shorter than this are spun: the browser's timers are no finer.
constexpr int64_t SHORT_WAIT_NS = 1000000;
// A program that has run this long without waiting gives the browser a turn.
constexpr int64_t MAX_BUSY_NS = 40000000;
// How often a busy program's input is looked at, and the gamepads sampled.
constexpr int64_t PUMP_NS = 4000000;
constexpr int64_t PAD_SAMPLE_NS = 8000000;
// The page's sound: asked for at most this often, and again before what is
// scheduled has less than the margin left (a render quantum of Web Audio
// and a timer's lateness).
constexpr int64_t FEED_NS = 2000000;
constexpr int64_t SOUND_MARGIN_NS = 6000000;
// A screen that has not changed for this many frames, with no input, is
// idle; an idle program waiting for the retrace wakes every IDLE_STRIDE
// frames.
constexpr int64_t IDLE_FRAMES = 35;
constexpr int64_t IDLE_STRIDE = 8;

struct Event {
    int32_t v[RECORD_INTS];
};

// The bounding box of the pixels where `fa` differs from `fb`, of the same
// size; false when none does.
bool changed_box(const Frame& fa, const Frame& fb, int* x0, int* y0, int* x1, int* y1) {
    const int w = fa.width, h = fa.height;
    const uint32_t* a = fa.rgba.data();
    const uint32_t* b = fb.rgba.data();
    int top = -1, bottom = -1, left = w, right = 0;
    for (int y = 0; y < h; ++y) {
        const uint32_t* ra = a + static_cast<size_t>(y) * w;
        const uint32_t* rb = b + static_cast<size_t>(y) * w;
        if (std::memcmp(ra, rb, static_cast<size_t>(w) * 4) == 0) continue;
        if (top < 0) top = y;
        bottom = y + 1;
        int l = 0;
        while (ra[l] == rb[l]) ++l;
        int r = w;
        while (ra[r - 1] == rb[r - 1]) --r;
        left = std::min(left, l);
        right = std::max(right, r);
    }
    if (top < 0) return false;
    *x0 = left;
    *y0 = top;
    *x1 = right;
    *y1 = bottom;
    return true;
}

class BrowserBackend final : public Backend {
public:
    void open(const BrowserOptions& options) {
        tv_browser_start(options.canvas.c_str());
        // The page's on-screen keys are named as scripts name keys; it
        // learns their scan codes from the machine's keyboard.
        for (const std::string& name : key_names()) define_key(name);
        for (char c : key_characters()) define_key(std::string(1, c));
        start_ms_ = emscripten_get_now();
    }

    void restart_clock() { start_ms_ = emscripten_get_now(); }

    int64_t now_ns() override {
        const int64_t t = static_cast<int64_t>((emscripten_get_now() - start_ms_) * 1e6);
        last_now_ = std::max(last_now_, t);   // never backwards
        return last_now_;
    }

    void idle_until(int64_t t) override {
        if (armed_) {
            // The first wait since the frame began: the program has done its
            // pass and waits for the next retrace, so show it now.
            armed_ = false;
            present_if_due();
        }
        for (;;) {
            pump();
            if (deliver()) return;
            const int64_t now = now_ns();
            if (now >= t) return;
            const int64_t until = std::min(t, feed_sound(now));
            if (until - now < SHORT_WAIT_NS) continue;
            tv_browser_sleep(static_cast<double>(until - now) / 1e6);
            last_turn_ = last_pump_ = now_ns();
        }
    }

    void frame_started() override {
        // (At a frame's start, `lately` is what the frame before read.)
        if (program_activity().lately & READ_KEYBOARD) keyboard_frame_ = frame_count();
        // Still armed: the program has not waited during the whole last
        // frame, so its picture is shown at the frame start instead.
        if (armed_) present_if_due();
        armed_ = true;
    }

    void poll_hook() override {
        const int64_t now = now_ns();
        if (now - last_feed_ >= FEED_NS) feed_sound(now);
        if (now - last_turn_ >= MAX_BUSY_NS) {
            tv_browser_yield();
            last_turn_ = now_ns();
        }
        if (now - last_pump_ >= PUMP_NS) {
            last_pump_ = now;
            pump();
            deliver();
        }
    }

    // A program that reads only its input sleeps until input comes (a second
    // at most), unless a change of the picture may still be unshown (drawn
    // after this frame's present) or gamepads, which send no events, need
    // sampling.
    int64_t quiet_until(int64_t edge) override {
        if (presented_frame_ == frame_count() || pads_[0].index >= 0 || pads_[1].index >= 0) return edge;
        return edge + NS_PER_SECOND;
    }

    // Waiting for the retrace, the program cannot see the ticks pass: one
    // wake-up a frame instead of one at every tick as well.  A screen that
    // has stood still for a while (no input, the picture unchanged, no
    // gamepad) is woken only every IDLE_STRIDE frames, like a busy host's:
    // the retraces slept through read as one, and input still wakes it at
    // once.  A waiting editor then costs the browser an eighth as much.
    int64_t retrace_until(int64_t, int64_t retrace_edge) override {
        const int64_t f = frame_count();
        if (f - presented_frame_ < IDLE_FRAMES || f - input_frame_ < IDLE_FRAMES || pads_[0].index >= 0 ||
            pads_[1].index >= 0)
            return retrace_edge;
        return std::max(retrace_edge, frame_time(f + IDLE_STRIDE));
    }

    bool commit_files() override { return storage_ && tv_browser_sync_storage() != 0; }

    // --- sound -----------------------------------------------------------------
    // Hands the page the machine's sound so far (at most every FEED_NS);
    // returns when it needs more: before what is scheduled runs out, or
    // INT64_MAX when nothing plays.
    int64_t feed_sound(int64_t now) {
        if (!sound_playing()) return INT64_MAX;
        if (now - last_feed_ >= FEED_NS) {
            last_feed_ = now;
            sound_flush();
        }
        const double ahead = tv_browser_sound_ahead();
        if (ahead < 0) return INT64_MAX;
        const int64_t need = now + static_cast<int64_t>(ahead * 1e6) - SOUND_MARGIN_NS;
        return std::max(need, last_feed_ + FEED_NS);
    }

    void sound(const SoundBlock& b) override {
        tv_browser_sound(b.frames, static_cast<int>(b.count), start_ms_ + static_cast<double>(b.start_ns) / 1e6,
                         1e9 / SOUND_RATE, b.ends ? 1 : 0);
    }

    void sound_coming() override { tv_browser_sound_coming(); }

    void game_port_used() override { tv_browser_watch_pads(); }

    void note(const std::string& text) override { tv_browser_note(text.c_str()); }

    bool mount_storage(const std::string& dir) {
        storage_ = tv_browser_mount_storage(dir.c_str()) != 0;
        return storage_;
    }

    // The last picture, once the program has ended: the mouse driver is gone
    // with the program, so no pointer.
    void present_last() { present(false); }

private:
    // Moves the page's queued events here and samples the gamepads.
    void pump() {
        Event e;
        while (tv_browser_take_event(e.v)) queue_.push_back(e);
        sample_pads();
    }

    // Hands queued input to the machine; true if anything reached it.
    bool deliver() {
        bool any = pads_changed_;
        pads_changed_ = false;
        while (!queue_.empty()) {
            const Event& e = queue_.front();
            if (e.v[0] == EV_BUTTON) {
                // Let the program see the last change first: the frames for
                // it must have begun, and a program that reads the mouse
                // must have read it (a wake-up late by frames under load
                // would otherwise deliver a tap's release before the
                // program's next look, and the press is never seen).
                if (mouse_button_frames_left() > 0 || !mouse_button_change_read()) break;
                move_pointer(e.v[3], e.v[4]);
                mouse_button(e.v[1], e.v[2] != 0);
                any = true;
            } else if (e.v[0] == EV_KEY) {
                host_key(static_cast<uint8_t>(e.v[1]), e.v[2] != 0, e.v[3] != 0, static_cast<uint8_t>(e.v[4]));
                any = true;
            } else if (e.v[0] == EV_MOVE) {
                // A press shows where it was made: the motion after it waits
                // for the next frame and for the program's look at it, so
                // that a once-a-frame reading sees the button down at its
                // place first.
                if (mouse_button_frames_left() >= MOUSE_BUTTON_FRAMES || !mouse_button_change_read()) break;
                move_pointer(e.v[1], e.v[2]);
                any = true;
            } else if (e.v[0] == EV_CHAR) {
                type_char(static_cast<char>(e.v[1]));
                any = true;
            } else if (e.v[0] == EV_SCREENSHOT) {
                screenshot();
            } else if (e.v[0] == EV_TAP) {
                if (tap_is_key()) {
                    key_down(TAP_SCAN);
                    key_up(TAP_SCAN);
                    tv_browser_tap_key(TAP_SCAN);
                    any = true;
                }
            }
            queue_.pop_front();
        }
        if (any) {
            input_arrived();
            input_frame_ = frame_count();
        }
        return any;
    }

    // A tap is a key while the program sleeps in a wait, has read the
    // keyboard within TAP_KEYBOARD_FRAMES (a loop that looks for a key
    // between sleeps of a tick or two) and has not read the mouse in this
    // frame or the last: a program that reads the mouse gets the tap as
    // the mouse only.
    bool tap_is_key() const {
        const ProgramActivity a = program_activity();
        const bool keyboard =
            (a.lately & READ_KEYBOARD) != 0 || frame_count() - keyboard_frame_ <= TAP_KEYBOARD_FRAMES;
        return a.waiting && keyboard && (a.lately & READ_MOUSE) == 0;
    }

    static void define_key(const std::string& name) {
        bool shift = false;
        const uint8_t scan = scan_code_by_name(name, &shift);
        if (scan) tv_browser_define_key(name.c_str(), scan, shift ? 1 : 0);
    }

    static void move_pointer(int32_t x, int32_t y) {
        mouse_move_fraction(std::clamp(x / FRACTION_UNIT, 0.0, 1.0), std::clamp(y / FRACTION_UNIT, 0.0, 1.0));
    }

    // Gamepads in the standard mapping drive the game port's two sticks, in
    // the order they were connected: left stick X and Y, buttons A and B.
    void sample_pads() {
        const int64_t now = now_ns();
        if (now - last_pad_sample_ < PAD_SAMPLE_NS || !tv_browser_pads_seen()) return;
        last_pad_sample_ = now;
        if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) return;
        const int n = emscripten_get_num_gamepads();
        bool seen[2] = {false, false};
        for (int i = 0; i < n; ++i) {
            EmscriptenGamepadEvent& g = pad_state_;
            if (emscripten_get_gamepad_status(i, &g) != EMSCRIPTEN_RESULT_SUCCESS || !g.connected) continue;
            int slot = -1;
            for (int s = 0; s < 2; ++s)
                if (pads_[s].index == i) slot = s;
            if (slot < 0) {
                for (int s = 0; s < 2 && slot < 0; ++s)
                    if (pads_[s].index < 0) slot = s;
                if (slot < 0) continue;   // the game port has two sticks
                pads_[slot] = Pad{};
                pads_[slot].index = i;
                joystick_connect(slot, true);
                pads_changed_ = true;
            }
            seen[slot] = true;
            Pad& p = pads_[slot];
            const double ax[2] = {g.numAxes > 0 ? g.axis[0] : 0.0, g.numAxes > 1 ? g.axis[1] : 0.0};
            for (int a = 0; a < 2; ++a) {
                const double v = std::clamp(ax[a], -1.0, 1.0);
                if (v != p.axis[a]) {
                    p.axis[a] = v;
                    joystick_axis(slot, a, v);
                    pads_changed_ = true;
                }
            }
            for (int b = 0; b < 2; ++b) {
                const bool down = g.numButtons > b && g.digitalButton[b];
                if (down != p.button[b]) {
                    p.button[b] = down;
                    joystick_button(slot, b, down);
                    pads_changed_ = true;
                }
            }
        }
        for (int s = 0; s < 2; ++s)
            if (!seen[s] && pads_[s].index >= 0) {
                pads_[s] = Pad{};
                joystick_connect(s, false);
                pads_changed_ = true;
            }
    }

    void present_if_due() {
        const int64_t f = frame_count();
        if (f == presented_frame_) return;
        if (display_changed() || presented_frame_ < 0) {
            present();
            presented_frame_ = f;
        }
    }

    // Draws the frame unless it is the one the canvas shows already (a
    // program that redraws the same pixels every frame costs the browser no
    // repaint).
    // Only the rectangle that changed is drawn: a stroke or the pointer's
    // motion changes a few pixels, and the browser then redraws and
    // composites only those.
    void present(bool pointer = true) {
        scan_out(frame_, pointer);
        const int w = frame_.width, h = frame_.height;
        if (w <= 0 || h <= 0) return;
        int x0 = 0, y0 = 0, x1 = w, y1 = h;
        if (w == shown_.width && h == shown_.height) {
            if (!changed_box(frame_, shown_, &x0, &y0, &x1, &y1)) return;
        }
        std::swap(frame_, shown_);
        tv_browser_present(shown_.rgba.data(), w, h, x0, y0, x1 - x0, y1 - y0);
    }

    // The screen as the program drew it, without the pointer (the page
    // writes it at the monitor's shape).
    static void screenshot() {
        Frame shot;
        scan_out(shot, false);
        if (shot.width > 0 && shot.height > 0) tv_browser_screenshot(shot.rgba.data(), shot.width, shot.height);
    }

    struct Pad {
        int index = -1;   // the browser's gamepad index; -1: free
        double axis[2] = {0.0, 0.0};
        bool button[2] = {false, false};
    };

    double start_ms_ = 0.0;
    int64_t last_now_ = 0;
    int64_t last_turn_ = 0;
    int64_t last_pump_ = 0;
    int64_t last_feed_ = -FEED_NS;
    bool armed_ = false;
    int64_t presented_frame_ = -1;
    int64_t input_frame_ = 0;   // when input last reached the machine
    int64_t keyboard_frame_ = INT64_MIN / 2;   // the last frame the program read the keyboard in
    bool storage_ = false;
    std::deque<Event> queue_;
    Frame frame_;   // the frame being made
    Frame shown_;   // the frame on the canvas
    Pad pads_[2];
    bool pads_changed_ = false;
    int64_t last_pad_sample_ = -PAD_SAMPLE_NS;
    EmscriptenGamepadEvent pad_state_{};
};

} // namespace

int run_in_browser(const std::function<int()>& program, const BrowserOptions& options) {
    BrowserBackend backend;
    // The page's address may give BLASTER (web/page.js); otherwise the card
    // is where every front end puts it.
    use_default_blaster();
    set_console_echo(options.console);
    backend.open(options);
    // The program starts in its storage folder (storage.js changes to it).
    if (!options.storage_dir.empty()) backend.mount_storage(options.storage_dir);
    backend.restart_clock();
    const int status = run_with_backend(backend, program);
    backend.present_last();
    tv_browser_ended(status);
    return status;
}

} // namespace vpc
