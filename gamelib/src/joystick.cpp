// Two analogue joysticks on the game port: fire buttons, axis readings and an
// interactive calibration.  Every reading exists twice: counted on port 201h
// directly, and asked of the system BIOS (interrupt 15h, function 84h).
//
// Port 201h: bits 0-3 are the axis timers of stick 1 x, 1 y, 2 x, 2 y (1 while
// running after a write to the port), bits 4-7 the four buttons (0 while held).

#include <cstdint>

#include "gamelib/graph5.h"
#include "vpc/dos.h"

unsigned int joy_1_max_x = 0, joy_1_max_y = 0, joy_1_min_x = 0, joy_1_min_y = 0, joy_1_cx = 0, joy_1_cy = 0;
unsigned int joy_2_max_x = 0, joy_2_max_y = 0, joy_2_min_x = 0, joy_2_min_y = 0, joy_2_cx = 0, joy_2_cy = 0;

namespace {

constexpr uint16_t GAME_PORT = 0x201;
constexpr int SYSTEM_INT = 0x15;
constexpr unsigned CALIBRATE_MIN_START = 10000;

// BIOS joystick service; DX = 0 reads the switches, DX = 1 the axes.  The
// carry flag is not looked at: an absent service leaves the registers as they
// were loaded.
void joystick_service(uint16_t function, dos::REGS* r) {
    *r = dos::REGS{};
    r->h.ah = 0x84;
    r->x.dx = function;
    dos::int86(SYSTEM_INT, r, r);
}

} // namespace

unsigned char buttons(unsigned char button) {
    dos::outp(GAME_PORT, 0);
    const uint8_t port = dos::inp(GAME_PORT);
    return static_cast<unsigned char>(~port & button);
}

unsigned char buttons_bios(unsigned char button) {
    dos::REGS r;
    joystick_service(0, &r);
    return static_cast<unsigned char>(~r.h.al & button);
}

unsigned int joystick(unsigned char stick) {
    // Interrupts stay off for the whole count so that no handler stretches it.
    dos::disable();
    dos::outp(GAME_PORT, 0);
    uint16_t counter = 0;
    uint8_t port;
    do {
        port = dos::inp(GAME_PORT);
        --counter;
    } while ((port & stick) != 0 && counter != 0);
    dos::enable();
    // Reads made, up to and including the one that found the bit clear; 0 when
    // the counter went all the way round (nothing connected).
    return static_cast<uint16_t>(0u - counter);
}

unsigned int joystick_bios(unsigned char stick) {
    dos::REGS r;
    joystick_service(1, &r);
    switch (stick) {
    case JOYSTICK_1_X: return r.x.ax;
    case JOYSTICK_1_Y: return r.x.bx;
    case JOYSTICK_2_X: return r.x.cx;
    case JOYSTICK_2_Y: return r.x.dx;
    default: return 0;
    }
}

int joystick_available(int stick_num) {
    unsigned int sum;
    if (stick_num == 1) {
        const unsigned int x = joystick_bios(JOYSTICK_1_X);
        sum = x + joystick_bios(JOYSTICK_1_Y);
    } else {
        const unsigned int x = joystick_bios(JOYSTICK_2_X);
        sum = x + joystick_bios(JOYSTICK_2_Y);
    }
    return static_cast<int16_t>(static_cast<uint16_t>(sum));
}

// The user swirls the stick through its whole range, lets it go back to rest
// and presses fire.  The smallest and largest readings become the range, the
// last reading before fire the centre.  Stick 1 is read through the BIOS,
// stick 2 on the port.  The buttons are tested before each reading.
//
// When a fire button is already held as calibration starts, the loop takes
// no reading and the range stays as it was set up (maximum 0, minimum 10000);
// the centre is then one reading taken after the loop, so that it is where
// the stick is rather than a stale value.
void joystick_calibrate(int stick) {
    if (stick == 1) {
        dos::printf("\nCalibrating Joystick #1: Swirl stick then release and press fire");
        joy_1_max_x = joy_1_max_y = 0;
        joy_1_min_x = joy_1_min_y = CALIBRATE_MIN_START;
        unsigned int x = 0, y = 0;
        bool read = false;
        while (buttons(JOYSTICK_1_BUTTON_1 | JOYSTICK_1_BUTTON_2) == 0) {
            x = joystick_bios(JOYSTICK_1_X);
            y = joystick_bios(JOYSTICK_1_Y);
            read = true;
            if (x >= joy_1_max_x) joy_1_max_x = x;
            if (x <= joy_1_min_x) joy_1_min_x = x;
            if (y >= joy_1_max_y) joy_1_max_y = y;
            if (y <= joy_1_min_y) joy_1_min_y = y;
        }
        if (!read) {
            x = joystick_bios(JOYSTICK_1_X);
            y = joystick_bios(JOYSTICK_1_Y);
        }
        joy_1_cx = x;
        joy_1_cy = y;
    } else if (stick == 2) {
        dos::printf("\nCalibrating Joystick #2: Swirl stick then release and press fire");
        joy_2_max_x = joy_2_max_y = 0;
        joy_2_min_x = joy_2_min_y = CALIBRATE_MIN_START;
        unsigned int x = 0, y = 0;
        bool read = false;
        while (buttons(JOYSTICK_2_BUTTON_1 | JOYSTICK_2_BUTTON_2) == 0) {
            x = joystick(JOYSTICK_2_X);
            y = joystick(JOYSTICK_2_Y);
            read = true;
            // A reading that raises the maximum is not also tried as a minimum.
            if (x >= joy_2_max_x) joy_2_max_x = x;
            else if (x <= joy_2_min_x) joy_2_min_x = x;
            if (y >= joy_2_max_y) joy_2_max_y = y;
            else if (y <= joy_2_min_y) joy_2_min_y = y;
        }
        if (!read) {
            x = joystick(JOYSTICK_2_X);
            y = joystick(JOYSTICK_2_Y);
        }
        joy_2_cx = x;
        joy_2_cy = y;
    }
    dos::printf("\nCalibration Complete...hit any key to continue.");
    dos::getch();
}
