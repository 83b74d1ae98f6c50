/* <bios.h>: the BIOS keyboard and clock by both compilers' names. */
#include <bios.h>
#include <dos.h>

#include "harness.h"

/* Runs the BIOS keyboard and clock calls in one pass against the simulated machine that the tvt_
   helpers drive. Keys are typed, pressed or held first and then read back through bioskey and
   _bios_keybrd. The clock part lets time pass with delay and compares both compilers' calls with
   tvt_ticks. */
void bios_cases(void)
{
    long t = 0;

    tvt_reset();
    CHECK_INT(bioskey(1), 0, "bioskey(1): no key");
    CHECK_INT(_bios_keybrd(_KEYBRD_READY), 0, "_KEYBRD_READY: no key");
    tvt_type("a");
    CHECK_INT(bioskey(1), 0x1E61, "bioskey(1): scan code 1Eh, character 'a'");
    CHECK_INT(bioskey(1), 0x1E61, "and leaves it in the buffer");
    CHECK_INT(bioskey(0), 0x1E61, "bioskey(0) takes it");
    CHECK_INT(bioskey(1), 0, "gone");
    tvt_type("A");
    CHECK_INT(_bios_keybrd(_KEYBRD_READ), 0x1E41, "_KEYBRD_READ: Shift+A");
    tvt_press(0x50);   /* down arrow */
    CHECK_INT(_bios_keybrd(_KEYBRD_READ), 0x5000, "an arrow: its scan code, character 0");
    tvt_press(0x1C);   /* Enter */
    CHECK_INT(bioskey(0x10), 0x1C0D, "bioskey(0x10): Enter");
    {
        /* Each scan code stands with its bit in the shift status: right Shift, left Shift, Ctrl,
           Alt. One key is held at a time, so the low four bits must equal that flag alone. */
        static const struct { unsigned scan; int flag; } shifts[] = {
            {0x36, 0x01}, {0x2A, 0x02}, {0x1D, 0x04}, {0x38, 0x08},
        };
        size_t i;
        CHECK_INT(bioskey(2) & 0x0F, 0, "no shift key held");
        for (i = 0; i < sizeof shifts / sizeof shifts[0]; ++i) {
            tvt_hold(shifts[i].scan, 1);
            CHECK_INT(bioskey(2) & 0x0F, shifts[i].flag, "bioskey(2): the key held");
            CHECK_INT(_bios_keybrd(_KEYBRD_SHIFTSTATUS) & 0x0F, shifts[i].flag, "_KEYBRD_SHIFTSTATUS");
            tvt_hold(shifts[i].scan, 0);
        }
        CHECK_INT(bioskey(2) & 0x0F, 0, "all let go");
    }

    /* At about 18.2 ticks a second, 2000 ms is 36.4 ticks, of which 36 are complete. */
    delay(2000);
    CHECK_INT(biostime(0, 0), tvt_ticks(), "biostime(0) is the tick count");
    CHECK_INT(biostime(0, 0), 36, "36 ticks in two seconds");
    CHECK_INT(_bios_timeofday(_TIME_GETCLOCK, &t), 0, "midnight flag 0");
    CHECK_INT(t, tvt_ticks(), "_bios_timeofday gives the count");
    CHECK_INT(biostime(1, 1000L), 1000L, "biostime(1) sets it");
    CHECK_INT(tvt_ticks(), 1000L, "set");
    /* A day has 1800B0h ticks, so this is the last count before midnight. */
    t = 0x1800B0L - 1;
    _bios_timeofday(_TIME_SETCLOCK, &t);
    CHECK_INT(tvt_ticks(), 0x1800AFL, "_TIME_SETCLOCK");
}
