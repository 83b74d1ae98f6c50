// The program's files: its saves and loads, and the files it opens.  A save
// or a load is the host's whole-file routine (vpc/files.h) and then what
// only a program's file needs: a saved file kept by the host's storage
// (vpc::commit_files; a browser's lies behind the file system), and every
// file reported to the machine's file hook once done, so that a session
// being recorded notes it.  What the host writes for itself (a screenshot, a
// converter's output) goes through vpc/files.h directly and is never
// reported.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "vpc/dos.h"
#include "vpc/files.h"
#include "vpc/machine.h"

namespace dos {

int replace_file(const char* name, const void* data, unsigned long size) {
    if (!name) return ENOENT;
    bool renamed = false;
    if (const int err = vpc::replace_host_file(name, data, size, &renamed)) return err;
    // Only a file renamed into place is the storage's to keep: a pipe or a
    // device holds nothing.  Refused, the storage puts back what it held.
    if (renamed && !vpc::commit_files()) return ENOSPC;
    vpc::file_used(name, vpc::FileUse::Write);
    return 0;
}

int read_file(const char* name, void* data, unsigned long size, unsigned long* got) {
    *got = 0;
    if (!name) return ENOENT;
    size_t n = 0;
    const int err = vpc::read_host_file(name, data, size, &n);
    *got = static_cast<unsigned long>(n);
    if (err == 0) vpc::file_used(name, vpc::FileUse::Read);
    return err;
}

std::FILE* fopen(const char* name, const char* mode) {
    std::FILE* f = std::fopen(name, mode);
    if (f) vpc::file_used(name, mode[0] == 'r' && !std::strchr(mode, '+') ? vpc::FileUse::Read : vpc::FileUse::Write);
    return f;
}

} // namespace dos
