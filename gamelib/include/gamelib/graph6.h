// graph6: fixed-point numbers and fill_screen_asm.
#pragma once

#include <cstdint>

// A number with 8 fraction bits in a 32-bit signed integer: v stands for v / 256.
typedef int32_t fixed;

fixed assign_integer(long integer);
fixed assign_float(float number);
fixed mul_fixed(fixed f1, fixed f2);
fixed div_fixed(fixed f1, fixed f2);
fixed add_fixed(fixed f1, fixed f2);
fixed sub_fixed(fixed f1, fixed f2);
// Writes the value with two decimals to standard output (the console).
// Negative values print with a minus sign: -384 prints -1.50.
void print_fixed(fixed f1);

// Sets all 64,000 screen bytes to `color` with 32,000 word stores.
void fill_screen_asm(unsigned char color);
