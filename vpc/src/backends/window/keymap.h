// The host's keyboard as the PC's: SDL's key positions as PC scan codes and
// the host's lock states as the BIOS shift-flag bits.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace vpc::window {

// PC scan code (set 1, make code) of a host key; 0 for keys the PC keyboard
// lacks.  Right Ctrl and Alt and the keypad's Enter and /, which a PC
// keyboard sends with E0h, are their make codes | 80h.  *gray is set for the
// navigation keys of the gray block, which share their codes with the keypad
// but never give digits (and are sent with E0h too).
uint8_t pc_scan_code(SDL_Scancode sc, bool* gray);

// Lock states in the BIOS shift-flag bits: Caps 40h, Num 20h, Scroll 10h.
uint8_t host_locks();

} // namespace vpc::window
