// The tools: the PCX writer against the library's reader, the pictures that
// tvpics draws and their palette, and the four converters with their
// command lines and their refusals of bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "convert_lib.h"
#include "gamelib/graph2.h"
#include "pcxwrite.h"
#include "pngio.h"
#include "sound_files.h"
#include "tvpics_draw.h"
#include "vpc/machine.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace tvtools;

// A scratch directory of the test's own, emptied at the start.
class ToolsTest : public ::testing::Test {
protected:
    // The machine behind the vpc calls is not part of the fixture object, so a new fixture alone
    // would not clear it; it is reset before each test of this class.
    void SetUp() override
    {
        vpc::reset();
        vpc::set_console_echo(false);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite and test name together make the directory unique per test, so tests run side by
        // side in separate processes do not meet in the same files.
        dir_ = fs::path(::testing::TempDir()) /
               (std::string("tv_tools_") + info->test_suite_name() + "_" + info->name());
        // A run that was killed never reached TearDown and may have left files here. remove_all
        // accepts a path that does not exist, so the first run passes too.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // ASSERT macros need a void function, so a failed read is only recorded and the test goes on
    // with whatever data holds. Callers that index into the result therefore assert its size
    // first.
    Bytes read(const std::string& name) const
    {
        Bytes data;
        std::string error;
        EXPECT_TRUE(read_file(path(name), &data, &error)) << error;
        return data;
    }

    // The ASSERT leaves only this helper, not the calling test: after a failed write the test is
    // marked as failed but still runs on.
    void write(const std::string& name, const Bytes& data) const
    {
        std::string error;
        ASSERT_TRUE(write_file(path(name), data, &error)) << error;
    }

    // Runs converter `tool` with `args` as its command line.
    int run(const std::string& tool, const std::vector<std::string>& args)
    {
        // The tool's name takes the place of argv[0], so the converter sees its own arguments from
        // index 1. The pointers borrow from tool and args, which outlive the call; the array has
        // no closing null, only the count.
        std::vector<const char*> argv = {tool.c_str()};
        for (const auto& a : args) argv.push_back(a.c_str());
        // The texts always belong to the latest run. A test that needs an earlier run's messages
        // has to check them before it calls run again.
        out_.clear();
        err_.clear();
        return converter_main(tool, static_cast<int>(argv.size()), argv.data(), &out_, &err_);
    }

    fs::path dir_;
    std::string out_, err_;
};

// A picture that exercises the run-length coder: runs longer than 63, runs
// that would cross a row end, single pixels of 192 and above, every value.
Bytes coder_fixture()
{
    // The kind of row is chosen by y % 4, so each kind comes fifty times in the 200 rows.
    Bytes px(PIC_PIXELS);
    for (int y = 0; y < PIC_HEIGHT; ++y)
        for (int x = 0; x < PIC_WIDTH; ++x) {
            uint8_t v;
            // The colour is 200 to 206, so even a single pixel needs a count byte. A row of 320
            // splits into five runs of 63 and one of 5.
            if (y % 4 == 0) v = static_cast<uint8_t>(200 + y % 7);   // whole row one colour
            else if (y % 4 == 1) v = static_cast<uint8_t>((x + y) & 0xFF);   // no runs at all
            else if (y % 4 == 2) v = static_cast<uint8_t>(x < 100 ? 191 : (x < 250 ? 192 : 255));
            else v = static_cast<uint8_t>(x / 37 * 29);
            px[y * PIC_WIDTH + x] = v;
        }
    return px;
}

Bytes palette_fixture()
{
    // Every component is widened from six bits, so shifting it right by two gives back the exact
    // DAC value. Entries i and i + 64 have the same colour, so a round trip that matched by colour
    // instead of carrying the index could not give back every pixel.
    Bytes pal(768);
    for (int i = 0; i < 256; ++i) {
        pal[i * 3] = pal6_to_8(static_cast<uint8_t>(i & 63));
        pal[i * 3 + 1] = pal6_to_8(static_cast<uint8_t>((i * 5) & 63));
        pal[i * 3 + 2] = pal6_to_8(static_cast<uint8_t>(63 - (i & 63)));
    }
    return pal;
}

// Walks the coded pixels of a PCX file row by row; false if a run crosses
// the end of a row or the data does not hold exactly 200 rows.
bool rows_coded_separately(const Bytes& file)
{
    // Needs a file with at least a header, a marker and a palette, because the subtraction below
    // is unsigned and would wrap. The caller asserts the size first.
    size_t pos = PCX_HEADER_SIZE;
    const size_t end = file.size() - PCX_PALETTE_SIZE - 1;
    for (int y = 0; y < PIC_HEIGHT; ++y) {
        int x = 0;
        while (x < PIC_WIDTH) {
            if (pos >= end) return false;
            const uint8_t b = file[pos++];
            int n = 1;
            // From 192 up the low six bits are a run length and the next byte is the colour: 197
            // means five pixels. Below 192 the byte itself is one pixel.
            if (b >= 192) {
                n = b - 192;
                // Stepping over the colour may carry pos beyond end. No check is needed here,
                // since either the next pass or the final comparison then returns false.
                ++pos;
            }
            x += n;
        }
        // A run across the row's end shows as an overshoot: at x = 315 a run of 10 gives 325, not
        // 320.
        if (x != PIC_WIDTH) return false;
    }
    // Codes left over after the last row are an error as well, so the marker must follow the last
    // code directly.
    return pos == end;
}

// --- the PCX writer ------------------------------------------------------------

TEST(PcxWriter, SixBitComponentsWidenToEightBits)
{
    // The values fit (v << 2) | (v >> 4): 32 gives 128 + 2 = 130 and 63 gives 252 + 3 = 255.
    // Filling the low bits from the high ones makes full brightness reach 255 instead of 252.
    EXPECT_EQ(pal6_to_8(0), 0);
    EXPECT_EQ(pal6_to_8(63), 255);
    EXPECT_EQ(pal6_to_8(32), 130);
    EXPECT_EQ(pal6_to_8(1), 4);
    // The way back is a plain shift, and no six-bit value may change on the round trip.
    for (int v = 0; v < 64; ++v) EXPECT_EQ(pal6_to_8(static_cast<uint8_t>(v)) >> 2, v);
}

TEST(PcxWriter, HeaderRowsAndPaletteHaveTheReadersLayout)
{
    const Bytes px = coder_fixture(), pal = palette_fixture();
    const Bytes file = pcx_encode(px.data(), pal.data());
    ASSERT_GT(file.size(), static_cast<size_t>(PCX_HEADER_SIZE + 769));
    // Each entry is offset, size in bytes and expected value. The header stores the last column
    // and row, inclusive, hence 319 and 199, while bytes per line at 66 is the full 320.
    const struct {
        int at, size, value;
    } fields[] = {{0, 1, 10}, {1, 1, 5},   {2, 1, 1},    {3, 1, 8},  {4, 2, 0}, {6, 2, 0},
                  {8, 2, 319}, {10, 2, 199}, {65, 1, 1}, {66, 2, 320}, {68, 2, 1}};
    for (const auto& f : fields) {
        // Words are stored low byte first: 319 is 0x3F followed by 0x01.
        const int v = f.size == 1 ? file[f.at] : file[f.at] | (file[f.at + 1] << 8);
        EXPECT_EQ(v, f.value) << "header byte " << f.at;
    }
    // The coded pixels vary in length, so marker and palette are found by counting back from the
    // end: 768 bytes of palette and one of marker.
    EXPECT_EQ(file[file.size() - 769], PCX_PALETTE_MARKER);
    EXPECT_TRUE(std::equal(pal.begin(), pal.end(), file.end() - 768));
    EXPECT_TRUE(rows_coded_separately(file));
}

TEST_F(ToolsTest, LibraryLoaderReadsWrittenPictureExactly)
{
    const Bytes px = coder_fixture(), pal = palette_fixture();
    std::string error;
    ASSERT_TRUE(pcx_write(path("fixture.pcx"), px.data(), pal.data(), &error)) << error;

    pcx_picture pic;
    // PCX_init comes before the load and PCX_delete after the last look at pic.buffer.
    PCX_init(&pic);
    PCX_load(path("fixture.pcx").c_str(), &pic, 1);
    int wrong = 0;
    // Both sides are compared as bytes, whatever the sign of the buffer's element type. Mismatches
    // are counted, so a bad decode gives one failure and not up to 64000.
    for (int i = 0; i < PIC_PIXELS; ++i) wrong += static_cast<uint8_t>(pic.buffer[i]) != px[i];
    EXPECT_EQ(wrong, 0);
    // The loader leaves the byte after the last pixel code behind the picture. Finding the marker
    // there shows that the codes fill the picture exactly, with none missing or left over.
    EXPECT_EQ(static_cast<uint8_t>(pic.buffer[PIC_PIXELS]), PCX_PALETTE_MARKER);
    for (int i = 0; i < 256; ++i) {
        uint8_t dac[3];
        vpc::dac_read(i, dac);
        // The file holds eight-bit components, while the DAC and the loader's palette hold six
        // bits. The load must have filled both.
        const uint8_t want[3] = {static_cast<uint8_t>(pal[i * 3] >> 2),
                                 static_cast<uint8_t>(pal[i * 3 + 1] >> 2),
                                 static_cast<uint8_t>(pal[i * 3 + 2] >> 2)};
        EXPECT_EQ(pic.palette[i].red, want[0]) << "entry " << i;
        EXPECT_EQ(pic.palette[i].green, want[1]) << "entry " << i;
        EXPECT_EQ(pic.palette[i].blue, want[2]) << "entry " << i;
        EXPECT_EQ(dac[0], want[0]);
        EXPECT_EQ(dac[1], want[1]);
        EXPECT_EQ(dac[2], want[2]);
    }
    PCX_delete(&pic);
}

TEST(PcxWriter, ToolReaderRefusesWhatIsNotAPicture)
{
    const Bytes good = pcx_encode(coder_fixture().data(), palette_fixture().data());
    struct Case {
        const char* what;
        Bytes data;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // Each case starts again from the good file and spoils one thing, so a refusal can only come
    // from that one check.
    Bytes b = good;
    b[0] = 'P';
    cases.push_back({"maker mark", b});
    b = good;
    b[3] = 4;
    cases.push_back({"4 bits", b});
    b = good;
    // The last column becomes 0x027F = 639, which makes the width 640.
    b[8] = 0x7F;
    b[9] = 0x02;   // 640 wide
    cases.push_back({"size", b});
    b = good;
    b[b.size() - 769] = 0;
    cases.push_back({"no palette marker", b});
    // The marker and a full palette are put back behind the cut, so the file looks complete at its
    // end and only the count of pixels is wrong.
    b = Bytes(good.begin(), good.begin() + 2000);
    b.push_back(PCX_PALETTE_MARKER);
    b.insert(b.end(), 768, 0);
    cases.push_back({"pixels cut short", b});
    for (const Case& c : cases) {
        Bytes px(PIC_PIXELS), pal(768);
        std::string error;
        EXPECT_FALSE(pcx_decode(c.data, px.data(), pal.data(), &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // The unchanged file must still decode; without this a reader that refused everything would
    // pass the cases above.
    Bytes px(PIC_PIXELS), pal(768);
    std::string error;
    EXPECT_TRUE(pcx_decode(good, px.data(), pal.data(), &error)) << error;
    EXPECT_EQ(px, coder_fixture());
}

// The widest coding (every pixel of 192 or more, no two alike side by side:
// two bytes a pixel) and the narrowest (one colour: six codes a row) come
// out whole, at their exact sizes, and decode to the picture.
TEST(PcxWriter, WidestAndNarrowestCodingsRoundTrip)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        uint8_t (*pixel)(int i);
        size_t coded;   // bytes between header and marker
    };
    // Adding the row number makes equal pixels meet at a row's end: pixels 319 and 320 are both
    // 193. A coder that joined them into one run would come out shorter than the 128000 bytes
    // expected. The single colour needs 6 codes of 2 bytes in each of 200 rows, 2400 bytes.
    const Case cases[] = {
        {"two bytes a pixel", [](int i) { return static_cast<uint8_t>(192 + (i + i / PIC_WIDTH) % 2); },
         2u * PIC_PIXELS},
        {"one colour", [](int) { return uint8_t{200}; }, 6u * 2 * PIC_HEIGHT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes px(PIC_PIXELS);
        for (int i = 0; i < PIC_PIXELS; ++i) px[static_cast<size_t>(i)] = c.pixel(i);
        const Bytes pal = palette_fixture();
        const Bytes file = pcx_encode(px.data(), pal.data());
        // The exact size is asserted before the marker is looked up at its computed offset.
        ASSERT_EQ(file.size(), PCX_HEADER_SIZE + c.coded + 1 + PCX_PALETTE_SIZE);
        EXPECT_EQ(file[PCX_HEADER_SIZE + c.coded], PCX_PALETTE_MARKER);
        Bytes back(PIC_PIXELS), back_pal(768);
        std::string error;
        ASSERT_TRUE(pcx_decode(file, back.data(), back_pal.data(), &error)) << error;
        EXPECT_EQ(back, px);
        EXPECT_EQ(back_pal, pal);
    }
}

// Rows wider than the picture (bytes per line above 320): pixel n of the
// codes is column n % bpl of row n / bpl, the columns from 320 on are
// dropped, and runs go on across the ends of rows.  Checked against that
// rule applied pixel by pixel.
TEST(PcxWriter, ToolReaderFollowsRowsOfAnyWidth)
{
    // 320 has no padding, 640 drops half of each row, and 32767 is the largest value a signed
    // 16-bit field can hold.
    for (int bpl : {320, 321, 327, 384, 640, 32767}) {
        SCOPED_TRACE("bytes per line " + std::to_string(bpl));
        Bytes file = pcx_encode(coder_fixture().data(), palette_fixture().data());
        // Only the header of the encoded file is kept; the codes are built anew below for the
        // wider rows.
        file.resize(PCX_HEADER_SIZE);
        // Low byte first: 327 is stored as 0x47, 0x01.
        file[66] = static_cast<uint8_t>(bpl & 0xFF);
        file[67] = static_cast<uint8_t>(bpl >> 8);
        // Codes for bpl * 200 pixels: runs of every length 0..63 (so that
        // many cross a row's end or its padding) between single pixels.
        const long total = static_cast<long>(bpl) * PIC_HEIGHT;
        Bytes want(PIC_PIXELS, 0);
        long n = 0;
        unsigned k = 0;
        // Lays count pixels of v by the plain rule and moves n on. With 327 bytes per line, pixel
        // 322 is in column 322 and is dropped, while pixel 330 is column 3 of row 1 and goes to
        // want[323]. Whatever the last run holds beyond total is ignored.
        auto put = [&](long count, uint8_t v) {
            for (long i = 0; i < count && n < total; ++i, ++n)
                if (n % bpl < PIC_WIDTH) want[static_cast<size_t>(n / bpl * PIC_WIDTH + n % bpl)] = v;
        };
        while (n < total) {
            ++k;
            const uint8_t v = static_cast<uint8_t>(k * 29);
            // A value of 192 or more would be read as a run length, so only smaller ones may stand
            // alone. k = 3 gives the single byte 87, and k = 7 gives 203 as a run of 7.
            if (k % 3 == 0 && v < 192) {
                file.push_back(v);
                put(1, v);
            } else {
                // A length of 0 does occur, at k = 64: the code takes two bytes and yields no
                // pixel, and the reader has to get past it. For the widest rows, over six million
                // pixels, full runs keep the number of codes down.
                const long count = bpl > 1000 ? 63 : k % 64;
                file.push_back(static_cast<uint8_t>(192 + count));
                file.push_back(v);
                put(count, v);
            }
        }
        file.push_back(PCX_PALETTE_MARKER);
        const Bytes pal = palette_fixture();
        file.insert(file.end(), pal.begin(), pal.end());

        // Bytes behind the picture show a write past its end.
        Bytes px(PIC_PIXELS + 65536, 0xEE), got_pal(768);
        std::string error;
        ASSERT_TRUE(pcx_decode(file, px.data(), got_pal.data(), &error)) << error;
        for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(px[i], want[i]) << "pixel " << i;
        for (size_t i = want.size(); i < px.size(); ++i) ASSERT_EQ(px[i], 0xEE) << "byte " << i << " past the picture";
        EXPECT_EQ(got_pal, pal);
        // One code fewer: the pixels end early.
        Bytes cut = file;
        // The range ends 769 bytes from the end, so the two bytes just before the marker go while
        // marker and palette stay where the reader looks for them.
        cut.erase(cut.end() - 771, cut.end() - 769);
        EXPECT_FALSE(pcx_decode(cut, px.data(), got_pal.data(), &error));
    }
}

// --- the pictures ----------------------------------------------------------------

TEST(Pictures, AreTheSameEveryTimeAndShareOnePalette)
{
    // Each picture is drawn twice into separate buffers, so anything that depends on earlier calls
    // or on old buffer contents shows as a difference.
    Bytes first[PIC_COUNT];
    Bytes pal0(768);
    for (int id = 0; id < PIC_COUNT; ++id) {
        Bytes px(PIC_PIXELS), pal(768), again(PIC_PIXELS), pal_again(768);
        make_picture(static_cast<pic_id>(id), px.data(), pal.data());
        make_picture(static_cast<pic_id>(id), again.data(), pal_again.data());
        EXPECT_EQ(px, again) << pic_file_name(static_cast<pic_id>(id));
        EXPECT_EQ(pal, pal_again);
        // Picture 0 sets the palette that all the others, and pics_palette8 below, must match.
        if (id == 0) pal0 = pal;
        EXPECT_EQ(pal, pal0) << pic_file_name(static_cast<pic_id>(id));
        first[id] = px;
    }
    // Guards against a make_picture that ignores its id, which would pass every check in the loop.
    EXPECT_NE(first[PIC_TITLE], first[PIC_MENU]);
    Bytes shared(768);
    pics_palette8(shared.data());
    EXPECT_EQ(shared, pal0);
}

TEST(Pictures, KeepTheColoursTheProgramDrawsWith)
{
    // The program's texts (55, 57, 59, 78), the well outlines (2) and the
    // canvas white (15) are the BIOS default colours.
    vpc::reset();
    setvmode(0x13);
    Bytes pal(768);
    pics_palette6(pal.data());
    // The reference colours are read from a machine freshly reset and set to mode 13h, so they do
    // not depend on anything pics_palette6 may have done to the DAC.
    vpc::reset();
    setvmode(0x13);
    for (int c : {0, 2, 15, 55, 57, 59, 78}) {
        uint8_t dac[3];
        vpc::dac_read(c, dac);
        // Both sides are six-bit values here, so they are compared without a shift.
        EXPECT_EQ(pal[c * 3], dac[0]) << "colour " << c;
        EXPECT_EQ(pal[c * 3 + 1], dac[1]) << "colour " << c;
        EXPECT_EQ(pal[c * 3 + 2], dac[2]) << "colour " << c;
    }
}

TEST(Pictures, MenuLeavesTheProgramsPlacesFree)
{
    Bytes px(PIC_PIXELS), pal(768);
    make_picture(PIC_MENU, px.data(), pal.data());
    auto at = [&](int x, int y) { return px[y * PIC_WIDTH + x]; };
    int not_white = 0;
    for (int y = MENU_BAR_ROWS; y < PIC_HEIGHT; ++y)
        for (int x = 0; x < PIC_WIDTH; ++x) not_white += at(x, y) != CANVAS_COLOR;
    EXPECT_EQ(not_white, 0) << "the canvas rows must be a cleared canvas";
    // black boxes behind the opaque texts: label and prompt, readout
    const struct {
        // Both corners belong to the box, here and in the zones below: rows 16 to 23 are the eight
        // rows of one line of text.
        const char* what;
        int x1, y1, x2, y2;
    } boxes[] = {{"title label and prompt", 8, 16, 112, 23}, {"coordinate readout", 198, 20, 317, 27}};
    for (const auto& b : boxes) {
        int lit = 0;
        for (int y = b.y1; y <= b.y2; ++y)
            for (int x = b.x1; x <= b.x2; ++x) lit += at(x, y) != 0;
        EXPECT_EQ(lit, 0) << b.what;
    }
    // every icon zone holds a drawn icon: more than its button face
    const struct {
        const char* what;
        int x1, y1, x2, y2;
    } zones[] = {{"about", 2, 2, 23, 13},        {"clear", 28, 2, 53, 13},
                 {"left arrow", 124, 15, 153, 23}, {"right arrow", 161, 15, 189, 23},
                 {"save", 225, 5, 248, 15},      {"load", 257, 5, 279, 15}};
    for (const auto& z : zones) {
        // A colour counts towards distinct only when its tally is still zero, that is, at its
        // first pixel in the zone. Three means the face and at least two other colours.
        int colours[256] = {};
        int distinct = 0;
        for (int y = z.y1; y <= z.y2; ++y)
            for (int x = z.x1; x <= z.x2; ++x) distinct += colours[at(x, y)]++ == 0;
        EXPECT_GE(distinct, 3) << z.what;
        // the zone's edge is its button's edge: the pixel just outside differs
        EXPECT_NE(at(z.x1, z.y1 + 3), at(z.x1 - 1, z.y1 + 3)) << z.what;
        // The edges are sampled three rows below the zone's top, clear of its corners. For "about"
        // the left pair is (2, 5) against (1, 5), the right pair (23, 5) against (24, 5).
        EXPECT_NE(at(z.x2, z.y1 + 3), at(z.x2 + 1, z.y1 + 3)) << z.what;
    }
}

TEST(Pictures, EyeFramesAreOpaqueEyesInTheirCells)
{
    Bytes px(PIC_PIXELS), pal(768);
    make_picture(PIC_EYES, px.data(), pal.data());
    auto at = [&](int x, int y) { return px[y * PIC_WIDTH + x]; };
    Bytes frames[3];
    for (int f = 0; f < 3; ++f) {
        // Cells are 16 pixels wide with one pixel between them and one in front, so the frames
        // begin at x = 1, 18 and 35.
        const int x0 = 17 * f + 1, y0 = 1;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) frames[f].push_back(at(x0 + x, y0 + y));
        // round: the corners are transparent, the middle of the eye is not
        EXPECT_EQ(frames[f][0], 0) << "frame " << f;
        EXPECT_EQ(frames[f][15 * 16 + 15], 0) << "frame " << f;
        // The inner 8 x 8 pixels must have no colour 0 at all, or the background would show
        // through the eye.
        int transparent_inside = 0;
        for (int y = 4; y < 12; ++y)
            for (int x = 4; x < 12; ++x) transparent_inside += frames[f][y * 16 + x] == 0;
        EXPECT_EQ(transparent_inside, 0) << "frame " << f;
        // the white of the eye is drawn, not left as colour 0
        int white = 0;
        // Colour 15 is the white; more than 60 of the frame's 256 pixels must have it.
        for (uint8_t c : frames[f]) white += c == 15;
        EXPECT_GT(white, 60) << "frame " << f;
    }
    // All three pairs are compared, because 0 differing from 1 and 1 from 2 does not rule out that
    // 0 equals 2.
    EXPECT_NE(frames[0], frames[1]);
    EXPECT_NE(frames[1], frames[2]);
    EXPECT_NE(frames[0], frames[2]);
}

TEST(Pictures, TitleLeavesPressAnyKeyReadable)
{
    // "Press Any Key" goes at (150, 180) in colour 78; no pixel behind it may
    // be near that colour.
    Bytes px(PIC_PIXELS), pal(768);
    make_picture(PIC_TITLE, px.data(), pal.data());
    // Squared distance between two palette entries in eight-bit components. The palette bytes are
    // promoted to int, so negative differences come out right.
    auto dist2 = [&](int a, int b) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d += (pal[a * 3 + k] - pal[b * 3 + k]) * (pal[a * 3 + k] - pal[b * 3 + k]);
        return d;
    };
    int close = 0;
    // Thirteen characters of 8 x 8 pixels cover x 150 to 253 and y 180 to 187. A pixel is too
    // close when its distance is below 100; both sides are squared, so no root is needed.
    for (int y = 180; y < 188; ++y)
        for (int x = 150; x < 150 + 13 * 8; ++x) close += dist2(px[y * PIC_WIDTH + x], 78) < 100 * 100;
    EXPECT_EQ(close, 0);
}

TEST(Pictures, IconHasItsSizeAndRoundedCorners)
{
    for (int size : {64, 48}) {
        std::vector<uint8_t> rgba;
        make_icon(size, &rgba);
        ASSERT_EQ(rgba.size(), static_cast<size_t>(size * size * 4));
        EXPECT_EQ(rgba[3], 0) << size;                                   // corner transparent
        // Alpha is the fourth byte of a pixel. For size 64 the middle is pixel 32 * 64 + 32 =
        // 2080, so its alpha is byte 8323.
        EXPECT_EQ(rgba[((size / 2) * size + size / 2) * 4 + 3], 255) << size;   // middle opaque
    }
}

// --- converters ----------------------------------------------------------------------

Bytes canvas_fixture()
{
    Bytes data(NSI_SIZE);
    // The step of 7 makes neighbours in a column differ, and k / 164 shifts each column by one
    // more, so swapped rows and columns or a slipped column show up. Byte 164, the top of column
    // 1, is (1148 + 1) & 0xFF = 125.
    for (int k = 0; k < NSI_SIZE; ++k) data[k] = static_cast<uint8_t>((k * 7 + k / 164) & 0xFF);
    return data;
}

TEST_F(ToolsTest, CanvasFileRoundTripsThroughPng)
{
    const Bytes canvas = canvas_fixture();
    write("in.NSI", canvas);
    ASSERT_EQ(run("nsi2png", {path("in.NSI"), path("canvas.png")}), 0) << err_;

    png_picture pic;
    std::string error;
    ASSERT_TRUE(png_load(path("canvas.png"), &pic, &error)) << error;
    ASSERT_EQ(pic.width, CANVAS_WIDTH);
    ASSERT_EQ(pic.height, CANVAS_HEIGHT);
    // The indices are compared below, so the PNG must really be paletted and not just show the
    // right colours.
    ASSERT_TRUE(pic.paletted);
    // column by column: byte k is pixel (k / 164, k % 164) of the canvas
    for (int k : {0, 1, 163, 164, 165, 52479, 12345})
        EXPECT_EQ(pic.indices[(k % 164) * 320 + k / 164], canvas[k]) << "byte " << k;
    Bytes pal(768);
    pics_palette8(pal.data());
    // Byte 1000 is column 6, row 16, with the value 7006 & 0xFF = 94. The colours shown must be
    // the shared palette's entry 94.
    const int k = 1000, c = canvas[k];
    const uint8_t* rgba = &pic.rgba[((k % 164) * 320 + k / 164) * 4];
    EXPECT_EQ(rgba[0], pal[c * 3]);
    EXPECT_EQ(rgba[1], pal[c * 3 + 1]);
    EXPECT_EQ(rgba[2], pal[c * 3 + 2]);

    ASSERT_EQ(run("png2nsi", {path("canvas.png"), path("back.NSI")}), 0) << err_;
    EXPECT_EQ(read("back.NSI"), canvas) << "every index comes back, black 0 and 16 too";
}

TEST_F(ToolsTest, CanvasRoundTripWithAPicturesPalette)
{
    const Bytes canvas = canvas_fixture();
    write("in.NSI", canvas);
    const Bytes pal = palette_fixture();
    std::string error;
    // Only this file's palette matters to the converters; its pixels are just there to make it a
    // whole PCX file.
    ASSERT_TRUE(pcx_write(path("pal.pcx"), coder_fixture().data(), pal.data(), &error));
    ASSERT_EQ(run("nsi2png", {path("in.NSI"), path("c.png"), "--palette", path("pal.pcx")}), 0) << err_;
    png_picture pic;
    ASSERT_TRUE(png_load(path("c.png"), &pic, &error)) << error;
    // Byte 0 is colour 0, which is full blue in the fixture and black in the default palette, so
    // the check fails if --palette is ignored.
    const int c = canvas[0];
    EXPECT_EQ(pic.rgba[0], pal[c * 3]);
    EXPECT_EQ(pic.rgba[1], pal[c * 3 + 1]);
    EXPECT_EQ(pic.rgba[2], pal[c * 3 + 2]);
    // The option stands before the file names here and after them above; both places must work.
    ASSERT_EQ(run("png2nsi", {"--palette", path("pal.pcx"), path("c.png"), path("back.NSI")}), 0) << err_;
    EXPECT_EQ(read("back.NSI"), canvas);
}

TEST_F(ToolsTest, ShortAndLongCanvasFilesReadAsTheEditorLoadsThem)
{
    Bytes shorter(1000, 3);
    write("short.NSI", shorter);
    // A short file is still converted with status 0; the notice goes to the error text only.
    ASSERT_EQ(run("nsi2png", {path("short.NSI"), path("short.png")}), 0) << err_;
    EXPECT_NE(err_.find("255"), std::string::npos) << err_;
    png_picture pic;
    std::string error;
    ASSERT_TRUE(png_load(path("short.png"), &pic, &error)) << error;
    // Byte 999, the last one present, is column 6, row 15. Byte 1000 is the pixel right below it
    // and the first to be filled in.
    EXPECT_EQ(pic.indices[(999 % 164) * 320 + 999 / 164], 3);
    EXPECT_EQ(pic.indices[(1000 % 164) * 320 + 1000 / 164], NSI_MISSING);
    EXPECT_EQ(pic.indices[163 * 320 + 319], NSI_MISSING);

    write("empty.NSI", {});
    ASSERT_EQ(run("nsi2png", {path("empty.NSI"), path("empty.png")}), 0) << err_;
    ASSERT_TRUE(png_load(path("empty.png"), &pic, &error)) << error;
    // With no data at all, each of the 52480 pixels must be the fill colour.
    EXPECT_EQ(std::count(pic.indices.begin(), pic.indices.end(), NSI_MISSING), NSI_SIZE);

    Bytes longer = canvas_fixture();
    // The 500 extra bytes must be dropped, so the way back gives exactly the first NSI_SIZE bytes.
    longer.insert(longer.end(), 500, 9);
    write("long.NSI", longer);
    ASSERT_EQ(run("nsi2png", {path("long.NSI"), path("long.png")}), 0) << err_;
    ASSERT_EQ(run("png2nsi", {path("long.png"), path("long2.NSI")}), 0) << err_;
    EXPECT_EQ(read("long2.NSI"), canvas_fixture());
}

TEST_F(ToolsTest, DirectColourImagesTakeTheNearestPaletteColour)
{
    Bytes pal(768);
    pics_palette8(pal.data());
    // 3 x 2 RGBA image: exact colour 4, colour 14 a little off, pure white,
    // mid grey, fully transparent (laid over white), and half-transparent red.
    const uint8_t rgba[] = {pal[12], pal[13], pal[14], 255,  static_cast<uint8_t>(pal[42] - 3),
                            pal[43], static_cast<uint8_t>(pal[44] + 2), 255, 255, 255, 255, 255,
                            130, 130, 130, 255, 0, 0, 0, 0, 255, 0, 0, 128};
    std::string error;
    ASSERT_TRUE(png_save_rgba(path("small.png"), 3, 2, rgba, &error)) << error;
    ASSERT_EQ(run("png2nsi", {path("small.png"), path("small.NSI")}), 0) << err_;
    EXPECT_NE(err_.find("padded"), std::string::npos) << err_;
    const Bytes nsi = read("small.NSI");
    ASSERT_EQ(nsi.size(), static_cast<size_t>(NSI_SIZE));
    // The canvas file runs down the columns, so x is multiplied by the height: (1, 0) is byte 164.
    auto pixel = [&](int x, int y) { return nsi[x * CANVAS_HEIGHT + y]; };
    EXPECT_EQ(pixel(0, 0), 4);
    EXPECT_EQ(pixel(1, 0), 14);
    EXPECT_EQ(pixel(2, 0), 15);
    EXPECT_EQ(pixel(0, 1), nearest_color(pal.data(), 130, 130, 130));
    EXPECT_EQ(pixel(1, 1), 15) << "transparent lies over the white canvas";
    // Half-transparent red is laid over white: red stays 255, while green and blue keep 255 - 128
    // = 127 of the white.
    EXPECT_EQ(pixel(2, 1), nearest_color(pal.data(), 255, 127, 127));
    // The three samples are the first column right of the 3 x 2 image, the first row below it and
    // the far corner of the canvas.
    EXPECT_EQ(pixel(3, 0), NSI_PAD);
    EXPECT_EQ(pixel(0, 2), NSI_PAD);
    EXPECT_EQ(pixel(319, 163), NSI_PAD);
}

TEST_F(ToolsTest, LargeImagesAreCroppedToTheirTopLeft)
{
    const int w = 400, h = 200;
    std::vector<uint8_t> rgba(w * h * 4, 0);
    Bytes pal(768);
    pics_palette8(pal.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The pattern uses colours 1 to 14 only, so a single 40 in the result shows that
            // something beyond the canvas got in.
            const int c = (x >= 320 || y >= 164) ? 40 : 1 + (x + y) % 14;   // red beyond the canvas
            for (int k = 0; k < 3; ++k) rgba[(y * w + x) * 4 + k] = pal[c * 3 + k];
            rgba[(y * w + x) * 4 + 3] = 255;
        }
    std::string error;
    ASSERT_TRUE(png_save_rgba(path("big.png"), w, h, rgba.data(), &error)) << error;
    ASSERT_EQ(run("png2nsi", {path("big.png"), path("big.NSI")}), 0) << err_;
    EXPECT_NE(err_.find("cropped"), std::string::npos) << err_;
    const Bytes nsi = read("big.NSI");
    ASSERT_EQ(nsi.size(), static_cast<size_t>(NSI_SIZE));
    int wrong = 0;
    // Here k / 164 is x and k % 164 is y: byte 165 is pixel (1, 1) and must be 1 + 2 = 3.
    for (int k = 0; k < NSI_SIZE; ++k) wrong += nsi[k] != 1 + (k / 164 + k % 164) % 14;
    EXPECT_EQ(wrong, 0);
}

// A screenshot is a whole screen: its canvas is rows 36..199, the menu bar
// above them is no part of it.  Any other size keeps its top left (above).
TEST_F(ToolsTest, AWholeScreenGivesItsCanvasRows)
{
    const int w = 320, h = 200;
    std::vector<uint8_t> rgba(w * h * 4, 0);
    Bytes pal(768);
    pics_palette8(pal.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The pattern is counted from row 36, so canvas row 0 starts with colour 1. Had the
            // top left been kept, the first 36 rows of the result would be 40.
            const int c = y < 36 ? 40 : 1 + (x + y - 36) % 14;   // red menu bar
            for (int k = 0; k < 3; ++k) rgba[(y * w + x) * 4 + k] = pal[c * 3 + k];
            rgba[(y * w + x) * 4 + 3] = 255;
        }
    std::string error;
    ASSERT_TRUE(png_save_rgba(path("screen.png"), w, h, rgba.data(), &error)) << error;
    ASSERT_EQ(run("png2nsi", {path("screen.png"), path("screen.NSI")}), 0) << err_;
    EXPECT_NE(err_.find("whole screen"), std::string::npos) << err_;
    const Bytes nsi = read("screen.NSI");
    ASSERT_EQ(nsi.size(), static_cast<size_t>(NSI_SIZE));
    int wrong = 0;
    for (int k = 0; k < NSI_SIZE; ++k) wrong += nsi[k] != 1 + (k / 164 + k % 164) % 14;
    EXPECT_EQ(wrong, 0);
}

TEST(NearestColour, TiesGoToThePreferredThenTheLowestIndex)
{
    Bytes pal(768, 0);
    pal[5 * 3] = 200;   // entry 5 reddish; everything else black
    // Every entry but 5 matches black exactly, so the lowest index wins until the next call names
    // 16 as preferred.
    EXPECT_EQ(nearest_color(pal.data(), 0, 0, 0), 0);
    EXPECT_EQ(nearest_color(pal.data(), 0, 0, 0, 16), 16);
    EXPECT_EQ(nearest_color(pal.data(), 0, 0, 0, 5), 0) << "a preferred colour that is not nearest loses";
    EXPECT_EQ(nearest_color(pal.data(), 190, 10, 0), 5);
    // 90 is 90 away from black and 110 away from entry 5; at 110 the two distances change places.
    // The switch lies halfway, at 100.
    EXPECT_EQ(nearest_color(pal.data(), 90, 0, 0), 0);
    EXPECT_EQ(nearest_color(pal.data(), 110, 0, 0), 5);
}

TEST_F(ToolsTest, PicturesRoundTripThroughPng)
{
    Bytes px(PIC_PIXELS), pal(768);
    make_picture(PIC_TITLE, px.data(), pal.data());
    std::string error;
    ASSERT_TRUE(pcx_write(path("title.pcx"), px.data(), pal.data(), &error)) << error;
    ASSERT_EQ(run("pcx2png", {path("title.pcx"), path("title.png")}), 0) << err_;
    ASSERT_EQ(run("png2pcx", {path("title.png"), path("again.pcx")}), 0) << err_;
    // The whole files are compared, not just the pictures, so the coding and the palette bytes
    // must come back the same as well.
    EXPECT_EQ(read("again.pcx"), read("title.pcx"));

    // a picture with a palette of its own keeps its indices and colours
    const Bytes own = palette_fixture(), fix = coder_fixture();
    ASSERT_TRUE(png_save_indexed(path("own.png"), PIC_WIDTH, PIC_HEIGHT, fix.data(), own.data(), &error));
    ASSERT_EQ(run("png2pcx", {path("own.png"), path("own.pcx")}), 0) << err_;
    Bytes got(PIC_PIXELS), got_pal(768);
    ASSERT_TRUE(pcx_read(path("own.pcx"), got.data(), got_pal.data(), &error)) << error;
    EXPECT_EQ(got, fix);
    EXPECT_EQ(got_pal, own);
}

TEST_F(ToolsTest, DirectColourPictureMapsToThePicturesPalette)
{
    Bytes pal(768);
    pics_palette8(pal.data());
    // Alpha 0 marks every pixel as transparent; only the first ten are then made opaque.
    std::vector<uint8_t> rgba(PIC_PIXELS * 4, 0);   // all transparent black
    for (int x = 0; x < 10; ++x) {
        for (int k = 0; k < 3; ++k) rgba[x * 4 + k] = pal[44 * 3 + k];   // yellow
        rgba[x * 4 + 3] = 255;
    }
    std::string error;
    ASSERT_TRUE(png_save_rgba(path("rgb.png"), PIC_WIDTH, PIC_HEIGHT, rgba.data(), &error));
    ASSERT_EQ(run("png2pcx", {path("rgb.png"), path("rgb.pcx")}), 0) << err_;
    Bytes got(PIC_PIXELS), got_pal(768);
    ASSERT_TRUE(pcx_read(path("rgb.pcx"), got.data(), got_pal.data(), &error)) << error;
    // The image brings no palette of its own, so the file written must carry the one the pictures
    // share.
    EXPECT_EQ(got_pal, pal);
    EXPECT_EQ(got[0], 44);
    EXPECT_EQ(got[9], 44);
    // This differs from png2nsi, where a transparent pixel takes the white of the canvas.
    EXPECT_EQ(got[10], 0) << "transparent becomes colour 0";
    EXPECT_EQ(got[PIC_PIXELS - 1], 0);
}

TEST_F(ToolsTest, BadInputGivesAMessageAStatusAndNoFile)
{
    write("text.png", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});
    write("text.pcx", Bytes(2000, 'x'));
    write("ok.NSI", canvas_fixture());
    std::string error;
    // Opaque white, 4 x 4. png2nsi would pad an image of this size, so with a bad palette file
    // only the palette can be at fault; png2pcx refuses the size itself.
    const std::vector<uint8_t> small(4 * 4 * 4, 255);
    ASSERT_TRUE(png_save_rgba(path("small.png"), 4, 4, small.data(), &error));
    // a PNG cut short after its header
    std::vector<uint8_t> big(PIC_PIXELS * 4, 77);
    ASSERT_TRUE(png_save_rgba(path("full.png"), PIC_WIDTH, PIC_HEIGHT, big.data(), &error));
    Bytes cut = read("full.png");
    // A PNG signature and header chunk take 8 + 25 = 33 bytes, so 60 bytes keep the size readable
    // while the image data is missing.
    cut.resize(60);
    write("cut.png", cut);

    const struct {
        const char* tool;
        std::vector<std::string> args;   // "@x" is file x of the scratch directory
        // Status 1 stands for files that cannot be read or used, 2 for a command line that is
        // wrong in itself.
        int status;
    } cases[] = {
        {"nsi2png", {"@missing.NSI", "@out"}, 1},
        {"nsi2png", {"@ok.NSI", "@out", "--palette", "@missing.pcx"}, 1},
        {"nsi2png", {"@ok.NSI", "@out", "--palette", "@text.pcx"}, 1},
        {"nsi2png", {"@ok.NSI"}, 2},
        {"nsi2png", {"@ok.NSI", "@out", "--palette"}, 2},
        {"nsi2png", {"@ok.NSI", "@out", "--bogus"}, 2},
        {"png2nsi", {"@missing.png", "@out"}, 1},
        {"png2nsi", {"@text.png", "@out"}, 1},
        {"png2nsi", {"@cut.png", "@out"}, 1},
        {"png2nsi", {"@small.png", "@out", "--palette", "@text.pcx"}, 1},
        {"pcx2png", {"@missing.pcx", "@out"}, 1},
        {"pcx2png", {"@text.pcx", "@out"}, 1},
        {"pcx2png", {"@ok.NSI", "@out"}, 1},
        {"pcx2png", {"@text.pcx", "@out", "--palette", "@text.pcx"}, 2},
        {"png2pcx", {"@small.png", "@out"}, 1},
        {"png2pcx", {"@text.png", "@out"}, 1},
        {"png2pcx", {"@cut.png", "@out"}, 1},
        {"png2pcx", {"@full.png", "@out", "@extra"}, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args;
        std::string shown = c.tool;
        for (const auto& a : c.args) {
            // Options such as --palette have no "@" and pass through unchanged.
            args.push_back(a[0] == '@' ? path(a.substr(1)) : a);
            shown += " " + a;
        }
        EXPECT_EQ(run(c.tool, args), c.status) << shown;
        EXPECT_FALSE(err_.empty()) << shown;
        // Checked after each run, because all cases share the same output name and nothing removes
        // it in between.
        EXPECT_FALSE(fs::exists(path("out"))) << shown;
        EXPECT_FALSE(fs::exists(path("extra"))) << shown;
    }
}

TEST_F(ToolsTest, UnwritableOutputFailsAndLeavesNoFile)
{
    write("ok.NSI", canvas_fixture());
    // The parent directory does not exist, so opening the output must fail although the input is
    // good.
    const std::string out = path("no_such_dir/out.png");
    EXPECT_EQ(run("nsi2png", {path("ok.NSI"), out}), 1);
    EXPECT_NE(err_.find("cannot"), std::string::npos) << err_;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(ToolsTest, EveryConverterExplainsItself)
{
    for (const char* tool : {"nsi2png", "png2nsi", "pcx2png", "png2pcx"}) {
        EXPECT_EQ(run(tool, {"--help"}), 0) << tool;
        EXPECT_NE(out_.find(std::string("Usage: ") + tool), std::string::npos) << out_;
        // Help that was asked for is normal output: it goes to the output text with status 0, and
        // the error text stays empty.
        EXPECT_TRUE(err_.empty()) << tool;
    }
    // run cleared the text of the earlier call, so the help has to be fetched again for this
    // check.
    run("png2nsi", {"--help"});
    EXPECT_NE(out_.find("cropped"), std::string::npos) << "png2nsi says how it fits the canvas";
}

// tvsound's files: the sample as a WAV file and as a VOC file, each read back
// as a program of the card's time reads it (the WAV's format chunk and data,
// the VOC's header, its one block of sound data at the time constant and
// the terminator), and any other extension refused.
TEST_F(ToolsTest, SampleSoundWrittenAsWavAndVoc)
{
    const Bytes sample = make_sample();
    // Fractions of a sample are cut off: 0.15 * 11111 = 1666.65 gives 1666 and 0.45 * 11111 =
    // 4999.95 gives 4999. The total of 9997 is odd, which the padding check below relies on.
    ASSERT_EQ(sample.size(), 3u * 1666 + 4999);   // 0.15 s three times and 0.45 s at 11,111 Hz
    // Unsigned 8-bit sound rests at 128, so the sample must swing at least 88 steps to both sides;
    // silence or a faint tone fails.
    EXPECT_LT(*std::min_element(sample.begin(), sample.end()), 40);
    EXPECT_GT(*std::max_element(sample.begin(), sample.end()), 216);
    auto u16 = [](const Bytes& b, size_t at) { return static_cast<uint32_t>(b[at] | (b[at + 1] << 8)); };
    // Both file formats store numbers low byte first; the 32-bit value is built from two 16-bit
    // halves.
    auto u32 = [&](const Bytes& b, size_t at) { return u16(b, at) | (u16(b, at + 2) << 16); };
    std::string error;

    ASSERT_TRUE(write_sample(path("s.WAV"), &error)) << error;
    const Bytes wav = read("s.WAV");
    ASSERT_EQ(wav.size(), 44 + sample.size() + 1);   // an odd chunk is padded
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes but counts the padding byte: 10042 - 8 =
    // 10034.
    EXPECT_EQ(u32(wav, 4), wav.size() - 8);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(wav, 20), 1u);        // PCM
    EXPECT_EQ(u16(wav, 22), 1u);        // mono
    EXPECT_EQ(u32(wav, 24), 11111u);
    EXPECT_EQ(u16(wav, 34), 8u);
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    // The data chunk's size is the true sample count, 9997, without the padding byte.
    EXPECT_EQ(u32(wav, 40), sample.size());
    EXPECT_TRUE(std::equal(sample.begin(), sample.end(), wav.begin() + 44));

    ASSERT_TRUE(write_sample(path("s.voc"), &error)) << error;
    const Bytes voc = read("s.voc");
    // A header of 26 bytes, then 6 bytes that open the block (type, three of length, time
    // constant, packing), the samples and the terminator.
    ASSERT_EQ(voc.size(), 26 + 6 + sample.size() + 1);
    EXPECT_EQ(std::string(voc.begin(), voc.begin() + 20), std::string("Creative Voice File\x1A"));
    EXPECT_EQ(u16(voc, 20), 26u);
    EXPECT_EQ(u16(voc, 22), 0x010Au);
    // ~0x010A is 0xFEF5, and adding 0x1234 gives 0x11129, of which 16 bits are kept.
    EXPECT_EQ(u16(voc, 24), 0x1129u);   // ~version + 1234h
    EXPECT_EQ(voc[26], 1);              // sound data
    // The length has three bytes and counts the time constant and packing bytes along with the
    // samples: 9997 + 2 = 9999.
    EXPECT_EQ(u16(voc, 27) | (voc[29] << 16), sample.size() + 2);
    // The constant is 256 - 1000000 / rate. 0xA6 is 166, and 1000000 / 90 gives 11111 Hz, the same
    // rate as in the WAV file.
    EXPECT_EQ(voc[30], 0xA6);           // time constant
    EXPECT_EQ(voc[31], 0);              // 8 bits, unpacked
    EXPECT_TRUE(std::equal(sample.begin(), sample.end(), voc.begin() + 32));
    EXPECT_EQ(voc.back(), 0);           // terminator

    // The refusal has to come before the output is created, so no empty s.raw may be left behind.
    EXPECT_FALSE(write_sample(path("s.raw"), &error));
    EXPECT_NE(error.find(".wav or .voc"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("s.raw")));
}

} // namespace
