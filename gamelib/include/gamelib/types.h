// Types shared by every area of the library.
#pragma once

#include <cstdint>

typedef int BOOL;
constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;
