/// \file
/// keyboard: every key held or not, from a keyboard interrupt handler of
/// the library's own.
///
/// `install_keyboard` puts a handler on interrupt 09h (the keyboard's IRQ 1)
/// that reads each code the keyboard controller gives at port 60h,
/// acknowledges it by pulsing bit 7 of port 61h, ends the interrupt (20h to
/// port 20h) and notes the key as down at its make code and up at its break
/// code (the make | 80h).  `key_down` then says of any key whether it is
/// held, so a game moves while an arrow is held and stops at its release,
/// and reads several keys at once; the BIOS's buffer and its typematic
/// repeats do not come into it.  `key_pressed` says whether a key went down
/// since the program last asked, so a tap shorter than a frame is not lost.
/// `remove_keyboard` puts the BIOS's handler back.
///
/// **The BIOS gets no keys while the handler is installed**: the handler
/// does not chain to the old vector, so the BIOS's buffer stays empty,
/// `dos::kbhit`, `dos::getch`, `get_ascii_key` and `get_scan_code` see
/// nothing typed meanwhile, and the BIOS's shift flags (`get_control_keys`)
/// and lock lights do not change.  Ctrl-Break and Ctrl-Alt-Del are keys like
/// the others then.  After `remove_keyboard` the BIOS takes the keys again.
///
/// Codes.  A key sent without a prefix is held at its make code, 01h to 7Fh,
/// the names of gamelib/keys.h (`SCAN_A`, `SCAN_LEFT` for the keypad's 4).
/// A key sent with the E0h prefix (the gray cursor keys, the right Ctrl and
/// Alt, the keypad's Enter and /) is held at its make code | 80h: keys.h's
/// `SCAN_RCTRL`, `SCAN_RALT`, `SCAN_KP_ENTER` and `SCAN_KP_SLASH`, and the
/// `SCAN_GRAY_...` names below for the gray cursor keys.  A keypad arrow and
/// its gray twin are different keys here, so a program that takes either
/// asks for both (`key_down(SCAN_RIGHT) || key_down(SCAN_GRAY_RIGHT)`), or
/// `arrow_down(SCAN_RIGHT)`, which does: `key_down(SCAN_RIGHT)` alone misses
/// the arrow keys of a desktop keyboard, which are the gray ones.
/// The Shifts some keyboards send with E0h around a gray key are not keys
/// and leave the Shift keys as they are; the Pause key's six bytes (E1h ...)
/// are skipped.
///
/// A typematic repeat is one more make of a key already down and changes
/// nothing (and is no press for `key_pressed`).  A key already held when `install_keyboard` is called reads up
/// until the keyboard sends it again (its next repeat).
///
/// This header stands alone; include gamelib/keys.h beside it for the names.
///
/// Example: share/doc/tintorvanel/examples/keys_held/keys_held.cpp walks a block while an arrow is
/// held.
#pragma once

// --- the gray cursor keys (sent with E0h) -----------------------------------------
/// Gray Home (E0h 47h): Home's code | 80h.  Also the code `vpc::key_down`
/// takes for it.
constexpr unsigned char SCAN_GRAY_HOME = 0x80 | 0x47;
/// Gray Up arrow (E0h 48h).
constexpr unsigned char SCAN_GRAY_UP = 0x80 | 0x48;
/// Gray Page Up (E0h 49h).
constexpr unsigned char SCAN_GRAY_PAGE_UP = 0x80 | 0x49;
/// Gray Left arrow (E0h 4Bh).
constexpr unsigned char SCAN_GRAY_LEFT = 0x80 | 0x4B;
/// Gray Right arrow (E0h 4Dh).
constexpr unsigned char SCAN_GRAY_RIGHT = 0x80 | 0x4D;
/// Gray End (E0h 4Fh).
constexpr unsigned char SCAN_GRAY_END = 0x80 | 0x4F;
/// Gray Down arrow (E0h 50h).
constexpr unsigned char SCAN_GRAY_DOWN = 0x80 | 0x50;
/// Gray Page Down (E0h 51h).
constexpr unsigned char SCAN_GRAY_PAGE_DOWN = 0x80 | 0x51;
/// Gray Insert (E0h 52h).
constexpr unsigned char SCAN_GRAY_INSERT = 0x80 | 0x52;
/// Gray Delete (E0h 53h).
constexpr unsigned char SCAN_GRAY_DELETE = 0x80 | 0x53;

// --- the handler -------------------------------------------------------------------

/// Installs the held-keys handler on interrupt 09h, keeping the vector it
/// replaces for `remove_keyboard`, with every key up.
///
/// From here on the BIOS gets no keys (see above).  Installing again while
/// installed does nothing (the state of the keys is kept, the BIOS's vector
/// stays the one kept).  Interrupts are off while the vector changes.
/// \see remove_keyboard, key_down
void install_keyboard();

/// Removes the held-keys handler: puts back the vector `install_keyboard`
/// replaced, so the BIOS takes the keys again (codes the controller still
/// holds go to it), and sets every key up.
///
/// Does nothing when the handler is not installed.  A program that
/// installed it removes it before it ends.
/// \see install_keyboard
void remove_keyboard();

/// Whether the held-keys handler is installed.
/// \return 1 between `install_keyboard` and `remove_keyboard`, 0 otherwise
int keyboard_installed();

/// Whether a key is held, as the handler saw it last.
/// \param scan the key: its make code 01h-7Fh for a key sent without a
///        prefix, its make code | 80h (81h-FFh) for a key sent with E0h
///        (`SCAN_GRAY_RIGHT`, `SCAN_RCTRL`, ...); 0 is no key
/// \return 1 while the key is down; 0 while it is up, for code 0, and for
///         every key while the handler is not installed
/// \see keys_down, key_pressed
int key_down(unsigned char scan);

/// Whether a cursor key is held on either of its keys: the gray one (the
/// arrow keys of every desktop keyboard, which `key_down` takes as
/// `SCAN_GRAY_RIGHT` ...) or the keypad's twin.  What a game that walks on
/// the arrows asks: `arrow_down(SCAN_RIGHT)`.
/// \param scan `SCAN_HOME`, `SCAN_UP`, `SCAN_PAGE_UP`, `SCAN_LEFT`,
///        `SCAN_RIGHT`, `SCAN_END`, `SCAN_DOWN`, `SCAN_PAGE_DOWN`,
///        `SCAN_INSERT` or `SCAN_DELETE` (the keypad's codes, 47h-53h but
///        4Ah, 4Ch and 4Eh); any other code is asked of `key_down` alone
/// \return 1 while either key is down, 0 otherwise and while the handler is
///         not installed
/// \see key_down
int arrow_down(unsigned char scan);

/// Whether a key was pressed since it was last asked about here: a key
/// tapped and let go between two looks, which `key_down` would miss, still
/// counts.  The call clears the key's note, so each press counts once.
///
/// A press is a make of a key that was up; the typematic's repeats of a key
/// held are not presses.  Installing the handler clears every note.
/// \param scan the key, as for `key_down`
/// \return 1 when the key was pressed since `install_keyboard` or since the
///         last call for it, 0 otherwise, for code 0, and while the handler
///         is not installed
/// \see key_down
int key_pressed(unsigned char scan);

/// How many keys are held at once.
/// \return the number of codes `key_down` says are down, 0 to 255; 0 while
///         the handler is not installed
int keys_down();
