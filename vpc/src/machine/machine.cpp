// The machine: memory map, far heap, clock, polling and program runs.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "internal.h"

namespace vpc {

// Keeps the machine's memory, time and far heap, and runs a program on them. Time is a count of
// nanoseconds from the backend, or virtual_now without one, and ticks and frames are computed from
// it. The program's reads and waits lead to poll(), which makes due key repeats, reports new
// frames and puts a spinning program to sleep until the next edge, the next moment at which
// something it could see changes. A run starts with reset() and ends by return or by an exception
// that run_program() turns into a status.
__extension__ typedef __int128 i128;

RamSegment::RamSegment() : mem(new uint8_t[65536]()) { rd = wr = mem.get(); }

// Everything but the font reads as zero. Its 1024 bytes fill FA6Eh to FE6Dh.
RomSegment::RomSegment() : mem(new uint8_t[65536]()) {
    selector = 0xF000;
    std::memcpy(mem.get() + 0xFA6E, rom_font_8x8, sizeof rom_font_8x8);
    rd = mem.get();
    wr = nullptr;   // ROM ignores writes
}

LowMemSegment::LowMemSegment(uint16_t sel, uint32_t b) : base(b) { selector = sel; }

// Both low segments lead to the same bytes: 0000:046C and 0040:006C are each linear 46Ch.
uint8_t LowMemSegment::io_read(uint16_t off) {
    Machine& mc = m();
    const uint32_t lin = base + off;
    // The counter is brought up to date when its first byte is read, so that
    // the bytes of one word or double-word read belong together.
    if (lin == 0x46C) {
        // Must come before the flags below are set, since a poll that starts a new spin clears
        // them.
        poll();
        mc.sync_ticks();
    }
    if (lin >= 0x46C && lin <= 0x470) {
        mc.clock_read = mc.ticks_read = true;
        if (lin == 0x46C) note_read(READ_TICKS);
    }
    if (lin == 0x417 || lin == 0x418) {
        note_read(READ_KEYBOARD);
        ++mc.shift_reads;
    }
    return mc.lowmem[lin];
}

Machine g_machine;

Machine::Machine() {
    seg0000.wr = lowmem;
    seg0040.wr = lowmem + 0x400;
    video.selector = 0xA000;
    video.vga = &vga;
    text.selector = 0xB800;
    text.mem = realmem + 0xB8000;
    text.rd = text.wr = text.mem;
    rom.rd = realmem + 0xF0000;
    std::memcpy(realmem + 0xF0000, rom.mem.get(), 65536);
    devices = make_devices();
    for (size_t i = 0; i < devices.size() && i < 32; ++i) devices[i]->live_bit_ = 1u << i;
}


// --- clock ----------------------------------------------------------------------
// Tick n happens at tick_epoch + ceil(n * 65536e9 / 1193182) ns; frame n (n >= 1)
// begins at ceil(n * 14368000000 / 1007) ns, 800 x 449 dots at 25.175 MHz.
static constexpr int64_t TICK_P = 65536LL * 1000000000LL;
// P / Q is the length of a tick in nanoseconds, about 54.9 ms.
static constexpr int64_t TICK_Q = 1193182LL;
// 800 x 449 = 359200 dots at 25.175 MHz; multiplying both sides by 40 makes the divisor the whole
// number 1007. A frame lasts about 14.27 ms.
static constexpr int64_t FRAME_P = 14368000000LL;
static constexpr int64_t FRAME_Q = 1007LL;

// Rounds down, and a time before the epoch reads as tick_base. The product needs 128 bits: in 64
// it would overflow after little more than two hours.
uint32_t ticks_at(const Machine& mc, int64_t t) {
    int64_t d = t - mc.tick_epoch;
    if (d < 0) d = 0;
    return mc.tick_base + static_cast<uint32_t>(static_cast<i128>(d) * TICK_Q / TICK_P);
}

// Rounds up, so that ticks_at() of the result is n itself. The first tick falls at 54925401.15 ns
// and gives 54925402; one nanosecond earlier the counter still reads the old value.
int64_t tick_time(const Machine& mc, uint32_t n) {
    // n counted from tick_base
    const i128 k = static_cast<uint32_t>(n - mc.tick_base);
    return mc.tick_epoch + static_cast<int64_t>((k * TICK_P + TICK_Q - 1) / TICK_Q);
}

int64_t frames_at(int64_t t) {
    if (t < 0) return 0;
    return static_cast<int64_t>(static_cast<i128>(t) * FRAME_Q / FRAME_P);
}

// Rounds up to match frames_at(), which rounds down: frame 1 begins at 14268124, the first
// nanosecond for which frames_at() gives 1.
int64_t frame_time(int64_t n) {
    return static_cast<int64_t>((static_cast<i128>(n) * FRAME_P + FRAME_Q - 1) / FRAME_Q);
}

int64_t tick_time(uint32_t n) { return tick_time(m(), n); }
uint32_t ticks_at(int64_t t) { return ticks_at(m(), t); }

// Once the timer's channel 0 has been written the counter is the BIOS
// handler's, kept in memory as it counts.
void Machine::sync_ticks() {
    if (ticks_counted) return;
    const uint32_t t = ticks_at(*this, now());
    std::memcpy(lowmem + 0x46C, &t, 4);
}

int64_t next_edge_after(int64_t t) {
    Machine& mc = m();
    const uint32_t n = ticks_at(mc, t);
    int64_t e = std::min(tick_time(mc, n + 1), mc.sched.next_after(t));
    const int64_t f = frames_at(t);
    const int64_t fs = frame_time(f + 1);
    e = std::min(e, fs);
    if (f >= 1) {
        const int64_t pulse_end = frame_time(f) + RETRACE_PULSE_NS;
        if (pulse_end > t) e = std::min(e, pulse_end);
    }
    return e;
}

int64_t next_retrace_edge_after(int64_t t) {
    const int64_t f = frames_at(t);
    int64_t e = frame_time(f + 1);
    if (f >= 1) {
        const int64_t pulse_end = frame_time(f) + RETRACE_PULSE_NS;
        if (pulse_end > t) e = std::min(e, pulse_end);
    }
    return e;
}

// Without a backend sleeping costs no real time: the virtual clock jumps ahead, and it does not go
// back.
void Machine::idle_to(int64_t t) {
    if (backend) {
        backend->idle_until(t);
    } else if (t > virtual_now) {
        virtual_now = t;
    }
}

int64_t now_ns() { return m().now(); }
uint32_t tick_count() {
    m().sync_ticks();
    uint32_t t;
    std::memcpy(&t, m().lowmem + 0x46C, 4);
    return t;
}
void set_tick_count(uint32_t ticks) {
    Machine& mc = m();
    mc.tick_epoch = mc.now();
    mc.tick_base = ticks;
    if (mc.ticks_counted) std::memcpy(mc.lowmem + 0x46C, &ticks, 4);
    mc.sync_ticks();
}
int64_t frame_count() { return frames_at(m().now()); }
int64_t virtual_now_ns() { return m().virtual_now; }
void set_virtual_now_ns(int64_t t) { m().virtual_now = t; }

// Polls: after SPIN_POLLS polls without an edge in between, the program is
// spinning and the machine sleeps until the next edge.
static constexpr int SPIN_POLLS = 24;
static constexpr int64_t STARVED_NS = 3600 * NS_PER_SECOND;

namespace {
// Events of devices that neither interrupt nor sound (a key's repeat)
// come here, also while the processor's interrupts are off; while a
// device may interrupt or sounds, the service takes every event.
void run_quiet_events(Machine& mc, int64_t at) {
    if (!mc.servicing && mc.live == 0) mc.sched.run_due(at);
}
void notify_frame(Machine& mc, int64_t at) {
    const int64_t f = frames_at(at);
    if (f != mc.last_frame_notified) {
        mc.last_frame_notified = f;
        mc.reads_last_frame = mc.reads_frame;
        mc.reads_frame = 0;
        if (mc.backend) mc.backend->frame_started();
    }
}
} // namespace

void safe_point() {
    Machine& mc = m();
    if (mc.abort_requested.load()) throw ProgramAbort{};
    if (mc.backend) mc.backend->poll_hook();
    service();
    const int64_t t = mc.now();
    run_quiet_events(mc, t);
    notify_frame(mc, t);
}

void poll() {
    Machine& mc = m();
    if (mc.work_owed_ps != 0) pay_work();
    if (mc.abort_requested.load()) throw ProgramAbort{};
    if (mc.backend) mc.backend->poll_hook();
    ++mc.polls;
    service();
    int64_t t = mc.now();
    run_quiet_events(mc, t);
    notify_frame(mc, t);
    if (t >= mc.pending_edge || mc.input_flag.exchange(false)) {
        mc.spin = 0;
        mc.clock_read = mc.ticks_read = false;
        mc.reads_spin = 0;
        mc.pending_edge = next_edge_after(t);
    }
    if (++mc.spin > SPIN_POLLS) {
        if (!mc.backend && mc.virtual_now - mc.last_input_ns > STARVED_NS) {
            // Nothing can ever arrive: no backend delivers input to a program
            // driven directly by its caller.
            std::fputs("virtual PC: the program has waited an hour of virtual time for input "
                       "that nothing can deliver; stopping it\n", stderr);
            throw ProgramAbort{};
        }
        // A program that has read only its input since the spin began cannot
        // tell one edge from the next, and one that has read the retrace but
        // not the tick counter cannot see a tick pass; the backend may let
        // either sleep longer.
        // A device that interrupts or plays sees every edge, and its own
        // events (which may have come since the edge was reckoned) are edges.
        int64_t until = mc.pending_edge;
        if (mc.backend && !devices_live()) {
            if (!mc.clock_read) until = mc.backend->quiet_until(mc.pending_edge);
            else if (!mc.ticks_read) until = mc.backend->retrace_until(mc.pending_edge, next_retrace_edge_after(t));
        }
        // Never past a device's event (a key's repeat, which the program
        // would see).
        until = std::min(until, mc.sched.next_after(t));
        struct Sleeping {
            Machine& mc;
            explicit Sleeping(Machine& m) : mc(m) { mc.sleeping = true; }
            ~Sleeping() { mc.sleeping = false; }
        };
        {
            Sleeping asleep(mc);
            mc.idle_to(until);
        }
        if (mc.abort_requested.load()) throw ProgramAbort{};
        service();
        t = mc.now();
        run_quiet_events(mc, t);
        mc.spin = 0;
        mc.clock_read = mc.ticks_read = false;
        mc.reads_spin = 0;
        mc.input_flag.store(false);
        mc.pending_edge = next_edge_after(t);
        notify_frame(mc, t);
    }
}

void sound_coming() {
    Machine& mc = m();
    if (mc.backend) mc.backend->sound_coming();
}

// waits_on means something only during a sleep. lately covers two frames, so that it does not fall
// empty just after a frame begins.
ProgramActivity program_activity() {
    const Machine& mc = m();
    ProgramActivity a;
    a.started = mc.polls > 0;
    a.waiting = mc.sleeping;
    a.waits_on = mc.sleeping ? mc.reads_spin : 0;
    a.lately = mc.reads_frame | mc.reads_last_frame;
    return a;
}

namespace {
FileHook& file_hook() {
    static FileHook hook;
    return hook;
}
} // namespace

void set_file_hook(FileHook hook) { file_hook() = std::move(hook); }
void file_used(const std::string& name, FileUse use) {
    if (file_hook()) file_hook()(name, use);
}

uint64_t clock_reads() { return m().clock_reads; }
uint64_t shift_reads() { return m().shift_reads; }

void input_arrived() {
    Machine& mc = m();
    mc.input_flag.store(true);
    mc.last_input_ns = mc.virtual_now;
}

bool commit_files() {
    Machine& mc = m();
    return mc.backend ? mc.backend->commit_files() : true;
}

void set_backend(Backend* b) { m().backend = b; }
Backend* backend() { return m().backend; }

// --- reset -------------------------------------------------------------------------
void Machine::reset() {
    std::memset(realmem, 0, REAL_MEMORY_BYTES);
    std::memcpy(realmem + 0xF0000, rom.mem.get(), 65536);
    heap_reset();
    virtual_now = 0;
    tick_epoch = now();
    tick_base = 0;
    ticks_counted = false;
    last_frame_seen = frames_at(now());
    last_frame_notified = last_frame_seen;
    pending_edge = 0;
    spin = 0;
    clock_read = ticks_read = false;
    input_flag = false;
    abort_requested = false;
    last_input_ns = 0;
    reads_spin = reads_frame = reads_last_frame = 0;
    sleeping = false;
    polls = clock_reads = shift_reads = 0;
    sched.clear();
    mixer.reset();
    live = 0;
    for (auto& d : devices) d->reset();
    console_end_echo();
    const bool echo = con.echo;
    con = Console{};
    con.echo = echo;
    shown.clear();
    rand_next = 1;
    sync_ticks();
    real_memory_reset();
}

void reset() {
    m().reset();
    for (void (*hook)() : reset_hooks()) hook();
}

std::vector<void (*)()>& reset_hooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}

uint8_t physical_read(uint32_t address) {
    Machine& mc = m();
    // A transfer reads one block byte after byte: the last block found is
    // looked at first.
    static size_t last = 0;
    auto inside = [address](const Machine::HeapBlock& b) {
        const uint32_t start = static_cast<uint32_t>(b.seg->selector) * 16;
        return b.size != 0 && address >= start && address - start < b.size - 16;
    };
    if (last < mc.heap.size() && inside(mc.heap[last]))
        return mc.heap[last].seg->mem[address - mc.heap[last].seg->selector * 16u];
    for (size_t i = 0; i < mc.heap.size(); ++i) {
        if (inside(mc.heap[i])) {
            last = i;
            return mc.heap[i].seg->mem[address - mc.heap[i].seg->selector * 16u];
        }
    }
    if (address < 0x10400) return mc.lowmem[address];
    if (address >= 0xB8000 && address < 0xC0000) return mc.text.mem[address - 0xB8000];
    if (address >= 0xF0000 && address < 0x100000) return mc.rom.mem[address - 0xF0000];
    return 0xFF;
}

} // namespace vpc

namespace dos {

// Unwinds the program's stack up to run_program(), so its destructors run.
void exit(int status) { throw vpc::ProgramExit{status}; }

} // namespace dos

namespace vpc {

int run_program(const std::function<int()>& program) {
    // However the program ends, the echo of its console ends its line.
    struct EndEcho {
        ~EndEcho() { console_end_echo(); }
    } end_echo;
    // However the program ends, the devices stop with it: what they
    // played so far reaches the backend, then silence.
    struct Silence {
        ~Silence() {
            m().servicing = false;
            for (auto& d : m().devices) d->program_ended();
        }
    } silence;
    try {
        return program();
    } catch (const ProgramExit& e) {
        return e.status;
    } catch (const ProgramAbort&) {
        return 130;
    }
}

int run_with_backend(Backend& backend, const std::function<int()>& program) {
    struct Detach {
        ~Detach() { set_backend(nullptr); }
    } detach;
    // The backend comes first because reset() takes the tick epoch from its clock. reset() also
    // drops an abort requested earlier, and Detach removes the backend even if the program throws
    // something else.
    set_backend(&backend);
    reset();
    return run_program(program);
}

// Only sets a flag: the program stops at its next poll, or when its sleep ends.
void request_abort() { m().abort_requested.store(true); }
void cancel_abort() { m().abort_requested.store(false); }

} // namespace vpc
