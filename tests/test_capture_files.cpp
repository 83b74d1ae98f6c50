// The files captures write (a PNG screenshot: F12, `shot`; a GIF recording:
// F10, `record`; the WAV recording of the sound beside it: F10,
// `record FILE.wav`): a name that cannot be written is refused soon, with a
// message, and every entry that was there stays exactly as it was (a device,
// a pipe, a link, a read-only file); an older file is replaced only by a
// capture that has begun; a pipe that is read gets the whole picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fsutil.h"
#include "gifutil.h"
#include "soundutil.h"
#include "vpc/gif.h"
#include "vpc/machine.h"
#include "vpc/wav.h"

namespace {

namespace fs = std::filesystem;

const std::string OLD = "an older file, which must survive\n";

// A small picture of two colours, and the same with a box moved.
vpc::Frame picture(int box_x) {
    vpc::Frame f;
    f.width = 32;
    f.height = 20;
    f.rgba.assign(32 * 20, 0xFF402010u);
    for (int y = 4; y < 10; ++y)
        for (int x = box_x; x < box_x + 6; ++x) f.rgba[static_cast<size_t>(y) * 32 + x] = 0xFF00FFFFu;
    return f;
}

// Eight samples at 10 kHz, and the WAV file's samples when they are recorded
// from 0 to 1 ms: the eight, then silence.
const uint8_t SOUND[8] = {0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0xD0, 0xF0};
std::vector<uint8_t> sound_recorded() {
    std::vector<uint8_t> v(SOUND, SOUND + 8);
    v.resize(10, 0x80);
    return v;
}

// The three captures, each returning false with a message when it cannot
// write `path`.
struct Capture {
    const char* what;
    std::function<bool(const std::string& path, std::string* error)> write;
};

const std::vector<Capture>& captures() {
    static const std::vector<Capture> all = {
        {"a PNG screenshot", [](const std::string& path, std::string* error) {
             return vpc::save_png(picture(2), path, error);
         }},
        {"a GIF recording", [](const std::string& path, std::string* error) {
             vpc::GifRecorder gif;
             if (!gif.start(path, picture(2), 0, error)) return false;
             return gif.add(picture(12), 10, error) && gif.finish(20, error);
         }},
        {"a WAV recording", [](const std::string& path, std::string* error) {
             vpc::WavRecorder wav;
             if (!wav.start(path, 0, error, vpc::WavSource::Channel)) return false;
             vpc::ChannelBlock b;
             b.period_ns = 100000;
             b.samples8 = SOUND;
             b.count = 8;
             b.ends = true;
             wav.add(b);
             return wav.finish(1000000, error);
         }},
    };
    return all;
}

class CaptureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = (fs::path(::testing::TempDir()) / ("tv_capture_" + std::to_string(::getpid()) + "_" + info->name()))
                   .string();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::chmod(dir_.c_str(), 0777);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string dir_;
};

void put(const std::string& path, const std::string& bytes, mode_t mode) {
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

// Names that cannot be written: each capture fails at once with a message
// naming the path and why, and no entry of the directory (nor /dev/full)
// is removed, replaced or changed.
TEST_F(CaptureFiles, WhatCannotBeWrittenIsLeftAsItWas) {
    ::signal(SIGPIPE, SIG_DFL);   // a pipe's writer must not lean on its being ignored
    struct Target {
        const char* what;
        std::function<std::string(const std::string& d)> prepare;   // the name to capture to
        const char* says;
    };
    const std::vector<Target> targets = {
        {"a device that refuses writes",
         [](const std::string& d) {
             // A node of its own where allowed (root), else /dev/full itself.
             const std::string node = d + "/full";
             if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) return std::string("/dev/full");
             return node;
         },
         "No space left on device"},
        {"a link to /dev/full",
         [](const std::string& d) {
             ::symlink("/dev/full", (d + "/link").c_str());
             return d + "/link";
         },
         "No space left on device"},
        {"a link to a pipe that nothing reads",
         [](const std::string& d) {
             ::mkfifo((d + "/pipe").c_str(), 0666);
             ::symlink("pipe", (d + "/link").c_str());
             return d + "/link";
         },
         "nothing reads from this pipe"},
        {"a directory",
         [](const std::string& d) {
             ::mkdir((d + "/dir").c_str(), 0755);
             return d + "/dir";
         },
         "Is a directory"},
        {"a directory that is not there", [](const std::string& d) { return d + "/none/x"; },
         "No such file or directory"},
    };
    for (const Capture& c : captures()) {
        for (const Target& t : targets) {
            SCOPED_TRACE(std::string(c.what) + " to " + t.what);
            const std::string d = dir_ + "/" + std::to_string(&c - captures().data()) + "-" +
                                  std::to_string(&t - targets.data());
            ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
            const std::string path = t.prepare(d);
            const tvtest::DirSnapshot before = tvtest::snapshot(d);
            std::string error;
            bool written = false, waited = false;
            {
                tvtest::PipeWatchdog watchdog(d);
                written = c.write(path, &error);
                waited = watchdog.fired();
            }
            EXPECT_FALSE(written);
            EXPECT_FALSE(waited) << "waited for a reader";
            EXPECT_NE(error.find(path), std::string::npos) << error;
            EXPECT_NE(error.find(t.says), std::string::npos) << error;
            EXPECT_TRUE(tvtest::snapshot(d) == before) << tvtest::names_of(tvtest::snapshot(d));
            struct stat st {};
            EXPECT_EQ(::stat("/dev/full", &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode));
        }
    }
}

// A file the user may not write stays as it was, though the directory would
// let a new file be renamed over it.
TEST_F(CaptureFiles, AReadOnlyFileStaysAsItWas) {
    for (const Capture& c : captures()) {
        SCOPED_TRACE(c.what);
        const std::string d = dir_ + "/" + std::to_string(&c - captures().data());
        ASSERT_EQ(::mkdir(d.c_str(), 0777), 0);
        ::chmod(d.c_str(), 0777);
        put(d + "/out", OLD, 0444);
        const tvtest::DirSnapshot before = tvtest::snapshot(d);
        std::string why;
        const int result = tvtest::run_unprivileged(
            [&] {
                std::string error;
                if (c.write(d + "/out", &error)) return 1;
                return error.find("Permission denied") == std::string::npos ? 2 : 0;
            },
            &why);
        if (result < 0) GTEST_SKIP() << "cannot run as a user without privileges: " << why;
        EXPECT_EQ(result, 0) << "1: written, 2: no message saying why";
        EXPECT_TRUE(tvtest::snapshot(d) == before) << tvtest::names_of(tvtest::snapshot(d));
    }
}

// A capture whose very first bytes cannot be written (a file size limit, as
// a full disk) leaves the older file whole and nothing else behind; one that
// can replaces it, the file's mode kept, with a picture that reads back.
TEST_F(CaptureFiles, AnOlderFileIsReplacedOnlyByACaptureThatBegan) {
    for (const Capture& c : captures()) {
        SCOPED_TRACE(c.what);
        const std::string d = dir_ + "/" + std::to_string(&c - captures().data());
        ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
        const std::string path = d + "/out";
        put(path, OLD, 0640);
        const tvtest::DirSnapshot before = tvtest::snapshot(d);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{8, 8};
            ::setrlimit(RLIMIT_FSIZE, &lim);
            std::string error;
            ::_exit(c.write(path, &error) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "written past the file size limit";
        EXPECT_TRUE(tvtest::snapshot(d) == before) << tvtest::names_of(tvtest::snapshot(d));

        std::string error;
        ASSERT_TRUE(c.write(path, &error)) << error;
        const tvtest::DirSnapshot after = tvtest::snapshot(d);
        ASSERT_EQ(after.size(), 1u) << tvtest::names_of(after);
        EXPECT_EQ(after.at("out").mode, 0640u);
        EXPECT_NE(after.at("out").content, OLD);
    }
    const tvtest::GifMovie gif = tvtest::read_gif(dir_ + "/1/out");
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.frames.size(), 2u);
    const tvtest::Wav wav = tvtest::read_wav(dir_ + "/2/out");
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.rate, 10000u);
    EXPECT_EQ(wav.data, sound_recorded());
}

// A pipe with a reader is written as a stream: the reader gets the whole
// picture (a GIF with its trailer once, at the end; a WAV whose header,
// written first, gives the sizes of the whole sound).
TEST_F(CaptureFiles, APipeThatIsReadGetsTheWholeCapture) {
    ::signal(SIGPIPE, SIG_DFL);
    for (const Capture& c : captures()) {
        SCOPED_TRACE(c.what);
        const std::string pipe = dir_ + "/pipe" + std::to_string(&c - captures().data());
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
        const int in = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(in, 0);
        std::string got;
        std::atomic<bool> writer_seen{false};
        std::thread reader([&] {
            char buf[4096];
            for (;;) {
                const ssize_t n = ::read(in, buf, sizeof buf);
                if (n > 0) {
                    got.append(buf, static_cast<size_t>(n));
                    writer_seen = true;
                } else if (n == 0 && writer_seen) {
                    break;   // the writer has closed its end
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
        });
        std::string error;
        const bool written = c.write(pipe, &error);
        if (!written) {
            writer_seen = true;   // nothing will come
            ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
        }
        reader.join();
        ::close(in);
        ASSERT_TRUE(written) << error;
        struct stat st {};
        ASSERT_EQ(::stat(pipe.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
        const std::string copy = dir_ + "/copy" + std::to_string(&c - captures().data());
        std::ofstream(copy, std::ios::binary) << got;
        if (&c == &captures()[1]) {
            const tvtest::GifMovie gif = tvtest::read_gif(copy);
            ASSERT_TRUE(gif.ok) << gif.error;
            EXPECT_EQ(gif.frames.size(), 2u);
            EXPECT_EQ(std::count(got.end() - 1, got.end(), ';'), 1);
        } else if (&c == &captures()[2]) {
            const tvtest::Wav wav = tvtest::read_wav(copy);
            ASSERT_TRUE(wav.ok) << got.size() << " bytes";
            EXPECT_EQ(wav.rate, 10000u);
            EXPECT_EQ(wav.data, sound_recorded());
        } else {
            EXPECT_EQ(got.substr(1, 3), "PNG");
        }
    }
}

} // namespace

namespace {

// A recording written to a pipe cannot go back to its header: colours that
// appear after the first picture must still come out exactly (in tables of
// the frames' own), and the pipe must not be written out of order.
TEST_F(CaptureFiles, APipeGetsLaterColoursExactly) {
    ::signal(SIGPIPE, SIG_DFL);
    const std::string pipe = dir_ + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    const int in = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(in, 0);
    std::string got;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(in, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<size_t>(n));
            else if (n == 0 && done) break;
            else std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    vpc::Frame later = picture(12);
    for (int x = 0; x < 8; ++x) later.rgba[static_cast<size_t>(15) * 32 + x] = 0xFF3399CCu;   // a new colour
    std::string error;
    vpc::GifRecorder gif;
    const bool ok = gif.start(pipe, picture(2), 0, &error) && gif.add(later, 10, &error) && gif.finish(20, &error);
    done = true;
    if (!ok) ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
    reader.join();
    ::close(in);
    ASSERT_TRUE(ok) << error;
    const std::string copy = dir_ + "/copy.gif";
    std::ofstream(copy, std::ios::binary) << got;
    const tvtest::GifMovie movie = tvtest::read_gif(copy);
    ASSERT_TRUE(movie.ok) << movie.error;
    ASSERT_EQ(movie.frames.size(), 2u);
    std::vector<uint32_t> want;
    for (const uint32_t c : later.rgba) want.push_back(c & 0x00FFFFFFu);
    EXPECT_EQ(movie.frames[1].rgb, want);
}

} // namespace
