// Canvas files: the screen rows 36..199 as 52,480 raw palette indices,
// column by column, under a name typed into the menu bar plus ".NSI".
//
// Names are read in the current directory.  get_line accepts only the
// characters '0'..'z', so no '/' can be typed and a name never leaves the
// current directory; ':' and '\\' are plain name characters here.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/editor.h"
#include "gamelib/graph1.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

char file_name[14];

namespace {

constexpr int PROMPT_COLUMN = 2;
constexpr int PROMPT_ROW = 3;
constexpr int CANVAS_ROWS = SCREEN_HEIGHT - CANVAS_TOP;   // 164
constexpr const char* EXTENSION = ".NSI";
// How long a failed save keeps its message up, in clock ticks (about 1 s).
constexpr int FAILURE_TICKS = 18;

// The prompt: blank 13 cells, then "S:" or "L:", then the name, then blank
// the prompt and the name again, and append the extension.
void ask_file_name(const char* prompt) {
    dos::gotoxy(PROMPT_COLUMN, PROMPT_ROW);
    dos::printf("             ");
    dos::gotoxy(PROMPT_COLUMN, PROMPT_ROW);
    dos::printf("%s", prompt);
    get_line(file_name);
    dos::gotoxy(PROMPT_COLUMN, PROMPT_ROW);
    dos::printf("          ");
    const size_t used = std::strlen(file_name);
    std::snprintf(file_name + used, sizeof file_name - used, "%s", EXTENSION);
}

// One canvas column, rows 36..199, as the file stores it.
void read_column(int x, unsigned char* column) {
    for (int y = CANVAS_TOP; y < SCREEN_HEIGHT; ++y)
        column[y - CANVAS_TOP] = static_cast<unsigned char>(get_pixel(x, y));
}

// The canvas as the file holds it.
void canvas_bytes(unsigned char* bytes) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) read_column(x, bytes + x * CANVAS_ROWS);
}

// One step of an 8 x 8 byte transposition: the bits of `a` under `mask`
// shifted up by `shift` trade places with the bits of `b` under `mask`.
inline void trade(uint64_t& a, uint64_t& b, int shift, uint64_t mask) {
    const uint64_t t = ((a >> shift) ^ b) & mask;
    a ^= t << shift;
    b ^= t;
}

uint64_t load8(const unsigned char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

void store8(uint8_t* p, uint64_t w) { std::memcpy(p, &w, 8); }

// Paints the canvas rows from the file's bytes.  Where the video window is
// plain memory (mode 13h) the pixels are stored straight into it, (x, y) at
// y * 320 + x as put_pixel puts it, in blocks of eight columns by eight rows
// (the last block of a column overlaps the one before it: 164 rows are not a
// multiple of 8); any other window takes each pixel through put_pixel.
void paint_canvas(const unsigned char* bytes) {
    vpc::Segment* window = vpc::far_ptr<unsigned char>(dos::MK_FP(0xA000, 0)).segment();
    uint8_t* screen = window ? window->wr : nullptr;
    if (!screen || std::endian::native != std::endian::little) {
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            for (int y = CANVAS_TOP; y < SCREEN_HEIGHT; ++y)
                put_pixel(x, y, bytes[x * CANVAS_ROWS + (y - CANVAS_TOP)]);
        return;
    }
    constexpr uint64_t HALVES = 0x00000000FFFFFFFFull, PAIRS = 0x0000FFFF0000FFFFull, BYTES = 0x00FF00FF00FF00FFull;
    constexpr int C = CANVAS_ROWS, W = SCREEN_WIDTH;
    for (int x = 0; x < SCREEN_WIDTH; x += 8) {
        for (int block = 0; block < CANVAS_ROWS; block += 8) {
            const int row = block + 8 <= CANVAS_ROWS ? block : CANVAS_ROWS - 8;
            // Byte j of word i is row `row + j` of column x + i (little-endian);
            // transposed, it is byte i of word j.
            const unsigned char* in = bytes + x * C + row;
            uint64_t w0 = load8(in), w1 = load8(in + C), w2 = load8(in + 2 * C), w3 = load8(in + 3 * C),
                     w4 = load8(in + 4 * C), w5 = load8(in + 5 * C), w6 = load8(in + 6 * C), w7 = load8(in + 7 * C);
            trade(w0, w4, 32, HALVES);
            trade(w1, w5, 32, HALVES);
            trade(w2, w6, 32, HALVES);
            trade(w3, w7, 32, HALVES);
            trade(w0, w2, 16, PAIRS);
            trade(w1, w3, 16, PAIRS);
            trade(w4, w6, 16, PAIRS);
            trade(w5, w7, 16, PAIRS);
            trade(w0, w1, 8, BYTES);
            trade(w2, w3, 8, BYTES);
            trade(w4, w5, 8, BYTES);
            trade(w6, w7, 8, BYTES);
            uint8_t* out = screen + (CANVAS_TOP + row) * W + x;
            store8(out, w0);
            store8(out + W, w1);
            store8(out + 2 * W, w2);
            store8(out + 3 * W, w3);
            store8(out + 4 * W, w4);
            store8(out + 5 * W, w5);
            store8(out + 6 * W, w6);
            store8(out + 7 * W, w7);
        }
    }
}

void show_save_failure() {
    dos::gotoxy(PROMPT_COLUMN, PROMPT_ROW);
    dos::printf("Save failed!");
    sleep(FAILURE_TICKS);
    dos::gotoxy(PROMPT_COLUMN, PROMPT_ROW);
    dos::printf("            ");
}

} // namespace

char* get_line(char* buffer) {
    int index = 0;
    int key = dos::getch();
    while (key != 13) {
        if (key == 8 && index > 0) {
            --index;
            buffer[index] = ' ';
            dos::printf("%c %c", 8, 8);
        } else if (key >= '0' && key <= 'z' && index < FILE_NAME_CHARS) {
            buffer[index] = static_cast<char>(key);
            ++index;
            dos::printf("%c", key);
        }
        key = dos::getch();
    }
    buffer[index] = 0;
    return buffer;
}

// The canvas replaces the file only once all of it is on the disk, and never
// a file the user may not write (see dos::replace_file); a link is saved
// through.  Any failure leaves the file as it was and shows a message; the
// reason goes to the console's watcher (vpc::console_note), not the screen.
void save_file() {
    ask_file_name("S:");
    static unsigned char bytes[CANVAS_FILE_BYTES];
    canvas_bytes(bytes);
    const int error = dos::replace_file(file_name, bytes, sizeof bytes);
    if (error != 0) {
        vpc::console_note(std::string("tintorvanel: could not save ") + file_name + ": " + std::strerror(error));
        show_save_failure();
    }
}

// The file is read before anything is painted: a name that opens but cannot
// be read (a directory, a read error, a pipe no program writes to) is one
// that cannot be opened, and the canvas stays as it was.  Past a true end of
// file the pixels are 255, the low byte of the end-of-file value.
int load_file() {
    ask_file_name("L:");
    static unsigned char bytes[CANVAS_FILE_BYTES];
    unsigned long got = 0;
    if (dos::read_file(file_name, bytes, sizeof bytes, &got) != 0) return 0;
    std::memset(bytes + got, static_cast<unsigned char>(EOF), sizeof bytes - got);
    paint_canvas(bytes);
    return 1;
}
