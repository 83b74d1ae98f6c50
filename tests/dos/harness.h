/* What the C test programs of the DOS headers use besides the headers: a
 * check that records its failure, and a look at the machine from outside
 * (its memory, screen and keyboard), as a person at the PC would see them.
 * The checks of one table run on; the driver reports every failure. */
#ifndef TV_DOS_TEST_HARNESS_H
#define TV_DOS_TEST_HARNESS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Records a failed check: where, which case, what was got and wanted. */
void tvt_fail(const char *file, int line, const char *what, long got, long want);
/* Records a failed string check. */
void tvt_fail_str(const char *file, int line, const char *what, const char *got, const char *want);
/* The number of failures recorded since the driver last asked. */
int tvt_failures(void);

/* The machine: reset it, type on its keyboard (at most 15 keys at once:
 * the BIOS buffer's size), press and release a key by scan code. */
void tvt_reset(void);
void tvt_type(const char *text);
void tvt_press(unsigned scan);
/* Holds a key down (down nonzero) or lets it go. */
void tvt_hold(unsigned scan, int down);
/* Video memory's byte `off` of plane 0-3 (mode 13h: byte off of the screen
 * is plane off % 4, offset off / 4). */
unsigned tvt_plane_byte(int plane, unsigned off);
/* The pixel at x, y of a chained mode 13h screen. */
unsigned tvt_pixel(int x, int y);
/* The text screen's cell at row, col (0-based): character | attribute << 8. */
unsigned tvt_text_cell(int row, int col);
/* The video mode the BIOS set last. */
int tvt_video_mode(void);
/* A DAC register as red << 16 | green << 8 | blue, 0-63 each. */
long tvt_dac(int index);
/* The text the console has written, its tail. */
const char *tvt_console_log(void);
/* The machine's time in milliseconds since reset. */
long tvt_now_ms(void);
/* The BIOS tick count. */
long tvt_ticks(void);
/* Sets the time of day: seconds since 1970-01-01 00:00 UTC. */
void tvt_set_time_of_day(long seconds);
/* Runs `body` as a program and gives its exit status (a call of exit
 * ends it), -1000 when it returned. */
int tvt_run(void (*body)(void));

#ifdef __cplusplus
}
#endif

#define CHECK_INT(got, want, what)                                                      \
    do {                                                                                \
        long tvt_g_ = (long)(got), tvt_w_ = (long)(want);                               \
        if (tvt_g_ != tvt_w_) tvt_fail(__FILE__, __LINE__, (what), tvt_g_, tvt_w_);     \
    } while (0)
#define CHECK_STR(got, want, what)                                                      \
    do {                                                                                \
        const char *tvt_g_ = (got), *tvt_w_ = (want);                                   \
        if (!tvt_g_ || strcmp(tvt_g_, tvt_w_) != 0)                                     \
            tvt_fail_str(__FILE__, __LINE__, (what), tvt_g_ ? tvt_g_ : "(null)", tvt_w_); \
    } while (0)

#endif
