/* Files opened by their DOS names: <stdio.h>'s fopen, freopen, remove and
 * rename, <fcntl.h>'s open and <io.h>'s access and filelength take the name
 * as a DOS program writes it (any case, backslashes, 8.3 short names) and
 * reach the host file it stands for; a file the program makes keeps the
 * name it gave.  The cases run in a folder of their own. */
#include <stdio.h>
#include <string.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "harness.h"

/* The host's files, made with their exact names, and their contents. */
static const char *const host_files[][2] = {
    {"distance_table.bmp", "bmp"},
    {"gfxlib.h", "hdr"},
    {"Data/Level1.dat", "lvl"},
    {"palette.pal", "pal"},
    {"dist-A long one.txt", "two"},
};

/* The file's first bytes (up to 15), "" when it cannot be opened. */
static const char *read_all(const char *name, char *buf)
{
    FILE *f = fopen(name, "rb");
    size_t n;
    buf[0] = 0;
    if (!f) return buf;
    n = fread(buf, 1, 15, f);
    buf[n] = 0;
    fclose(f);
    return buf;
}

/* How many entries the folder has named exactly `name` (all of them for
 * a null name), "." and ".." left out. */
static int entries(const char *dir, const char *name)
{
    DIR *d = opendir(dir);
    struct dirent *e;
    int n = 0;
    if (!d) return -1;
    while ((e = readdir(d)) != NULL) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        if (!name || !strcmp(e->d_name, name)) n++;
    }
    closedir(d);
    return n;
}

void files_cases(void)
{
    static const struct { const char *dos; const char *want; } opens[] = {
        {"GFXLIB.H", "hdr"},            /* upper case for a lower-case file */
        {"gfxlib.h", "hdr"},            /* as it is */
        {"GfxLib.H", "hdr"},            /* mixed */
        {"DISTEA~1.BMP", "bmp"},        /* the long name's 8.3 short name */
        {"distea~1.bmp", "bmp"},        /* in lower case */
        {"DATA\\LEVEL1.DAT", "lvl"},    /* a folder, DOS's separator */
        {"data\\level1.dat", "lvl"},
        {".\\PALETTE.PAL", "pal"},      /* from the current folder */
        {"DIST-A~1.TXT", "two"},        /* a long name with a space */
        {"MISSING.DAT", ""},            /* none: the open fails */
        {"DATA\\MISSING.DAT", ""},
    };
    char tmpl[] = "/tmp/tv-dos-files-XXXXXX";
    char old[512];
    char buf[16];
    char what[80];
    const char *dir;
    unsigned i;
    int fd;
    FILE *f;

    if (!getcwd(old, sizeof old) || !(dir = mkdtemp(tmpl))) {
        CHECK_INT(0, 1, "a folder for the cases");
        return;
    }
    CHECK_INT(chdir(dir), 0, "into the cases' folder");
    CHECK_INT(mkdir("Data", 0755), 0, "its subfolder");
    for (i = 0; i < sizeof host_files / sizeof host_files[0]; i++) {
        f = fopen(host_files[i][0], "wb");
        CHECK_INT(f != NULL, 1, "a host file made by its exact name");
        if (f) {
            fputs(host_files[i][1], f);
            fclose(f);
        }
    }
    CHECK_INT(entries(".", NULL), 5, "the folder holds the files made and Data");

    for (i = 0; i < sizeof opens / sizeof opens[0]; i++) {
        sprintf(what, "fopen(\"%s\") reads its host file", opens[i].dos);
        CHECK_STR(read_all(opens[i].dos, buf), opens[i].want, what);
    }
    errno = 0;
    CHECK_INT(fopen("MISSING.DAT", "r") == NULL, 1, "a missing file gives null");
    CHECK_INT(errno, ENOENT, "and ENOENT");

    /* open, filelength, eof and access by DOS names. */
    fd = open("DISTEA~1.BMP", O_RDONLY | O_BINARY);
    CHECK_INT(fd >= 0, 1, "open by the short name");
    if (fd >= 0) {
        CHECK_INT(filelength(fd), 3, "filelength of the file found");
        CHECK_INT(eof(fd), 0, "not at its end before reading");
        CHECK_INT(read(fd, buf, sizeof buf), 3, "read gives its bytes");
        CHECK_INT(eof(fd), 1, "at its end after them");
        CHECK_INT(tell(fd), 3, "tell after them");
        close(fd);
    }
    CHECK_INT(open("NOPE.DAT", O_RDONLY), -1, "open of a missing file fails");
    CHECK_INT(access("GFXLIB.H", 0), 0, "access finds GFXLIB.H");
    CHECK_INT(access("DATA\\LEVEL1.DAT", 4), 0, "and can read DATA\\LEVEL1.DAT");
    CHECK_INT(access("NOPE.H", 0), -1, "access of a missing file fails");
    CHECK_INT(filelength(-1), -1, "filelength of a bad descriptor");

    /* Writing an existing file by another case writes that file. */
    f = fopen("GFXLIB.H", "w");
    CHECK_INT(f != NULL, 1, "fopen(\"GFXLIB.H\", \"w\")");
    if (f) {
        fputs("new", f);
        fclose(f);
    }
    CHECK_STR(read_all("gfxlib.h", buf), "new", "the existing gfxlib.h was written");
    CHECK_INT(entries(".", "GFXLIB.H"), 0, "no second file GFXLIB.H was made");

    /* A new file keeps the name the program gave, in the folder named in
     * any case; rename and remove find it by DOS names. */
    fd = open("DATA\\SAVE.DAT", O_WRONLY | O_CREAT | O_BINARY, 0644);
    CHECK_INT(fd >= 0, 1, "open makes DATA\\SAVE.DAT");
    if (fd >= 0) {
        CHECK_INT(write(fd, "sv", 2), 2, "and writes it");
        close(fd);
    }
    CHECK_INT(entries("Data", "SAVE.DAT"), 1, "SAVE.DAT is in the folder Data");
    f = fopen("NEW.TXT", "w");
    CHECK_INT(f != NULL, 1, "fopen makes NEW.TXT");
    if (f) fclose(f);
    CHECK_INT(entries(".", "NEW.TXT"), 1, "under the name given");
    CHECK_INT(rename("new.txt", "Renamed.Txt"), 0, "rename by another case");
    CHECK_INT(entries(".", "NEW.TXT") + entries(".", "Renamed.Txt") * 10, 10, "the file has its new name");
    f = fopen("PALETTE.PAL", "rb");
    if (f) f = freopen("RENAMED.TXT", "w", f);
    CHECK_INT(f != NULL, 1, "freopen by a DOS name");
    if (f) {
        fputs("re", f);
        fclose(f);
    }
    CHECK_STR(read_all("Renamed.Txt", buf), "re", "freopen wrote the renamed file");
    errno = 0;
    CHECK_INT(freopen("OUT.TXT", "w", stdout) == NULL, 1, "the console's stdout is not reopened on a file");
    CHECK_INT(errno, EINVAL, "and says EINVAL");
    CHECK_INT(entries(".", "OUT.TXT"), 0, "no file was made for it");
    CHECK_INT(printf("ok"), 2, "stdout still writes on the screen");
    CHECK_INT(remove("RENAMED.TXT"), 0, "remove by another case");
    CHECK_INT(remove("DATA\\save.dat"), 0, "remove in a folder");
    CHECK_INT(remove("RENAMED.TXT"), -1, "a second remove fails");
    CHECK_INT(entries(".", NULL) + entries("Data", NULL) * 10, 15, "the folders are as they were made");

    /* Tidy up on the host's own names. */
    for (i = 0; i < sizeof host_files / sizeof host_files[0]; i++) remove(host_files[i][0]);
    rmdir("Data");
    CHECK_INT(chdir(old), 0, "back to the folder the cases began in");
    CHECK_INT(rmdir(dir), 0, "the cases' folder is empty and goes");
}
