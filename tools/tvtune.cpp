// tvtune: writes the library's own tune, four bars for three FM voices, as
// an IMF file (id Software's music format, type 1) that gamelib/music.h and
// any IMF player plays.
//
// An IMF file of type 1 is a 16-bit length of the music (little-endian, in
// bytes), then the music as 4-byte records (a register, its value, and a
// 16-bit delay in ticks of 560 Hz to wait after the write), then a footer:
// here 1Ah and three zero-ended texts (title, author, remarks).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "vpc/files.h"

namespace {

constexpr int TICKS_PER_EIGHTH = 140;   // 560 Hz / 140 = 4 eighths a second: 120 beats a minute
constexpr int REST = -1;

struct Note {
    int key;       // MIDI key number (60: middle C), or REST
    int eighths;   // its length
};

// The three voices, bar by bar (eight eighths a bar), in C major.
const Note MELODY[] = {
    {76, 2}, {79, 2}, {84, 3}, {83, 1},            // E5 G5 C6 B5
    {81, 2}, {79, 2}, {76, 2}, {74, 2},            // A5 G5 E5 D5
    {77, 2}, {81, 2}, {79, 2}, {76, 1}, {74, 1},   // F5 A5 G5 E5 D5
    {72, 6}, {REST, 2},                            // C5
};
const Note HARMONY[] = {
    {64, 8},            // E4
    {64, 4}, {67, 4},   // E4 G4
    {69, 4}, {71, 4},   // A4 B4
    {64, 6}, {REST, 2}, // E4
};
const Note BASS[] = {
    {48, 2}, {55, 2}, {48, 2}, {55, 2},   // C3 G3 C3 G3
    {45, 2}, {52, 2}, {45, 2}, {52, 2},   // A2 E3 A2 E3
    {41, 2}, {48, 2}, {43, 2}, {50, 2},   // F2 C3 G2 D3
    {48, 4}, {43, 2}, {48, 2},            // C3 G2 C3
};
constexpr int LENGTH_EIGHTHS = 32;

// A two-operator instrument: the modulator's and carrier's registers 20h,
// 40h, 60h, 80h and E0h, and the channel's C0h.
struct Instrument {
    uint8_t mod[5], car[5], feedback;
};
const Instrument LEAD = {{0x21, 0x1A, 0xF3, 0x45, 0x00}, {0x21, 0x00, 0xF2, 0x46, 0x00}, 0x0A};
const Instrument PAD = {{0x22, 0x24, 0xC2, 0x35, 0x00}, {0x21, 0x0C, 0xB2, 0x36, 0x00}, 0x06};
const Instrument BASSOON = {{0x01, 0x14, 0xF5, 0x86, 0x00}, {0x01, 0x00, 0xF4, 0x87, 0x00}, 0x06};

constexpr uint8_t OPERATOR_OFFSETS[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

struct Write {
    int tick, order;   // when, and the order of writes at one tick
    uint8_t reg, value;
};

// The F-number and block of a key: f = F-number x 49,716 / 2^(20 - block).
void frequency(int key, int* fnum, int* block) {
    const double hz = 440.0 * std::pow(2.0, (key - 69) / 12.0);
    for (int b = 0; b < 8; ++b) {
        const long f = std::lround(hz * std::pow(2.0, 20 - b) / 49716.0);
        if (f < 1024) {
            *fnum = static_cast<int>(f);
            *block = b;
            return;
        }
    }
    *fnum = 1023;
    *block = 7;
}

void voice(std::vector<Write>& out, int channel, const Instrument& ins, const Note* notes, size_t count) {
    const uint8_t op = OPERATOR_OFFSETS[channel];
    const uint8_t regs[5] = {0x20, 0x40, 0x60, 0x80, 0xE0};
    int order = 0;
    for (int i = 0; i < 5; ++i) {
        out.push_back({0, order++, static_cast<uint8_t>(regs[i] + op), ins.mod[i]});
        out.push_back({0, order++, static_cast<uint8_t>(regs[i] + op + 3), ins.car[i]});
    }
    out.push_back({0, order++, static_cast<uint8_t>(0xC0 + channel), ins.feedback});
    int tick = 0;
    for (size_t n = 0; n < count; ++n) {
        const int end = tick + notes[n].eighths * TICKS_PER_EIGHTH;
        if (notes[n].key != REST) {
            int fnum = 0, block = 0;
            frequency(notes[n].key, &fnum, &block);
            const uint8_t high = static_cast<uint8_t>(block << 2 | fnum >> 8);
            out.push_back({tick, 100, static_cast<uint8_t>(0xA0 + channel), static_cast<uint8_t>(fnum & 0xFF)});
            out.push_back({tick, 101, static_cast<uint8_t>(0xB0 + channel), static_cast<uint8_t>(0x20 | high)});
            // Released a little before the next note, so that each is struck.
            out.push_back({end - 8, 0, static_cast<uint8_t>(0xB0 + channel), high});
        }
        tick = end;
    }
}

std::vector<uint8_t> make_tune() {
    std::vector<Write> writes;
    writes.push_back({0, -1, 0x01, 0x20});   // waveform select enabled
    voice(writes, 0, LEAD, MELODY, std::size(MELODY));
    voice(writes, 1, PAD, HARMONY, std::size(HARMONY));
    voice(writes, 2, BASSOON, BASS, std::size(BASS));
    // The end: a write of register 0 (none on a YM3812) when the last bar ends.
    writes.push_back({LENGTH_EIGHTHS * TICKS_PER_EIGHTH, 0, 0x00, 0x00});
    // Stable by time, then by each tick's order (key-offs before new notes).
    std::vector<Write> sorted;
    for (int tick = 0; tick <= LENGTH_EIGHTHS * TICKS_PER_EIGHTH; ++tick) {
        std::vector<Write> now;
        for (const Write& w : writes)
            if (w.tick == tick) now.push_back(w);
        for (int order = -1; order <= 101; ++order)
            for (const Write& w : now)
                if (w.order == order) sorted.push_back(w);
    }
    std::vector<uint8_t> music;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const int delay = i + 1 < sorted.size() ? sorted[i + 1].tick - sorted[i].tick : 0;
        music.push_back(sorted[i].reg);
        music.push_back(sorted[i].value);
        music.push_back(static_cast<uint8_t>(delay & 0xFF));
        music.push_back(static_cast<uint8_t>(delay >> 8));
    }
    std::vector<uint8_t> file;
    file.push_back(static_cast<uint8_t>(music.size() & 0xFF));
    file.push_back(static_cast<uint8_t>(music.size() >> 8));
    file.insert(file.end(), music.begin(), music.end());
    file.push_back(0x1A);
    for (const char* text : {"Tintorvanel's tune", "Tintorvanel developers", "Four bars in C for three FM voices"}) {
        for (const char* c = text; *c; ++c) file.push_back(static_cast<uint8_t>(*c));
        file.push_back(0);
    }
    return file;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("Usage: tvtune --out FILE.imf\n"
                    "\n"
                    "Writes the library's tune (four bars in C major for three FM voices,\n"
                    "8 s at 120 beats a minute) as an IMF file of type 1: a 16-bit length,\n"
                    "then records of a register, its value and a delay in ticks of 560 Hz,\n"
                    "then a footer with the title.  Players take a headerless IMF file's\n"
                    "rate from its name: give it the extension .imf.  Every run writes the\n"
                    "same bytes.\n");
        return 0;
    }
    if (argc != 3 || std::string(argv[1]) != "--out") {
        std::fprintf(stderr, "tvtune: give --out FILE.imf (try --help)\n");
        return 2;
    }
    const std::vector<uint8_t> file = make_tune();
    const int err = vpc::replace_host_file(argv[2], file.data(), file.size(), nullptr);
    if (err) {
        std::fprintf(stderr, "tvtune: %s: %s\n", argv[2], vpc::file_error_text(err, true).c_str());
        return 1;
    }
    return 0;
}
