// Canvas files: the screen rows 36..199 as 52,480 raw palette indices,
// column by column, under a name typed into the menu bar plus ".NSI".
//
// Names are read in the current directory.  get_line accepts only the
// characters '0'..'z', so no '/' can be typed and a name never leaves the
// current directory; ':' and '\\' are plain name characters here.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The permissions the new file gets: those of the file it replaces, or what
// creating a file anew would give.
mode_t new_file_mode(const char* name) {
    struct stat st;
    if (::stat(name, &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// Writes the canvas to a temporary file beside `name`, makes sure it has
// reached the disk, and only then renames it over `name`.  On any failure the
// temporary file is removed and `name` is left as it was.
bool write_canvas(const char* name) {
    const char* slash = std::strrchr(name, '/');
    const int dir_len = slash ? static_cast<int>(slash - name + 1) : 0;
    char temp[64];
    const int n = std::snprintf(temp, sizeof temp, "%.*s.%s.XXXXXX", dir_len, name,
                                name + dir_len);
    if (n < 0 || n >= static_cast<int>(sizeof temp)) return false;

    const int fd = mkstemp(temp);
    if (fd < 0) return false;
    std::FILE* fp = ::fdopen(fd, "wb");
    if (!fp) {
        ::close(fd);
        ::unlink(temp);
        return false;
    }
    bool ok = ::fchmod(fd, new_file_mode(name)) == 0;
    unsigned char column[CANVAS_ROWS];
    for (int x = 0; ok && x < SCREEN_WIDTH; ++x) {
        read_column(x, column);
        ok = std::fwrite(column, 1, sizeof column, fp) == sizeof column;
    }
    ok = ok && std::fflush(fp) == 0 && ::fsync(fd) == 0;
    ok = (std::fclose(fp) == 0) && ok;
    ok = ok && std::rename(temp, name) == 0;
    if (!ok) ::unlink(temp);
    return ok;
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

void save_file() {
    ask_file_name("S:");
    if (!write_canvas(file_name)) show_save_failure();
}

int load_file() {
    ask_file_name("L:");
    std::FILE* fp = std::fopen(file_name, "rb");
    if (!fp) return 0;
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
        for (int y = CANVAS_TOP; y < SCREEN_HEIGHT; ++y) {
            // Past the end of the file the read gives EOF, painted as 255.
            put_pixel(x, y, static_cast<unsigned char>(std::fgetc(fp)));
        }
    }
    std::fclose(fp);
    return 1;
}
