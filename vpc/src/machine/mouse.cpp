// The mouse driver, interrupt 33h.  Its position follows the host pointer
// (absolute); in mode 13h and text mode the coordinates are x 0..639 and
// y 0..199.  The pointer is shown while the show counter is 0 (reset leaves it
// at -1, hidden); the display draws it, never video memory.
#include <algorithm>

#include "internal.h"

namespace vpc {

// Starts from a fresh Mouse, so ranges, counts, motion and the show counter go back to their
// defaults, and puts back only what comes from the host's side: position, buttons, and when a
// button last changed and whether that was read.
void mouse_reset_state() {
    Mouse& ms = m().mouse;
    const int x = ms.x, y = ms.y, b = ms.buttons;
    const int64_t button_frame = ms.button_frame;   // the host's hand, not the driver's
    const bool change_read = ms.change_read;
    ms = Mouse{};
    ms.change_read = change_read;
    ms.x = x;
    ms.y = y;
    ms.buttons = b;
    ms.button_frame = button_frame;
}

namespace {
// Moves for the host. The clamp comes first, so pushing against the edge of the range adds no
// motion; the motion must be added before x and y are overwritten. Vertical motion counts double:
// y from 100 to 103 adds 6.
void set_pos(int x, int y) {
    Mouse& ms = m().mouse;
    x = std::clamp(x, ms.min_x, ms.max_x);
    y = std::clamp(y, ms.min_y, ms.max_y);
    ms.motion_x += x - ms.x;
    ms.motion_y += (y - ms.y) * 2;
    ms.x = x;
    ms.y = y;
    input_arrived();
}
} // namespace

namespace {
// The driver position under a fraction of the shown screen.
void driver_at_fraction(double fx, double fy, int* x, int* y) {
    // A fraction outside the screen lands on its edge. 1.0 would give 640 and 200, hence the
    // minimum with 639 and 199.
    fx = std::clamp(fx, 0.0, 1.0);
    fy = std::clamp(fy, 0.0, 1.0);
    *x = std::min(639, static_cast<int>(fx * 640.0));
    *y = std::min(199, static_cast<int>(fy * 200.0));
}
} // namespace

void mouse_move_fraction(double fx, double fy) {
    int x = 0, y = 0;
    driver_at_fraction(fx, fy, &x, &y);
    set_pos(x, y);
}

// Changes no state and ignores the program's range. Two driver units make one pixel across: the
// middle of the screen is driver 320,100 and pixel 160,100.
void mouse_pixel_at_fraction(double fx, double fy, int* px, int* py) {
    int x = 0, y = 0;
    driver_at_fraction(fx, fy, &x, &y);
    *px = x / 2;
    *py = y;
}

void mouse_move_pixel(int px, int py) { set_pos(px * 2, py); }

void mouse_button(int button, bool down) {
    if (button < 0 || button > 2) return;
    Mouse& ms = m().mouse;
    // Noted even when the button is already in that state; the counts and positions below change
    // only on a real press or release.
    ms.button_frame = frame_count();
    ms.change_read = false;
    const int bit = 1 << button;
    const bool was = (ms.buttons & bit) != 0;
    if (down && !was) {
        ms.buttons |= bit;
        ++ms.press_count[button];
        ms.press_x[button] = ms.x;
        ms.press_y[button] = ms.y;
    } else if (!down && was) {
        ms.buttons &= ~bit;
        ++ms.release_count[button];
        ms.release_x[button] = ms.x;
        ms.release_y[button] = ms.y;
    }
    input_arrived();
}

// True once the program has read the mouse since the last button change, or when it has not been
// reading it lately.
bool mouse_button_change_read() {
    return m().mouse.change_read || (program_activity().lately & READ_MOUSE) == 0;
}

int64_t mouse_button_frames_left() {
    const int64_t last = m().mouse.button_frame;
    // INT64_MIN stands for no change yet, and must be caught before the subtraction below, which
    // would overflow.
    if (last == INT64_MIN) return 0;
    return std::clamp<int64_t>(last + MOUSE_BUTTON_FRAMES - frame_count(), 0, MOUSE_BUTTON_FRAMES);
}

bool mouse_pointer_shown() { return m().mouse.show_counter >= 0; }
void mouse_position(int* x, int* y) {
    *x = m().mouse.x;
    *y = m().mouse.y;
}
int mouse_buttons() { return m().mouse.buttons; }

int mouse_int33(dos::REGS& r) {
    Mouse& ms = m().mouse;
    // Keeps the low 16 bits, so a motion of -3 goes out as FFFDh.
    auto u = [](int v) { return static_cast<uint16_t>(v); };
    switch (r.x.ax) {
    case 0x00:
        mouse_reset_state();
        r.x.ax = 0xFFFF;
        r.x.bx = 2;
        break;
    case 0x01:
        // Hides nest: after two from 0 the counter is -2 and takes two shows; further shows stop
        // at 0.
        if (ms.show_counter < 0) ++ms.show_counter;
        break;
    case 0x02: --ms.show_counter; break;
    case 0x03:
        poll();
        note_read(READ_MOUSE);
        ms.change_read = true;
        r.x.bx = u(ms.buttons);
        r.x.cx = u(ms.x);
        r.x.dx = u(ms.y);
        break;
    case 0x04:
        // Set directly, not through set_pos, so the program's own move adds no motion. The signed
        // cast makes FFFFh -1, not 65,535.
        ms.x = std::clamp(static_cast<int>(static_cast<int16_t>(r.x.cx)), ms.min_x, ms.max_x);
        ms.y = std::clamp(static_cast<int>(static_cast<int16_t>(r.x.dx)), ms.min_y, ms.max_y);
        break;
    case 0x05:
    case 0x06: {
        poll();
        note_read(READ_MOUSE);
        ms.change_read = true;
        // Function and button are taken before AX and BX are overwritten with results.
        const bool press = r.x.ax == 0x05;
        const int b = r.x.bx;
        r.x.ax = u(ms.buttons);
        if (b < 0 || b > 2) {
            r.x.bx = r.x.cx = r.x.dx = 0;
            break;
        }
        int& count = press ? ms.press_count[b] : ms.release_count[b];
        r.x.bx = u(count);
        r.x.cx = u(press ? ms.press_x[b] : ms.release_x[b]);
        r.x.dx = u(press ? ms.press_y[b] : ms.release_y[b]);
        // Clears the count through the reference, so each press or release is reported once.
        count = 0;
        break;
    }
    case 0x07:
        // Taken in either order, since std::clamp needs min no greater than max.
        ms.min_x = std::min<int16_t>(static_cast<int16_t>(r.x.cx), static_cast<int16_t>(r.x.dx));
        ms.max_x = std::max<int16_t>(static_cast<int16_t>(r.x.cx), static_cast<int16_t>(r.x.dx));
        break;
    case 0x08:
        ms.min_y = std::min<int16_t>(static_cast<int16_t>(r.x.cx), static_cast<int16_t>(r.x.dx));
        ms.max_y = std::max<int16_t>(static_cast<int16_t>(r.x.cx), static_cast<int16_t>(r.x.dx));
        break;
    case 0x0B:
        poll();
        note_read(READ_MOUSE);
        r.x.cx = u(ms.motion_x);
        r.x.dx = u(ms.motion_y);
        ms.motion_x = ms.motion_y = 0;
        break;
    case 0x1A:
        // Only kept for 1Bh to return; set_pos does not scale by them.
        ms.sens_x = r.x.bx;
        ms.sens_y = r.x.cx;
        ms.threshold = r.x.dx;
        break;
    case 0x1B:
        r.x.bx = u(ms.sens_x);
        r.x.cx = u(ms.sens_y);
        r.x.dx = u(ms.threshold);
        break;
    default: break;
    }
    return r.x.ax;
}

namespace {

// The mouse driver's state at the machine's reset: the pointer at the
// centre, no button down, hidden.
class MouseDriver final : public Device {
public:
    MouseDriver() : Device("mouse") {}
    // Unlike function 0, this drops the host's position and buttons too.
    void reset() override { m().mouse = Mouse{}; }
};

} // namespace

std::unique_ptr<Device> make_mouse() { return std::make_unique<MouseDriver>(); }

} // namespace vpc
