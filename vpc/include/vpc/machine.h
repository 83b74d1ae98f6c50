/// \file
/// The virtual PC: one machine per process, reached by the library through
/// the DOS facade (dos.h) and by backends and tests through this header.
///
/// A program on the library needs none of this: it runs on the machine
/// through the library and dos.h, started by a runner (`run_in_window` in
/// window.h, `Session` and `run_script` in headless.h, `run_in_browser` in
/// browser.h).  Tests and backends use it to drive the machine's input, its
/// clock and its state, and to look at the screen.
///
/// <b>Time.</b>
/// One clock drives the BIOS tick counter (1,193,182 / 65,536 = about
/// 18.2065 ticks a second, the low word at 0040h:006Ch wrapping) and the
/// vertical retrace of the display (about 70.086 Hz, mode 13h's rate; the
/// retrace bit of port 3DAh is set for a short pulse at the start of each
/// frame).  The clock is the backend's: real time for a window, virtual time
/// for headless runs.
///
/// <b>Polling without burning the host.</b>
/// Programs of this kind wait in busy loops: on port 3DAh, on the tick
/// counter, on kbhit, on the mouse driver.  Every such read is a poll.
/// Values can only change at an edge (a tick, a retrace starting or ending,
/// an input event), so when a program has polled more than a few times since
/// the last edge the machine sleeps until the next edge (virtual time simply
/// moves on to it).  A retrace that started since the previous read of 3DAh
/// is reported as set on that read even if its pulse has already ended, so a
/// wait for "clear, then set" sees every retrace however short the pulse and
/// however late the host wakes up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vpc/backend.h"

namespace vpc {

/// BIOS timer ticks a second: 1,193,182 / 65,536, about 18.2065.
constexpr double TICK_HZ = 1193182.0 / 65536.0;
/// Display frames (retrace starts) a second: 25.175 MHz / (800 x 449), about
/// 70.086.
constexpr double RETRACE_HZ = 25175000.0 / (800.0 * 449.0);
/// How long the retrace bit of 3DAh stays set at the start of a frame, in
/// nanoseconds (two scan lines).
constexpr int64_t RETRACE_PULSE_NS = 63600;   // two scan lines
/// Nanoseconds in a second, the unit of the machine's clock.
constexpr int64_t NS_PER_SECOND = 1000000000;

/// Puts the machine in its power-on state: a VGA in text mode 3, default
/// palette, empty keyboard buffer, mouse driver reset, joysticks unplugged,
/// tick counter 0, far heap empty at 576 KiB, console log empty, `dos::rand`
/// as if seeded with 1.  Keeps the backend and the time source.  Every runner calls it
/// before it starts a program.
void reset();

/// Installs the backend the machine runs on (see backend.h); does not reset.
///
/// Null restores the built-in virtual clock, which starts at 0 and only moves
/// when a poll finds nothing new.  With the built-in clock nothing can deliver
/// input while the program waits, so a program that has waited an hour of
/// virtual time since the last input is stopped with `ProgramAbort` instead
/// of waiting for ever.
/// \param backend the backend, or null
void set_backend(Backend* backend);
/// The backend installed.
/// \return it, or null for the built-in clock
Backend* backend();

/// The built-in virtual clock's time (used without a backend).
/// \return nanoseconds since it started
int64_t virtual_now_ns();
/// Sets the built-in virtual clock.
/// \param t nanoseconds
void set_virtual_now_ns(int64_t t);

// --- clock -------------------------------------------------------------------

/// The machine's clock: the backend's `now_ns`, or the built-in virtual
/// clock.
/// \return nanoseconds since the backend's start
int64_t now_ns();
/// The BIOS tick counter, the double word at 0040h:006Ch.
/// \return ticks since reset (or since `set_tick_count`)
uint32_t tick_count();
/// Sets the tick counter; it then counts on from here (by the clock, or by
/// the BIOS's 08h handler once a program has written the timer's channel 0).
/// \param ticks the new value
void set_tick_count(uint32_t ticks);
/// Display frames begun since reset.
/// \return retrace starts since reset
int64_t frame_count();
/// The next edge of the clock after a time: a tick, or a retrace start or
/// end.
/// \param t nanoseconds
/// \return the first edge later than `t`
int64_t next_edge_after(int64_t t);
/// The next retrace start or end after a time.
/// \param t nanoseconds
/// \return the first retrace edge later than `t`
int64_t next_retrace_edge_after(int64_t t);

/// When display frame n begins: its retrace starts (frame 0 at time 0).
/// Clock arithmetic, exact in integers, so that edges and counts always
/// agree.
/// \param n frame number
/// \return nanoseconds
int64_t frame_time(int64_t n);
/// The display frames begun by a time.
/// \param t nanoseconds
/// \return frames begun (frame 0 counts once t >= 0)
int64_t frames_at(int64_t t);
/// The first time the tick counter reads n (following `set_tick_count`),
/// while the timer's channel 0 keeps its power-on divisor (once a program
/// has written it, the BIOS's 08h handler counts the ticks, see
/// `dos::interrupt_handler`, and this is the power-on rate's tick n).
/// \param n tick count
/// \return nanoseconds
int64_t tick_time(uint32_t n);
/// What the tick counter reads at a time (following `set_tick_count`), while
/// the timer's channel 0 keeps its power-on divisor (as for `tick_time`).
/// \param t nanoseconds
/// \return the tick count
uint32_t ticks_at(int64_t t);
/// Counts one poll; sleeps to the next edge when the program spins.  The DOS
/// facade calls it on every read that a busy loop makes.
void poll();
/// Wakes a machine that sleeps in `Backend::idle_until`: backends call it
/// whenever they deliver input.
void input_arrived();
/// Asks the backend to make the files written so far durable (see
/// `Backend::commit_files`).
/// \return true when they are kept (always without a backend)
bool commit_files();

// --- VGA ----------------------------------------------------------------------

/// Sets whether the machine has a VGA, until the next `reset`, which puts
/// one back: without one, `detectVGA` gives 0 and `setvmode` only prints its
/// message.
/// \param present true for a VGA
void set_vga_present(bool present);
/// Whether the machine has a VGA.
/// \return true with a VGA
bool vga_present();
/// The last BIOS mode set.
/// \return 3 or 0x13 (other numbers as they were given)
int video_mode();
/// The VGA's memory: the four planes, interleaved, 4 x 64 KiB.  Plane p,
/// byte offset o is vga_memory()[o * 4 + p]; in chain-4 mode (13h) the CPU
/// window's byte a is vga_memory()[a].
/// \return the first byte
const uint8_t* vga_memory();
/// The sequencer's map mask (index 02h): the planes a write reaches.
/// \return bits 0-3, plane n enabled by bit n
uint8_t vga_map_mask();
/// Whether chain-4 is on (mode 13h: the window is linear).
/// \return true in mode 13h, false in mode Z
bool vga_chain4();
/// A CRT controller register.
/// \param index register index
/// \return its value
uint8_t vga_crtc(int index);
/// A sequencer register.
/// \param index register index
/// \return its value
uint8_t vga_sequencer(int index);
/// A graphics controller register.
/// \param index register index
/// \return its value
uint8_t vga_graphics(int index);
/// Reads a colour register of the DAC.
/// \param index register number 0-255
/// \param rgb receives red, green and blue, 6-bit components 0-63
void dac_read(int index, uint8_t rgb[3]);
/// Writes a colour register of the DAC.
/// \param index register number 0-255 (low byte used)
/// \param rgb red, green and blue, 0-63 (low 6 bits used)
void dac_write(int index, const uint8_t rgb[3]);
/// The DAC's pixel mask (port 3C6h).
/// \return the mask, FFh as the library leaves it
uint8_t dac_pixel_mask();

/// A picture of what the monitor shows.
///
/// `rgba` holds width x height pixels, row after row, each 0xAABBGGRR (in
/// memory order R, G, B, A), the DAC's 6-bit components scaled to 8 bits.
struct Frame {
    int width = 0;    ///< Pixels a row: 320, or 640 for the text screen.
    int height = 0;   ///< Rows: 200, or 400 in mode Z.
    std::vector<uint32_t> rgba;   ///< The pixels, width x height.
};
/// Takes a picture of what the monitor shows now.  Mode 13h gives 320 x 200;
/// unchained 256-colour memory with maximum scan line 0 (mode Z) gives
/// 320 x 400; text mode 3 gives 640 x 200 (80 x 25 cells of 8 x 8).
/// \param frame receives the picture
/// \param pointer draw the mouse driver's arrow on top when the driver
///        shows it
void scan_out(Frame& frame, bool pointer);
/// Cheap test for "something visible changed since the last call".
/// \return true when the picture changed
bool display_changed();
/// Writes a frame as a PNG file.
/// \param frame the picture
/// \param path the file
/// \param error receives a message on failure
/// \return true when written
bool save_png(const Frame& frame, const std::string& path, std::string* error);

// --- keyboard -----------------------------------------------------------------

/// How long a held key waits before it first repeats (the typematic delay at
/// power-on), in nanoseconds: 500 ms.
constexpr int64_t TYPEMATIC_DELAY_NS = 500000000;
/// The time between two repeats of a held key, in nanoseconds (10.9 a
/// second, the typematic rate at power-on).
constexpr int64_t TYPEMATIC_PERIOD_NS = 91743119;

/// Presses a key by its PC scan code (set 1; gamelib/keys.h names them).
///
/// The BIOS keyboard handler keeps the shift-flag byte at 0040h:0017h,
/// translates the key by the shift state into (scan code, character) and
/// stores the word in the 16-word buffer at 0040h:001Eh (15 keys; a key
/// beyond that is dropped).  Shift, Ctrl and Alt only change the flags; Caps,
/// Num and Scroll Lock and Insert toggle theirs.
///
/// A held key repeats as a PC keyboard repeats it (typematic, at its
/// power-on settings): the last key pressed, `TYPEMATIC_DELAY_NS` after its
/// make and then every `TYPEMATIC_PERIOD_NS` while it is held, each repeat a
/// new make of that key at exactly that time of the machine's clock.  Those
/// times are edges of the clock (`next_edge_after`), so a program waiting for
/// a key wakes there in every backend, and a headless run or a replay
/// repeats the same keys at the same moments.  Shift, Ctrl, Alt and the lock
/// keys do not repeat (the BIOS would ignore their repeats); pressing one
/// ends the repeat of the key held before, as pressing any other key does.
/// A backend hands over only a key's first make: the host's own auto-repeat
/// is ignored.
///
/// The keyboard sends each make and break to its controller as a PC
/// keyboard does (set 1, the break the make | 80h), which shows it at port
/// 60h and raises IRQ 1 (vector 09h) for it once a program has hooked that
/// vector; the BIOS's 09h handler is what fills the buffer.  The keys a PC
/// keyboard added beside the old ones are sent with E0h before their codes:
/// the cursor codes of the separate cluster (Home, Up, Page Up, Left, Right,
/// End, Down, Page Down, Insert, Delete), which this function presses as the
/// gray keys (`host_key` tells them from the keypad's), and right Ctrl, right
/// Alt and the keypad's Enter and /, which have codes of their own here: the
/// make code | 80h (9Dh, B8h, 9Ch, B5h).  Right Ctrl and Alt set the shift
/// flags the left ones set; the keypad's Enter and / give what Enter and /
/// give, E0h in place of the scan code for interrupt 16h function 10h (E00Dh,
/// E02Fh).
/// \param scan the make code, 01h-58h, or with bit 7 set a key sent with
///        E0h (RCtrl 9Dh, RAlt B8h, KpEnter 9Ch, KpSlash B5h)
void key_down(uint8_t scan);
/// Releases a key by its scan code.
/// \param scan the code `key_down` took
void key_up(uint8_t scan);
/// The repeats the typematic has made since `reset`.
/// \return the count
uint64_t typematic_repeats();
/// Types one character as a user would on a US keyboard, pressing and
/// releasing Shift around it as needed.
/// \param c a printable character, ' ' to '~', or one a key gives (Enter's
///        '\\r', ...)
/// \return false for characters no key produces
bool type_char(char c);
/// Sets the lock states as the host reports them.
/// \param locks Caps 40h, Num 20h, Scroll 10h
void set_lock_flags(uint8_t locks);
/// How `host_key` brings the keyboard's lock states to the host's.
enum class LockSync {
    /// Sets the lock flags (`set_lock_flags`), as the window and the page
    /// do.  A lock key's own make is delivered too, and the flags are set
    /// back to the host's after it: the lock is as the host reports it.
    Set,
    /// Presses and releases the lock keys whose state differs (Caps, Num,
    /// then Scroll Lock), as a user would, so that a script that replays the
    /// keys delivered reaches the same states; a recorded session does this.
    /// Scroll Lock is not pressed while Ctrl is held (that would be Break).
    /// A lock key's own event is then not delivered (its state is the
    /// host's, reached already); Ctrl with Scroll Lock, Break, is.
    Press,
};
/// Told of each make or break `host_key` hands the keyboard, in order, the
/// lock keys `LockSync::Press` presses included: a recorded session writes
/// them into its script.
using KeyDelivered = std::function<void(uint8_t scan, bool down)>;
/// Delivers one key event of the host's keyboard: the one way the window,
/// the page and a recorded session hand a host key to the machine.
///
/// The lock states are first brought to the host's.  A make of a gray key
/// (the arrows, Home, End, Page Up, Page Down, Insert and Delete of the
/// separate cluster, which share their scan codes with the keypad) is
/// delivered with Num Lock set as Shift is held, so that it gives no digit
/// whatever Num Lock and Shift say, and the lock states are brought back to
/// the host's after it.  A break needs neither: it gives no character.  A
/// gray key is sent with E0h, the keypad's own without.
/// \param scan the make code, 01h-58h, or with bit 7 set a key sent with
///        E0h (see `key_down`)
/// \param down true for the make, false for the break
/// \param gray true for a key of the gray cluster (the keypad's own keys
///        give digits as Num Lock and Shift say)
/// \param locks the host's lock states: Caps 40h, Num 20h, Scroll 10h
///        (other bits are ignored)
/// \param sync how the lock states are brought to the host's
/// \param delivered when set, told of each key event handed to the keyboard
void host_key(uint8_t scan, bool down, bool gray, uint8_t locks, LockSync sync = LockSync::Set,
              const KeyDelivered& delivered = {});
/// The BIOS shift-flag byte (0040h:0017h), as `get_control_keys` reads it,
/// for backends and tests: this is not a read of the program's
/// (`shift_reads` counts only those).
/// \return the flags: 01h right Shift ... 80h Insert
uint8_t shift_flags();
/// Keys waiting in the BIOS buffer (and the second half of an extended key
/// `dos::getch` has begun).
/// \return the count, 0-16
int keys_waiting();
/// The scan code of a named key.
///
/// Names: "Enter", "Esc", "Backspace", "Tab", "Space", "Up", "Down", "Left",
/// "Right", "PageUp", "PageDown", "Home", "End", "Insert", "Delete",
/// "F1".."F12", "LShift", "RShift", "Ctrl", "Alt", "CapsLock", "NumLock",
/// "ScrollLock", the keypad's "KpStar", "KpMinus", "KpPlus" and "Kp5", the
/// keys sent with E0h that have codes of their own, "RCtrl", "RAlt",
/// "KpEnter" and "KpSlash" (see `key_down`), and single characters ("a",
/// "1", "<").  gamelib/keys.h has a constant for each code, checked against
/// this table.
/// \param name the key's name
/// \param needs_shift when not null, tells for a single character whether
///        Shift makes it ("<" is Shift with ","); false for other names
/// \return the scan code, 0 for an unknown name
uint8_t scan_code_by_name(const std::string& name, bool* needs_shift = nullptr);
/// The name `scan_code_by_name` takes for a scan code: a key's own name, or
/// the character it gives unshifted.
/// \param scan the scan code
/// \return the name; empty for codes without one
std::string scan_code_name(uint8_t scan);
/// Every key name `scan_code_by_name` takes besides single characters, in
/// the order of the keyboard's table ("Space", "Enter", ..., "Up", ...).
/// \return the names
std::vector<std::string> key_names();
/// Every character a key types on a US keyboard, with and without Shift (the
/// printable ones: ' ' to '~').
/// \return the characters
std::string key_characters();

// --- mouse --------------------------------------------------------------------

/// Moves the host pointer to a fraction of the shown screen's width and
/// height.  The driver maps it to its coordinates (x 0-639, y 0-199 in
/// mode 13h) and counts the motion.
/// \param fx 0 (left edge) to 1 (right edge); outside is held to the edge
/// \param fy 0 (top) to 1 (bottom)
void mouse_move_fraction(double fx, double fy);
/// The mode 13h pixel under the host pointer at a fraction of the shown
/// screen: the one whose driver position `mouse_move_fraction` gives there
/// (driver x / 2, y).  A recorded session moves the pointer by these pixels.
/// \param fx 0 (left edge) to 1 (right edge); outside is held to the edge
/// \param fy 0 (top) to 1 (bottom)
/// \param px receives the column, 0-319
/// \param py receives the row, 0-199
void mouse_pixel_at_fraction(double fx, double fy, int* px, int* py);
/// Moves the pointer to mode 13h screen pixel (px, py): driver position
/// (2 px, py).
/// \param px column, 0-319
/// \param py row, 0-199
void mouse_move_pixel(int px, int py);
/// Presses or releases a mouse button.  Every call for buttons 0-2 counts as
/// a change for `mouse_button_frames_left`, whether or not it changes what
/// is held.
/// \param button 0 left, 1 right, 2 middle (others are ignored)
/// \param down true to press, false to release
void mouse_button(int button, bool down);
/// Display frames that must begin between two mouse button changes a
/// backend delivers: 2, so that a click whose press and release come from
/// the host together is still seen by a program that reads the buttons once
/// a frame.
constexpr int64_t MOUSE_BUTTON_FRAMES = 2;
/// The display frames that must still begin before the next mouse button
/// change may be delivered: `MOUSE_BUTTON_FRAMES` after the last change
/// (`mouse_button`).  The window and the page hold a button change, and the
/// input queued after it, until this is 0; a script's `click` runs the
/// program this long after its press and again after its release.
/// \return 0 (a change may be delivered now; also before the first change
///         since reset) to `MOUSE_BUTTON_FRAMES` (one has just been)
int64_t mouse_button_frames_left();
/// Whether the program has had its look at the last mouse button change:
/// it has read the buttons (interrupt 33h function 3, 5 or 6) since, or it
/// reads no mouse (none read in this display frame or the last).  The
/// window and the page hold the next button change, and the motion after
/// a change, until this is true as well: a host whose wake-ups come late
/// (a busy machine, a slow phone) lets frames pass while the program
/// sleeps, and a press and release delivered in them together would never
/// be seen by a program that reads the buttons once a frame.
/// \return true before the first change since reset, and until a change
///         is made while the program reads the mouse
bool mouse_button_change_read();
/// Whether the driver shows its pointer (`squeeze_mouse` commands 1 and 2).
/// \return true while shown
bool mouse_pointer_shown();
/// The driver's position.
/// \param x receives x, 0-639 in mode 13h
/// \param y receives y, 0-199
void mouse_position(int* x, int* y);
/// The buttons held.
/// \return bits: 1 left, 2 right, 4 middle
int mouse_buttons();

// --- joysticks -----------------------------------------------------------------

/// Plugs a joystick in or out.  An unplugged stick (as after `reset`) gives
/// what an empty game port gives: axis bits that never clear, buttons that
/// read as released, and BIOS readings of 0.
/// \param stick 0 or 1 (joystick 1 or 2)
/// \param connected true to plug it in
void joystick_connect(int stick, bool connected);
/// Sets a joystick axis.
/// \param stick 0 or 1 (joystick 1 or 2)
/// \param axis 0 for x, 1 for y
/// \param position -1 (left or up) to +1 (right or down); 0 is the centre
void joystick_axis(int stick, int axis, double position);
/// Presses or releases a fire button.
/// \param stick 0 or 1 (joystick 1 or 2)
/// \param button 0 or 1 (first or second)
/// \param down true to press
void joystick_button(int stick, int button, bool down);
/// The count that the game port's timing loop reaches for an axis (reads
/// while the bit stays 1, plus the read that finds it clear), as `joystick`
/// and `joystick_bios` report it.
/// \param stick 0 or 1
/// \param axis 0 for x, 1 for y
/// \return 1 (far left or top) to 1000 (far right or bottom); 0 unplugged
unsigned joystick_count(int stick, int axis);

// --- sound card -------------------------------------------------------------------

/// Where the sound card sits, as the program's BLASTER describes it (read at
/// reset): base address ("A", hexadecimal), interrupt ("I": 2 to 7, 9
/// meaning 2; others give no interrupt) and 8-bit DMA channel ("D": 0 to 3;
/// others give none).  Without BLASTER the card is at A220 I5 D1, as are
/// fields that are missing or unreadable; an empty BLASTER means no card.
/// Its ports give way to the machine's own (DMA 00h-0Fh, interrupt
/// controller 20h-21h, pages 80h-8Fh, game port 201h, VGA 3C0h-3DFh) where
/// they meet; its ports + 8 and + 9 are the FM music chip's.  What the card
/// plays reaches the backend in the mix (`Backend::sound`), and its own
/// channel "card" (`set_sound_tap`).
struct SoundCardSettings {
    /// Whether the machine has a card (false for an empty BLASTER).
    bool present;
    /// The DSP's base port (220h by default).
    uint16_t base;
    /// The IRQ it raises at the end of a DMA block, 2 to 7; -1 for none.
    int irq;
    /// Its 8-bit DMA channel, 0 to 3; -1 for none.
    int dma;
};
/// The card of this reset.
/// \return its settings
SoundCardSettings sound_card();
/// Hands the backend the machine's sound output up to now (`Backend::sound`:
/// the mix of every channel, as far as each has played): a backend that plays
/// live asks for it as often as it needs it (at its polls, and from its
/// waits), a recording that stops asks for the last.  Runs no interrupt
/// handler: one a device raises meanwhile waits for the program's next safe
/// point.  Cheap when the machine is silent.
void sound_flush();
/// Whether the machine sounds (a run of its output is open): a backend that
/// plays live then keeps asking with `sound_flush`.
/// \return true while it plays
bool sound_playing();

/// A run of one sound channel's own output, in its own format and at its own
/// rate (see `set_sound_tap`): `count` samples, sample i playing from
/// start_ns + i x period_ns for period_ns.
struct ChannelBlock {
    /// When the first sample starts, in nanoseconds on the machine's clock.
    int64_t start_ns = 0;
    /// How long each sample plays, in nanoseconds (the sound card's: 1,000
    /// to 256,000, its time constant).
    int64_t period_ns = 0;
    /// Bits a sample: 8 (in `samples8`) or 16 (in `samples16`).
    int bits = 8;
    /// Whether the samples are signed (0 is silence) or unsigned (8-bit:
    /// 80h is silence).
    bool is_signed = false;
    /// The samples when `bits` is 8; valid during the call only.
    const uint8_t* samples8 = nullptr;
    /// The samples when `bits` is 16; valid during the call only.
    const int16_t* samples16 = nullptr;
    /// Number of samples; 0 in a block that only says the run ends.
    size_t count = 0;
    /// The channel falls silent after this block.
    bool ends = false;
};
/// What receives one channel's own output.
using SoundTap = std::function<void(const ChannelBlock&)>;
/// The names of the machine's sound channels, one a device that sounds:
/// "card" (the sound card's DAC: unsigned 8-bit mono at its time constant's
/// rate), "fm" (the FM music chip at 388h and at the card's base + 8: its
/// samples, 16-bit signed mono, one every 20,114 ns, about 49,716 Hz, while
/// it sounds) and "speaker" (the PC speaker: signed 16-bit mono at 50,000 Hz,
/// each sample the mean of its 20 us, 0 at rest and 16,000 driven).
/// \return the names, in the order the devices were made
std::vector<std::string> sound_channels();
/// Installs the one tap of a channel: it is given the channel's samples as
/// the device made them, in time order, whenever the output is handed over
/// (`sound_flush`, and as the machine runs), so that a recording can keep a
/// device's samples exactly.  `reset` keeps it.
/// \param channel a name `sound_channels` gives
/// \param tap the tap; empty removes it
/// \return false when the machine has no channel of that name (nothing
///         changes)
bool set_sound_tap(const std::string& channel, SoundTap tap);

// --- time of day ----------------------------------------------------------------

/// A source of the time of day: seconds since 1970-01-01 00:00 UTC.
using TimeSource = std::function<int64_t()>;
/// Installs the one source of the time of day that programs see, through
/// `dos::time`.  A test or a session recorder installs one to fix or replay
/// the time; `reset` keeps it.
/// \param source the source; empty restores the host's clock
void set_time_source(TimeSource source);
/// The time of day programs see: the installed source, or the host's clock.
/// \return seconds since 1970-01-01 00:00 UTC
int64_t time_of_day();

// --- files the program uses ------------------------------------------------------

/// How a program uses a file it names.
enum class FileUse {
    Read,    ///< It loads the file (opened to read only, or read whole).
    Write,   ///< It saves the file (written, replaced, or opened to change).
};
/// What is told of each file the program uses: the name as the program gave
/// it, and how it used it.
using FileHook = std::function<void(const std::string& name, FileUse use)>;
/// Installs the one hook the DOS run-time reports the program's files to:
/// every file it opens (`dos::fopen`), reads (`dos::read_file`, once read) or
/// replaces (`dos::replace_file`, once done).  A session recorder notes saves
/// and loads with it.  `reset` keeps it.
/// \param hook the hook; empty removes it
void set_file_hook(FileHook hook);
/// Reports a file the program used to the hook (the run-time calls it),
/// unless no hook is installed.  The host's own files (captures, the
/// converters' output) are written through vpc/files.h, which never calls it.
/// \param name the file's name as the program gave it
/// \param use how it used the file
void file_used(const std::string& name, FileUse use);

// --- far heap -------------------------------------------------------------------

/// Sets the far heap's size, from the next allocation on until the next
/// `reset`, which puts back the default.
/// \param bytes the size; the default is 589,824 (576 KiB)
void set_far_heap_size(unsigned long bytes);
/// Blocks of the far heap in use.
/// \return the number of blocks `dos::farmalloc` gave and `dos::farfree` has
///         not taken back
int far_blocks_in_use();

// --- console --------------------------------------------------------------------

/// How much of the console's text the console log keeps: the last 64 KiB
/// written since reset (all of it while there is no more), so that a program
/// printing for hours costs no more memory than one that has just started.
constexpr size_t CONSOLE_LOG_BYTES = 65536;
/// The console's text since reset (`dos::printf`, the library's messages):
/// its last `CONSOLE_LOG_BYTES` bytes.
/// \return the text
const std::string& console_log();
/// Sets whether the console's text is also shown on standard error (off
/// until asked; reset keeps the setting).  It is shown as a terminal shows
/// text: a line for each console row written on, ended where the cursor
/// leaves the row or the program ends, with backspaces and carriage returns
/// moving back along it and rows left blank (a cleared prompt) left out.
/// \param echo_to_stderr true to show it
void set_console_echo(bool echo_to_stderr);
/// Says something to whoever watches the program from outside, never on its
/// screen: a line on standard error while the console's text is shown there
/// (`set_console_echo`: a window's or a headless run's --console, the web
/// page, whose standard error is the browser's console), and on the web
/// page's status line (`Backend::note`).
/// A program uses it for what its own messages leave out, such as why a
/// file could not be saved.
/// \param text the line, without its newline
void console_note(const std::string& text);

// --- what the program is doing --------------------------------------------------

/// What the program reads, as bits of `ProgramActivity`: for messages about
/// a program that has not ended and for tools that must know whether it
/// could tell two moments apart.
enum : unsigned {
    READ_KEYBOARD = 1,    ///< kbhit, getch, interrupt 16h, the shift flags
    READ_MOUSE = 2,       ///< interrupt 33h
    READ_RETRACE = 4,     ///< port 3DAh
    READ_TICKS = 8,       ///< the BIOS tick counter
    READ_GAME_PORT = 16,  ///< port 201h, interrupt 15h function 84h
};
/// What the program is doing now, as far as its reads tell.
struct ProgramActivity {
    bool started = false;    ///< It has polled at all since reset.
    bool waiting = false;    ///< It sleeps in a wait now (it spun on reads that
                             ///< cannot change before the next edge or input).
    unsigned waits_on = 0;   ///< What it read in that wait (READ_* bits).
    unsigned lately = 0;     ///< What it read in this display frame and the last.
};
/// What the program is doing now.
/// \return its activity
ProgramActivity program_activity();
/// The program's reads of the clock since reset: the tick counter and the
/// retrace bit.  A program that read none between two moments could not
/// tell from the clock when between them a key came.
/// \return the count
uint64_t clock_reads();
/// The program's reads of the shift flags since reset (interrupt 16h
/// function 02h or 12h, the byte at 0040h:0017h).  A program that read none
/// between two moments could not tell whether Shift was held meanwhile.
/// \return the count
uint64_t shift_reads();

// --- programs built from their DOS source ----------------------------------------

/// Bytes of the machine's real-mode memory block: the first megabyte and the
/// 64 KiB above it (what segment:offset FFFFh:FFFFh reaches), 110000h.
constexpr uint32_t REAL_MEMORY_BYTES = 0x110000;
/// The machine's real-mode memory, one host block by linear address: byte a
/// is linear address a.  Programs built from their DOS source reach it with
/// plain pointers (vpc/dos-include/tvdosmem.h).  Low memory (the vectors and
/// the BIOS data area at 400h-4FFh), text memory at B8000h and ROM at
/// F0000h are the very bytes the library's far pointers reach; the bytes at
/// A0000h-AFFFFh mirror the VGA's window only while a plain-pointer access
/// goes on (a read fills them from the VGA, a write hands them to it).
/// \return the first byte; the block never moves and lives as long as the
///         process
uint8_t* real_memory();

/// The clock of the processor that the cost of a built program's work is
/// reckoned at by default: 25,000 cycles a millisecond, a 386DX at 25 MHz,
/// the PC that mode 13h and mode X programs of the era were written on.
constexpr unsigned long DEFAULT_CYCLES = 25000;
/// Cycles one loop iteration of a built program costs: a 386's compare and
/// branch with a few register operations and a memory access.
constexpr unsigned LOOP_CYCLES = 16;
/// Nanoseconds one access to video memory (the VGA window at A0000h, text
/// memory at B8000h) costs a built program per transfer of up to two bytes:
/// an ISA VGA of the era with its wait states, about 2.5 MB/s in bytes.
constexpr int64_t VIDEO_TRANSFER_NS = 400;
/// Sets what a built program's work costs in virtual time: each loop
/// iteration `LOOP_CYCLES` cycles at `cycles_per_ms` cycles a millisecond,
/// each access to video memory `VIDEO_TRANSFER_NS` per transfer.  The time
/// is spent at the program's safe points (every 100 us of work, and before
/// each poll), where the machine waits for the clock as it does in a busy
/// loop: headless, virtual time moves on; in a window or a page the program
/// keeps the PC's pace.  Off (0) until a built program's launcher sets it:
/// the library and its programs spend no time on work.  `reset` keeps it.
/// \param cycles_per_ms the processor's cycles a millisecond, like an
///        emulator's cycles setting (1 or more); 0 turns the cost off
void set_work_cycles(unsigned long cycles_per_ms);
/// The cycles a millisecond `set_work_cycles` set.
/// \return the setting, 0 while work costs nothing
unsigned long work_cycles();
/// The virtual time a built program's work has cost since reset, spent or
/// not yet spent.
/// \return nanoseconds
int64_t work_charged_ns();

// --- running programs --------------------------------------------------------------

/// What `dos::exit` throws to end a program; runners catch it.
struct ProgramExit {
    int status;   ///< The exit status.
};
/// Thrown by polls when a runner asks the running program to stop
/// (`request_abort`).
struct ProgramAbort {};
/// Runs a program on the current thread, turning `dos::exit` into a status.
/// \param program the program: returns its exit status
/// \return the status it returned or gave `dos::exit`
int run_program(const std::function<int()>& program);
/// What every runner does: installs `backend`, resets the machine, runs the
/// program on the current thread and detaches the backend again however the
/// program ends (the machine never outlives its backend).
/// \param backend the backend to run on; it must outlive the call
/// \param program the program: returns its exit status
/// \return the status it returned or gave `dos::exit`
int run_with_backend(Backend& backend, const std::function<int()>& program);
/// Asks the running program to stop at its next poll (it throws
/// `ProgramAbort` there).
void request_abort();
/// Withdraws that request (a runner does, once its program has stopped).
void cancel_abort();

} // namespace vpc
