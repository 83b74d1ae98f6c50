/// \file
/// Types shared by every area of the library: `BOOL` and its two values.
///
/// Included by every other library header; a program rarely needs to include
/// it itself.
#pragma once

#include <cstdint>

/// A truth value as the library's routines take and give it: 0 is false,
/// anything else true.
typedef int BOOL;
/// The false value of a `BOOL`: 0.
constexpr BOOL FALSE = 0;
/// The true value of a `BOOL`: 1.
constexpr BOOL TRUE = 1;
