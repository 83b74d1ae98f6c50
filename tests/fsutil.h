// Helpers for tests of how files are written: running a piece of a test as
// a user without privileges (root may write any file, so a read-only file
// only shows what it is worth to someone else), a small filesystem that can
// be filled up, and a snapshot of a directory to compare before and after.
#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tvtest {

// The user and group "nobody" on Debian.
constexpr uid_t NOBODY_UID = 65534;
constexpr gid_t NOBODY_GID = 65534;

// Runs `body` as a user who owns none of the test's files and returns its
// result; -1 with the reason in `why` where that cannot be arranged.  For
// root the body runs in a child process that has given up root; any other
// user already lacks root's privileges, and the body runs in place.  The body
// must not use GoogleTest assertions (a child's failures would be lost): it
// reports through its result.
inline int run_unprivileged(const std::function<int()>& body, std::string* why) {
    if (::geteuid() != 0) return body();
    const pid_t pid = ::fork();
    if (pid < 0) {
        *why = std::string("fork failed: ") + std::strerror(errno);
        return -1;
    }
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY_GID) != 0 || ::setuid(NOBODY_UID) != 0)
            ::_exit(200);
        ::_exit(body() & 0x7F);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        *why = "the unprivileged child did not end normally";
        return -1;
    }
    if (WEXITSTATUS(status) == 200) {
        *why = "could not become user nobody (uid 65534)";
        return -1;
    }
    return WEXITSTATUS(status);
}

// Mounts a tmpfs of `bytes` bytes on the existing directory `dir`, in a mount
// namespace of the calling thread's own, so that nothing outside the test
// sees it and it goes away with the test process.  False with the reason in
// `why` where mounting is not allowed (not root, or a container without the
// capability).
inline bool mount_small_fs(const std::string& dir, long bytes, std::string* why) {
    if (::unshare(CLONE_NEWNS) != 0) {
        *why = std::string("cannot make a mount namespace: ") + std::strerror(errno);
        return false;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *why = std::string("cannot make the mounts private: ") + std::strerror(errno);
        return false;
    }
    const std::string opts = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str()) != 0) {
        *why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Writes a file of zeros named `path` until the filesystem is full.
inline void fill_filesystem(const std::string& path) {
    std::ofstream f(path, std::ios::binary);
    const std::vector<char> block(4096, 0);
    while (f.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
    // Whatever fits of a single byte at a time, too.
    f.clear();
    while (f.put(0) && f.flush()) {
    }
}

// Every entry of `dir` (not recursing): its kind, its mode bits, its link
// target or its bytes.  Two snapshots are equal when nothing was added,
// removed, replaced by another kind, re-pointed, re-moded or rewritten.
struct DirEntry {
    char kind;   // 'f' file, 'd' directory, 'l' link, '?' other
    unsigned mode;
    std::string content;   // bytes of a file, target of a link
    bool operator==(const DirEntry&) const = default;
};
using DirSnapshot = std::map<std::string, DirEntry>;

inline DirSnapshot snapshot(const std::string& dir) {
    DirSnapshot s;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string p = e.path().string();
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) continue;
        DirEntry d{'?', static_cast<unsigned>(st.st_mode & 07777), {}};
        if (S_ISREG(st.st_mode)) {
            d.kind = 'f';
            std::ifstream f(p, std::ios::binary);
            d.content.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        } else if (S_ISDIR(st.st_mode)) {
            d.kind = 'd';
        } else if (S_ISLNK(st.st_mode)) {
            d.kind = 'l';
            d.content = std::filesystem::read_symlink(p).string();
        }
        s[e.path().filename().string()] = d;
    }
    return s;
}

// Lets go of whatever waits on a pipe of `dir` (or below) after a few
// seconds, so that a test of code that must not wait fails rather than hangs:
// each pipe is opened at both ends (which lets a waiting open through) and
// closed again a moment later (which ends a waiting read).  Stops when
// destroyed.
class PipeWatchdog {
public:
    explicit PipeWatchdog(std::string dir)
        : thread_([this, dir = std::move(dir)] {
              const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
              while (!done_ && std::chrono::steady_clock::now() < until)
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              if (done_) return;
              fired_ = true;
              std::vector<int> fds;
              for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
                  if (e.is_fifo()) fds.push_back(::open(e.path().c_str(), O_RDWR | O_NONBLOCK));
              std::this_thread::sleep_for(std::chrono::milliseconds(200));
              for (int fd : fds)
                  if (fd >= 0) ::close(fd);
          }) {}
    ~PipeWatchdog() {
        done_ = true;
        thread_.join();
    }
    PipeWatchdog(const PipeWatchdog&) = delete;
    PipeWatchdog& operator=(const PipeWatchdog&) = delete;
    // Whether it had to open the pipes: something waited on one.
    bool fired() const { return fired_; }

private:
    std::atomic<bool> done_{false};
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

// The names of a snapshot, for messages.
inline std::string names_of(const DirSnapshot& s) {
    std::string out;
    for (const auto& [name, e] : s) out += (out.empty() ? "" : " ") + name + "(" + e.kind + ")";
    return out;
}

} // namespace tvtest
