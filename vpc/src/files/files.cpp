// The host's files: replacing a whole file so that a failure never costs
// the file it replaces, and reading one without waiting for ever on a pipe.
// Nothing here knows of the machine or its program: the program's saves and
// loads (dos::replace_file, dos::read_file) are built on these routines and
// add what only a program's file needs, and the captures and the converters
// write their files through them directly.
//
// The new content goes to a temporary file in the directory of the file it
// replaces, reaches the disk (fsync), and only then is renamed over it.  A
// rename needs nothing but write permission on the directory, so the file
// itself is first opened for writing, as writing it in place would: what the
// user may not write is refused with that error and left alone.  A symbolic
// link is followed to the file it names, which is replaced beside itself; the
// link stays a link.  The replaced file's owner and group (where the system
// allows it) and then its permission bits carry over to the new one.  A pipe
// or a device is written as it is, and never removed; a pipe is opened
// without waiting for a reader (or, to read, a writer) that may never come.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vpc/files.h"

namespace vpc {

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

// Opens a pipe or device without waiting (a pipe nobody has open at the
// other end answers ENXIO for writing at once), then makes its reads and
// writes wait as usual.  The descriptor, or -1 with errno set.
int open_now(const std::string& path, int access) {
    const int fd = ::open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Reads from `fd` into data[*got .. size) until it is full or the file ends.
int read_rest(int fd, unsigned char* data, size_t size, size_t* got) {
    while (*got < size) {
        const ssize_t n = ::read(fd, data + *got, size - *got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        *got += static_cast<size_t>(n);
    }
    return 0;
}

} // namespace

int write_all(int fd, const void* data, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
#ifndef __EMSCRIPTEN__
    // A pipe whose reader has gone raises SIGPIPE, which would end the
    // program: it is held back here and taken away again, leaving EPIPE.
    sigset_t pipe_signal, old_mask, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigemptyset(&pending);
    ::sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
#endif
    int err = 0;
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (n == 0) {
            err = EIO;
            break;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
#ifndef __EMSCRIPTEN__
    if (err == EPIPE && !was_pending) {
        const timespec now{0, 0};
        while (::sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
#endif
    return err;
}

std::string file_error_text(int err, bool writing) {
    if (err == ENXIO) return writing ? "nothing reads from this pipe" : "nothing writes to this pipe";
    return std::strerror(err);
}

FileReplacement::~FileReplacement() { abandon(); }

int FileReplacement::open(const std::string& name) {
    abandon();
    direct_ = renamed_ = existed_ = false;
    if (name.empty()) return ENOENT;
    // A pipe or a device, however it is reached: through links whose target
    // is no name at all (/dev/stdout into a pipe is /proc/self/fd/1, whose
    // target reads "pipe:[N]"), the system itself opens it.
    struct stat through;
    if (::stat(name.c_str(), &through) == 0 && (S_ISFIFO(through.st_mode) || S_ISCHR(through.st_mode))) {
        target_ = name;
        fd_ = open_now(name, O_WRONLY);
        if (fd_ < 0) return errno;
        existed_ = direct_ = true;
        return 0;
    }
    if (const int err = resolve_links(name, &target_)) return err;

    // The file that is there now: it must be one the user may write.
    struct stat old;
    existed_ = ::stat(target_.c_str(), &old) == 0;
    if (!existed_ && errno != ENOENT) return errno;
    if (existed_) {
        if (S_ISDIR(old.st_mode)) return EISDIR;
        if (S_ISFIFO(old.st_mode) || S_ISCHR(old.st_mode)) {
            fd_ = open_now(target_, O_WRONLY);
            if (fd_ < 0) return errno;
            direct_ = true;
            return 0;
        }
        if (!S_ISREG(old.st_mode)) return EINVAL;
        const int probe = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (probe < 0) return errno;
        ::close(probe);
        old_mode_ = old.st_mode & 07777;
        old_uid_ = old.st_uid;
        old_gid_ = old.st_gid;
    }

    // The new content goes beside the target.
    const std::string dir = directory_of(target_);
    const std::string base = target_.substr(dir.size());
    fd_ = create_temp(dir + "." + (base.size() + 8 <= NAME_MAX ? base : std::string("save")) + ".", &temp_);
    if (fd_ < 0) {
        temp_.clear();
        return errno;
    }
    return 0;
}

int FileReplacement::commit(bool keep_open) {
    if (fd_ < 0) return EBADF;
    if (direct_ || renamed_) {
        // Already in its place: a pipe, a device, or a file committed before.
        int err = 0;
        if (renamed_ && ::fsync(fd_) != 0) err = errno;
        if (!keep_open && close() != 0 && err == 0) err = errno;
        return err;
    }
    int err = 0;
    if (existed_) {
        // Owner and group first, where allowed (root, or a group of the
        // user's own); the file otherwise simply belongs to the user who
        // wrote it.  Then the bits: a change of owner, and a write without
        // the privilege to keep them, clear set-user-ID and set-group-ID.
        unsigned mode = old_mode_;
        if (::fchown(fd_, old_uid_, old_gid_) != 0) {
            mode &= ~static_cast<unsigned>(S_ISUID);   // not the owner it would run as
            if (::fchown(fd_, static_cast<uid_t>(-1), old_gid_) != 0) mode &= ~static_cast<unsigned>(S_ISGID);
        }
        if (::fchmod(fd_, mode) != 0) err = errno;
    }
    if (err == 0 && ::fsync(fd_) != 0) err = errno;
    if (!keep_open && ::close(fd_) != 0 && err == 0) err = errno;
    if (!keep_open) fd_ = -1;
    if (err == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
    if (err != 0) {
        abandon();
        return err;
    }
    renamed_ = true;
    temp_.clear();
    // The rename itself reaches the disk with the directory.
    const std::string dir = directory_of(target_);
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return 0;
}

int FileReplacement::close() {
    if (fd_ < 0) return 0;
    const int err = ::close(fd_) != 0 ? errno : 0;
    fd_ = -1;
    return err;
}

void FileReplacement::abandon() {
    close();
    if (!temp_.empty()) ::unlink(temp_.c_str());   // only ever the file of our own
    temp_.clear();
}

int replace_host_file(const std::string& name, const void* data, size_t size, bool* renamed) {
    if (renamed) *renamed = false;
    FileReplacement file;
    if (const int err = file.open(name)) return err;
    if (const int err = write_all(file.fd(), data, size)) {
        file.abandon();
        return err;
    }
    const bool direct = file.direct();
    if (const int err = direct ? file.close() : file.commit()) return err;
    if (renamed) *renamed = !direct;
    return 0;
}

int read_host_file(const std::string& name, void* data, size_t size, size_t* got) {
    *got = 0;
    if (name.empty()) return ENOENT;
    const int fd = open_now(name, O_RDONLY);
    if (fd < 0) return errno;
    unsigned char* bytes = static_cast<unsigned char*>(data);
    size_t n = 0;
    int err = 0;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && size > 0) {
        // Once more without waiting: a pipe no program writes to ends at
        // once, one that has a writer has data or would wait for it.
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        ssize_t r;
        while ((r = ::read(fd, bytes, size)) < 0 && errno == EINTR) {
        }
        if (r == 0) err = ENXIO;
        else if (r < 0 && errno != EAGAIN) err = errno;
        else if (r > 0) n = static_cast<size_t>(r);
        ::fcntl(fd, F_SETFL, flags);
    }
    if (err == 0) err = read_rest(fd, bytes, size, &n);
    ::close(fd);
    *got = n;
    return err;
}

} // namespace vpc
