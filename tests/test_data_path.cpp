// vpc::data_path: a program's data files found from where its executable
// is, in the order its header gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <vpc/files.h>

namespace fs = std::filesystem;

namespace {

// A file made for one test and removed after it, with its folders.
struct MadeFile {
    fs::path path;
    fs::path remove_from;
    MadeFile(const fs::path& p, const fs::path& top) : path(p), remove_from(top) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "data";
    }
    ~MadeFile() {
        std::error_code ec;
        fs::remove_all(remove_from, ec);
    }
};

struct EnvVar {
    explicit EnvVar(const char* value) {
        if (value) setenv("TV_DATA_DIR", value, 1);
        else unsetenv("TV_DATA_DIR");
    }
    ~EnvVar() { unsetenv("TV_DATA_DIR"); }
};

std::string unique(const std::string& stem) { return stem + "-" + std::to_string(getpid()) + ".pcx"; }

} // namespace

// Where each place is, and which wins when the file is in more than one.
TEST(DataPath, FindsTheFileInEachPlaceInOrder) {
    const fs::path exe = fs::canonical("/proc/self/exe");
    const fs::path bin = exe.parent_path();
    const fs::path tmp = fs::temp_directory_path() / ("tv-data-" + std::to_string(getpid()));
    const std::string name = unique("level");
    const fs::path share_top = bin.parent_path() / "share" / exe.filename();

    {   // Nowhere: the name itself, so the program's open fails as for any missing file.
        EnvVar env(nullptr);
        EXPECT_EQ(vpc::data_path(name), name);
        EXPECT_EQ(vpc::data_path("sub/" + name), "sub/" + name);
    }
    {   // Installed: <prefix>/share/<program>/NAME, sub-folders too.
        EnvVar env(nullptr);
        MadeFile shared(share_top / "maps" / name, share_top);
        EXPECT_EQ(vpc::data_path("maps/" + name), (share_top / "maps" / name).string());
        EXPECT_EQ(vpc::data_path(name), name);   // not in maps/: not found
        // Beside the executable comes before the installed folder.
        MadeFile beside(bin / ("maps-" + std::to_string(getpid())) / name, bin / ("maps-" + std::to_string(getpid())));
        MadeFile shared2(share_top / ("maps-" + std::to_string(getpid())) / name, share_top);
        EXPECT_EQ(vpc::data_path("maps-" + std::to_string(getpid()) + "/" + name), beside.path.string());
    }
    {   // TV_DATA_DIR comes first; an empty one is not looked in.
        MadeFile beside(bin / name, bin / name);
        MadeFile over(tmp / name, tmp);
        {
            EnvVar env(tmp.c_str());
            EXPECT_EQ(vpc::data_path(name), (tmp / name).string());
        }
        {
            EnvVar env("");
            EXPECT_EQ(vpc::data_path(name), (bin / name).string());
        }
        {   // A TV_DATA_DIR without the file: the next place.
            EnvVar env((tmp / "nothing-here").c_str());
            EXPECT_EQ(vpc::data_path(name), (bin / name).string());
        }
    }
}

// A directory of the name is not a data file; absolute and empty names come
// back as they are.
TEST(DataPath, TakesFilesOnlyAndLeavesAbsoluteNames) {
    const fs::path tmp = fs::temp_directory_path() / ("tv-data-dir-" + std::to_string(getpid()));
    const std::string name = unique("dir");
    MadeFile inside(tmp / name / "x", tmp);
    EnvVar env(tmp.c_str());
    EXPECT_EQ(vpc::data_path(name), name);
    EXPECT_EQ(vpc::data_path("/etc/hostname-not-there"), "/etc/hostname-not-there");
    EXPECT_EQ(vpc::data_path((tmp / name / "x").string()), (tmp / name / "x").string());
    EXPECT_EQ(vpc::data_path(""), "");
}
