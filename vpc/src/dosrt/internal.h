// What the files of the DOS compilers' run-time share.
#pragma once

#include <cstddef>

namespace tv_dosrt {

// Each puts its state back as at start; `vpc::reset` calls them.
void reset_memory();
void reset_console();
void reset_interrupts();

} // namespace tv_dosrt

#include <cstdio>

// Run-time functions of the headers that wrap the C library's (which the
// run-time itself cannot include without renaming its own calls).
extern "C" {
FILE* tv_dos_stream(int which);
int strnicmp(const char* a, const char* b, size_t n);
}
