/// \file
/// graph6: fixed-point numbers, and `fill_screen_asm`.
///
/// A `fixed` holds a number with 8 fraction bits in a 32-bit signed integer.
/// All integer arithmetic is 32-bit two's complement and wraps on overflow;
/// no routine tests for it.  The fill of the mode 13h screen with word
/// stores lives here too (its byte-wise twin `fill_screen` is in graph1.h).
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_fixed) prints the results of every routine
/// and computes a square root and a circle with them.
#pragma once

#include <cstdint>

/// A fixed-point number: the value v stands for v / 256, the low 8 bits the
/// fraction, the upper 24 the signed integer part.  Steps of 1/256, range
/// -8,388,608 to just under 8,388,608.
typedef int32_t fixed;

/// Makes a fixed-point number of an integer: `integer` shifted left by 8
/// within 32 bits (`assign_integer(1)` is 256).
/// \param integer the value; magnitudes of 8,388,608 or more lose their top
///        bits
/// \return the number
fixed assign_integer(long integer);

/// Makes a fixed-point number of a float: `number` * 256, truncated toward
/// zero (`assign_float(1.5f)` is 384, `assign_float(0.999f)` 255).
/// \param number the value
/// \return the number; 80000000h for a product outside the 32-bit range or
///         not a number
fixed assign_float(float number);

/// Multiplies two fixed-point numbers: the low 32 bits of f1 * f2, shifted
/// right arithmetically by 8 (rounding toward minus infinity:
/// `mul_fixed(1, -1)` is -1).
/// \param f1 one factor
/// \param f2 the other
/// \return the product; exact while the real product stays below 32,768 in
///         magnitude, wrapped beyond
fixed mul_fixed(fixed f1, fixed f2);

/// Divides two fixed-point numbers: f1 shifted left by 8 within 32 bits, then
/// divided by f2 as a 64-bit signed division, truncated toward zero
/// (`div_fixed(768, 512)` is 384, 3 / 2 = 1.5).
/// \param f1 the dividend; real values of 32,768 or more in magnitude lose
///        their top bits
/// \param f2 the divisor
/// \return the quotient; for f2 = 0 the largest or smallest number with the
///         dividend's sign (0 / 0 gives 0) instead of a divide error
fixed div_fixed(fixed f1, fixed f2);

/// Adds two fixed-point numbers (32-bit sum, wrapping).
/// \param f1 one term
/// \param f2 the other
/// \return f1 + f2
fixed add_fixed(fixed f1, fixed f2);

/// Subtracts two fixed-point numbers (32-bit difference, wrapping).
/// \param f1 the number subtracted from
/// \param f2 the number subtracted
/// \return f1 - f2
fixed sub_fixed(fixed f1, fixed f2);

/// Writes the value with two decimals to standard output (the console, at
/// the text cursor): the integer part, a point and the hundredths, which are
/// truncated, not rounded (269 prints 1.05).  No newline follows.  Negative
/// values print with a minus sign: -384 prints -1.50.
/// \param f1 the number
/// \see dos::printf, dos::gotoxy
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_fixed_line).
void print_fixed(fixed f1);

/// Sets all 64,000 screen bytes to one colour with 32,000 word stores from
/// `video_buffer`; the screen that results is the one `fill_screen` gives.
/// The bytes behind the screen are not touched.
/// \param color colour index 0-255
/// \see fill_screen (graph1.h)
void fill_screen_asm(unsigned char color);
