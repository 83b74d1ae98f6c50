// The virtual PC: one machine per process, reached by the library through the
// DOS facade (dos.h) and by backends and tests through this header.
//
// Time
// ----
// One clock drives the BIOS tick counter (1,193,182 / 65,536 = about 18.2065
// ticks a second, the low word at 0040h:006Ch wrapping) and the vertical
// retrace of the display (about 70.086 Hz, mode 13h's rate; the retrace bit of
// port 3DAh is set for a short pulse at the start of each frame).  The clock is
// the backend's: real time for a window, virtual time for headless runs.
//
// Polling without burning the host
// --------------------------------
// Programs of this kind wait in busy loops: on port 3DAh, on the tick counter,
// on kbhit, on the mouse driver.  Every such read is a poll.  Values can only
// change at an edge (a tick, a retrace starting or ending, an input event), so
// when a program has polled more than a few times since the last edge the
// machine sleeps until the next edge (virtual time simply moves on to it).  A
// retrace that started since the previous read of 3DAh is reported as set on
// that read even if its pulse has already ended, so a wait for "clear, then
// set" sees every retrace however short the pulse and however late the host
// wakes up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vpc/backend.h"

namespace vpc {

constexpr double TICK_HZ = 1193182.0 / 65536.0;
constexpr double RETRACE_HZ = 25175000.0 / (800.0 * 449.0);
constexpr int64_t RETRACE_PULSE_NS = 63600;   // two scan lines
constexpr int64_t NS_PER_SECOND = 1000000000;

// Power-on state: text mode 3, default palette, empty keyboard buffer, mouse
// driver reset, joysticks unplugged, tick counter 0, far heap empty, console
// log empty, dos::rand as if seeded with 1.  Keeps the backend and the time
// source.
void reset();

// Installs the backend (null restores the built-in virtual clock, which starts
// at 0 and only moves when a poll finds nothing new).  Does not reset.  With
// the built-in clock nothing can deliver input while the program waits, so a
// program that has waited an hour of virtual time since the last input is
// stopped with ProgramAbort instead of waiting for ever.
void set_backend(Backend* backend);
Backend* backend();

// The built-in virtual clock.
int64_t virtual_now_ns();
void set_virtual_now_ns(int64_t t);

// --- clock -------------------------------------------------------------------
int64_t now_ns();
uint32_t tick_count();                 // the BIOS double word at 0040h:006Ch
void set_tick_count(uint32_t ticks);   // the counter then counts on from here
int64_t frame_count();                 // retrace starts since reset
int64_t next_edge_after(int64_t t);    // next tick or retrace start or end
int64_t next_retrace_edge_after(int64_t t);   // next retrace start or end
// Clock arithmetic, exact in integers so that edges and counts always agree:
// frame_time(n) is when display frame n begins (its retrace starts; frame 0
// at time 0), frames_at(t) the frames begun by time t; tick_time(n) is the
// first time the tick counter reads n, ticks_at(t) what it reads at time t
// (both follow set_tick_count).
int64_t frame_time(int64_t n);
int64_t frames_at(int64_t t);
int64_t tick_time(uint32_t n);
uint32_t ticks_at(int64_t t);
// Counts one poll; sleeps to the next edge when the program spins.
void poll();
// Wakes a machine that sleeps in idle_until: called by backends whenever they
// deliver input.
void input_arrived();
// Asks the backend to make the files written so far durable (see
// Backend::commit_files); true without a backend.
bool commit_files();

// --- VGA ----------------------------------------------------------------------
void set_vga_present(bool present);
bool vga_present();
int video_mode();                      // last BIOS mode set (3 or 0x13; others as given)
// The four planes, interleaved: plane p, byte offset o is vga_memory()[o * 4 + p].
// In chain-4 mode the CPU window's byte a is vga_memory()[a].
const uint8_t* vga_memory();
uint8_t vga_map_mask();
bool vga_chain4();
uint8_t vga_crtc(int index);
uint8_t vga_sequencer(int index);
uint8_t vga_graphics(int index);
void dac_read(int index, uint8_t rgb[3]);   // 6-bit components
void dac_write(int index, const uint8_t rgb[3]);
uint8_t dac_pixel_mask();

// A picture of what the monitor shows now.  rgba is width * height pixels,
// 0xAABBGGRR in memory order R, G, B, A.  Mode 13h gives 320 x 200; unchained
// 256-colour memory with maximum scan line 0 gives 320 x 400; text mode 3
// gives 640 x 200 (80 x 25 cells of 8 x 8).  With `pointer`, the mouse
// driver's arrow is drawn on top when the driver shows it.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgba;
};
void scan_out(Frame& frame, bool pointer);
// Cheap test for "something visible changed since the last call".
bool display_changed();
// Writes the frame as a PNG; false with a message in `error` on failure.
bool save_png(const Frame& frame, const std::string& path, std::string* error);

// --- keyboard -----------------------------------------------------------------
// Make and break of a key by its PC scan code (set 1).  The BIOS keyboard
// handler keeps the shift-flag byte at 0040h:0017h, translates the key by the
// shift state into (scan code, character) and stores the word in the 16-word
// buffer at 0040h:001Eh (15 keys; a key beyond that is dropped).
void key_down(uint8_t scan);
void key_up(uint8_t scan);
// Types one character as a user would on a US keyboard, pressing and releasing
// Shift around it as needed.  False for characters no key produces.
bool type_char(char c);
// Sets the lock states (Caps 40h, Num 20h, Scroll 10h) as the host reports them.
void set_lock_flags(uint8_t locks);
uint8_t shift_flags();
int keys_waiting();
// Scan codes of named keys: "Enter", "Esc", "Backspace", "Tab", "Space",
// "Up", "Down", "Left", "Right", "PageUp", "PageDown", "Home", "End",
// "Insert", "Delete", "F1".."F12", "LShift", "RShift", "Ctrl", "Alt",
// "CapsLock", "NumLock", "ScrollLock", and single characters ("a", "1", "<").
// Returns 0 for an unknown name.  For a single character, *needs_shift tells
// whether Shift makes it.
uint8_t scan_code_by_name(const std::string& name, bool* needs_shift = nullptr);
// The name scan_code_by_name takes for a scan code (a key's own name, or the
// character it gives unshifted); empty for codes without one.
std::string scan_code_name(uint8_t scan);
// Every key name scan_code_by_name takes besides single characters, in the
// order of the keyboard's table ("Space", "Enter", ..., "Up", ...).
std::vector<std::string> key_names();
// Every character a key types on a US keyboard, with and without Shift
// (the printable ones: ' ' to '~').
std::string key_characters();

// --- mouse --------------------------------------------------------------------
// Moves the host pointer to the given fraction (0..1) of the shown screen's
// width and height.  The driver maps it to its coordinates (x 0..639,
// y 0..199 in mode 13h) and counts the motion.
void mouse_move_fraction(double fx, double fy);
// Moves to mode 13h screen pixel (px, py): driver position (2 px, py).
void mouse_move_pixel(int px, int py);
void mouse_button(int button, bool down);   // 0 left, 1 right, 2 middle
bool mouse_pointer_shown();
void mouse_position(int* x, int* y);         // driver coordinates
int mouse_buttons();

// --- joysticks -----------------------------------------------------------------
// stick 0 or 1 (joystick 1 or 2).  Axis positions run from -1 (left/up) to +1.
// An unplugged stick gives what an empty game port gives: axis bits that never
// clear, buttons that read as released, and BIOS readings of 0.
void joystick_connect(int stick, bool connected);
void joystick_axis(int stick, int axis, double position);
void joystick_button(int stick, int button, bool down);
// The count that the game port's timing loop reaches for an axis (reads while
// the bit stays 1, plus the read that finds it clear).
unsigned joystick_count(int stick, int axis);

// --- time of day ----------------------------------------------------------------
// The one source of the time of day (seconds since 1970-01-01 00:00 UTC) that
// programs see, through dos::time: the host's clock unless a source is
// installed.  A test or a session recorder installs one to fix or replay the
// time; an empty source restores the host's clock.  reset keeps the source.
using TimeSource = std::function<int64_t()>;
void set_time_source(TimeSource source);
int64_t time_of_day();

// --- far heap -------------------------------------------------------------------
void set_far_heap_size(unsigned long bytes);   // default 589,824 (576 KiB)
int far_blocks_in_use();

// --- console --------------------------------------------------------------------
// The console log keeps the last CONSOLE_LOG_BYTES bytes written to the
// console since reset (all of them while there are no more), so that a
// program printing for hours costs no more memory than one that has just
// started.
constexpr size_t CONSOLE_LOG_BYTES = 65536;
const std::string& console_log();
// Whether the console's text is also shown on standard error (off until
// asked; reset keeps the setting).  It is shown as a terminal shows text: a
// line for each console row written on, ended where the cursor leaves the
// row or the program ends, with backspaces and carriage returns moving back
// along it and rows left blank (a cleared prompt) left out.
void set_console_echo(bool echo_to_stderr);

// --- running programs --------------------------------------------------------------
// What dos::exit throws to end a program; runners catch it.
struct ProgramExit {
    int status;
};
// Thrown by polls when a runner asks the running program to stop.
struct ProgramAbort {};
// Runs `program` on the current thread, turning dos::exit into a status.
int run_program(const std::function<int()>& program);
// What every runner does: installs `backend`, resets the machine, runs
// `program` on the current thread and detaches the backend again however the
// program ends (the machine never outlives its backend).  Returns the exit
// status.
int run_with_backend(Backend& backend, const std::function<int()>& program);
// Asks the program to stop at its next poll (it throws ProgramAbort there).
void request_abort();
// Withdraws that request (a runner does, once its program has stopped).
void cancel_abort();

} // namespace vpc
