// dos::replace_file, the whole-file write that the editor's save and the
// converters share: what it replaces, what it follows, what it refuses, and
// that a refusal or a failure changes nothing at all.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "fsutil.h"
#include "vpc/dos.h"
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

} // namespace
