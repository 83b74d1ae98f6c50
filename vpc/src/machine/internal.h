// Internal state of the virtual PC.  One Machine per process, reached through
// vpc::m(); every public function of machine.h and dos.h works on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device.h"
#include "mixer.h"
#include "vpc/farptr.h"
#include "vpc/backend.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

// The real-mode block's address as built programs see it (tvdosmem.h).
extern "C" unsigned char tv_dos_memory[];

namespace vpc {

extern const unsigned char rom_font_8x8[1024];

// Plain 64 KiB of RAM with direct access.
class RamSegment : public Segment {
public:
    RamSegment();
    std::unique_ptr<uint8_t[]> mem;
};

// A view of low memory (segment 0000h or 0040h).  Writes are direct; reads go
// through the handler so that the BIOS tick counter is live when read.
class LowMemSegment : public Segment {
public:
    LowMemSegment(uint16_t sel, uint32_t base);
    uint8_t io_read(uint16_t off) override;
    uint32_t base;
};

// The CPU's window on video memory at A000h.
struct Vga;
class VideoSegment : public Segment {
public:
    uint8_t io_read(uint16_t off) override;
};

// ROM at F000h: reads direct, writes ignored.  `mem` is the ROM as made,
// the segment reads its copy in the real-mode block (`Machine::realmem`).
class RomSegment : public Segment {
public:
    RomSegment();
    std::unique_ptr<uint8_t[]> mem;
};

// 64 KiB of the real-mode block with direct access (text memory at B800h).
class ViewSegment : public Segment {
public:
    uint8_t* mem = nullptr;
};

struct Vga {
    Vga();
    static constexpr uint32_t MEM = 4 * 65536;
    std::unique_ptr<uint8_t[]> mem{new uint8_t[MEM]()};   // planes interleaved
    // For each map mask, the window's strided write base while unchained:
    // the first byte of the one plane it enables, or null.
    uint8_t* plane_base[16] = {};
    uint8_t seq[8] = {};
    uint8_t gc[16] = {};
    uint8_t crtc[32] = {};
    uint8_t seq_index = 0, gc_index = 0, crtc_index = 0;
    uint8_t dac[256][3] = {};
    uint8_t dac_write_index = 0, dac_read_index = 0;
    uint8_t dac_write_comp = 0, dac_read_comp = 0;
    uint8_t dac_pending[3] = {};
    uint8_t pixel_mask = 0xFF;
    uint8_t dac_state = 0;   // 0 = last index written was a write index, 3 = read index
    int mode = 3;
    bool present = true;

    bool chain4() const { return (seq[4] & 0x08) != 0; }
    bool graphics() const { return (gc[6] & 0x01) != 0; }
    void update_window();
    void set_sequencer(uint8_t v);   // data for the register seq_index names
    inline void set_map_mask(uint8_t v);   // sequencer register 02h
    uint8_t cpu_read(uint16_t off) const;
    void cpu_write(uint16_t off, uint8_t v);
    void set_mode(uint8_t al);
    void load_default_palette();
    uint8_t port_read(uint16_t port);
    void port_write(uint16_t port, uint8_t v);
};

struct Keyboard {
    int pending_scan = -1;   // second half of an extended key for getch
    uint8_t down[128] = {};  // keys held
    bool prefix = false;     // the BIOS has taken an E0h: the next code is of an added key
    bool left_ctrl = false, right_ctrl = false, left_alt = false, right_alt = false;
    int typematic_scan = -1;       // the held key that repeats (its make code, 100h for E0h), or -1
    int64_t typematic_at = 0;      // when it repeats next
    uint64_t repeats = 0;          // repeats made since reset
};

struct Mouse {
    int x = 320, y = 100;            // driver coordinates
    int buttons = 0;
    int show_counter = -1;           // pointer shown while 0
    int press_count[3] = {}, release_count[3] = {};
    int press_x[3] = {}, press_y[3] = {}, release_x[3] = {}, release_y[3] = {};
    int motion_x = 0, motion_y = 0;  // mickeys since last read
    int sens_x = 50, sens_y = 50, threshold = 50;
    int min_x = 0, max_x = 639, min_y = 0, max_y = 199;
    int64_t button_frame = INT64_MIN;   // the frame of the last button change; none yet
    bool change_read = true;   // the buttons were read (function 3, 5 or 6) since the last change
};

struct Stick {
    bool connected = false;
    double axis[2] = {0.0, 0.0};
    bool button[2] = {false, false};
};

struct Console {
    int col = 0, row = 0;
    std::string log;     // the tail of the text written, at most twice CONSOLE_LOG_BYTES
    bool echo = false;   // copy the text to standard error, as a terminal shows it
    std::string line;    // the echo's line being written
    size_t line_pos = 0; // where its next character goes
    // The attribute characters are drawn with (conio's textcolor and
    // textbackground set it): -1 for the console's own, 07h in text mode
    // and colour 15 on 0 in mode 13h; else background in bits 4-6,
    // foreground in bits 0-3 (bit 7 blinks in text mode).
    int attr = -1;
};

// The 8259A interrupt controller at 20h/21h: IRQ 0 to 7, IRQ 0 first,
// edge-triggered (a request stays pending until it is taken, and edges meanwhile
// count once).  pic.cpp.
struct Pic {
    uint8_t imr = 0xB8;           // mask register (21h): the BIOS leaves IRQ 0, 1, 2 and 6 on
    uint8_t irr = 0;              // requests pending
    uint8_t isr = 0;              // in service (until an end-of-interrupt)
    uint8_t vector_base = 0x08;   // IRQ n is interrupt vector_base + n
    int init_step = 0;            // in an initialisation: the ICW expected next (2..4), else 0
    bool expect_icw4 = false;
    bool single = false;
    bool auto_eoi = false;
    bool read_isr = false;        // 20h reads the ISR (else the IRR)

    void raise(int irq) { irr = static_cast<uint8_t>(irr | (1u << irq)); }
    // The IRQ that would be taken now (unmasked, pending, not blocked by one
    // in service of the same or a higher priority), or -1.
    int next() const;
    // Takes `irq`: pending -> in service (unless auto end-of-interrupt).
    void take(int irq);
    uint8_t read(uint16_t port) const;
    void write(uint16_t port, uint8_t v);
};

// The 8237 DMA controller's channels 0-3 (ports 00h-0Fh) and their page
// registers (81h, 82h, 83h, 87h; 80h-8Fh are kept as written).  dma.cpp.
struct DmaChannel {
    uint16_t base_addr = 0, base_count = 0;   // as programmed
    uint16_t addr = 0, count = 0;             // current: count + 1 transfers are left
    uint8_t mode = 0;                         // mode register (0Bh) bits 7-2
    bool masked = true;
};
struct Dma {
    DmaChannel ch[4];
    uint8_t page[16] = {};     // 80h-8Fh
    bool flip_flop = false;    // false: the low byte comes next
    uint8_t status = 0;        // bits 0-3: terminal count reached (cleared by reading)
    uint8_t command = 0;
    // One transfer to a device on `channel`: the byte at the channel's
    // address in `*byte` (80h unless the mode reads memory), the address and
    // count stepped, terminal count handled (auto-initialisation reloads,
    // otherwise the channel masks itself).  False when the channel is masked:
    // nothing moves, the device must wait.
    bool transfer(int channel, uint8_t* byte);
    uint8_t read(uint16_t port);
    void write(uint16_t port, uint8_t v);
    uint32_t page_of(int channel) const;
};

struct Machine {
    Machine();

    // Memory.  The real-mode block is the first megabyte and the 64 KiB
    // above it, by linear address (REAL_MEMORY_BYTES, machine.h): low memory
    // (the vectors and the BIOS data area), text memory and ROM live in it;
    // its bytes at A0000h-AFFFFh only mirror the VGA's window for plain
    // pointers (realmem.cpp).
    uint8_t* const realmem = tv_dos_memory;
    uint8_t* lowmem = realmem;   // segments 0000h and 0040h, 0-203FFh
    LowMemSegment seg0000{0x0000, 0x00000};
    LowMemSegment seg0040{0x0040, 0x00400};
    VideoSegment video;
    ViewSegment text;
    RomSegment rom;

    struct HeapBlock {
        std::unique_ptr<RamSegment> seg;
        unsigned long size = 0;   // 0 = free
    };
    std::vector<HeapBlock> heap;
    unsigned long heap_size = 589824;
    unsigned long heap_used = 0;

    Vga vga;
    Keyboard kbd;
    Mouse mouse;
    Stick stick[2];
    uint32_t gameport_reads = 0xFFFFFFFFu;   // reads since the last write to 201h
    bool gameport_used = false;   // the program has used the game port since reset
    Console con;
    uint32_t rand_next = 1;   // state of dos::rand

    // Hardware interrupts (pic.cpp).
    Pic pic;
    Dma dma;
    dos::interrupt_handler vectors[256] = {};
    dos::interrupt_handler bios_vectors[256] = {};   // the BIOS's own, as at reset
    bool interrupts_on = true;   // the processor's interrupt flag (disable/enable)
    bool servicing = false;      // devices being brought up to date, or a handler running

    // The devices on their bus, their events, their sound (device.h).
    PortBus bus;
    Scheduler sched;
    Mixer mixer;
    std::vector<std::unique_ptr<Device>> devices;
    uint32_t live = 0;           // a bit for each device that may interrupt or sounds

    // Clock.
    Backend* backend = nullptr;
    int64_t virtual_now = 0;
    int64_t tick_epoch = 0;
    uint32_t tick_base = 0;
    // The program has written the timer's channel 0: from then until reset
    // the tick counter is the BIOS handler's count of its calls, no longer
    // the clock's (pit.cpp).
    bool ticks_counted = false;
    int64_t last_frame_seen = 0;       // by reads of 3DAh
    int64_t last_frame_notified = 0;   // to the backend
    int64_t pending_edge = 0;
    int spin = 0;
    bool clock_read = false;     // the clock or the retrace read since the spin began
    bool ticks_read = false;     // the tick counter read since the spin began
    int64_t last_input_ns = 0;   // virtual time of the last input event
    // What the program reads (READ_* bits of machine.h): since the spin
    // began, in this frame and in the last; whether it sleeps in a wait;
    // counts since reset.
    unsigned reads_spin = 0, reads_frame = 0, reads_last_frame = 0;
    bool sleeping = false;
    uint64_t polls = 0, clock_reads = 0, shift_reads = 0;
    std::atomic<bool> input_flag{false};
    std::atomic<bool> abort_requested{false};

    // The cost of a built program's work (realmem.cpp): picoseconds a loop
    // iteration, 0 while off; owed and not yet spent; charged since reset;
    // how far the work's clock has gone, and the polls when it last caught
    // up with the clock.
    unsigned long work_cycles = 0;
    int64_t step_ps = 0;
    int64_t work_owed_ps = 0;
    int64_t work_charged_ps = 0;
    int64_t work_at = 0;
    uint64_t work_polls = 0;

    // Display change detection.
    std::vector<uint8_t> shown;

    int64_t now() { return backend ? backend->now_ns() : virtual_now; }
    void idle_to(int64_t t);
    void reset();
    void sync_ticks();
};

// The plane a map mask enables when it enables exactly one, else -1.
inline int single_plane(uint8_t mask) {
    static constexpr int8_t plane[16] = {-1, 0, 1, -1, 2, -1, -1, -1, 3, -1, -1, -1, -1, -1, -1, -1};
    return plane[mask & 0x0F];
}

// The one machine.  Library globals take the addresses of its segments while
// the program is being loaded, possibly before the machine is constructed;
// only addresses are taken then, never contents.
extern Machine g_machine;
inline Machine& m() { return g_machine; }

// Hardware interrupts and the devices that raise them.  service() brings
// the devices up to the machine's clock, firing their events in time order
// and running the program's handlers for the interrupts they raise as they
// come; it is called at the machine's safe points (polls, port I/O, enable)
// and does nothing while a handler runs, or when no device may interrupt and
// none is pending (a test cheap enough for every poll).  scheduler.cpp.
void service_devices();
// Tells the backend that sound may soon follow (Backend::sound_coming).
void sound_coming();
// True while something may raise an interrupt or make sound: the machine
// then neither sleeps past edges nor skips service().
inline bool devices_live(const Machine& mc) { return mc.live != 0 || mc.pic.irr != 0; }
inline bool devices_live() { return devices_live(g_machine); }
inline void service() {
    Machine& mc = g_machine;
    if (!mc.servicing && devices_live(mc)) service_devices();
}
// The interrupt controller's mask changed (from old_mask), or a vector was
// set (vector >= 0): every device hears it.
void interrupts_changed(uint8_t old_mask, int vector);

inline uint8_t PortBus::in(uint16_t port) {
    const Range& r = ranges_[owner_[port]];
    if (r.direct.in) return r.direct.in(port);
    if (r.flags & PORT_SAFE_POINT) service();
    return r.device ? r.device->in(port) : 0xFF;
}

inline void PortBus::out(uint16_t port, uint8_t value) {
    const Range& r = ranges_[owner_[port]];
    if (r.direct.out) return r.direct.out(port, value);
    if (!(r.flags & PORT_SAFE_POINT)) {
        r.device->out(port, value);
        return;
    }
    service();
    if (!r.device) return;
    r.device->out(port, value);
    service();
}

inline uint16_t PortBus::in_word(uint16_t port) {
    const Range& r = ranges_[owner_[port]];
    if (r.flags & PORT_WORDS) {
        if (r.flags & PORT_SAFE_POINT) service();
        return r.device->in_word(port);
    }
    const uint16_t lo = in(port);
    return static_cast<uint16_t>(lo | (in(static_cast<uint16_t>(port + 1)) << 8));
}

inline void PortBus::out_word(uint16_t port, uint16_t value) {
    const Range& r = ranges_[owner_[port]];
    if (r.direct.out_word) return r.direct.out_word(port, value);
    if (r.flags & PORT_WORDS) {
        if (r.flags & PORT_SAFE_POINT) service();
        r.device->out_word(port, value);
        if (r.flags & PORT_SAFE_POINT) service();
        return;
    }
    out(port, static_cast<uint8_t>(value));
    out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

// Unchained (a mode Z pixel sets the mask every time) only the window's write
// base changes; chained, the whole window follows.
inline void Vga::set_map_mask(uint8_t v) {
    seq[2] = v;
    if (chain4()) {
        update_window();
        return;
    }
    g_machine.video.wr4 = plane_base[v & 0x0F];
}

// Notes what a poll of the program read (READ_* bits): after its poll(),
// which starts a new spin at an edge.
inline void note_read(unsigned what) {
    g_machine.reads_spin |= what;
    g_machine.reads_frame |= what;
    if (what & (READ_RETRACE | READ_TICKS)) ++g_machine.clock_reads;
}

// Clock arithmetic (exact integers, so that edges and counts always agree).
uint32_t ticks_at(const Machine& mc, int64_t t);
int64_t tick_time(const Machine& mc, uint32_t n);   // first time the counter reads n

// Devices.
int vga_int10(dos::REGS& r);
int keyboard_int16(dos::REGS& r);
int mouse_int33(dos::REGS& r);
int joystick_int15(dos::REGS& r);
uint8_t gameport_read();
void gameport_write();
// The BIOS keyboard buffer (keyboard.cpp).  Whether a word waits in it (a
// read of the keyboard, as a poll notes it).
bool kbd_waiting();
// The next word, left in the buffer (peek) or taken out of it (pop); only
// when kbd_waiting().  Not `extended`, as interrupt 16h functions 00h and
// 01h give it (keypad Enter 1C0Dh, not E00Dh).
uint16_t kbd_peek(bool extended);
uint16_t kbd_pop(bool extended);
// The keyboard controller (kbc.cpp): the keyboard sends it each byte of a
// key's codes; the BIOS's 09h handler takes the byte in its output buffer
// (as a read of 60h, with no poll).
void kbc_receive(uint8_t code);
uint8_t kbc_take_output();
// The BIOS's work for one code of set 1 (E0h the prefix), as its 09h
// handler does it with the code read from 60h (keyboard.cpp).
void bios_keyboard_code(uint8_t code);
void console_put(char c);
void console_write(const char* s, size_t n);
// The text cursor was moved (gotoxy, the BIOS, a mode set): the echo ends
// the line written so far, if it holds more than blanks.
void console_cursor_moved();
// Ends the echo's last line (the program has ended, or the machine resets).
void console_end_echo();
void keyboard_reset();
// Makes the repeats of the held key that are due by `now`.
void keyboard_typematic(int64_t now);
// When the held key repeats next; INT64_MAX when none does.
int64_t keyboard_next_repeat();
void mouse_reset_state();

void interrupts_reset();

// The real-mode block after a reset; the work's debt paid before a poll
// (realmem.cpp).  What a poll does besides counting and sleeping: input,
// devices, the frame's notice (machine.cpp).
void real_memory_reset();
void pay_work();
void safe_point();

uint8_t physical_read(uint32_t address);   // a byte of memory by its 20-bit (24-bit) address
// Run-times built on the machine (the DOS compilers' run-time) put their
// own state back to its start here; `vpc::reset` calls each after the
// machine's reset.
std::vector<void (*)()>& reset_hooks();
void heap_reset();                          // the far heap as at start (dos/heap.cpp)

} // namespace vpc
