// PCX pictures: decoding of the run-length data into the picture block, the
// palette at the end of the file, showing and one-call loading, damaged and
// short files, and the two failures that end the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "gamelib/graph2.h"
#include "vpc/dos.h"
#include "vpc/headless.h"
#include "vpc/machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int PIXELS = 64000;

std::string temp_path(std::string name) {
    for (char& c : name)
        if (c == '/') c = '_';
    // The process id keeps runs of several builds at the same time apart.
    return ::testing::TempDir() + "tv_pcx_" + std::to_string(::getpid()) + "_" + name;
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << path;
}

Bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void put16(Bytes& b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// A header as a paint program writes it for a 320 x 200 picture.
Bytes header(int right = 319, int bottom = 199, int bits = 8, int planes = 1) {
    Bytes h(128, 0);
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = static_cast<uint8_t>(bits);
    put16(h, 8, right);
    put16(h, 10, bottom);
    put16(h, 12, 320);
    put16(h, 14, 200);
    h[65] = static_cast<uint8_t>(planes);
    put16(h, 66, 320);
    put16(h, 68, 1);
    for (int i = 70; i < 128; ++i) h[i] = static_cast<uint8_t>(i);   // recognisable filler
    return h;
}

// Codes one row the usual way: runs of up to 63, single pixels below 192 as
// themselves, never a run across the row's end.
void encode_row(Bytes& out, const uint8_t* row) {
    int x = 0;
    while (x < 320) {
        int run = 1;
        while (x + run < 320 && run < 63 && row[x + run] == row[x]) ++run;
        if (run > 1 || row[x] >= 192) {
            out.push_back(static_cast<uint8_t>(192 + run));
            out.push_back(row[x]);
        } else {
            out.push_back(row[x]);
        }
        x += run;
    }
}

Bytes encode_pixels(const Bytes& pixels) {
    Bytes out;
    for (int y = 0; y < 200; ++y) encode_row(out, &pixels[static_cast<size_t>(y) * 320]);
    return out;
}

Bytes test_palette() {
    Bytes p(768);
    for (int i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>((i * 7 + 1) & 0xFF);
    return p;
}

// Header, pixel codes, marker 12, palette.
Bytes pcx_file(const Bytes& hdr, const Bytes& codes, const Bytes& palette) {
    Bytes f = hdr;
    f.insert(f.end(), codes.begin(), codes.end());
    f.push_back(12);
    f.insert(f.end(), palette.begin(), palette.end());
    return f;
}

Bytes pattern_pixels() {
    Bytes px(PIXELS);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            // Long runs on the left, every value incl. those of 192 and up.
            px[static_cast<size_t>(y) * 320 + x] =
                static_cast<uint8_t>(x < 100 ? y : (x * 3 + y * 7) & 0xFF);
    return px;
}

uint8_t block_byte(const pcx_picture& pic, long i) {
    return static_cast<uint8_t>(static_cast<char>(pic.buffer[i]));
}

class Pcx : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        vpc::reset();
        setvmode(0x13);
    }

    // Writes `bytes` to a file and loads it into a fresh picture.
    void load(const Bytes& bytes, int enable_palette = 0) {
        path_ = temp_path(::testing::UnitTest::GetInstance()->current_test_info()->name());
        write_file(path_, bytes);
        PCX_init(&pic_);
        ASSERT_TRUE(pic_.buffer);
        EXPECT_EQ(PCX_load(path_.c_str(), &pic_, enable_palette), 1);
    }

    void TearDown() override {
        if (!path_.empty()) std::remove(path_.c_str());
    }

    pcx_picture pic_{};
    std::string path_;
};

TEST_F(Pcx, StandardFileFillsTheBlockAndEndsOnTheMarker) {
    const Bytes px = pattern_pixels();
    load(pcx_file(header(), encode_pixels(px), test_palette()));
    for (long i = 0; i < PIXELS; ++i) ASSERT_EQ(block_byte(pic_, i), px[i]) << "byte " << i;
    EXPECT_EQ(block_byte(pic_, 64000), 12);
}

TEST_F(Pcx, HeaderIsStoredAsRead) {
    Bytes hdr = header();
    put16(hdr, 4, -2);
    put16(hdr, 6, 0x1234);
    for (int i = 0; i < 48; ++i) hdr[16 + i] = static_cast<uint8_t>(200 + i);
    hdr[64] = 0x77;
    load(pcx_file(hdr, encode_pixels(pattern_pixels()), test_palette()));
    const pcx_header& h = pic_.header;
    EXPECT_EQ(h.manufacture, 10);
    EXPECT_EQ(h.version, 5);
    EXPECT_EQ(h.encoding, 1);
    EXPECT_EQ(h.bits_per_pixel, 8);
    EXPECT_EQ(h.x, -2);
    EXPECT_EQ(h.y, 0x1234);
    EXPECT_EQ(h.width, 319);
    EXPECT_EQ(h.height, 199);
    EXPECT_EQ(h.horz_res, 320);
    EXPECT_EQ(h.vert_res, 200);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(static_cast<uint8_t>(h.ega_palette[i]), 200 + i) << i;
    EXPECT_EQ(h.reserved, 0x77);
    EXPECT_EQ(h.num_color_planes, 1);
    EXPECT_EQ(h.bytes_per_line, 320);
    EXPECT_EQ(h.palette_type, 1);
    for (int i = 0; i < 58; ++i) EXPECT_EQ(static_cast<uint8_t>(h.padding[i]), 70 + i) << i;
}

// Leading codes, then the rest of the picture as runs of colour 1, so that
// the file is complete.
struct CodeCase {
    const char* name;
    Bytes codes;
    Bytes expect;   // block bytes 0.. that the codes must produce
};

std::ostream& operator<<(std::ostream& os, const CodeCase& c) { return os << c.name; }

class PcxCodes : public Pcx, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(PcxCodes, DecodeAsRunsAndSinglePixels) {
    const CodeCase& c = GetParam();
    Bytes codes = c.codes;
    long filled = static_cast<long>(c.expect.size());
    // A marker colour right after what the codes make shows where the next
    // code landed.
    codes.push_back(99);
    ++filled;
    while (filled < PIXELS) {
        const long run = std::min<long>(63, PIXELS - filled);
        codes.push_back(static_cast<uint8_t>(192 + run));
        codes.push_back(1);
        filled += run;
    }
    load(pcx_file(header(), codes, test_palette()));
    for (size_t i = 0; i < c.expect.size(); ++i) EXPECT_EQ(block_byte(pic_, static_cast<long>(i)), c.expect[i]) << i;
    EXPECT_EQ(block_byte(pic_, static_cast<long>(c.expect.size())), 99);
    EXPECT_EQ(block_byte(pic_, 63999), 1);
    EXPECT_EQ(block_byte(pic_, 64000), 12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PcxCodes,
    ::testing::Values(CodeCase{"run_of_one_200", {193, 200}, {200}},
                      CodeCase{"single_191", {191}, {191}},
                      CodeCase{"empty_run_consumes_its_value", {192, 5, 7}, {7}},
                      CodeCase{"run_of_63", {255, 7}, Bytes(63, 7)},
                      CodeCase{"single_zero_then_run", {0, 194, 192}, {0, 192, 192}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(Pcx, PaletteBytesBecomeSixBitComponents) {
    Bytes pal(768, 0);
    const uint8_t first[] = {255, 128, 3, 4, 7, 8};
    for (int i = 0; i < 6; ++i) pal[i] = first[i];
    pal[765] = 252;
    pal[766] = 1;
    pal[767] = 64;
    load(pcx_file(header(), encode_pixels(pattern_pixels()), pal));
    EXPECT_EQ(pic_.palette[0].red, 63);
    EXPECT_EQ(pic_.palette[0].green, 32);
    EXPECT_EQ(pic_.palette[0].blue, 0);
    EXPECT_EQ(pic_.palette[1].red, 1);
    EXPECT_EQ(pic_.palette[1].green, 1);
    EXPECT_EQ(pic_.palette[1].blue, 2);
    EXPECT_EQ(pic_.palette[255].red, 63);
    EXPECT_EQ(pic_.palette[255].green, 0);
    EXPECT_EQ(pic_.palette[255].blue, 16);
}

TEST_F(Pcx, EnablePaletteDecidesWhetherTheRegistersChange) {
    const Bytes file = pcx_file(header(), encode_pixels(pattern_pixels()), test_palette());
    uint8_t before[256][3];
    for (int i = 0; i < 256; ++i) vpc::dac_read(i, before[i]);

    load(file, 0);
    for (int i = 0; i < 256; ++i) {
        uint8_t rgb[3];
        vpc::dac_read(i, rgb);
        EXPECT_TRUE(rgb[0] == before[i][0] && rgb[1] == before[i][1] && rgb[2] == before[i][2]) << i;
    }

    EXPECT_EQ(PCX_load(path_.c_str(), &pic_, 1), 1);
    const Bytes pal = test_palette();
    for (int i = 0; i < 256; ++i) {
        uint8_t rgb[3];
        vpc::dac_read(i, rgb);
        EXPECT_EQ(rgb[0], pal[i * 3] >> 2) << i;
        EXPECT_EQ(rgb[1], pal[i * 3 + 1] >> 2) << i;
        EXPECT_EQ(rgb[2], pal[i * 3 + 2] >> 2) << i;
    }
}

TEST_F(Pcx, HeaderClaimsChangeNothingInTheDecoding) {
    const Bytes px = pattern_pixels();
    const Bytes codes = encode_pixels(px);
    for (const Bytes& hdr : {header(639, 479, 8, 1), header(319, 199, 4, 1), header(319, 199, 1, 4), Bytes(128, 0)}) {
        load(pcx_file(hdr, codes, test_palette()));
        for (long i = 0; i < PIXELS; ++i) ASSERT_EQ(block_byte(pic_, i), px[i]) << "byte " << i;
        EXPECT_EQ(block_byte(pic_, 64000), 12);
        PCX_delete(&pic_);
    }
}

TEST_F(Pcx, ShowBufferCopiesTheFirst64000Bytes) {
    load(pcx_file(header(), encode_pixels(pattern_pixels()), test_palette()));
    vpc::far_memset(video_buffer + 64000, 0xEE, 1536);
    uint8_t before[256][3];
    for (int i = 0; i < 256; ++i) vpc::dac_read(i, before[i]);

    PCX_show_buffer(&pic_);
    const uint8_t* vga = vpc::vga_memory();
    for (long i = 0; i < PIXELS; ++i) ASSERT_EQ(vga[i], block_byte(pic_, i)) << "byte " << i;
    for (long i = 64000; i < 65536; ++i) ASSERT_EQ(vga[i], 0xEE) << "byte " << i;
    for (int i = 0; i < 256; ++i) {
        uint8_t rgb[3];
        vpc::dac_read(i, rgb);
        EXPECT_TRUE(rgb[0] == before[i][0] && rgb[1] == before[i][1] && rgb[2] == before[i][2]) << i;
    }
}

TEST_F(Pcx, LoadfileShowsThePictureAndKeepsNoBlock) {
    const Bytes px = pattern_pixels();
    path_ = temp_path("loadfile");
    write_file(path_, pcx_file(header(), encode_pixels(px), test_palette()));
    const int blocks = vpc::far_blocks_in_use();
    const unsigned long free_before = dos::farcoreleft();

    EXPECT_EQ(PCX_loadfile(path_.c_str(), 1), 1);
    EXPECT_EQ(vpc::far_blocks_in_use(), blocks);
    EXPECT_EQ(dos::farcoreleft(), free_before);
    const uint8_t* vga = vpc::vga_memory();
    for (long i = 0; i < PIXELS; ++i) ASSERT_EQ(vga[i], px[i]) << "byte " << i;
    uint8_t rgb[3];
    vpc::dac_read(200, rgb);
    EXPECT_EQ(rgb[0], test_palette()[600] >> 2);
}

TEST_F(Pcx, DeleteReturnsTheBlock) {
    const int blocks = vpc::far_blocks_in_use();
    PCX_init(&pic_);
    EXPECT_EQ(vpc::far_blocks_in_use(), blocks + 1);
    PCX_delete(&pic_);
    EXPECT_EQ(vpc::far_blocks_in_use(), blocks);
}

// A file written by another program decodes to the pixels and the palette
// that program itself shows (ImageMagick's own decoding, kept beside it).
TEST_F(Pcx, ImageMagickFileDecodesAsImageMagickShowsIt) {
    const std::string dir = std::string(TV_SOURCE_DIR) + "/tests/data/";
    const Bytes expect = read_file(dir + "im_320x200.rgb");
    ASSERT_EQ(expect.size(), 3u * PIXELS);
    PCX_init(&pic_);
    PCX_load((dir + "im_320x200.pcx").c_str(), &pic_, 1);
    EXPECT_EQ(pic_.header.bits_per_pixel, 8);
    EXPECT_EQ(pic_.header.num_color_planes, 1);
    for (long i = 0; i < PIXELS; ++i) {
        const RGB_color& c = pic_.palette[block_byte(pic_, i)];
        ASSERT_EQ(c.red, expect[i * 3] >> 2) << "pixel " << i;
        ASSERT_EQ(c.green, expect[i * 3 + 1] >> 2) << "pixel " << i;
        ASSERT_EQ(c.blue, expect[i * 3 + 2] >> 2) << "pixel " << i;
    }
    EXPECT_EQ(block_byte(pic_, 64000), 12);

    PCX_show_buffer(&pic_);
    vpc::Frame frame;
    vpc::scan_out(frame, false);
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 200);
    for (long i = 0; i < PIXELS; ++i) {
        // The monitor shows the 6-bit colour of the register.
        const uint32_t px = frame.rgba[static_cast<size_t>(i)];
        const int r = static_cast<int>(px & 0xFF), g = static_cast<int>((px >> 8) & 0xFF),
                  b = static_cast<int>((px >> 16) & 0xFF);
        uint8_t reg[3];
        vpc::dac_read(vpc::vga_memory()[i], reg);
        ASSERT_EQ(reg[0], expect[i * 3] >> 2) << "pixel " << i;
        ASSERT_EQ(reg[1], expect[i * 3 + 1] >> 2) << "pixel " << i;
        ASSERT_EQ(reg[2], expect[i * 3 + 2] >> 2) << "pixel " << i;
        ASSERT_EQ(r >> 2, expect[i * 3] >> 2) << "pixel " << i;
        ASSERT_EQ(g >> 2, expect[i * 3 + 1] >> 2) << "pixel " << i;
        ASSERT_EQ(b >> 2, expect[i * 3 + 2] >> 2) << "pixel " << i;
    }
}

// --- damaged and short files -------------------------------------------------------

// The block's bytes behind the 64,001 of the picture, marked before loading,
// must come through any file untouched.
class PcxDamaged : public Pcx {
protected:
    void load_marked(const Bytes& bytes) {
        path_ = temp_path(::testing::UnitTest::GetInstance()->current_test_info()->name());
        write_file(path_, bytes);
        PCX_init(&pic_);
        ASSERT_TRUE(pic_.buffer);
        vpc::far_memset(pic_.buffer + 64001, 0xA5, 65536 - 64001);
        EXPECT_EQ(PCX_load(path_.c_str(), &pic_, 1), 1);
    }
    void expect_tail_untouched() {
        for (long i = 64001; i < 65536; ++i) ASSERT_EQ(block_byte(pic_, i), 0xA5) << "byte " << i;
    }
};

TEST_F(PcxDamaged, RunPastTheBlockIsCutAtItsEnd) {
    const Bytes px = pattern_pixels();
    Bytes codes = encode_pixels(px);
    // The last run starts at pixel 64,000 and would reach 64,062.
    codes.push_back(255);
    codes.push_back(9);
    load_marked(pcx_file(header(), codes, test_palette()));
    for (long i = 0; i < PIXELS; ++i) ASSERT_EQ(block_byte(pic_, i), px[i]) << "byte " << i;
    EXPECT_EQ(block_byte(pic_, 64000), 9);
    expect_tail_untouched();
}

TEST_F(PcxDamaged, RunStartingJustBeforeTheEndIsCutToo) {
    Bytes codes;
    for (int i = 0; i < 63999; ++i) codes.push_back(3);   // pixels 0..63,998
    codes.push_back(255);                                  // 63 pixels from 63,999
    codes.push_back(4);
    load_marked(pcx_file(header(), codes, test_palette()));
    EXPECT_EQ(block_byte(pic_, 63998), 3);
    EXPECT_EQ(block_byte(pic_, 63999), 4);
    EXPECT_EQ(block_byte(pic_, 64000), 4);
    expect_tail_untouched();
}

TEST_F(PcxDamaged, FileEndingInThePixelsGivesColour255ToTheRest) {
    const Bytes px = pattern_pixels();
    Bytes file = header();
    const Bytes codes = encode_pixels(px);
    // Cut after the codes of the first 20 rows; rows are coded separately.
    Bytes first;
    for (int y = 0; y < 20; ++y) encode_row(first, &px[static_cast<size_t>(y) * 320]);
    ASSERT_LT(first.size(), codes.size());
    file.insert(file.end(), first.begin(), first.end());
    load_marked(file);
    for (long i = 0; i < 20 * 320; ++i) ASSERT_EQ(block_byte(pic_, i), px[i]) << "byte " << i;
    for (long i = 20 * 320; i <= 64000; ++i) ASSERT_EQ(block_byte(pic_, i), 255) << "byte " << i;
    expect_tail_untouched();
    // More than 768 bytes: the palette is the file's last 768 bytes.
    const size_t pal_at = file.size() - 768;
    EXPECT_EQ(pic_.palette[0].red, file[pal_at] >> 2);
    EXPECT_EQ(pic_.palette[255].blue, file[file.size() - 1] >> 2);
}

TEST_F(PcxDamaged, EmptyFileIsAllColour255WithAWhitePalette) {
    load_marked(Bytes{});
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(reinterpret_cast<const uint8_t*>(&pic_.header)[i], 0xFF) << "header byte " << i;
    for (long i = 0; i <= 64000; ++i) ASSERT_EQ(block_byte(pic_, i), 255) << "byte " << i;
    expect_tail_untouched();
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(pic_.palette[i].red, 63) << i;
        EXPECT_EQ(pic_.palette[i].green, 63) << i;
        EXPECT_EQ(pic_.palette[i].blue, 63) << i;
    }
}

// A file shorter than the palette: the palette is read from the start of the
// file, and the entries past its end read as the end-of-file byte (63).
TEST_F(PcxDamaged, FileShorterThanThePaletteReadsItFromTheStart) {
    Bytes file = header();
    file.push_back(193);
    file.push_back(40);
    file.push_back(41);
    ASSERT_EQ(file.size(), 131u);
    load_marked(file);
    EXPECT_EQ(block_byte(pic_, 0), 40);
    EXPECT_EQ(block_byte(pic_, 1), 41);
    for (long i = 2; i <= 64000; ++i) ASSERT_EQ(block_byte(pic_, i), 255) << "byte " << i;
    expect_tail_untouched();
    EXPECT_EQ(pic_.palette[0].red, 10 >> 2);
    EXPECT_EQ(pic_.palette[0].green, 5 >> 2);
    EXPECT_EQ(pic_.palette[0].blue, 1 >> 2);
    EXPECT_EQ(pic_.palette[1].red, 8 >> 2);    // bits_per_pixel
    EXPECT_EQ(pic_.palette[2].blue, (319 & 0xFF) >> 2);   // width, low byte
    EXPECT_EQ(pic_.palette[3].red, (319 >> 8) >> 2);
    EXPECT_EQ(pic_.palette[42].blue, 193 >> 2);   // bytes 128, 129, 130
    EXPECT_EQ(pic_.palette[43].red, 40 >> 2);
    EXPECT_EQ(pic_.palette[43].green, 41 >> 2);
    for (int i = 44; i < 256; ++i) {
        EXPECT_EQ(pic_.palette[i].red, 63) << i;
        EXPECT_EQ(pic_.palette[i].blue, 63) << i;
    }
    uint8_t rgb[3];
    vpc::dac_read(255, rgb);
    EXPECT_EQ(rgb[1], 63);
}

TEST_F(PcxDamaged, HeaderOnlyAndOddLengths) {
    for (size_t len : {1u, 127u, 128u, 129u, 767u, 768u, 769u, 900u}) {
        Bytes file = header();
        file.resize(len, 0xC1);   // codes of one pixel each after the header
        load_marked(file);
        expect_tail_untouched();
        EXPECT_EQ(block_byte(pic_, 64000), 255) << len;
        PCX_delete(&pic_);
    }
}

// --- the file read in pieces ---------------------------------------------------------

// The decoding rules applied to the file's bytes one at a time: what the
// picture block (its 64,001 bytes, from `offset` in its segment) and the
// palette must hold.  Past the end of the file every byte is 255.  Where the
// file cannot be positioned (a pipe) the palette is the 768 bytes that
// follow the picture's codes.
struct Decoded {
    Bytes block = Bytes(64001);
    Bytes palette = Bytes(768);
};

Decoded model_decode(const Bytes& file, bool seekable = true) {
    Decoded d;
    size_t pos = 128;
    auto next = [&] { return pos < file.size() ? file[pos++] : (pos++, uint8_t{255}); };
    long count = 0;
    while (count <= PIXELS) {
        const uint8_t data = next();
        if (data >= 192) {
            const uint8_t value = next();
            for (long i = 0; i < data - 192; ++i)
                if (count + i <= PIXELS) d.block[static_cast<size_t>(count + i)] = value;
            count += data - 192;
        } else {
            d.block[static_cast<size_t>(count++)] = data;
        }
    }
    if (seekable) pos = file.size() >= 768 ? file.size() - 768 : 0;
    for (uint8_t& b : d.palette) b = next();
    return d;
}

// Pixel codes in which a run code sits at every file offset 2^k - 1 from 511
// to 65,535 (with its value at 2^k), wherever a reader's buffer may end;
// single pixels everywhere else.  `pixels` codes in all.
Bytes codes_with_runs_at_block_ends(long pixels) {
    Bytes f = header();
    long count = 0;
    uint8_t v = 0;
    while (count < pixels) {
        const size_t at = f.size();
        if (at >= 511 && ((at + 1) & at) == 0) {   // at == 2^k - 1
            f.push_back(static_cast<uint8_t>(192 + 5));
            f.push_back(static_cast<uint8_t>(200 + (at & 0x3F) % 50));
            count += 5;
        } else {
            f.push_back(static_cast<uint8_t>(v++ % 190));
            ++count;
        }
    }
    return f;
}

std::vector<size_t> block_ends() {
    std::vector<size_t> ends;
    for (size_t b = 512; b <= 65536; b *= 2) ends.push_back(b);
    return ends;
}

class PcxPieces : public PcxDamaged {
protected:
    void expect_as_modelled(const Bytes& file) {
        const Decoded want = model_decode(file);
        for (long i = 0; i <= PIXELS; ++i) ASSERT_EQ(block_byte(pic_, i), want.block[static_cast<size_t>(i)]) << "byte " << i;
        expect_tail_untouched();
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(pic_.palette[i].red, want.palette[static_cast<size_t>(i) * 3] >> 2) << "entry " << i;
            ASSERT_EQ(pic_.palette[i].green, want.palette[static_cast<size_t>(i) * 3 + 1] >> 2) << "entry " << i;
            ASSERT_EQ(pic_.palette[i].blue, want.palette[static_cast<size_t>(i) * 3 + 2] >> 2) << "entry " << i;
        }
    }
};

TEST_F(PcxPieces, RunsAcrossEveryBlockEndDecodeWhole) {
    // More than 64,000 single pixels' worth of codes: the file is over 64 KiB.
    Bytes file = codes_with_runs_at_block_ends(70000);
    ASSERT_GT(file.size(), 65536u + 2);
    const Bytes pal = test_palette();
    file.insert(file.end(), pal.begin(), pal.end());
    for (size_t end : block_ends()) ASSERT_GE(file[end - 1], 192) << "a run code before offset " << end;
    load_marked(file);
    expect_as_modelled(file);
}

// Run codes at every offset of a 64-byte stretch of the file (their values
// of 192 and over too, so that a value byte looks like a run code), after
// stretches of single pixels of every length from none to 70, with runs of
// every length from 0 to 63, on to past the block's end: each file decodes
// as the model says, however the codes lie against the reader's buffer.
TEST_F(PcxPieces, RunCodesAtEveryOffsetAfterSinglePixelsOfEveryLength) {
    const Bytes pal = test_palette();
    for (int shift = 0; shift < 64; shift += 9) {
        SCOPED_TRACE("shifted by " + std::to_string(shift));
        Bytes file = header();
        file.insert(file.end(), static_cast<size_t>(shift), 7);
        long count = shift;
        for (int k = 0; count <= PIXELS + 100; ++k) {
            const int singles = k % 71;
            for (int i = 0; i < singles; ++i) file.push_back(static_cast<uint8_t>((k + i) % 192));
            const int run = (k * 5) % 64;
            file.push_back(static_cast<uint8_t>(192 + run));
            file.push_back(static_cast<uint8_t>(192 + k % 64));
            count += singles + run;
        }
        file.insert(file.end(), pal.begin(), pal.end());
        load_marked(file);
        expect_as_modelled(file);
        PCX_delete(&pic_);
    }
}

// Files that end exactly where a reader's block may end: after a run code
// (its value is then the end-of-file byte), after a single pixel, and one
// byte before or after such an end.
TEST_F(PcxPieces, FilesEndingAtABlockEnd) {
    const Bytes codes = codes_with_runs_at_block_ends(70000);
    struct Case {
        const char* name;
        long delta;   // file length relative to the block end
    };
    const Case cases[] = {{"after the run code", 0}, {"after the run's value", 1}, {"before the run code", -1},
                          {"two past", 2}};
    for (size_t end : block_ends()) {
        if (end + 2 > codes.size()) break;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", block end " + std::to_string(end));
            const Bytes file(codes.begin(), codes.begin() + static_cast<long>(end) + c.delta);
            load_marked(file);
            expect_as_modelled(file);
            PCX_delete(&pic_);
        }
    }
    // A file that ends with a single pixel at a block end.
    Bytes file = header();
    file.resize(8192, 7);
    load_marked(file);
    expect_as_modelled(file);
}

// A block that is not one piece of plain memory (here: starting half-way
// into its segment, so that the picture wraps round to the segment's start)
// takes the bytes through its far pointer, with the same results.
TEST_F(PcxPieces, PictureWrappingRoundItsSegment) {
    Bytes file = codes_with_runs_at_block_ends(30000);   // ends in the pixels
    PCX_init(&pic_);
    const vpc::far_ptr<char> block = pic_.buffer;
    vpc::far_memset(block, 0xA5, 65536);
    pic_.buffer = block + 0x8000;
    path_ = temp_path("wrapping");
    write_file(path_, file);
    EXPECT_EQ(PCX_load(path_.c_str(), &pic_, 0), 1);
    pic_.buffer = block;
    const Decoded want = model_decode(file);
    for (long i = 0; i < 65536; ++i) {
        const long at = (0x8000 + i) & 0xFFFF;
        const uint8_t expect = i <= PIXELS ? want.block[static_cast<size_t>(i)] : 0xA5;
        ASSERT_EQ(block_byte(pic_, at), expect) << "picture byte " << i;
    }
    EXPECT_EQ(pic_.palette[255].blue, want.palette[767] >> 2);
}

// A pipe cannot be positioned: the palette is then what follows the codes,
// read on from where the decoding stopped.
TEST_F(PcxPieces, PictureFromAPipe) {
    Bytes file = codes_with_runs_at_block_ends(64000);
    file.push_back(12);
    const Bytes pal = test_palette();
    file.insert(file.end(), pal.begin(), pal.end());
    file.resize(file.size() + 100, 33);   // more after the palette
    path_ = temp_path("pipe");
    std::remove(path_.c_str());
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    std::thread writer([&] {
        std::FILE* w = std::fopen(path_.c_str(), "wb");
        if (!w) return;
        std::fwrite(file.data(), 1, file.size(), w);
        std::fclose(w);
    });
    PCX_init(&pic_);
    EXPECT_EQ(PCX_load(path_.c_str(), &pic_, 0), 1);
    writer.join();
    const Decoded want = model_decode(file, false);
    // The marker went into byte 64,000; the palette is read on after it.
    EXPECT_EQ(want.block[64000], 12);
    EXPECT_TRUE(std::equal(pal.begin(), pal.end(), want.palette.begin()));
    for (long i = 0; i <= PIXELS; ++i) ASSERT_EQ(block_byte(pic_, i), want.block[static_cast<size_t>(i)]) << "byte " << i;
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(pic_.palette[i].red, want.palette[static_cast<size_t>(i) * 3] >> 2) << "entry " << i;
        ASSERT_EQ(pic_.palette[i].blue, want.palette[static_cast<size_t>(i) * 3 + 2] >> 2) << "entry " << i;
    }
}

// --- failures that end the program ---------------------------------------------------

// Each shows its message, waits for a key and ends the program with status
// 1, never returning to it.  A name that opens but cannot be read is as
// much a missing picture as one that does not open.
struct PcxFailureCase {
    const char* name;
    std::string file;                                  // the name given ("" for none)
    std::function<void(const std::string&)> program;   // what the program calls
    const char* message;                               // what the console shows
    const char* key;                                   // the key that ends it
};

void load_picture(const std::string& file) {
    pcx_picture pic;
    PCX_init(&pic);
    PCX_load(file.c_str(), &pic, 1);
}

class PcxFailure : public ::testing::TestWithParam<PcxFailureCase> {
protected:
    static void SetUpTestSuite() {
        std::remove(temp_path("does_not_exist.pcx").c_str());
        std::remove(temp_path("also_missing.pcx").c_str());
        ::rmdir(directory().c_str());
        ASSERT_EQ(::mkdir(directory().c_str(), 0755), 0);
    }
    static void TearDownTestSuite() { ::rmdir(directory().c_str()); }

public:
    static std::string directory() { return temp_path("a_directory.pcx"); }
};

TEST_P(PcxFailure, WaitsForAKeyAndEndsWithFailure) {
    const PcxFailureCase& c = GetParam();
    vpc::set_console_echo(false);
    vpc::reset();
    bool returned = false;
    vpc::Session s([&] {
        c.program(c.file);
        returned = true;
        return 0;
    });
    EXPECT_TRUE(s.run_frames(30));
    EXPECT_FALSE(s.finished()) << "waits for a key";
    EXPECT_NE(s.console().find(c.message), std::string::npos) << s.console();
    s.type(c.key);
    s.run_to_end(70);
    ASSERT_TRUE(s.finished());
    EXPECT_EQ(s.exit_status(), 1);
    EXPECT_FALSE(returned);
}

INSTANTIATE_TEST_SUITE_P(
    Pcx, PcxFailure,
    ::testing::Values(
        PcxFailureCase{"MissingFile", temp_path("does_not_exist.pcx"), load_picture, "\n Couldn't find file!", "x"},
        PcxFailureCase{"Directory", PcxFailure::directory(), load_picture, "\n Couldn't find file!", "x"},
        // Reading the start of a process's memory file fails with an I/O error.
        PcxFailureCase{"ReadError", "/proc/self/mem", load_picture, "\n Couldn't find file!", "x"},
        PcxFailureCase{"NoMemoryForThePicture", "",
                       [](const std::string&) {
                           vpc::set_far_heap_size(60000);
                           pcx_picture pic;
                           PCX_init(&pic);
                       },
                       "during PCX_init(): \ncouldn't allocate screen buffer", " "},
        PcxFailureCase{"LoadfileOfAMissingFile", temp_path("also_missing.pcx"),
                       [](const std::string& file) { PCX_loadfile(file.c_str(), 1); }, "\n Couldn't find file!", "q"}),
    [](const ::testing::TestParamInfo<PcxFailureCase>& p) { return std::string(p.param.name); });

} // namespace
