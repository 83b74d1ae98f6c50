// graph5: mouse, keyboard and joysticks.
#pragma once

#include "gamelib/types.h"

// --- mouse ---------------------------------------------------------------------------
int squeeze_mouse(int command, int* x, int* y, int* buttons);

// --- keyboard ----------------------------------------------------------------------------
constexpr unsigned SHIFT_RIGHT = 0x01;
constexpr unsigned SHIFT_LEFT = 0x02;
constexpr unsigned CTRL_KEY = 0x04;
constexpr unsigned ALT_KEY = 0x08;
constexpr unsigned SCROLL_LOCK_ON = 0x10;
constexpr unsigned NUM_LOCK_ON = 0x20;
constexpr unsigned CAPS_LOCK_ON = 0x40;
constexpr unsigned INSERT_MODE = 0x80;

unsigned int get_control_keys(unsigned int mask);
unsigned char get_ascii_key();
unsigned char get_scan_code();

// --- joysticks --------------------------------------------------------------------------------
constexpr unsigned char JOYSTICK_1_X = 0x01;
constexpr unsigned char JOYSTICK_1_Y = 0x02;
constexpr unsigned char JOYSTICK_2_X = 0x04;
constexpr unsigned char JOYSTICK_2_Y = 0x08;
constexpr unsigned char JOYSTICK_1_BUTTON_1 = 0x10;
constexpr unsigned char JOYSTICK_1_BUTTON_2 = 0x20;
constexpr unsigned char JOYSTICK_2_BUTTON_1 = 0x40;
constexpr unsigned char JOYSTICK_2_BUTTON_2 = 0x80;

extern unsigned int joy_1_max_x, joy_1_max_y, joy_1_min_x, joy_1_min_y, joy_1_cx, joy_1_cy;
extern unsigned int joy_2_max_x, joy_2_max_y, joy_2_min_x, joy_2_min_y, joy_2_cx, joy_2_cy;

unsigned char buttons(unsigned char button);
unsigned char buttons_bios(unsigned char button);
unsigned int joystick(unsigned char stick);
unsigned int joystick_bios(unsigned char stick);
int joystick_available(int stick_num);
void joystick_calibrate(int stick);
