/** \file
 * `<bios.h>` of the DOS compilers: the BIOS keyboard and clock services
 * (int 16h and int 1Ah) by Borland's names (`bioskey`, `biostime`) and
 * Microsoft's and Watcom's (`_bios_keybrd`, `_bios_timeofday`).
 *
 * A key's word is its scan code in the high byte and its character in the
 * low (0 for a key without one, E0h for a key of the added keypad through
 * the extended services 10h-12h).  The clock counts 1,193,182 / 65,536
 * ticks a second (about 18.2065) since midnight (see `vpc::tick_count`).
 */
#ifndef TV_DOS_BIOS_H
#define TV_DOS_BIOS_H

#include "tvdosdef.h"

#define _KEYBRD_READ 0x00          /**< `_bios_keybrd`: wait for a key and take it. */
#define _KEYBRD_READY 0x01         /**< `_bios_keybrd`: the key waiting, 0 if none. */
#define _KEYBRD_SHIFTSTATUS 0x02   /**< `_bios_keybrd`: the shift flags. */
#define _NKEYBRD_READ 0x10         /**< `_bios_keybrd`: as 00h, with the added keys' E0h. */
#define _NKEYBRD_READY 0x11        /**< `_bios_keybrd`: as 01h, with the added keys' E0h. */
#define _NKEYBRD_SHIFTSTATUS 0x12  /**< `_bios_keybrd`: the shift flags of both sides. */
#define _TIME_GETCLOCK 0x00        /**< `_bios_timeofday`: read the tick count. */
#define _TIME_SETCLOCK 0x01        /**< `_bios_timeofday`: set it. */

TV_DOS_BEGIN

/** The keyboard BIOS (int 16h), Microsoft's and Watcom's name.
 * \param service `_KEYBRD_READ` / `_NKEYBRD_READ`: waits for a key and
 *        gives its word; `_KEYBRD_READY` / `_NKEYBRD_READY`: the word of the
 *        key waiting (left in the buffer), 0 when none; `_KEYBRD_SHIFTSTATUS`:
 *        the shift flags (bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt,
 *        4 Scroll Lock, 5 Num Lock, 6 Caps Lock, 7 Insert), and with
 *        `_NKEYBRD_SHIFTSTATUS` the left and right keys in bits 8-15
 * \return as said; any other service gives 0 */
unsigned _bios_keybrd(unsigned service);
/** The keyboard BIOS, Borland's name: `cmd` 0 waits for a key and gives
 * its word; 1 gives the word of the key waiting without taking it, 0 when
 * none; 2 the shift flags; 10h-12h the extended services.
 * \param cmd the service
 * \return as said */
int bioskey(int cmd);
/** The BIOS clock (int 1Ah), Microsoft's and Watcom's name.
 * \param service `_TIME_GETCLOCK` puts the ticks since midnight in
 *        `*timeval`; `_TIME_SETCLOCK` sets them from it
 * \param timeval the count, in or out
 * \return the midnight flag for `_TIME_GETCLOCK` (always 0 here); 0 */
unsigned _bios_timeofday(unsigned service, long *timeval);
/** The BIOS clock, Borland's name: `cmd` 0 gives the ticks since midnight,
 * 1 sets them to `newtime` (and gives it).
 * \param cmd the service
 * \param newtime the new count for 1
 * \return the count */
long biostime(int cmd, long newtime);

TV_DOS_END

#endif
