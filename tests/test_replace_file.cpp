// dos::replace_file, the whole-file write that the editor's save and the
// converters share: what it replaces, what it follows, what it refuses, and
// that a refusal or a failure changes nothing at all.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fsutil.h"
#include "vpc/capture.h"
#include "vpc/dos.h"
#include "vpc/files.h"
#include "vpc/wav.h"
#include "vpc/machine.h"

namespace {

namespace fs = std::filesystem;

class ReplaceFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = (fs::path(::testing::TempDir()) /
                ("tv_replace_" + std::to_string(::getpid()) + "_" + info->name()))
                   .string();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::chmod(dir_.c_str(), 0777);
        old_mask_ = ::umask(022);
    }
    void TearDown() override
    {
        ::umask(old_mask_);
        std::error_code ec;
        fs::permissions(dir_, fs::perms::all, ec);
        fs::remove_all(dir_, ec);
    }
    std::string dir_;
    mode_t old_mask_ = 022;
};

void put(const std::string& path, const std::string& bytes, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

const std::string NEW = "new content\n";
const std::string OLD = "the older file, which must survive a failure\n";

// Where a write succeeds: what the directory must hold afterwards, given what
// it held before.
using Expect = std::function<void(tvtest::DirSnapshot& want)>;

struct Case {
    const char* what;
    std::function<void(const std::string& d)> prepare;
    const char* name;   // relative to the case's directory
    int error;          // 0 for success
    Expect changes;     // for a success: the entries that change
};

// Successful writes: the file, and only the file, that the name stands for is
// replaced; links stay links; no temporary file is left anywhere.
TEST_F(ReplaceFile, ReplacesTheFileTheNameStandsFor)
{
    const std::vector<Case> cases = {
        {"a new name", [](const std::string&) {}, "out", 0,
         [](tvtest::DirSnapshot& w) { w["out"] = {'f', 0644, NEW}; }},
        {"an existing file keeps its mode",
         [](const std::string& d) { put(d + "/out", OLD, 0604); }, "out", 0,
         [](tvtest::DirSnapshot& w) { w["out"] = {'f', 0604, NEW}; }},
        {"a relative link",
         [](const std::string& d) {
             put(d + "/real", OLD, 0640);
             ::symlink("real", (d + "/out").c_str());
         },
         "out", 0, [](tvtest::DirSnapshot& w) { w["real"] = {'f', 0640, NEW}; }},
        {"a link into a subdirectory, through a second link",
         [](const std::string& d) {
             ::mkdir((d + "/sub").c_str(), 0755);
             put(d + "/sub/real", OLD);
             ::symlink("real", (d + "/sub/hop").c_str());
             ::symlink("sub/hop", (d + "/out").c_str());
         },
         "out", 0, [](tvtest::DirSnapshot&) {}},
        {"a link to a name not there yet",
         [](const std::string& d) { ::symlink("made", (d + "/out").c_str()); }, "out", 0,
         [](tvtest::DirSnapshot& w) { w["made"] = {'f', 0644, NEW}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string d = dir_ + "/" + std::to_string(&c - cases.data());
        ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
        c.prepare(d);
        tvtest::DirSnapshot want = tvtest::snapshot(d);
        c.changes(want);
        ASSERT_EQ(dos::replace_file((d + "/" + c.name).c_str(), NEW.data(), NEW.size()), 0);
        const tvtest::DirSnapshot got = tvtest::snapshot(d);
        EXPECT_TRUE(got == want) << "want: " << tvtest::names_of(want) << "\ngot:  " << tvtest::names_of(got);
        if (fs::exists(d + "/sub")) {
            const tvtest::DirSnapshot sub = tvtest::snapshot(d + "/sub");
            ASSERT_EQ(sub.size(), 2u) << tvtest::names_of(sub);
            EXPECT_EQ(sub.at("real").content, NEW);
            EXPECT_EQ(sub.at("hop").kind, 'l');
        }
    }
}

// A pipe or a device is written as it is, never renamed over.
TEST_F(ReplaceFile, DevicesAreWrittenNotReplaced)
{
    ASSERT_EQ(dos::replace_file("/dev/null", NEW.data(), NEW.size()), 0);
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A pipe reached through a link whose target is no name (standard output
// into a pipe is /proc/self/fd/N, which reads "pipe:[N]") is written too,
// by the host's routine and the WAV recorder alike.
TEST_F(ReplaceFile, APipeBehindAMagicLinkIsWritten)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string name = "/proc/self/fd/" + std::to_string(fds[1]);
    char target[64] = {};
    ASSERT_GT(::readlink(name.c_str(), target, sizeof target - 1), 0);
    ASSERT_EQ(std::string(target).rfind("pipe:", 0), 0u) << target;
    EXPECT_EQ(vpc::replace_host_file(name, NEW.data(), NEW.size()), 0);
    vpc::WavRecorder wav;
    std::string error;
    EXPECT_TRUE(wav.start(name, 0, &error)) << error;
    EXPECT_TRUE(wav.finish(0, &error)) << error;
    ::close(fds[1]);
    std::string got;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    ASSERT_EQ(got.size(), NEW.size() + vpc::WAV_HEADER_BYTES);
    EXPECT_EQ(got.substr(0, NEW.size()), NEW);
    EXPECT_EQ(got.substr(NEW.size(), 4), "RIFF");
}

// Refusals and failures: the error of the step that failed, and not one entry
// of the directory changed.
TEST_F(ReplaceFile, RefusesAndFailsWithoutChangingAnything)
{
    std::vector<Case> cases = {
        {"a directory", [](const std::string& d) { ::mkdir((d + "/out").c_str(), 0755); }, "out",
         EISDIR, {}},
        {"a link to a directory",
         [](const std::string& d) {
             ::mkdir((d + "/dir").c_str(), 0755);
             ::symlink("dir", (d + "/out").c_str());
         },
         "out", EISDIR, {}},
        {"a loop of links",
         [](const std::string& d) {
             ::symlink("b", (d + "/out").c_str());
             ::symlink("out", (d + "/b").c_str());
         },
         "out", ELOOP, {}},
        {"a directory that is not there", [](const std::string&) {}, "none/out", ENOENT, {}},
        {"an empty name", [](const std::string&) {}, "", ENOENT, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string d = dir_ + "/" + std::to_string(&c - cases.data());
        ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
        c.prepare(d);
        const tvtest::DirSnapshot before = tvtest::snapshot(d);
        const std::string name = *c.name ? d + "/" + c.name : std::string();
        EXPECT_EQ(dos::replace_file(name.c_str(), NEW.data(), NEW.size()), c.error);
        EXPECT_TRUE(tvtest::snapshot(d) == before) << tvtest::names_of(tvtest::snapshot(d));
    }
}

// What a user without privileges may not write stays as it was, even where
// the directory would let a rename through; and a file the user may write in
// a directory the user may not is not replaced either (no safe way to).
TEST_F(ReplaceFile, RefusesWhatTheUserMayNotWrite)
{
    struct Unwritable {
        const char* what;
        std::function<void(const std::string& d)> prepare;
        bool other_owner;   // needs a file of another user's
    };
    const std::vector<Unwritable> cases = {
        {"a read-only file", [](const std::string& d) { put(d + "/out", OLD, 0444); }, false},
        {"another user's file", [](const std::string& d) { put(d + "/out", OLD, 0644); }, true},
        {"a link to a read-only file",
         [](const std::string& d) {
             put(d + "/real", OLD, 0444);
             ::symlink("real", (d + "/out").c_str());
         },
         false},
        {"a writable file in a read-only directory",
         [](const std::string& d) {
             put(d + "/out", OLD, 0666);
             ::chmod(d.c_str(), 0555);
         },
         false},
    };
    for (const Unwritable& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.other_owner && ::geteuid() != 0) continue;   // the file would be the user's own
        const std::string d = dir_ + "/" + std::to_string(&c - cases.data());
        ASSERT_EQ(::mkdir(d.c_str(), 0777), 0);
        ::chmod(d.c_str(), 0777);
        c.prepare(d);
        const tvtest::DirSnapshot before = tvtest::snapshot(d);
        const std::string name = d + "/out";
        std::string why;
        const int err = tvtest::run_unprivileged(
            [&] { return dos::replace_file(name.c_str(), NEW.data(), NEW.size()); }, &why);
        if (err < 0) GTEST_SKIP() << "cannot run as a user without privileges: " << why;
        EXPECT_EQ(err, EACCES);
        EXPECT_TRUE(tvtest::snapshot(d) == before) << tvtest::names_of(tvtest::snapshot(d));
        ::chmod(d.c_str(), 0777);
    }
}

// A full disk: the write fails with ENOSPC and the older file stays whole.
TEST_F(ReplaceFile, FullDiskKeepsTheOlderFile)
{
    const std::string d = dir_ + "/small";
    ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
    std::string why;
    if (!tvtest::mount_small_fs(d, 16 * 1024, &why)) GTEST_SKIP() << "no small filesystem: " << why;
    put(d + "/out", OLD);
    tvtest::fill_filesystem(d + "/filler");
    const tvtest::DirSnapshot before = tvtest::snapshot(d);
    const std::string big(8192, 'x');
    EXPECT_EQ(dos::replace_file((d + "/out").c_str(), big.data(), big.size()), ENOSPC);
    EXPECT_TRUE(tvtest::snapshot(d) == before) << tvtest::names_of(tvtest::snapshot(d));
    ::umount2(d.c_str(), MNT_DETACH);
}

// A new file gets what the user's umask gives any new file.
TEST_F(ReplaceFile, NewFileFollowsTheUmask)
{
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
        ::umask(mask);
        const std::string name = dir_ + "/new" + std::to_string(mask);
        ASSERT_EQ(dos::replace_file(name.c_str(), NEW.data(), NEW.size()), 0);
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "umask " << mask;
    }
}

// A host whose storage lies behind the file system is asked to keep the
// file once it is complete under its name; when it refuses (and puts back
// what it kept), the write fails with ENOSPC.
TEST_F(ReplaceFile, StorageThatRefusesFailsTheWrite)
{
    struct Host : vpc::Backend {
        std::string name, seen;
        bool refuse = false;
        int64_t now_ns() override { return 0; }
        void idle_until(int64_t) override {}
        bool commit_files() override
        {
            std::ifstream in(name, std::ios::binary);
            seen.assign(std::istreambuf_iterator<char>(in), {});
            if (refuse) put(name, OLD);
            return !refuse;
        }
    } host;
    host.name = dir_ + "/kept";
    put(host.name, OLD);
    vpc::set_backend(&host);
    EXPECT_EQ(dos::replace_file(host.name.c_str(), NEW.data(), NEW.size()), 0);
    EXPECT_EQ(host.seen, NEW);
    host.refuse = true;
    const std::string newer = "newer content\n";
    EXPECT_EQ(dos::replace_file(host.name.c_str(), newer.data(), newer.size()), ENOSPC);
    EXPECT_EQ(host.seen, newer);
    vpc::set_backend(nullptr);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    std::ifstream in(host.name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), OLD);
}

// A pipe that no program reads is refused at once with ENXIO (in words:
// nothing reads from it), by name or through a link, and stays a pipe.
TEST_F(ReplaceFile, APipeNothingReadsIsRefusedAtOnce)
{
    ::signal(SIGPIPE, SIG_DFL);
    ASSERT_EQ(::mkfifo((dir_ + "/pipe").c_str(), 0666), 0);
    ASSERT_EQ(::symlink("pipe", (dir_ + "/link").c_str()), 0);
    const tvtest::DirSnapshot before = tvtest::snapshot(dir_);
    for (const char* name : {"pipe", "link"}) {
        SCOPED_TRACE(name);
        int err = 0;
        bool waited = false;
        {
            tvtest::PipeWatchdog watchdog(dir_);
            err = dos::replace_file((dir_ + "/" + name).c_str(), NEW.data(), NEW.size());
            waited = watchdog.fired();
        }
        EXPECT_FALSE(waited) << "waited for a reader";
        EXPECT_EQ(err, ENXIO);
        EXPECT_EQ(vpc::file_error_text(err, true), "nothing reads from this pipe");
        EXPECT_TRUE(tvtest::snapshot(dir_) == before) << tvtest::names_of(tvtest::snapshot(dir_));
    }
}

// The set-user-ID and set-group-ID bits carry over as the others do, for a
// user who may not keep them through a write (only root may); where the
// owner cannot be kept, set-user-ID goes (the program would run as another
// user than before).
TEST_F(ReplaceFile, KeepsTheSetIdBits)
{
    struct Bits {
        const char* what;
        mode_t mode;
        bool others_file;   // owned by root, written through its group
        mode_t want;
    };
    const std::vector<Bits> cases = {
        {"set-user-ID", 04755, false, 04755},
        {"set-group-ID of an executable", 02775, false, 02775},
        {"both, and sticky", 07775, false, 07775},
        {"another user's, shared through the group", 06775, true, 02775},
    };
    for (const Bits& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.others_file && ::geteuid() != 0) continue;   // needs a file of another's
        const std::string d = dir_ + "/" + std::to_string(&c - cases.data());
        ASSERT_EQ(::mkdir(d.c_str(), 0777), 0);
        ::chmod(d.c_str(), 0777);
        const std::string name = d + "/prog";
        put(name, OLD);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(name.c_str(), c.others_file ? 0 : tvtest::NOBODY_UID, tvtest::NOBODY_GID), 0);
        }
        ASSERT_EQ(::chmod(name.c_str(), c.mode), 0);
        std::string why;
        const int err = tvtest::run_unprivileged(
            [&] { return dos::replace_file(name.c_str(), NEW.data(), NEW.size()); }, &why);
        if (err < 0) GTEST_SKIP() << "cannot run as a user without privileges: " << why;
        ASSERT_EQ(err, 0);
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.want) << std::oct << (st.st_mode & 07777);
        std::ifstream in(name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), NEW);
    }
}

// The host's own routines write and read as the program's do, but they are
// the host's alone: the file hook hears nothing and the backend's storage is
// not asked to keep anything; whether a new file was renamed into place is
// told, and a failure leaves the name as it was.
TEST_F(ReplaceFile, HostRoutinesAreTheHostsAlone)
{
    struct Host : vpc::Backend {
        int asked = 0;
        int64_t now_ns() override { return 0; }
        void idle_until(int64_t) override {}
        bool commit_files() override
        {
            ++asked;
            return false;
        }
    } host;
    std::vector<std::string> heard;
    vpc::set_file_hook([&heard](const std::string& name, vpc::FileUse) { heard.push_back(name); });
    vpc::set_backend(&host);

    const std::string name = dir_ + "/out";
    put(name, OLD, 0604);
    bool renamed = false;
    EXPECT_EQ(vpc::replace_host_file(name, NEW.data(), NEW.size(), &renamed), 0);
    EXPECT_TRUE(renamed);
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    char buf[64] = {};
    size_t got = 0;
    EXPECT_EQ(vpc::read_host_file(name, buf, sizeof buf, &got), 0);
    EXPECT_EQ(std::string(buf, got), NEW);

    renamed = true;
    EXPECT_EQ(vpc::replace_host_file("/dev/null", NEW.data(), NEW.size(), &renamed), 0);
    EXPECT_FALSE(renamed);

    ::mkdir((dir_ + "/dir").c_str(), 0755);
    const tvtest::DirSnapshot before = tvtest::snapshot(dir_);
    renamed = true;
    EXPECT_EQ(vpc::replace_host_file(dir_ + "/dir", OLD.data(), OLD.size(), &renamed), EISDIR);
    EXPECT_FALSE(renamed);
    EXPECT_EQ(vpc::replace_host_file("", OLD.data(), OLD.size()), ENOENT);
    EXPECT_TRUE(tvtest::snapshot(dir_) == before) << tvtest::names_of(tvtest::snapshot(dir_));
    got = 99;
    EXPECT_EQ(vpc::read_host_file(dir_ + "/none", buf, sizeof buf, &got), ENOENT);
    EXPECT_EQ(got, 0u);

    vpc::set_backend(nullptr);
    vpc::set_file_hook(nullptr);
    EXPECT_EQ(host.asked, 0);
    EXPECT_TRUE(heard.empty()) << heard.front();
}

// The start of a file: its first bytes whatever its length; a directory, a
// missing name and a pipe no program writes to fail (the pipe at once); a
// pipe with a writer gives what is written.
TEST_F(ReplaceFile, ReadFileTakesTheStartOfAFile)
{
    put(dir_ + "/long", "0123456789");
    put(dir_ + "/short", "01");
    put(dir_ + "/empty", "");
    ::mkdir((dir_ + "/dir").c_str(), 0755);
    ASSERT_EQ(::mkfifo((dir_ + "/pipe").c_str(), 0666), 0);
    struct Read {
        const char* name;
        int error;
        std::string bytes;
    };
    const std::vector<Read> cases = {
        {"long", 0, "01234"}, {"short", 0, "01"}, {"empty", 0, ""},
        {"dir", EISDIR, ""},  {"none", ENOENT, ""}, {"pipe", ENXIO, ""},
    };
    for (const Read& c : cases) {
        SCOPED_TRACE(c.name);
        char buf[5] = {};
        unsigned long got = 99;
        int err = 0;
        bool waited = false;
        {
            tvtest::PipeWatchdog watchdog(dir_);
            err = dos::read_file((dir_ + "/" + c.name).c_str(), buf, sizeof buf, &got);
            waited = watchdog.fired();
        }
        EXPECT_FALSE(waited) << "waited for a writer";
        EXPECT_EQ(err, c.error);
        EXPECT_EQ(std::string(buf, got), c.bytes);
    }
    EXPECT_EQ(vpc::file_error_text(ENXIO, false), "nothing writes to this pipe");

    // A writer that has the pipe open, and writes a moment later.
    const int w = ::open((dir_ + "/pipe").c_str(), O_RDWR);   // a writer that never blocks
    ASSERT_GE(w, 0);
    std::thread writer([w] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(::write(w, "abcdefg", 7), 7);
    });
    char buf[5] = {};
    unsigned long got = 0;
    EXPECT_EQ(dos::read_file((dir_ + "/pipe").c_str(), buf, sizeof buf, &got), 0);
    writer.join();
    ::close(w);
    EXPECT_EQ(std::string(buf, got), "abcde");
}

} // namespace

// The machine's file hook hears of every file the program loads or saves
// through the run-time, once done, and of nothing that failed or that the
// host wrote for itself.
TEST_F(ReplaceFile, TheFileHookHearsOfLoadsAndSavesOnceDone)
{
    put(dir_ + "/old", OLD);
    ::mkdir((dir_ + "/dir").c_str(), 0755);
    ASSERT_EQ(::mkfifo((dir_ + "/pipe").c_str(), 0666), 0);
    std::vector<std::string> heard;
    vpc::set_file_hook([&heard](const std::string& name, vpc::FileUse use) {
        heard.push_back((use == vpc::FileUse::Write ? "save " : "load ") + fs::path(name).filename().string());
    });
    struct Use {
        const char* what;
        std::function<bool(const std::string& d)> run;   // whether it succeeded
        std::vector<std::string> heard;
    };
    const auto save = [](const std::string& name) {
        return dos::replace_file(name.c_str(), NEW.data(), NEW.size()) == 0;
    };
    const auto load = [](const std::string& name) {
        char buf[8];
        unsigned long got = 0;
        return dos::read_file(name.c_str(), buf, sizeof buf, &got) == 0;
    };
    const auto open = [](const std::string& name, const char* mode) {
        std::FILE* f = dos::fopen(name.c_str(), mode);
        if (f) std::fclose(f);
        return f != nullptr;
    };
    const std::vector<Use> cases = {
        {"a save", [&](const std::string& d) { return save(d + "/new"); }, {"save new"}},
        {"a save over a file", [&](const std::string& d) { return save(d + "/old"); }, {"save old"}},
        {"a save refused", [&](const std::string& d) { return !save(d + "/dir"); }, {}},
        {"a save into a pipe nothing reads", [&](const std::string& d) { return !save(d + "/pipe"); }, {}},
        {"a save into a pipe that is read",
         [&](const std::string& d) {
             const int reader = ::open((d + "/pipe").c_str(), O_RDWR);   // never blocks
             const bool saved = save(d + "/pipe");
             ::close(reader);
             return saved;
         },
         {"save pipe"}},
        {"the host's own file",
         [&](const std::string& d) {
             return vpc::replace_host_file(d + "/shot", NEW.data(), NEW.size()) == 0;
         },
         {}},
        {"a screenshot",
         [&](const std::string& d) {
             vpc::Frame f;
             f.width = 2;
             f.height = 1;
             f.rgba = {0xFF0000FFu, 0xFF00FF00u};
             std::string error;
             return vpc::save_png(f, d + "/shot.png", &error) && fs::file_size(d + "/shot.png") > 0;
         },
         {}},
        {"a load", [&](const std::string& d) { return load(d + "/old"); }, {"load old"}},
        {"a load of nothing", [&](const std::string& d) { return !load(d + "/none"); }, {}},
        {"a load from a pipe nothing writes", [&](const std::string& d) { return !load(d + "/pipe"); }, {}},
        {"a file opened to read", [&](const std::string& d) { return open(d + "/old", "rb"); }, {"load old"}},
        {"a file opened to change", [&](const std::string& d) { return open(d + "/old", "r+b"); }, {"save old"}},
        {"a file opened to write", [&](const std::string& d) { return open(d + "/out", "wb"); }, {"save out"}},
        {"a file that does not open", [&](const std::string& d) { return !open(d + "/none", "rb"); }, {}},
    };
    for (const Use& c : cases) {
        SCOPED_TRACE(c.what);
        heard.clear();
        {
            tvtest::PipeWatchdog watchdog(dir_);
            EXPECT_TRUE(c.run(dir_));
        }
        EXPECT_EQ(heard, c.heard);
    }
    vpc::set_file_hook(nullptr);
}
