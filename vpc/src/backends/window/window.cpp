// The SDL2 window backend: the machine runs in real time, its clock is the
// host's steady clock, and its display is a resizable desktop window.
//
// Everything happens on the program's own thread: the machine calls the
// backend at its polls (poll_hook, frame_started) and when the program spins
// (idle_until), and the backend pumps SDL's events there.  Nothing runs
// between those calls, so an idle program costs almost nothing: idle_until
// sleeps in SDL_WaitEventTimeout, and a frame is only presented when the
// picture or the pointer changed (or the window needs repainting).
//
// Presenting: the picture is drawn on the CPU straight into the window's
// surface, nearest pixels through precomputed maps (present.h; averaged
// ones only where the window is too small for the frame), and only the
// parts that changed since the last presented frame are scaled and handed to
// the window system.  A frame is presented as soon as the program has
// finished its pass over it, i.e. at the first idle_until after a new frame
// began (the program then waits for the next retrace), so what it painted
// shows within the same frame; a program that never goes idle during a frame
// has its picture presented at the next frame start instead.  At most one
// present a frame.
//
// Input that reaches the program goes through a small queue.  Mouse button
// changes are spaced at least two display frames apart, so that a click whose
// press and release arrive together (a touchpad tap, a synthetic click) is
// still seen by a program that reads the button state once a frame.
#include "vpc/window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <thread>
#include <vector>

#include "present.h"
#include "vpc/gif.h"
#include "vpc/script.h"
#include "vpc/machine.h"

namespace vpc {

namespace {

// PC scan code (set 1, make code) of a host key; 0 for keys the PC keyboard
// lacks.  *gray is set for the navigation keys of the gray block, which share
// their codes with the keypad but never give digits.
uint8_t pc_scan_code(SDL_Scancode sc, bool* gray) {
    *gray = false;
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        static const uint8_t letters[26] = {
            0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
            0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
        };
        return letters[sc - SDL_SCANCODE_A];
    }
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return static_cast<uint8_t>(0x02 + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return static_cast<uint8_t>(0x3B + (sc - SDL_SCANCODE_F1));
    switch (sc) {
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_NONUSHASH: return 0x2B;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
    case SDL_SCANCODE_CAPSLOCK: return 0x3A;
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    case SDL_SCANCODE_SCROLLLOCK: return 0x46;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x45;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return 0x1D;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return 0x38;
    case SDL_SCANCODE_KP_DIVIDE: return 0x35;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_KP_ENTER: return 0x1C;
    case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_KP_PERIOD: return 0x53;
    default: break;
    }
    *gray = true;
    switch (sc) {
    case SDL_SCANCODE_HOME: return 0x47;
    case SDL_SCANCODE_UP: return 0x48;
    case SDL_SCANCODE_PAGEUP: return 0x49;
    case SDL_SCANCODE_LEFT: return 0x4B;
    case SDL_SCANCODE_RIGHT: return 0x4D;
    case SDL_SCANCODE_END: return 0x4F;
    case SDL_SCANCODE_DOWN: return 0x50;
    case SDL_SCANCODE_PAGEDOWN: return 0x51;
    case SDL_SCANCODE_INSERT: return 0x52;
    case SDL_SCANCODE_DELETE: return 0x53;
    default: break;
    }
    *gray = false;
    return 0;
}

// Lock states in the BIOS shift-flag bits: Caps 40h, Num 20h, Scroll 10h.
uint8_t host_locks() {
    const SDL_Keymod mod = SDL_GetModState();
    uint8_t locks = 0;
    if (mod & KMOD_CAPS) locks |= 0x40;
    if (mod & KMOD_NUM) locks |= 0x20;
    if (mod & KMOD_SCROLL) locks |= 0x10;
    return locks;
}

// Waits shorter than this sleep without looking at the window system.
constexpr int64_t SHORT_WAIT_NS = 1000000;

class WindowBackend final : public Backend {
public:
    ~WindowBackend() override { close(); }

    bool open(const WindowOptions& options, std::string* error) {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
            if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        sdl_up_ = true;
        // When no display answers, SDL falls back to its invisible drivers;
        // a window nobody can see is no window (unless asked for by name).
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
        if (driver && (!wanted || !*wanted) &&
            (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
            if (error) {
                const char* x = SDL_getenv("DISPLAY");
                const char* wl = SDL_getenv("WAYLAND_DISPLAY");
                *error = std::string("cannot open a window: no display answers (DISPLAY=") + (x ? x : "") +
                         ", WAYLAND_DISPLAY=" + (wl ? wl : "") + ")";
            }
            return false;
        }
        // The window's own surface is drawn on the CPU and only its changed
        // parts are sent: cheaper than any renderer for a picture this small
        // (a software GL such as llvmpipe under Xvfb costs a core).  An
        // environment setting of the same hint still wins.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        const int scale = std::clamp(options.scale, 1, 8);
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   320 * scale, 240 * scale, flags);
        if (!window_) {
            if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        SDL_SetWindowMinimumSize(window_, 160, 120);
        if (!SDL_GetWindowSurface(window_)) {
            if (error) *error = std::string("cannot draw in the window: ") + SDL_GetError();
            return false;
        }
        SDL_ShowCursor(SDL_DISABLE);
        SDL_StopTextInput();
        title_ = options.title;
        start_ = std::chrono::steady_clock::now();
        return true;
    }

    // Ends a recording that is still on when the program has ended.
    void stop_recording() {
        if (recorder_.active()) finish_recording();
        record_requested_ = false;
    }

    void close() {
        for (Pad& p : pads_) {
            if (p.controller) SDL_GameControllerClose(p.controller);
            p = Pad{};
        }
        if (staging_) SDL_FreeSurface(staging_);
        staging_ = nullptr;
        surface_ = nullptr;
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        if (sdl_up_) SDL_Quit();
        sdl_up_ = false;
    }

    // Starts the machine's clock at 0.
    void restart_clock() {
        start_ = std::chrono::steady_clock::now();
        vnow_ = 0;
    }

    // --- a session recorded as a script ---------------------------------------
    // The machine's clock is then virtual, as in a headless run, and kept
    // with the real one: it moves only when the program waits, from edge to
    // edge, each edge once the real clock has reached it.  Input reaches the
    // machine only at the start of a frame or at a timer tick, where a
    // script's wait can end, and each piece of it is written to the script
    // there; so is the time of day, the first time the program reads it
    // after such an edge.  The headless replay then meets every edge in the
    // same state.
    bool open_script(const std::string& path, std::string* error) {
        if (!writer_.open(path, error)) return false;
        lockstep_ = true;
        last_edge_ = 0;
        time_read_ = false;
        set_time_source([this] { return recorded_time_of_day(); });
        return true;
    }

    // Writes the wait to the last edge and closes the script.
    void close_script() {
        if (!lockstep_) return;
        set_time_source(TimeSource());
        writer_.wait_until(last_edge_);
        std::string error;
        if (!writer_.close(&error)) std::fprintf(stderr, "tintorvanel: the session script is incomplete: %s\n", error.c_str());
        lockstep_ = false;
    }

    int64_t now_ns() override { return lockstep_ ? vnow_ : real_ns(); }

    int64_t real_ns() const {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
    }

    void idle_until(int64_t t) override {
        if (closing_) throw ProgramExit{0};
        if (armed_) {
            // The first wait since the frame began: the program has done
            // its pass and waits for the next retrace, so show it now.
            armed_ = false;
            present_if_due();
        }
        if (lockstep_) {
            serve_until(t, false);
            vnow_ = std::max(vnow_, t);
            if (t == frame_time(frames_at(t)) || t == tick_time(ticks_at(t))) at_edge(t);
            return;
        }
        serve_until(t, true);
    }

    // Serves the window until the real clock reaches `t`.  With `input`,
    // input due is delivered to the machine and ends the wait; without, it
    // is only queued (a recorded session delivers it at the next edge).
    void serve_until(int64_t t, bool input) {
        for (;;) {
            if (closing_) throw ProgramExit{0};
            if (input && deliver()) return;
            const int64_t now = real_ns();
            if (now >= t) return;
            if (t - now < SHORT_WAIT_NS) {
                // The end of a retrace pulse and the like: sleep exactly,
                // without a round through the window system; input waits for
                // the next call at most this long.
                std::this_thread::sleep_for(std::chrono::nanoseconds(t - now));
                continue;
            }
            // Whole milliseconds, rounded up: never a zero timeout, which
            // would make this loop spin.
            const int64_t ms = std::min<int64_t>((t - now + 999999) / 1000000, 1000);
            SDL_Event ev;
            if (SDL_WaitEventTimeout(&ev, static_cast<int>(ms))) {
                handle(ev);
                pump();
            }
            last_pump_ = real_ns();
        }
    }

    // An edge where a script's wait can end: the queued input and a
    // requested screenshot act here, and go into the script.
    void at_edge(int64_t t) {
        last_edge_ = t;
        time_read_ = false;
        if (shot_requested_) {
            shot_requested_ = false;
            const std::string name = screenshot();
            if (!name.empty()) writer_.shot(t, name, false);
        }
        deliver();
        if (!writer_.error().empty() && !script_failed_) {
            script_failed_ = true;
            std::fprintf(stderr, "tintorvanel: recording the session stopped: %s\n", writer_.error().c_str());
            show_message("session script stopped: " + writer_.error());
        }
    }

    // The host's time of day, held from one edge to the next once read, so
    // that the script can give it back at the same edge.
    int64_t recorded_time_of_day() {
        if (!time_read_) {
            const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
            if (now != held_time_) {
                held_time_ = now;
                writer_.time_of_day(last_edge_, now);
            }
            time_read_ = true;
        }
        return held_time_;
    }

    void frame_started() override {
        // Still armed: the program has not waited once during the whole
        // last frame (it computes, polling now and then), so its picture is
        // shown at the frame start instead.
        if (armed_) present_if_due();
        armed_ = true;
    }

    // A program that works without spinning still has its window served
    // every few milliseconds.
    void poll_hook() override {
        const int64_t now = real_ns();
        if (now - last_pump_ >= 4000000) {
            last_pump_ = now;
            pump();
            if (!lockstep_) deliver();
        }
        if (closing_) throw ProgramExit{0};
    }

private:
    struct Pad {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID id = -1;
    };

    void pump() {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) handle(ev);
    }

    // Window and host-key events act at once; the program's input is queued.
    void handle(const SDL_Event& ev) {
        switch (ev.type) {
        case SDL_QUIT: closing_ = true; break;
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
            case SDL_WINDOWEVENT_CLOSE: closing_ = true; break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SIZE_CHANGED: repaint_ = true; break;
            default: break;
            }
            break;
        case SDL_KEYDOWN: {
            const SDL_Scancode sc = ev.key.keysym.scancode;
            const bool alt_enter = (ev.key.keysym.mod & KMOD_ALT) &&
                                   (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER);
            if (sc == SDL_SCANCODE_F10 || sc == SDL_SCANCODE_F11 || sc == SDL_SCANCODE_F12 || alt_enter) {
                host_key_[sc] = true;
                if (ev.key.repeat) break;
                if (sc == SDL_SCANCODE_F12 && lockstep_) shot_requested_ = true;
                else if (sc == SDL_SCANCODE_F12) screenshot();
                else if (sc == SDL_SCANCODE_F10) toggle_recording();
                else toggle_fullscreen();
                break;
            }
            queue_.push_back(ev);
            break;
        }
        case SDL_KEYUP:
            if (host_key_[ev.key.keysym.scancode]) {
                host_key_[ev.key.keysym.scancode] = false;
                break;
            }
            queue_.push_back(ev);
            break;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: queue_.push_back(ev); break;
        default: break;
        }
    }

    static int machine_button(uint8_t sdl_button) {
        switch (sdl_button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
        }
    }

    // Hands queued input to the machine; true if anything reached it.
    bool deliver() {
        bool any = false;
        while (!queue_.empty()) {
            const SDL_Event ev = queue_.front();
            if (ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_MOUSEBUTTONUP) {
                const int b = machine_button(ev.button.button);
                if (b >= 0) {
                    const int64_t f = frame_count();
                    if (f - last_button_frame_ < 2) break;   // let the program see the last change first
                    last_button_frame_ = f;
                    move_pointer(ev.button.x, ev.button.y);
                    mouse_button(b, ev.type == SDL_MOUSEBUTTONDOWN);
                    if (lockstep_) writer_.button(vnow_, b, ev.type == SDL_MOUSEBUTTONDOWN);
                    any = true;
                }
            } else if (lockstep_ && ev.type == SDL_MOUSEMOTION && queue_.size() > 1 &&
                       queue_[1].type == SDL_MOUSEMOTION) {
                // Only the last of a run of motions reaches the program.
            } else if (lockstep_ && (ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP)) {
                any |= deliver_recorded_key(ev);
            } else if (lockstep_ && ev.type != SDL_MOUSEMOTION) {
                // Game controllers are left out of a recorded session: the
                // script has no words for them.
            } else {
                any |= deliver_other(ev);
            }
            queue_.pop_front();
        }
        if (any) input_arrived();
        return any;
    }

    bool deliver_other(const SDL_Event& ev) {
        switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool gray = false;
            const uint8_t scan = pc_scan_code(ev.key.keysym.scancode, &gray);
            if (!scan) return false;
            const uint8_t locks = host_locks();
            set_lock_flags(locks);
            if (ev.type == SDL_KEYUP) {
                key_up(scan);
                return true;
            }
            if (gray) {
                // The gray keys give no digits whatever Num Lock and Shift say.
                const bool shift = (shift_flags() & 0x03) != 0;
                set_lock_flags(static_cast<uint8_t>((locks & ~0x20) | (shift ? 0x20 : 0)));
            }
            key_down(scan);
            set_lock_flags(locks);   // a lock key is as the host reports it
            return true;
        }
        case SDL_MOUSEMOTION: move_pointer(ev.motion.x, ev.motion.y); return true;
        case SDL_CONTROLLERDEVICEADDED: return add_pad(ev.cdevice.which);
        case SDL_CONTROLLERDEVICEREMOVED: {
            const int s = pad_slot(ev.cdevice.which);
            if (s < 0) return false;
            SDL_GameControllerClose(pads_[s].controller);
            pads_[s] = Pad{};
            joystick_connect(s, false);
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const int s = pad_slot(ev.caxis.which);
            if (s < 0) return false;
            if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) joystick_axis(s, 0, axis_position(ev.caxis.value));
            else if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) joystick_axis(s, 1, axis_position(ev.caxis.value));
            else return false;
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const int s = pad_slot(ev.cbutton.which);
            if (s < 0) return false;
            const bool down = ev.type == SDL_CONTROLLERBUTTONDOWN;
            if (ev.cbutton.button == SDL_CONTROLLER_BUTTON_A) joystick_button(s, 0, down);
            else if (ev.cbutton.button == SDL_CONTROLLER_BUTTON_B) joystick_button(s, 1, down);
            else return false;
            return true;
        }
        default: return false;
        }
    }

    // A key of a recorded session.  The lock states follow the host's, as
    // they do otherwise, but by presses of the lock keys, which the script
    // can hold; a lock key itself is its lock state.
    bool deliver_recorded_key(const SDL_Event& ev) {
        bool gray = false;
        const uint8_t scan = pc_scan_code(ev.key.keysym.scancode, &gray);
        if (!scan || scan_code_name(scan).empty()) return false;
        const uint8_t locks = host_locks();
        sync_locks(locks);
        const bool ctrl = (shift_flags() & 0x04) != 0;
        if (scan == 0x3A || scan == 0x45 || (scan == 0x46 && !ctrl)) return true;
        if (ev.type == SDL_KEYUP) {
            key_up(scan);
            writer_.key(vnow_, scan, false);
            return true;
        }
        if (gray) {
            const bool shift = (shift_flags() & 0x03) != 0;
            sync_locks(static_cast<uint8_t>((locks & ~0x20) | (shift ? 0x20 : 0)));
        }
        key_down(scan);
        writer_.key(vnow_, scan, true);
        sync_locks(locks);
        return true;
    }

    // Presses the lock keys whose state differs from `wanted`.
    void sync_locks(uint8_t wanted) {
        static const struct {
            uint8_t bit, scan;
        } lock_keys[] = {{0x40, 0x3A}, {0x20, 0x45}, {0x10, 0x46}};
        for (const auto& k : lock_keys) {
            const uint8_t f = shift_flags();
            if (!((f ^ wanted) & k.bit)) continue;
            if (k.scan == 0x46 && (f & 0x04)) continue;   // with Ctrl it is Break
            key_down(k.scan);
            writer_.key(vnow_, k.scan, true);
            key_up(k.scan);
            writer_.key(vnow_, k.scan, false);
        }
    }

    static double axis_position(Sint16 v) { return std::clamp(v / 32767.0, -1.0, 1.0); }

    int pad_slot(SDL_JoystickID id) const {
        for (int s = 0; s < 2; ++s)
            if (pads_[s].controller && pads_[s].id == id) return s;
        return -1;
    }

    bool add_pad(int device_index) {
        int slot = -1;
        for (int s = 0; s < 2; ++s)
            if (!pads_[s].controller) {
                slot = s;
                break;
            }
        if (slot < 0) return false;   // the game port has two sticks
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
        if (pad_slot(id) >= 0) return false;   // already open
        SDL_GameController* gc = SDL_GameControllerOpen(device_index);
        if (!gc) return false;
        pads_[slot] = Pad{gc, SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc))};
        joystick_connect(slot, true);
        joystick_axis(slot, 0, axis_position(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTX)));
        joystick_axis(slot, 1, axis_position(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTY)));
        joystick_button(slot, 0, SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_A) != 0);
        joystick_button(slot, 1, SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_B) != 0);
        return true;
    }

    // Window coordinates to the fraction of the shown screen.
    void move_pointer(int x, int y) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        const PixelRect v = viewport_in(w, h);
        if (v.w <= 0 || v.h <= 0) return;
        // The same viewport as the picture's, so that the pointer is over
        // the frame pixel that the window pixel under it shows.
        const double fx = std::clamp((x + 0.5 - v.x) / v.w, 0.0, 1.0);
        const double fy = std::clamp((y + 0.5 - v.y) / v.h, 0.0, 1.0);
        if (!lockstep_) {
            mouse_move_fraction(fx, fy);
            return;
        }
        // A script moves the pointer by mode 13h pixels (driver x = 2 X).
        const int px = std::min(639, static_cast<int>(fx * 640.0)) / 2;
        const int py = std::min(199, static_cast<int>(fy * 200.0));
        if (px == moved_x_ && py == moved_y_) return;
        moved_x_ = px;
        moved_y_ = py;
        mouse_move_pixel(px, py);
        writer_.move(vnow_, px, py);
    }

    void toggle_fullscreen() {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        repaint_ = true;
    }

    // The screen as the program drew it (without the pointer), in the next
    // free "tintorvanel-NNNN.png" of the current directory.
    // Returns the file's name, or an empty one when none was written.
    std::string screenshot() {
        Frame shot;
        scan_out(shot, false);
        const std::string name = free_name("png");
        if (name.empty()) {
            std::fprintf(stderr, "tintorvanel: screenshot not saved: tintorvanel-0001.png to -9999.png all exist\n");
            return name;
        }
        std::string error;
        if (save_png(shot, name, &error)) {
            std::fprintf(stderr, "tintorvanel: screenshot saved as %s\n", name.c_str());
            return name;
        }
        std::fprintf(stderr, "tintorvanel: screenshot not saved: %s\n", error.c_str());
        return std::string();
    }

    // The next free "tintorvanel-NNNN.<ext>" of the current directory, or
    // an empty name when all are taken.
    static std::string free_name(const char* ext) {
        for (int n = 1; n <= 9999; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "tintorvanel-%04d.%s", n, ext);
            std::error_code ec;
            if (std::filesystem::exists(name, ec) || ec) continue;
            return name;
        }
        return std::string();
    }

    // F10: a recording starts with the next picture the program finishes,
    // or ends now.
    void toggle_recording() {
        if (recorder_.active()) {
            finish_recording();
        } else {
            record_requested_ = !record_requested_;
        }
    }

    void begin_recording() {
        record_requested_ = false;
        const std::string name = free_name("gif");
        std::string error;
        if (name.empty()) {
            error = "tintorvanel-0001.gif to -9999.gif all exist";
        } else {
            // (The change detection is left to the present that follows:
            // a picture it has not shown yet must still be shown.)
            scan_out(frame_, true);
            if (recorder_.start(name, frame_, frame_count(), &error)) {
                set_title();
                std::fprintf(stderr, "tintorvanel: recording to %s (F10 stops)\n", name.c_str());
                return;
            }
        }
        std::fprintf(stderr, "tintorvanel: recording not started: %s\n", error.c_str());
        show_message("not recording: " + error);
    }

    void finish_recording() {
        const std::string name = recorder_.path();
        std::string error;
        if (recorder_.finish(frame_count(), &error)) {
            std::fprintf(stderr, "tintorvanel: recording saved as %s (%d frames, %llu bytes)\n", name.c_str(),
                         recorder_.frames_written(), static_cast<unsigned long long>(recorder_.bytes_written()));
            set_title();
        } else {
            recording_failed(error);
        }
    }

    void recording_failed(const std::string& error) {
        std::fprintf(stderr, "tintorvanel: recording stopped: %s\n", error.c_str());
        show_message("recording stopped: " + error);
    }

    // The title, with the recording when one is on.
    void set_title() {
        const std::string t = recorder_.active() ? title_ + " [recording " + recorder_.path() + "]" : title_;
        SDL_SetWindowTitle(window_, t.c_str());
        title_reset_ns_ = -1;
    }

    // A message in the title bar for a few seconds.
    void show_message(const std::string& text) {
        SDL_SetWindowTitle(window_, (title_ + " [" + text + "]").c_str());
        title_reset_ns_ = now_ns() + 6 * NS_PER_SECOND;
    }

    // Presents the picture unless this frame has had its present already,
    // and hands it to a recording.
    void present_if_due() {
        const int64_t f = frame_count();
        if (f == presented_frame_) return;
        if (title_reset_ns_ >= 0 && now_ns() >= title_reset_ns_) set_title();
        if (record_requested_) begin_recording();
        if (display_changed() || repaint_) {
            scan_out(frame_, true);
            if (recorder_.active()) {
                std::string error;
                if (!recorder_.add(frame_, f, &error)) recording_failed(error);
            }
            present();
            presented_frame_ = f;
        }
    }

    // Takes the window's surface (a new one after a resize) and the way its
    // pixels hold colours; false when there is none to draw on.
    bool take_surface() {
        SDL_Surface* s = SDL_GetWindowSurface(window_);
        if (!s || s->w <= 0 || s->h <= 0 || !s->format) return false;
        if (s == surface_ && s->w == surface_w_ && s->h == surface_h_ && s->format->format == surface_format_)
            return true;
        surface_ = s;
        surface_w_ = s->w;
        surface_h_ = s->h;
        surface_format_ = s->format->format;
        repaint_ = true;
        if (staging_) SDL_FreeSurface(staging_);
        staging_ = nullptr;
        // Scaling writes 32-bit pixels; any other window format gets them
        // through a 32-bit surface of the same size and SDL's converting blit.
        if (s->format->BytesPerPixel != 4 || s->format->palette) {
            staging_ = SDL_CreateRGBSurfaceWithFormat(0, s->w, s->h, 32, SDL_PIXELFORMAT_RGB888);
            if (!staging_) {
                surface_ = nullptr;   // never drawn on directly: ask again next time
                return false;
            }
        }
        const SDL_PixelFormat* f = (staging_ ? staging_ : s)->format;
        layout_.r_shift = f->Rshift;
        layout_.g_shift = f->Gshift;
        layout_.b_shift = f->Bshift;
        layout_.r_loss = f->Rloss;
        layout_.g_loss = f->Gloss;
        layout_.b_loss = f->Bloss;
        layout_.fixed_bits = f->Amask;
        return true;
    }

    // Shows the frame at 4:3, letterboxed, nearest pixels (averaged where
    // the window is smaller than the frame).  Only the parts that differ
    // from the last presented frame are drawn and sent; a new window size,
    // surface or frame shape redraws everything, bars included.
    void present() {
        if (!take_surface()) {
            repaint_ = true;   // try again next frame
            return;
        }
        const int fw = frame_.width, fh = frame_.height;
        if (fw <= 0 || fh <= 0) return;
        if (map_.src_w != fw || map_.src_h != fh || map_.win_w != surface_w_ || map_.win_h != surface_h_) {
            build_scale_map(map_, fw, fh, surface_w_, surface_h_);
            repaint_ = true;
        }
        const bool full = repaint_ || shown_.width != fw || shown_.height != fh;
        rects_.clear();
        if (full) {
            rects_.push_back(map_.view);
        } else {
            find_changed_rects(shown_.rgba.data(), frame_.rgba.data(), fw, fh, MAX_RECTS, changed_);
            for (const PixelRect& c : changed_) {
                const PixelRect r = window_rect_of(map_, c);
                if (r.w > 0 && r.h > 0) rects_.push_back(r);
            }
        }
        std::swap(shown_, frame_);
        if (rects_.empty()) return;   // nothing visible changed

        SDL_Surface* target = staging_ ? staging_ : surface_;
        if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
            shown_.width = 0;   // drawn nothing: the next present draws all
            return;
        }
        if (full) fill_bars(map_, target->pixels, target->pitch, window_pixel(0xFF000000u, layout_));
        for (const PixelRect& r : rects_)
            scale_into(map_, shown_.rgba.data(), r, target->pixels, target->pitch, layout_);
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);

        sdl_rects_.clear();
        if (full) {
            sdl_rects_.push_back(SDL_Rect{0, 0, surface_w_, surface_h_});
        } else {
            for (const PixelRect& r : rects_) sdl_rects_.push_back(SDL_Rect{r.x, r.y, r.w, r.h});
        }
        if (staging_) {
            for (const SDL_Rect& r : sdl_rects_) {
                SDL_Rect src = r, dst = r;
                SDL_BlitSurface(staging_, &src, surface_, &dst);
            }
        }
        // Not sent: everything again next time.
        repaint_ = SDL_UpdateWindowSurfaceRects(window_, sdl_rects_.data(), static_cast<int>(sdl_rects_.size())) != 0;
    }

    // More changed rectangles than this are joined: each is a request to
    // the window system.
    static constexpr int MAX_RECTS = 8;

    bool sdl_up_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;   // the window's, owned by SDL
    int surface_w_ = 0, surface_h_ = 0;
    Uint32 surface_format_ = 0;
    SDL_Surface* staging_ = nullptr;   // 32-bit pixels for a window of another format
    PixelLayout layout_;
    ScaleMap map_;
    Frame frame_;                      // the frame being presented
    Frame shown_;                      // the frame last presented
    std::vector<PixelRect> changed_;   // in frame pixels
    std::vector<PixelRect> rects_;     // in window pixels
    std::vector<SDL_Rect> sdl_rects_;
    bool armed_ = false;               // a frame began and the program has not waited since
    int64_t presented_frame_ = -1;

    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    int64_t last_pump_ = 0;
    std::deque<SDL_Event> queue_;
    int64_t last_button_frame_ = -1000;
    bool host_key_[SDL_NUM_SCANCODES] = {};
    bool closing_ = false;
    bool repaint_ = true;
    Pad pads_[2];

    std::string title_;
    int64_t title_reset_ns_ = -1;      // when a message in the title goes
    GifRecorder recorder_;
    bool record_requested_ = false;

    bool lockstep_ = false;            // recording the session as a script
    int64_t vnow_ = 0;                 // the machine's clock then
    int64_t last_edge_ = 0;            // the last edge where input could act
    ScriptWriter writer_;
    bool script_failed_ = false;
    bool shot_requested_ = false;
    bool time_read_ = false;           // the time of day read since the last edge
    int64_t held_time_ = INT64_MIN;
    int moved_x_ = -1, moved_y_ = -1;
};

} // namespace

int run_in_window(const std::function<int()>& program, const WindowOptions& options, std::string* error) {
    WindowBackend backend;
    if (!options.record_script.empty() && !backend.open_script(options.record_script, error)) {
        if (error) *error = "cannot write the session script " + *error;
        return -1;
    }
    if (!backend.open(options, error)) {
        backend.close_script();
        return -1;
    }
    // The machine must never outlive its backend, however the program ends.
    struct Detach {
        ~Detach() { set_backend(nullptr); }
    } detach;
    backend.restart_clock();
    set_backend(&backend);
    reset();
    const int status = run_program(program);
    backend.stop_recording();
    backend.close_script();
    backend.close();
    return status;
}

} // namespace vpc
