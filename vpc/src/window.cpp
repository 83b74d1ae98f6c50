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
// Input that reaches the program goes through a small queue.  Mouse button
// changes are spaced at least two display frames apart, so that a click whose
// press and release arrive together (a touchpad tap, a synthetic click) is
// still seen by a program that reads the button state once a frame.
#include "vpc/window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <thread>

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

// The largest 4:3 rectangle centred in a w x h area.
struct Viewport {
    double x, y, w, h;
};
Viewport viewport_in(double w, double h) {
    Viewport v{0, 0, w, h};
    if (w * 3.0 > h * 4.0) {
        v.w = h * 4.0 / 3.0;
        v.x = (w - v.w) / 2.0;
    } else {
        v.h = w * 3.0 / 4.0;
        v.y = (h - v.h) / 2.0;
    }
    return v;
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
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) {
            if (error) *error = std::string("cannot draw in the window: ") + SDL_GetError();
            return false;
        }
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer_, &info) == 0) {
            max_texture_w_ = info.max_texture_width > 0 ? info.max_texture_width : 4096;
            max_texture_h_ = info.max_texture_height > 0 ? info.max_texture_height : 4096;
        }
        targets_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
        SDL_ShowCursor(SDL_DISABLE);
        SDL_StopTextInput();
        start_ = std::chrono::steady_clock::now();
        return true;
    }

    void close() {
        for (Pad& p : pads_) {
            if (p.controller) SDL_GameControllerClose(p.controller);
            p = Pad{};
        }
        if (target_) SDL_DestroyTexture(target_);
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        target_ = texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        if (sdl_up_) SDL_Quit();
        sdl_up_ = false;
    }

    // Starts the machine's clock at 0.
    void restart_clock() { start_ = std::chrono::steady_clock::now(); }

    int64_t now_ns() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
    }

    void idle_until(int64_t t) override {
        for (;;) {
            if (closing_) throw ProgramExit{0};
            if (deliver()) return;
            const int64_t now = now_ns();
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
            last_pump_ = now_ns();
        }
    }

    void frame_started() override {
        const bool changed = display_changed();
        if (changed || repaint_) present();
    }

    // A program that works without spinning still has its window served
    // every few milliseconds.
    void poll_hook() override {
        const int64_t now = now_ns();
        if (now - last_pump_ >= 4000000) {
            last_pump_ = now;
            pump();
            deliver();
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
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET: repaint_ = true; break;
        case SDL_KEYDOWN: {
            const SDL_Scancode sc = ev.key.keysym.scancode;
            const bool alt_enter = (ev.key.keysym.mod & KMOD_ALT) &&
                                   (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER);
            if (sc == SDL_SCANCODE_F11 || sc == SDL_SCANCODE_F12 || alt_enter) {
                host_key_[sc] = true;
                if (ev.key.repeat) break;
                if (sc == SDL_SCANCODE_F12) screenshot();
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
                    any = true;
                }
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
        if (w <= 0 || h <= 0) return;
        const Viewport v = viewport_in(w, h);
        mouse_move_fraction(std::clamp((x + 0.5 - v.x) / v.w, 0.0, 1.0),
                            std::clamp((y + 0.5 - v.y) / v.h, 0.0, 1.0));
    }

    void toggle_fullscreen() {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        repaint_ = true;
    }

    // The screen as the program drew it (without the pointer), in the next
    // free "tintorvanel-NNNN.png" of the current directory.
    void screenshot() {
        Frame shot;
        scan_out(shot, false);
        for (int n = 1; n <= 9999; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "tintorvanel-%04d.png", n);
            std::error_code ec;
            if (std::filesystem::exists(name, ec) || ec) continue;
            std::string error;
            if (save_png(shot, name, &error)) std::fprintf(stderr, "tintorvanel: screenshot saved as %s\n", name);
            else std::fprintf(stderr, "tintorvanel: screenshot not saved: %s\n", error.c_str());
            return;
        }
        std::fprintf(stderr, "tintorvanel: screenshot not saved: tintorvanel-0001.png to -9999.png all exist\n");
    }

    // A texture of w x h, made anew when the size changes.
    SDL_Texture* texture_of(SDL_Texture*& tex, int& tw, int& th, int w, int h, int access, SDL_ScaleMode mode) {
        if (tex && tw == w && th == h) return tex;
        if (tex) SDL_DestroyTexture(tex);
        tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, access, w, h);
        tw = tex ? w : 0;
        th = tex ? h : 0;
        if (tex) SDL_SetTextureScaleMode(tex, mode);
        return tex;
    }

    // Shows the frame at 4:3, letterboxed: nearest pixels up to an integer
    // multiple at least as large as the viewport, then a linear step down to
    // it (or nearest straight to it when it is an exact multiple).
    void present() {
        repaint_ = false;
        scan_out(frame_, true);
        const int fw = frame_.width, fh = frame_.height;
        if (fw <= 0 || fh <= 0) return;
        if (!texture_of(texture_, tex_w_, tex_h_, fw, fh, SDL_TEXTUREACCESS_STREAMING, SDL_ScaleModeNearest)) return;
        SDL_UpdateTexture(texture_, nullptr, frame_.rgba.data(), fw * 4);

        int ow = 0, oh = 0;
        if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0 || ow <= 0 || oh <= 0) return;
        const Viewport v = viewport_in(ow, oh);
        SDL_Rect dst;
        dst.x = static_cast<int>(std::lround(v.x));
        dst.y = static_cast<int>(std::lround(v.y));
        dst.w = std::max(1, static_cast<int>(std::lround(v.w)));
        dst.h = std::max(1, static_cast<int>(std::lround(v.h)));

        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        const bool exact = dst.w % fw == 0 && dst.h % fh == 0;
        SDL_Texture* big = nullptr;
        if (!exact && targets_) {
            const int kx = std::max(1, std::min((dst.w + fw - 1) / fw, max_texture_w_ / fw));
            const int ky = std::max(1, std::min((dst.h + fh - 1) / fh, max_texture_h_ / fh));
            big = texture_of(target_, target_w_, target_h_, fw * kx, fh * ky, SDL_TEXTUREACCESS_TARGET,
                             SDL_ScaleModeLinear);
            if (big && SDL_SetRenderTarget(renderer_, big) == 0) {
                SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
                SDL_SetRenderTarget(renderer_, nullptr);
            } else {
                big = nullptr;
                SDL_SetRenderTarget(renderer_, nullptr);
            }
        }
        SDL_RenderCopy(renderer_, big ? big : texture_, nullptr, &dst);
        SDL_RenderPresent(renderer_);
    }

    bool sdl_up_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;   // the frame as scanned out
    SDL_Texture* target_ = nullptr;    // the frame at an integer multiple
    int tex_w_ = 0, tex_h_ = 0, target_w_ = 0, target_h_ = 0;
    int max_texture_w_ = 4096, max_texture_h_ = 4096;
    bool targets_ = false;
    Frame frame_;

    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    int64_t last_pump_ = 0;
    std::deque<SDL_Event> queue_;
    int64_t last_button_frame_ = -1000;
    bool host_key_[SDL_NUM_SCANCODES] = {};
    bool closing_ = false;
    bool repaint_ = true;
    Pad pads_[2];
};

} // namespace

int run_in_window(const std::function<int()>& program, const WindowOptions& options, std::string* error) {
    WindowBackend backend;
    if (!backend.open(options, error)) return -1;
    // The machine must never outlive its backend, however the program ends.
    struct Detach {
        ~Detach() { set_backend(nullptr); }
    } detach;
    backend.restart_clock();
    set_backend(&backend);
    reset();
    const int status = run_program(program);
    backend.close();
    return status;
}

} // namespace vpc
