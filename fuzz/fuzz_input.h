// The file a fuzz target's inputs are written to, one after another: opened
// once and rewritten in place for each input (no open, close or directory
// change per input), in a private directory in memory (/dev/shm) where the
// machine has one, else in TMPDIR or /tmp.  The directory and the file go
// when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace fuzzin {

[[noreturn]] inline void fail(const char* what) {
    std::perror(what);
    std::abort();
}

class InputFile {
public:
    // Makes the directory (prefix `tag`) and the file `name` in it.
    void open(const char* tag, const char* name) {
        std::string base = "/dev/shm";
        if (access(base.c_str(), W_OK | X_OK) != 0) {
            const char* tmp = std::getenv("TMPDIR");
            base = tmp && *tmp ? tmp : "/tmp";
        }
        std::string tmpl = base + "/" + tag + "_XXXXXX";
        if (!mkdtemp(tmpl.data())) fail("mkdtemp");
        dir_ = tmpl;
        path_ = dir_ + "/" + name;
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd_ < 0) fail("open");
        self() = this;
        std::atexit([] {
            InputFile* f = self();
            if (!f) return;
            ::close(f->fd_);
            std::remove(f->path_.c_str());
            rmdir(f->dir_.c_str());
        });
    }

    // The file now holds exactly these bytes.
    void write(const uint8_t* data, size_t size) {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) fail("pwrite");
            done += static_cast<size_t>(n);
        }
        // A longer file is cut; a file as long or longer is already right.
        if (size < size_ && ftruncate(fd_, static_cast<off_t>(size)) != 0) fail("ftruncate");
        size_ = size;
    }

    const std::string& path() const { return path_; }
    const std::string& dir() const { return dir_; }

private:
    static InputFile*& self() {
        static InputFile* f = nullptr;
        return f;
    }
    std::string dir_, path_;
    int fd_ = -1;
    size_t size_ = 0;
};

} // namespace fuzzin
