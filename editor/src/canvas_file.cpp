// Canvas files: the screen rows 36..199 as 52,480 raw palette indices,
// column by column, under a name typed into the menu bar plus ".NSI".
//
// Names are read in the current directory.  get_line accepts only the
// characters '0'..'z', so no '/' can be typed and a name never leaves the
// current directory; ':' and '\\' are plain name characters here.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/editor.h"
#include "gamelib/graph1.h"
#include "vpc/dos.h"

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
// through.  Any failure leaves the file as it was and shows a message.
void save_file() {
    ask_file_name("S:");
    static unsigned char bytes[CANVAS_FILE_BYTES];
    canvas_bytes(bytes);
    if (dos::replace_file(file_name, bytes, sizeof bytes) != 0) show_save_failure();
}

// The file is read before anything is painted: a name that opens but cannot
// be read (a directory, a read error) is one that cannot be opened, and the
// canvas stays as it was.  Past a true end of file the pixels are 255, the
// low byte of the end-of-file value.
int load_file() {
    ask_file_name("L:");
    std::FILE* fp = std::fopen(file_name, "rb");
    if (!fp) return 0;
    static unsigned char bytes[CANVAS_FILE_BYTES];
    const size_t got = std::fread(bytes, 1, sizeof bytes, fp);
    const bool failed = std::ferror(fp) != 0;
    std::fclose(fp);
    if (failed) return 0;
    std::memset(bytes + got, static_cast<unsigned char>(EOF), sizeof bytes - got);
    for (int x = 0; x < SCREEN_WIDTH; ++x)
        for (int y = CANVAS_TOP; y < SCREEN_HEIGHT; ++y)
            put_pixel(x, y, bytes[x * CANVAS_ROWS + (y - CANVAS_TOP)]);
    return 1;
}
