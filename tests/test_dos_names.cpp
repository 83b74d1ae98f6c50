// DOS file names on the host (vpc::dos_file_name): parts in any case, 8.3
// short names made as DOS makes them and as other tools wrote them,
// backslashes, and names that stand for nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "vpc/files.h"

namespace fs = std::filesystem;

namespace {

class DosNames : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tv-dos-names-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Data" / "levels");
        for (const char* f : {"gfxlib.h", "distance_table.bmp", "distance_map.bmp", "Readme.TXT",
                              "longer name.pcx", "Data/levels/level1.dat", "Data/palette.pal", "Data/distance_table.bmp", "Data/tiles.bmp",
                              "ab.c"})
            std::ofstream(dir_ / f) << f;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string at(const std::string& rel) const { return (dir_ / rel).string(); }
    fs::path dir_;
};

TEST_F(DosNames, NamesAsDosFindsThem) {
    const struct {
        const char* given;
        const char* found;   // relative to the folder; null: no such file
    } cases[] = {
        {"gfxlib.h", "gfxlib.h"},               // as it is
        {"GFXLIB.H", "gfxlib.h"},               // any case
        {"GfxLib.h", "gfxlib.h"},
        {"README.TXT", "Readme.TXT"},
        {"DATA\\LEVELS\\LEVEL1.DAT", "Data/levels/level1.dat"},   // every part, backslashes
        {"data/PALETTE.PAL", "Data/palette.pal"},
        {"DISTAN~1.BMP", "distance_map.bmp"},   // short names in sorted order
        {"DISTAN~2.BMP", "distance_table.bmp"},
        {"distan~2.bmp", "distance_table.bmp"},
        {"LONGER~1.PCX", "longer name.pcx"},    // the space left out
        {"DATA\\DISTEA~1.BMP", "Data/distance_table.bmp"},   // made elsewhere: letters in order
        {"DISTEA~1.BMP", nullptr},              // ... in two names here: neither
        {"DISTAN~3.BMP", nullptr},              // no third
        {"DIST~1.TXT", nullptr},                // wrong extension
        {"AB.C", "ab.c"},                       // a short name is its own
        {"NOSUCH.DAT", nullptr},
        {"DATA\\NOSUCH\\X.DAT", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const std::string given = at(c.given);
        const std::string got = vpc::dos_file_name(given);
        if (c.found) {
            EXPECT_EQ(fs::path(got).lexically_normal(), (dir_ / c.found).lexically_normal());
            EXPECT_TRUE(fs::exists(got));
        } else {
            // A name that stands for nothing stays as given, separators made '/'.
            std::string want = given;
            for (char& ch : want)
                if (ch == '\\') ch = '/';
            EXPECT_EQ(got, want);
        }
    }
}

TEST_F(DosNames, RelativeNamesFromTheCurrentFolder) {
    const fs::path old = fs::current_path();
    fs::current_path(dir_);
    EXPECT_EQ(vpc::dos_file_name("DATA\\PALETTE.PAL"), "Data/palette.pal");
    EXPECT_EQ(vpc::dos_file_name("GFXLIB.H"), "gfxlib.h");
    EXPECT_EQ(vpc::dos_file_name("NEW.SAV"), "NEW.SAV");
    // A new file goes into the folder its name finds in any case; with a
    // folder missing the name stays as given.
    EXPECT_EQ(vpc::dos_file_name("DATA\\NEW.SAV"), "Data/NEW.SAV");
    EXPECT_EQ(vpc::dos_file_name("data\\LEVELS\\SAVE1.DAT"), "Data/levels/SAVE1.DAT");
    EXPECT_EQ(vpc::dos_file_name("NODIR\\NEW.SAV"), "NODIR/NEW.SAV");
    EXPECT_EQ(vpc::dos_file_name(""), "");
    fs::current_path(old);
}

} // namespace
