/// \file
/// graph5: the mouse, the keyboard and two joysticks.
///
/// The mouse goes through the resident mouse driver (interrupt 33h), the
/// keyboard through the keyboard BIOS (interrupt 16h), the joysticks through
/// the game port (201h) or the BIOS joystick service (interrupt 15h, 84h).
/// None of them keeps state of its own besides the joystick calibration.
/// Names for the keyboard's scan codes are in gamelib/keys.h; every key held
/// or not, from a keyboard handler of the library's own, in gamelib/keyboard.h.
///
/// Example: share/doc/tintorvanel/examples/sprites_mouse/sprites_mouse.cpp follows the mouse; share/doc/tintorvanel/demo/demo.cpp
/// (show_input) shows the shift keys, scan codes and both joysticks live.
#pragma once

#include "gamelib/types.h"

// --- mouse ---------------------------------------------------------------------------

/// The whole mouse interface: one command, one call of the mouse driver
/// (interrupt 33h, AX = the command), answers through the pointed-at ints.
///
/// Values pass between the driver's 16-bit registers and the ints unchanged
/// (FFFFh reads as -1).  A command touches only the ints its row names; the
/// other pointers may be null.  The commands:
///
/// | command | does | reads | writes | returns |
/// |---|---|---|---|---|
/// | 0 | reset the driver (the pointer ends hidden) | - | `*buttons` = number of buttons (2) | -1 with a driver, 0 without |
/// | 1 | show the pointer | - | - | 1 |
/// | 2 | hide the pointer (hides nest: as many 1 as 2 to show it again) | - | - | 1 |
/// | 3 | read position and buttons | - | `*x`, `*y`, `*buttons` | 1 |
/// | 5 | presses of one button since last asked | `*buttons` = button 0 left, 1 right, 2 middle | - | the count |
/// | 6 | releases of one button since last asked | `*buttons` = button, as for 5 | - | the count |
/// | 11 (0Bh) | motion since last asked, in the driver's mickeys, signed | - | `*x`, `*y` | 1 |
/// | 26 (1Ah) | set sensitivity | `*x`, `*y` (sensitivities), `*buttons` (double-speed threshold) | - | 1 |
/// | any other | nothing (no driver call) | - | - | 1 |
///
/// Positions are the driver's coordinates, passed through: in mode 13h x runs
/// 0-639 (halve it for the pixel column) and y 0-199.  Button bits from
/// command 3: 1 left, 2 right, 4 middle held.  The virtual PC always has a
/// driver, and draws its pointer on top of the picture (never into video
/// memory).
/// \param command the command number (table above)
/// \param x horizontal value, as the command's row says (may be null when
///        unused)
/// \param y vertical value (may be null when unused)
/// \param buttons button count, bits or number, as the row says (may be null
///        when unused)
/// \return as the command's row says
///
/// Example: share/doc/tintorvanel/examples/sprites_mouse/sprites_mouse.cpp resets the driver with command 0
/// and reads it once a frame with command 3.
int squeeze_mouse(int command, int* x, int* y, int* buttons);

// --- keyboard ----------------------------------------------------------------------------

/// Shift-flag bit for `get_control_keys`: right Shift held (01h).
constexpr unsigned SHIFT_RIGHT = 0x01;
/// Shift-flag bit: left Shift held (02h).
constexpr unsigned SHIFT_LEFT = 0x02;
/// Shift-flag bit: Ctrl held (04h).
constexpr unsigned CTRL_KEY = 0x04;
/// Shift-flag bit: Alt held (08h).
constexpr unsigned ALT_KEY = 0x08;
/// Shift-flag bit: Scroll Lock on (10h).
constexpr unsigned SCROLL_LOCK_ON = 0x10;
/// Shift-flag bit: Num Lock on (20h).
constexpr unsigned NUM_LOCK_ON = 0x20;
/// Shift-flag bit: Caps Lock on (40h).
constexpr unsigned CAPS_LOCK_ON = 0x40;
/// Shift-flag bit: Insert on (80h; Insert toggles it).
constexpr unsigned INSERT_MODE = 0x80;

/// Reads the state of the shift-type keys without waiting (keyboard BIOS,
/// interrupt 16h function 02h).
/// \param mask the bits wanted: `SHIFT_RIGHT`, `SHIFT_LEFT`, `CTRL_KEY`,
///        `ALT_KEY`, `SCROLL_LOCK_ON`, `NUM_LOCK_ON`, `CAPS_LOCK_ON`,
///        `INSERT_MODE`, or-ed together; use bits 0-7 only (the bits above
///        give what the BIOS leaves in AH)
/// \return the shift-flag byte and-ed with `mask`: with mask 0Ch while Ctrl
///         and Alt are held, 0Ch
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_input).
unsigned int get_control_keys(unsigned int mask);

/// Takes the next waiting key from the BIOS keyboard buffer, if there is one,
/// and returns its character code; never waits.
///
/// The key is removed, so neither `get_scan_code` nor `dos::kbhit` and
/// `dos::getch` see it afterwards.  A key without a character (an arrow, a
/// function key) is removed too and gives 0, like an empty buffer.
/// \return the character code (A with Shift gives 41h), or 0 when no key
///         waits or the key has no character
/// \see get_scan_code, dos::getch
unsigned char get_ascii_key();

/// Takes the next waiting key from the BIOS keyboard buffer, if there is one,
/// and returns its scan code; never waits.
///
/// The key is removed, as with `get_ascii_key`.  Compare the result with the
/// names of gamelib/keys.h (`SCAN_ENTER`, `SCAN_A`, ...).  Ctrl-Break's
/// buffer word is 0000h, so it is removed and gives 0 too.
/// \return the key's scan code (set 1; the BIOS gives its own codes for
///         function keys with Shift, Ctrl or Alt), or 0 when no key waits
/// \see get_ascii_key
///
/// Example: share/doc/tintorvanel/examples/sprites_mouse/sprites_mouse.cpp quits when it returns `SCAN_ESC`
/// or `SCAN_Q`; share/doc/tintorvanel/demo/demo.cpp (show_input) goes on at `SCAN_ENTER`.
unsigned char get_scan_code();

// --- joysticks --------------------------------------------------------------------------------

/// Game-port bit and axis mask: joystick 1, x axis (01h).  Pass one axis mask
/// to `joystick` and `joystick_bios`.
constexpr unsigned char JOYSTICK_1_X = 0x01;
/// Axis mask: joystick 1, y axis (02h).
constexpr unsigned char JOYSTICK_1_Y = 0x02;
/// Axis mask: joystick 2, x axis (04h).
constexpr unsigned char JOYSTICK_2_X = 0x04;
/// Axis mask: joystick 2, y axis (08h).
constexpr unsigned char JOYSTICK_2_Y = 0x08;
/// Button mask: joystick 1, first button (10h).  Or button masks together
/// for `buttons` and `buttons_bios`.
constexpr unsigned char JOYSTICK_1_BUTTON_1 = 0x10;
/// Button mask: joystick 1, second button (20h).
constexpr unsigned char JOYSTICK_1_BUTTON_2 = 0x20;
/// Button mask: joystick 2, first button (40h).
constexpr unsigned char JOYSTICK_2_BUTTON_1 = 0x40;
/// Button mask: joystick 2, second button (80h).
constexpr unsigned char JOYSTICK_2_BUTTON_2 = 0x80;

/// Joystick 1's largest x reading seen by the last `joystick_calibrate(1)`.
///
/// The twelve calibration globals are all 0 at start, written only by
/// `joystick_calibrate` and read by no routine: they are for the program.
/// Joystick 1's come from the BIOS readings, joystick 2's from the port.
extern unsigned int joy_1_max_x;
/// Joystick 1's largest y reading seen by the last calibration.
extern unsigned int joy_1_max_y;
/// Joystick 1's smallest x reading seen by the last calibration.
extern unsigned int joy_1_min_x;
/// Joystick 1's smallest y reading seen by the last calibration.
extern unsigned int joy_1_min_y;
/// Joystick 1's x reading at rest (the centre), from the last calibration.
extern unsigned int joy_1_cx;
/// Joystick 1's y reading at rest (the centre), from the last calibration.
extern unsigned int joy_1_cy;
/// Joystick 2's largest x reading seen by the last `joystick_calibrate(2)`.
extern unsigned int joy_2_max_x;
/// Joystick 2's largest y reading seen by the last calibration.
extern unsigned int joy_2_max_y;
/// Joystick 2's smallest x reading seen by the last calibration.
extern unsigned int joy_2_min_x;
/// Joystick 2's smallest y reading seen by the last calibration.
extern unsigned int joy_2_min_y;
/// Joystick 2's x reading at rest (the centre), from the last calibration.
extern unsigned int joy_2_cx;
/// Joystick 2's y reading at rest (the centre), from the last calibration.
extern unsigned int joy_2_cy;

/// Reads fire buttons on the game port (a write to 201h, then a read).
/// \param button the buttons wanted: `JOYSTICK_1_BUTTON_1` ...
///        `JOYSTICK_2_BUTTON_2`, or-ed together
/// \return the wanted buttons that are held, each as its bit (0 when none);
///         `buttons(0x30)` gives 10h, 20h or 30h by joystick 1's buttons
/// \see buttons_bios
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (stick_panel).
unsigned char buttons(unsigned char button);

/// Reads fire buttons through the BIOS joystick service (interrupt 15h,
/// AH = 84h, DX = 0); the same answer as `buttons`.
/// \param button the buttons wanted, as for `buttons`
/// \return the wanted buttons that are held, each as its bit
unsigned char buttons_bios(unsigned char button);

/// Reads one axis by timing it on the game port: starts the timers with a
/// write to 201h and counts reads until the axis bit clears.
///
/// Interrupts are disabled during the count and enabled again afterwards,
/// unconditionally.  On the virtual PC a connected stick reads from 1 (far
/// left or top) to 1000 (far right or bottom).
/// \param stick one axis mask: `JOYSTICK_1_X`, `JOYSTICK_1_Y`,
///        `JOYSTICK_2_X` or `JOYSTICK_2_Y`
/// \return the reads made, up to and including the first that found the bit
///         clear (1-65,535), or 0 after 65,536 reads: nothing connected
/// \see joystick_bios
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (stick_panel) shows both readings side by side.
unsigned int joystick(unsigned char stick);

/// Reads one axis through the BIOS joystick service (interrupt 15h, AH = 84h,
/// DX = 1), which is called whatever `stick` is.
/// \param stick one axis mask: `JOYSTICK_1_X`, `JOYSTICK_1_Y`,
///        `JOYSTICK_2_X` or `JOYSTICK_2_Y`
/// \return the BIOS's reading of that axis (1-1000 on the virtual PC, 0 for
///         a stick that is not connected), or 0 for any other `stick`
/// \see joystick, joystick_available
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (stick_panel).
unsigned int joystick_bios(unsigned char stick);

/// Tells whether a joystick is there: the sum, in 16 bits, of its two BIOS
/// axis readings.
/// \param stick_num 1 for joystick 1; any other value means joystick 2
/// \return nonzero when the joystick is present, 0 when not
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (stick_panel).
int joystick_available(int stick_num);

/// Calibrates a joystick interactively into its six globals
/// (`joy_1_max_x` ... `joy_1_cy`, or `joy_2_...`).
///
/// Prints "\nCalibrating Joystick #N: Swirl stick then release and press
/// fire" on the console, sets the maximum to 0 and the minimum to 10000, and
/// reads the stick until one of its fire buttons is held (joystick 1 through
/// the BIOS, joystick 2 on the port), keeping the largest and smallest
/// readings; the last reading before the button becomes the centre (with a
/// button already held at the start, no reading enters the range and one
/// reading taken then becomes the centre).  For joystick 2 a reading that
/// raises the maximum is not also tried as a minimum.  Then, for any
/// `stick`, prints "\nCalibration Complete...hit any key to continue." and
/// waits for a key, which is discarded.  Waits as long as the user takes.
/// \param stick 1 or 2; any other value changes no global and only prints
///        the last line and waits for the key
void joystick_calibrate(int stick);
