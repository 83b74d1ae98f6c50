// The DOS headers' file calls: the name as the program wrote it (any case,
// backslashes, 8.3 short names) is made the host file it stands for by
// vpc::dos_file_name before the C library opens it.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vpc/files.h"

// The calls of dos-include/stdio.h, fcntl.h and io.h (those headers wrap the
// C library's with #include_next, which the library's own warnings refuse).
extern "C" {
FILE* tv_dos_fopen(const char* name, const char* mode);
FILE* tv_dos_freopen(const char* name, const char* mode, FILE* stream);
int tv_dos_remove(const char* name);
FILE* tv_dos_stream(int which);
int tv_dos_rename(const char* from, const char* to);
int tv_dos_open(const char* name, int flags, ...);
int tv_dos_creat(const char* name, int mode);
int tv_dos_access(const char* name, int mode);
long filelength(int fd);
long tell(int fd);
int eof(int fd);
}

namespace {

// The host's name for a DOS name; null stays null (the C library then
// fails as it does for it).
std::string host(const char* name) { return vpc::dos_file_name(name); }

} // namespace

extern "C" {

FILE* tv_dos_fopen(const char* name, const char* mode) {
    if (!name || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    return std::fopen(host(name).c_str(), mode);
}

FILE* tv_dos_freopen(const char* name, const char* mode, FILE* stream) {
    if (!mode || !stream) {
        errno = EINVAL;
        return nullptr;
    }
    // The console's streams are the virtual PC's keyboard and screen, not
    // files: the C library cannot reopen them.
    for (int which = 0; which < 3; ++which)
        if (stream == tv_dos_stream(which)) {
            errno = EINVAL;
            return nullptr;
        }
    if (!name) return std::freopen(nullptr, mode, stream);
    return std::freopen(host(name).c_str(), mode, stream);
}

int tv_dos_remove(const char* name) {
    if (!name) {
        errno = EINVAL;
        return -1;
    }
    return std::remove(host(name).c_str());
}

int tv_dos_rename(const char* from, const char* to) {
    if (!from || !to) {
        errno = EINVAL;
        return -1;
    }
    return std::rename(host(from).c_str(), host(to).c_str());
}

int tv_dos_open(const char* name, int flags, ...) {
    if (!name) {
        errno = EINVAL;
        return -1;
    }
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    return ::open(host(name).c_str(), flags, mode);
}

int tv_dos_creat(const char* name, int mode) {
    if (!name) {
        errno = EINVAL;
        return -1;
    }
    return ::creat(host(name).c_str(), static_cast<mode_t>(mode));
}

int tv_dos_access(const char* name, int mode) {
    if (!name || mode < 0 || mode > 7) {
        errno = EINVAL;
        return -1;
    }
    return ::access(host(name).c_str(), mode);
}

long filelength(int fd) {
    struct stat s;
    if (::fstat(fd, &s) != 0) return -1;
    return static_cast<long>(s.st_size);
}

long tell(int fd) { return static_cast<long>(::lseek(fd, 0, SEEK_CUR)); }

int eof(int fd) {
    const long at = tell(fd);
    const long size = filelength(fd);
    if (at < 0 || size < 0) return -1;
    return at >= size ? 1 : 0;
}

} // extern "C"
