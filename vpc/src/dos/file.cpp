// Replacing a whole file so that a failure never costs the file it replaces.
//
// The new content goes to a temporary file in the directory of the file it
// replaces, reaches the disk (fsync), and only then is renamed over it.  A
// rename needs nothing but write permission on the directory, so the file
// itself is first opened for writing, as writing it in place would: what the
// user may not write is refused with that error and left alone.  A symbolic
// link is followed to the file it names, which is replaced beside itself; the
// link stays a link.  The replaced file's permission bits (and, where the
// system allows it, its owner and group) carry over to the new one.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vpc/dos.h"
#include "vpc/machine.h"

namespace dos {

namespace {

// Links followed at most, as the system itself allows (ELOOP beyond).
constexpr int MAX_LINKS = 40;

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return path.substr(0, slash + 1);
}

// The file a name stands for: the name itself, or the end of the chain of
// links that starts there (which need not exist yet).  0 or an errno value.
int resolve_links(const std::string& name, std::string* target) {
    std::string path = name;
    for (int i = 0; i < MAX_LINKS; ++i) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = path;
            return 0;
        }
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        if (static_cast<size_t>(n) >= link.size()) return ENAMETOOLONG;   // changed meanwhile
        link.resize(static_cast<size_t>(n));
        path = (!link.empty() && link[0] == '/') ? link : directory_of(path) + link;
    }
    return ELOOP;
}

int write_all(int fd, const unsigned char* data, unsigned long size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<unsigned long>(n);
    }
    return 0;
}

// A new file named `stem` and six more characters, created as any new file
// is (0666 less the umask, which the system applies itself).  The
// descriptor, or -1 with errno set.
int create_temp(const std::string& stem, std::string* temp) {
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned v = (static_cast<unsigned>(::getpid()) * 2654435761u) ^
                           static_cast<unsigned>(std::time(nullptr)) ^ (++serial * 40503u);
        char suffix[7];
        for (int i = 0; i < 6; ++i) suffix[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[(v >> (i * 5)) % 36];
        suffix[6] = 0;
        *temp = stem + suffix;
        const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// A pipe or a terminal (or /dev/null) is written as it is: there is no file
// to lose, and a device node must never be renamed over.
int write_in_place(const std::string& target, const unsigned char* data, unsigned long size) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = write_all(fd, data, size);
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

} // namespace

int replace_file(const char* name, const void* data, unsigned long size) {
    if (!name || !*name) return ENOENT;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    std::string target;
    if (const int err = resolve_links(name, &target)) return err;

    // The file that is there now: it must be one the user may write.
    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return errno;
    if (exists) {
        if (S_ISDIR(old.st_mode)) return EISDIR;
        if (S_ISFIFO(old.st_mode) || S_ISCHR(old.st_mode)) return write_in_place(target, bytes, size);
        if (!S_ISREG(old.st_mode)) return EINVAL;
        const int probe = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (probe < 0) return errno;
        ::close(probe);
    }

    // The new content, complete and on the disk, beside the target.
    const std::string dir = directory_of(target);
    const std::string base = target.substr(dir.size());
    std::string temp;
    const int fd = create_temp(dir + "." + (base.size() + 8 <= NAME_MAX ? base : std::string("save")) + ".", &temp);
    if (fd < 0) return errno;
    int err = 0;
    if (exists) {
        // Keep the owner and group where allowed (root, or a group of the
        // user's own); the file then simply belongs to the user who saved it.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        if (::fchmod(fd, old.st_mode & 07777) != 0) err = errno;
    }
    if (err == 0) err = write_all(fd, bytes, size);
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return err;
    }
    // The rename itself reaches the disk with the directory.
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    // A host whose storage lies behind the file system (a browser's) keeps
    // it only now; if it refuses, it puts back what it held.
    if (!vpc::commit_files()) return ENOSPC;
    vpc::file_used(name, vpc::FileUse::Write);
    return 0;
}

std::FILE* fopen(const char* name, const char* mode) {
    std::FILE* f = std::fopen(name, mode);
    if (f) vpc::file_used(name, mode[0] == 'r' && !std::strchr(mode, '+') ? vpc::FileUse::Read : vpc::FileUse::Write);
    return f;
}

} // namespace dos
