// The window: SDL's window surface drawn on the CPU.  The picture is scaled
// into the surface through precomputed maps (present.h: nearest pixels,
// averaged ones only where the window is too small for the frame), and only
// the parts that changed since the last presented frame are scaled and
// handed to the window system.
#include "display.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace vpc::window {

namespace {

// More changed rectangles than this are joined: each is a request to the
// window system.
constexpr int MAX_RECTS = 8;

// The window's size as the X server has it; false where the window is not
// an X11 one.  Xlib is the one SDL has loaded: it is asked for by name, not
// linked.
bool x11_window_size(SDL_Window* window, int* w, int* h) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    using GetAttributes = int (*)(::Display*, ::Window, XWindowAttributes*);
    static const GetAttributes get_attributes = [] {
        GetAttributes f = nullptr;
        if (void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
            void* sym = dlsym(xlib, "XGetWindowAttributes");
            static_assert(sizeof f == sizeof sym);
            std::memcpy(&f, &sym, sizeof f);
        }
        return f;
    }();
    XWindowAttributes a;
    if (!get_attributes || !get_attributes(info.info.x11.display, info.info.x11.window, &a)) return false;
    *w = a.width;
    *h = a.height;
    return true;
#else
    (void)window;
    (void)w;
    (void)h;
    return false;
#endif
}

} // namespace

bool Display::open(const WindowOptions& options, std::string* error) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    sdl_up_ = true;
    // When no display answers, SDL falls back to its invisible drivers; a
    // window nobody can see is no window (unless asked for by name).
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
    // The window's own surface is drawn on the CPU and only its changed parts
    // are sent: cheaper than any renderer for a picture this small (a
    // software GL such as llvmpipe under Xvfb costs a core).  An environment
    // setting of the same hint still wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const int scale = std::clamp(options.scale, 1, 8);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    windowed_w_ = 320 * scale;
    windowed_h_ = 240 * scale;
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               windowed_w_, windowed_h_, flags);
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
    return true;
}

void Display::close() {
    if (staging_) SDL_FreeSurface(staging_);
    staging_ = nullptr;
    surface_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (sdl_up_) SDL_Quit();
    sdl_up_ = false;
}

void Display::window_size(int* w, int* h) const {
    if (x11_window_size(window_, w, h)) return;
    SDL_GetWindowSize(window_, w, h);
}

bool Display::screen_fraction(int x, int y, double* fx, double* fy) const {
    int w = view_w_, h = view_h_;
    if (!size_known_) window_size(&w, &h);
    const PixelRect v = viewport_in(w, h);
    if (v.w <= 0 || v.h <= 0) return false;
    // The same viewport as the picture's, so that the pointer is over the
    // frame pixel that the window pixel under it shows.
    *fx = std::clamp((x + 0.5 - v.x) / v.w, 0.0, 1.0);
    *fy = std::clamp((y + 0.5 - v.y) / v.h, 0.0, 1.0);
    return true;
}

void Display::toggle_fullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    if (!full) {
        SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
        SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window_, 0);
        // A window manager puts the window back as it was; without one SDL
        // keeps the screen's size for it, which the window never had.
        if (windowed_w_ > 0 && windowed_h_ > 0) {
            SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
            SDL_SetWindowPosition(window_, windowed_x_, windowed_y_);
        }
    }
    invalidate();
}

void Display::apply_title() {
    std::string t = title_;
    if (!message_.empty()) t += " [" + message_ + "]";
    else if (!suffix_.empty()) t += " [" + suffix_ + "]";
    SDL_SetWindowTitle(window_, t.c_str());
}

void Display::set_title_suffix(const std::string& suffix) {
    suffix_ = suffix;
    message_.clear();
    message_until_ = -1;
    apply_title();
}

void Display::show_message(const std::string& text, int64_t until_ns) {
    message_ = text;
    message_until_ = until_ns;
    apply_title();
}

void Display::expire_message(int64_t now_ns) {
    if (message_until_ < 0 || now_ns < message_until_) return;
    message_.clear();
    message_until_ = -1;
    apply_title();
}

// Takes the window's surface (a new one after a resize) and the way its
// pixels hold colours; false when there is none to draw on.
bool Display::take_surface() {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s || s->w <= 0 || s->h <= 0 || !s->format) return false;
    if (!size_known_) {
        int w = 0, h = 0;
        window_size(&w, &h);
        w = std::clamp(w, 1, s->w);
        h = std::clamp(h, 1, s->h);
        if (w != view_w_ || h != view_h_) repaint_ = true;
        view_w_ = w;
        view_h_ = h;
        size_known_ = true;
    }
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

// Shows the frame at 4:3, letterboxed, nearest pixels (averaged where the
// window is smaller than the frame), in the part of the surface the window
// shows.  Only the parts that differ from the
// last presented frame are drawn and sent; a new window size, surface or
// frame shape redraws everything, bars included.
void Display::present(Frame& frame) {
    if (!take_surface()) {
        repaint_ = true;   // try again next frame
        return;
    }
    const int fw = frame.width, fh = frame.height;
    if (fw <= 0 || fh <= 0) return;
    if (map_.src_w != fw || map_.src_h != fh || map_.win_w != view_w_ || map_.win_h != view_h_) {
        build_scale_map(map_, fw, fh, view_w_, view_h_);
        repaint_ = true;
    }
    const bool full = repaint_ || shown_.width != fw || shown_.height != fh;
    rects_.clear();
    if (full) {
        rects_.push_back(map_.view);
    } else {
        find_changed_rects(shown_.rgba.data(), frame.rgba.data(), fw, fh, MAX_RECTS, changed_);
        for (const PixelRect& c : changed_) {
            const PixelRect r = window_rect_of(map_, c);
            if (r.w > 0 && r.h > 0) rects_.push_back(r);
        }
    }
    std::swap(shown_, frame);
    if (rects_.empty()) return;   // nothing visible changed

    SDL_Surface* target = staging_ ? staging_ : surface_;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        shown_.width = 0;   // drawn nothing: the next present draws all
        return;
    }
    if (full) fill_bars(map_, target->pixels, target->pitch, window_pixel(0xFF000000u, layout_));
    for (const PixelRect& r : rects_) scale_into(map_, shown_.rgba.data(), r, target->pixels, target->pitch, layout_);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);

    sdl_rects_.clear();
    if (full) {
        sdl_rects_.push_back(SDL_Rect{0, 0, view_w_, view_h_});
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

} // namespace vpc::window
