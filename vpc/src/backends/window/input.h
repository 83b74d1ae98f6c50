// The window's input for the program: keys, the mouse and game controllers,
// queued as the host reports them and handed to the machine at the
// program's polls and waits.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>

#include "display.h"
#include "vpc/script.h"

namespace vpc::window {

class Input {
public:
    Input() = default;
    ~Input() { close(); }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // An event for the program (keys, the mouse, controllers).  The host's
    // own repeats of a held key are dropped: the machine repeats it.
    void queue(const SDL_Event& ev) {
        if (ev.type == SDL_KEYDOWN && ev.key.repeat) return;
        queue_.push_back(ev);
    }

    // Hands queued input to the machine; true if anything reached it.
    // Mouse button changes are held as the machine says
    // (`mouse_button_frames_left`), so that a click whose press and release
    // arrive together is still seen by a program that reads the buttons once
    // a frame; keys go through `host_key`.  With `script` (a
    // session being recorded) what reaches the machine is written there at
    // time `at`: the pointer by whole mode 13h pixels, the lock keys as
    // presses, and no game controllers (the script has no words for them).
    bool deliver(const Display& display, ScriptWriter* script, int64_t at);

    // Closes the game controllers.
    void close();

private:
    struct Pad {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID id = -1;
    };

    bool deliver_other(const Display& display, const SDL_Event& ev);
    bool deliver_recorded_key(const SDL_Event& ev, ScriptWriter& script, int64_t at);
    void move_pointer(const Display& display, int x, int y, ScriptWriter* script, int64_t at);
    int pad_slot(SDL_JoystickID id) const;
    bool add_pad(int device_index);
    bool remove_pad(SDL_JoystickID id);

    std::deque<SDL_Event> queue_;
    Pad pads_[2];
    int moved_x_ = -1, moved_y_ = -1;   // the last pointer place written to a script
};

} // namespace vpc::window
