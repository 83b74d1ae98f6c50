// The window itself: opening it, presenting the monitor's picture in it at
// 4:3 (only the parts that changed), fullscreen, and the title bar with its
// short-lived messages.
//
// The picture fits the window as the display server has it.  That is not
// always the size SDL believes: on an X server without a window manager
// nothing makes a window fullscreen, yet SDL then takes it (and makes its
// surface) to be the size of the screen.  So the window's true size is
// asked of the X server, and only that much of the surface is drawn on.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "present.h"
#include "vpc/machine.h"
#include "vpc/window.h"

namespace vpc::window {

class Display {
public:
    Display() = default;
    ~Display() { close(); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Opens SDL (video and game controllers) and the window; false with a
    // message when no display answers or no window can be made.
    bool open(const WindowOptions& options, std::string* error);
    void close();

    // Shows `frame`: only what differs from the frame shown last, unless the
    // window needs a full repaint.  The frame is taken over (swapped with
    // the one shown before).
    void present(Frame& frame);
    // The window needs drawing again (exposed, resized, restored), at the
    // size it has now.
    void invalidate() {
        repaint_ = true;
        size_known_ = false;
    }
    bool needs_repaint() const { return repaint_; }

    // Window coordinates as fractions (0..1) of the shown screen; false
    // when the window shows no screen.
    bool screen_fraction(int x, int y, double* fx, double* fy) const;

    // Into fullscreen, or back to the window's size and place before it.
    void toggle_fullscreen();

    // The title: the program's, with `suffix` in brackets when not empty
    // (a recording that is on).
    void set_title_suffix(const std::string& suffix);
    // A message in the title bar until `until_ns` on the machine's clock.
    void show_message(const std::string& text, int64_t until_ns);
    // Puts the title back once a message's time is over.
    void expire_message(int64_t now_ns);

private:
    bool take_surface();
    void apply_title();
    // The size the picture is fitted to: the window's true size (what the
    // X server has, or SDL's own figure elsewhere).
    void window_size(int* w, int* h) const;

    bool sdl_up_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;   // the window's, owned by SDL
    int surface_w_ = 0, surface_h_ = 0;
    int view_w_ = 0, view_h_ = 0;      // the part of the surface the window shows
    bool size_known_ = false;
    int windowed_w_ = 0, windowed_h_ = 0;   // the window's size and place before fullscreen
    int windowed_x_ = SDL_WINDOWPOS_CENTERED, windowed_y_ = SDL_WINDOWPOS_CENTERED;
    Uint32 surface_format_ = 0;
    SDL_Surface* staging_ = nullptr;   // 32-bit pixels for a window of another format
    PixelLayout layout_;
    ScaleMap map_;
    Frame shown_;                      // the frame last presented
    std::vector<PixelRect> changed_;   // in frame pixels
    std::vector<PixelRect> rects_;     // in window pixels
    std::vector<SDL_Rect> sdl_rects_;
    bool repaint_ = true;

    std::string title_;
    std::string suffix_;
    std::string message_;
    int64_t message_until_ = -1;
};

} // namespace vpc::window
