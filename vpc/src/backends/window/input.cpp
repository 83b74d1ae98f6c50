// Host input delivered to the virtual PC.
#include "input.h"

#include <algorithm>

#include "keymap.h"
#include "vpc/machine.h"

namespace vpc::window {

namespace {

// SDL numbers the buttons left 1, middle 2, right 3; the machine wants left 0, right 1, middle 2.
// For other buttons -1 tells deliver() to discard the event.
int machine_button(uint8_t sdl_button) {
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

// The negative side reaches one step further than the positive: -32768 / 32767 is just below -1,
// hence the clamp.
double axis_position(Sint16 v) { return std::clamp(v / 32767.0, -1.0, 1.0); }

} // namespace

// Resetting each slot after closing it leaves no stale controller pointer, so a second call finds
// nothing to close. Events not yet delivered are discarded.
void Input::close() {
    for (Pad& p : pads_) {
        if (p.controller) SDL_GameControllerClose(p.controller);
        p = Pad{};
    }
    queue_.clear();
}

// Takes events from the front of the queue in their order. With a script, what reaches the machine
// is also written to it, stamped `at`; without one, everything but the mouse buttons goes through
// deliver_other(). Returns whether something was delivered.
bool Input::deliver(const Display& display, ScriptWriter* script, int64_t at) {
    bool any = false;
    while (!queue_.empty()) {
        const SDL_Event ev = queue_.front();
        if (ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_MOUSEBUTTONUP) {
            const int b = machine_button(ev.button.button);
            // When the machine is not ready for another button change, the break below ends the
            // whole loop with this event still at the front. It and everything behind it wait for
            // a later call, so a quick press and release are not merged and nothing overtakes
            // them.
            if (b >= 0) {
                // Let the program see the last change first (its frames
                // begun, and read by a program that reads the mouse).
                if (mouse_button_frames_left() > 0 || !mouse_button_change_read()) break;
                // The pointer goes first, so that the program sees the click at the place where it
                // was made.
                move_pointer(display, ev.button.x, ev.button.y, script, at);
                mouse_button(b, ev.type == SDL_MOUSEBUTTONDOWN);
                if (script) script->button(at, b, ev.type == SDL_MOUSEBUTTONDOWN);
                any = true;
            }
        } else if (script && ev.type == SDL_MOUSEMOTION && queue_.size() > 1 && queue_[1].type == SDL_MOUSEMOTION) {
            // Only the last of a run of motions reaches the program.
        } else if (script && ev.type == SDL_MOUSEMOTION) {
            move_pointer(display, ev.motion.x, ev.motion.y, script, at);
            any = true;
        } else if (script && (ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP)) {
            any |= deliver_recorded_key(ev, *script, at);
        } else if (!script) {
            // With a script, events that matched no branch above, such as those of game
            // controllers, are dropped here.
            any |= deliver_other(display, ev);
        }
        queue_.pop_front();
    }
    // Called once for the whole batch, after the last event is in place.
    if (any) input_arrived();
    return any;
}

bool Input::deliver_other(const Display& display, const SDL_Event& ev) {
    switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        bool gray = false;
        // A scan code of 0 means that the host key has no counterpart on the PC keyboard.
        const uint8_t scan = pc_scan_code(ev.key.keysym.scancode, &gray);
        if (!scan) return false;
        host_key(scan, ev.type == SDL_KEYDOWN, gray, host_locks());
        return true;
    }
    case SDL_MOUSEMOTION: move_pointer(display, ev.motion.x, ev.motion.y, nullptr, 0); return true;
    // SDL uses `which` in two ways: here it is a device index, in the removal event and the axis
    // and button events an instance ID.
    case SDL_CONTROLLERDEVICEADDED: return add_pad(ev.cdevice.which);
    case SDL_CONTROLLERDEVICEREMOVED: return remove_pad(ev.cdevice.which);
    case SDL_CONTROLLERAXISMOTION: {
        // A pad that got no slot, such as a third one, still sends events; they end here.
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

// A key of a recorded session.  The lock states follow the host's, as they
// do otherwise, but by presses of the lock keys, which the script can hold;
// a lock key itself is its lock state.
bool Input::deliver_recorded_key(const SDL_Event& ev, ScriptWriter& script, int64_t at) {
    bool gray = false;
    const uint8_t scan = pc_scan_code(ev.key.keysym.scancode, &gray);
    // A key without a name is withheld from the machine as well as from the script, so that the
    // two stay the same.
    if (!scan || scan_code_name(scan).empty()) return false;
    // The script is filled from the callback and not from ev, because host_key() may press lock
    // keys besides the key itself; all of them get the same time.
    host_key(scan, ev.type == SDL_KEYDOWN, gray, host_locks(), LockSync::Press,
             [&](uint8_t s, bool down) { script.key(at, s, down); });
    return true;
}

// Window coordinates to the fraction of the shown screen.
void Input::move_pointer(const Display& display, int x, int y, ScriptWriter* script, int64_t at) {
    double fx = 0.0, fy = 0.0;
    // With no screen shown there is no place to point at, and the pointer stays where it was.
    if (!display.screen_fraction(x, y, &fx, &fy)) return;
    if (!script) {
        mouse_move_fraction(fx, fy);
        return;
    }
    // A script moves the pointer by mode 13h pixels (driver x = 2 X).
    int px = 0, py = 0;
    mouse_pixel_at_fraction(fx, fy, &px, &py);
    // Several window pixels can fall on one machine pixel: in a picture 960 wide, three of them
    // share each of the 320 columns. Moves within one pixel are not written again.
    if (px == moved_x_ && py == moved_y_) return;
    moved_x_ = px;
    moved_y_ = py;
    mouse_move_pixel(px, py);
    script->move(at, px, py);
}

// The controller is tested first because the id of an empty slot means nothing.
int Input::pad_slot(SDL_JoystickID id) const {
    for (int s = 0; s < 2; ++s)
        if (pads_[s].controller && pads_[s].id == id) return s;
    return -1;
}

// Takes the lowest free slot, so after the first pad is unplugged the next one becomes stick 0
// while the other stays stick 1.
bool Input::add_pad(int device_index) {
    int slot = -1;
    for (int s = 0; s < 2; ++s)
        if (!pads_[s].controller) {
            slot = s;
            break;
        }
    if (slot < 0) return false;   // the game port has two sticks
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    // Keeps one pad from filling both slots when it is announced twice.
    if (pad_slot(id) >= 0) return false;   // already open
    SDL_GameController* gc = SDL_GameControllerOpen(device_index);
    if (!gc) return false;
    pads_[slot] = Pad{gc, SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc))};
    joystick_connect(slot, true);
    // SDL reports changes only, so the present state is read once here; a stick or button already
    // held would otherwise go unnoticed until it moved.
    joystick_axis(slot, 0, axis_position(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTX)));
    joystick_axis(slot, 1, axis_position(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTY)));
    joystick_button(slot, 0, SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_A) != 0);
    joystick_button(slot, 1, SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_B) != 0);
    return true;
}

// Only the slot that holds this id is emptied; the other pad keeps its stick number. A pad that
// never had a slot changes nothing.
bool Input::remove_pad(SDL_JoystickID id) {
    const int s = pad_slot(id);
    if (s < 0) return false;
    SDL_GameControllerClose(pads_[s].controller);
    pads_[s] = Pad{};
    joystick_connect(s, false);
    return true;
}

} // namespace vpc::window
