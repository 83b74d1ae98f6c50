/// \file
/// Names for the PC keyboard's scan codes: the make codes of scan code set 1,
/// as the keyboard sends them and as the virtual PC's `vpc::key_down` and
/// `vpc::Session::key_down` take them.
///
/// The BIOS keyboard buffer holds each key as its scan code and its
/// character; `get_scan_code` (graph5.h) and the second call of
/// `dos::getch` for a key without a character give the buffer's scan code.
/// That is the make code below, except for F11 and F12 (85h and 86h) and for
/// F1-F10 held with Shift (54h-5Dh), Ctrl (5Eh-67h) or Alt (68h-71h).  The
/// grey cursor keys, the keypad's Enter and /, and the right Ctrl and Alt
/// send an E0h prefix before the same make code as their twins.  The grey
/// cursor keys share their twins' names; the other four have names of their
/// own for `vpc::key_down`, their make code | 80h, and the buffer gives them
/// their twins' codes (`get_scan_code` reports `SCAN_ENTER` for the keypad's
/// Enter).  Every code is checked against the virtual PC's keyboard table
/// (`vpc::scan_code_by_name`).
///
/// This header stands alone; include it beside graph5.h.
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_input) goes on at `SCAN_ENTER`;
/// share/doc/tintorvanel/examples/sprites_mouse/sprites_mouse.cpp quits at `SCAN_ESC` or `SCAN_Q`.
#pragma once

// --- the main block --------------------------------------------------------------
/// Esc.
constexpr unsigned char SCAN_ESC = 0x01;
/// The 1 key of the main block (Shift: !).
constexpr unsigned char SCAN_1 = 0x02;
/// The 2 key of the main block (Shift: the at sign).
constexpr unsigned char SCAN_2 = 0x03;
/// The 3 key of the main block (Shift: #).
constexpr unsigned char SCAN_3 = 0x04;
/// The 4 key of the main block (Shift: $).
constexpr unsigned char SCAN_4 = 0x05;
/// The 5 key of the main block (Shift: %).
constexpr unsigned char SCAN_5 = 0x06;
/// The 6 key of the main block (Shift: ^).
constexpr unsigned char SCAN_6 = 0x07;
/// The 7 key of the main block (Shift: &).
constexpr unsigned char SCAN_7 = 0x08;
/// The 8 key of the main block (Shift: *).
constexpr unsigned char SCAN_8 = 0x09;
/// The 9 key of the main block (Shift: ().
constexpr unsigned char SCAN_9 = 0x0A;
/// The 0 key of the main block (Shift: )).
constexpr unsigned char SCAN_0 = 0x0B;
/// - and _.
constexpr unsigned char SCAN_MINUS = 0x0C;
/// = and +.
constexpr unsigned char SCAN_EQUALS = 0x0D;
/// Backspace.
constexpr unsigned char SCAN_BACKSPACE = 0x0E;
/// Tab.
constexpr unsigned char SCAN_TAB = 0x0F;
/// The Q key.
constexpr unsigned char SCAN_Q = 0x10;
/// The W key.
constexpr unsigned char SCAN_W = 0x11;
/// The E key.
constexpr unsigned char SCAN_E = 0x12;
/// The R key.
constexpr unsigned char SCAN_R = 0x13;
/// The T key.
constexpr unsigned char SCAN_T = 0x14;
/// The Y key.
constexpr unsigned char SCAN_Y = 0x15;
/// The U key.
constexpr unsigned char SCAN_U = 0x16;
/// The I key.
constexpr unsigned char SCAN_I = 0x17;
/// The O key.
constexpr unsigned char SCAN_O = 0x18;
/// The P key.
constexpr unsigned char SCAN_P = 0x19;
/// [ and {.
constexpr unsigned char SCAN_LBRACKET = 0x1A;
/// ] and }.
constexpr unsigned char SCAN_RBRACKET = 0x1B;
/// Enter (the keypad's Enter gives the same code).
constexpr unsigned char SCAN_ENTER = 0x1C;
/// Ctrl (left; the right one gives the same code).
constexpr unsigned char SCAN_CTRL = 0x1D;
/// The A key.
constexpr unsigned char SCAN_A = 0x1E;
/// The S key.
constexpr unsigned char SCAN_S = 0x1F;
/// The D key.
constexpr unsigned char SCAN_D = 0x20;
/// The F key.
constexpr unsigned char SCAN_F = 0x21;
/// The G key.
constexpr unsigned char SCAN_G = 0x22;
/// The H key.
constexpr unsigned char SCAN_H = 0x23;
/// The J key.
constexpr unsigned char SCAN_J = 0x24;
/// The K key.
constexpr unsigned char SCAN_K = 0x25;
/// The L key.
constexpr unsigned char SCAN_L = 0x26;
/// ; and :.
constexpr unsigned char SCAN_SEMICOLON = 0x27;
/// ' and ".
constexpr unsigned char SCAN_APOSTROPHE = 0x28;
/// ` and ~.
constexpr unsigned char SCAN_GRAVE = 0x29;
/// Left Shift.
constexpr unsigned char SCAN_LSHIFT = 0x2A;
/// \\ and |.
constexpr unsigned char SCAN_BACKSLASH = 0x2B;
/// The Z key.
constexpr unsigned char SCAN_Z = 0x2C;
/// The X key.
constexpr unsigned char SCAN_X = 0x2D;
/// The C key.
constexpr unsigned char SCAN_C = 0x2E;
/// The V key.
constexpr unsigned char SCAN_V = 0x2F;
/// The B key.
constexpr unsigned char SCAN_B = 0x30;
/// The N key.
constexpr unsigned char SCAN_N = 0x31;
/// The M key.
constexpr unsigned char SCAN_M = 0x32;
/// , and <.
constexpr unsigned char SCAN_COMMA = 0x33;
/// . and >.
constexpr unsigned char SCAN_PERIOD = 0x34;
/// / and ? (the keypad's / gives the same code).
constexpr unsigned char SCAN_SLASH = 0x35;
/// Right Shift.
constexpr unsigned char SCAN_RSHIFT = 0x36;
/// Alt (left; the right one gives the same code).
constexpr unsigned char SCAN_ALT = 0x38;
/// The space bar.
constexpr unsigned char SCAN_SPACE = 0x39;
/// Caps Lock.
constexpr unsigned char SCAN_CAPS_LOCK = 0x3A;


// --- function keys ---------------------------------------------------------------
/// F1.
constexpr unsigned char SCAN_F1 = 0x3B;
/// F2.
constexpr unsigned char SCAN_F2 = 0x3C;
/// F3.
constexpr unsigned char SCAN_F3 = 0x3D;
/// F4.
constexpr unsigned char SCAN_F4 = 0x3E;
/// F5.
constexpr unsigned char SCAN_F5 = 0x3F;
/// F6.
constexpr unsigned char SCAN_F6 = 0x40;
/// F7.
constexpr unsigned char SCAN_F7 = 0x41;
/// F8.
constexpr unsigned char SCAN_F8 = 0x42;
/// F9.
constexpr unsigned char SCAN_F9 = 0x43;
/// F10.
constexpr unsigned char SCAN_F10 = 0x44;
/// F11 (in the BIOS buffer: 85h; the window and the page keep it for fullscreen).
constexpr unsigned char SCAN_F11 = 0x57;
/// F12 (in the BIOS buffer: 86h; the window and the page keep it for screenshots).
constexpr unsigned char SCAN_F12 = 0x58;


// --- lock keys -------------------------------------------------------------------
/// Num Lock.
constexpr unsigned char SCAN_NUM_LOCK = 0x45;
/// Scroll Lock (with Ctrl: Break).
constexpr unsigned char SCAN_SCROLL_LOCK = 0x46;


// --- cursor keys (the keypad's, and the grey keys, which give the same codes) ----
/// Home (keypad 7).
constexpr unsigned char SCAN_HOME = 0x47;
/// Up arrow (keypad 8).
constexpr unsigned char SCAN_UP = 0x48;
/// Page Up (keypad 9).
constexpr unsigned char SCAN_PAGE_UP = 0x49;
/// Left arrow (keypad 4).
constexpr unsigned char SCAN_LEFT = 0x4B;
/// Right arrow (keypad 6).
constexpr unsigned char SCAN_RIGHT = 0x4D;
/// End (keypad 1).
constexpr unsigned char SCAN_END = 0x4F;
/// Down arrow (keypad 2).
constexpr unsigned char SCAN_DOWN = 0x50;
/// Page Down (keypad 3).
constexpr unsigned char SCAN_PAGE_DOWN = 0x51;
/// Insert (keypad 0).
constexpr unsigned char SCAN_INSERT = 0x52;
/// Delete (keypad .).
constexpr unsigned char SCAN_DELETE = 0x53;


// --- the keypad ------------------------------------------------------------------
/// Keypad *.
constexpr unsigned char SCAN_KP_STAR = 0x37;
/// Keypad -.
constexpr unsigned char SCAN_KP_MINUS = 0x4A;
/// Keypad +.
constexpr unsigned char SCAN_KP_PLUS = 0x4E;
/// Keypad 0: the same code as `SCAN_INSERT`.
constexpr unsigned char SCAN_KP_0 = SCAN_INSERT;
/// Keypad 1: the same code as `SCAN_END`.
constexpr unsigned char SCAN_KP_1 = SCAN_END;
/// Keypad 2: the same code as `SCAN_DOWN`.
constexpr unsigned char SCAN_KP_2 = SCAN_DOWN;
/// Keypad 3: the same code as `SCAN_PAGE_DOWN`.
constexpr unsigned char SCAN_KP_3 = SCAN_PAGE_DOWN;
/// Keypad 4: the same code as `SCAN_LEFT`.
constexpr unsigned char SCAN_KP_4 = SCAN_LEFT;
/// Keypad 5 (no cursor key of its own).
constexpr unsigned char SCAN_KP_5 = 0x4C;
/// Keypad 6: the same code as `SCAN_RIGHT`.
constexpr unsigned char SCAN_KP_6 = SCAN_RIGHT;
/// Keypad 7: the same code as `SCAN_HOME`.
constexpr unsigned char SCAN_KP_7 = SCAN_HOME;
/// Keypad 8: the same code as `SCAN_UP`.
constexpr unsigned char SCAN_KP_8 = SCAN_UP;
/// Keypad 9: the same code as `SCAN_PAGE_UP`.
constexpr unsigned char SCAN_KP_9 = SCAN_PAGE_UP;
/// Keypad .: the same code as `SCAN_DELETE`.
constexpr unsigned char SCAN_KP_PERIOD = SCAN_DELETE;


// --- keys sent with E0h that have names of their own -------------------------------
/// Right Ctrl (E0h 1Dh): the same shift flag as `SCAN_CTRL`.
constexpr unsigned char SCAN_RCTRL = 0x80 | SCAN_CTRL;
/// Right Alt (E0h 38h): the same shift flag as `SCAN_ALT`.
constexpr unsigned char SCAN_RALT = 0x80 | SCAN_ALT;
/// The keypad's Enter (E0h 1Ch): Enter's code and character in the buffer.
constexpr unsigned char SCAN_KP_ENTER = 0x80 | SCAN_ENTER;
/// The keypad's / (E0h 35h): the code of / and its character in the buffer.
constexpr unsigned char SCAN_KP_SLASH = 0x80 | SCAN_SLASH;
