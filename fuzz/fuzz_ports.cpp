// Fuzz target for the devices a program programs by their ports: the sound
// card, the DMA controller, the interrupt controller, the real-time clock,
// the keyboard controller, the FM chip, the interval timer and the speaker:
// every input is a program that writes nonsense to their ports.
// It runs on a backend that plays live, and the machine must
//   - stay inside the memory it owns whatever is written (the sanitizers);
//   - hand the backend sound only in time order, never overlapping, on the
//     output's grid of frames, each frame handed over once its time has come
//     (the backend asks for it every 4 ms of its waits);
//   - never stop: once the program has had its say (its handlers taken
//     away, the timer's rate put back, interrupts on), the clock moves on and
//     a DSP reset still answers.
//
// The input, three bytes an operation [op, a, b]:
//   op % 8 = 0  outp(card base + a % 16, b)        1  outp(DMA port a % 16, or page 80h + a % 16 when a & 16, b)
//            2  outp(one of 20h 21h 70h 71h 60h 64h 388h 389h 40h-43h 61h 228h 229h, a % 15, b)
//            3  inp of the port that 0, 1 or 2 would write (a / 64)
//            4  let the program wait up to (a * 256 + b) us (polling the keyboard), at most 50 ms in all
//            5  setvect(08h + a % 8, handler b % 4) 6  disable(), or enable() when a is odd
//            7  a DSP command with two arguments: a, b, a ^ b (the DSP's commands take up to two)
// The handlers: 0 acknowledges the card and ends the interrupt; 1 does
// nothing (the interrupt stays in service); 2 makes the card interrupt again
// (F2h) and ends this one; 3 switches interrupts off and on inside itself.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>

#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {

constexpr uint16_t BASE = 0x220;
constexpr int64_t MAX_WAIT_NS = 50000000;

struct Live final : vpc::Backend {
    int64_t t = 0;
    int64_t sound_end = 0;   // the frame after the last block
    int64_t now_ns() override { return t; }
    // It plays live: asks for the samples every 4 ms of its waits.
    void idle_until(int64_t until) override {
        while (t < until) {
            t = std::min(until, (t / 4000000 + 1) * 4000000);
            vpc::sound_flush();
        }
    }
    void sound(const vpc::SoundBlock& b) override {
        if (b.start_ns != vpc::sound_frame_time(b.first_frame) || b.channels != 1) std::abort();   // off the grid
        if (b.first_frame < sound_end) std::abort();   // out of order or overlapping
        if (b.start_ns > t + 1000000000LL / vpc::SOUND_RATE) std::abort();   // told of a run before its time
        const int64_t end = b.first_frame + static_cast<int64_t>(b.count);
        if (b.count > 0 && vpc::sound_frame_time(end - 1) >= t) std::abort();   // handed over before its time
        if (b.count > 0 && !b.frames) std::abort();
        sound_end = end;
    }
};

void ack_and_end() {
    dos::inp(BASE + 0xE);
    dos::outp(0x20, 0x20);
}
void handler_quiet() {}
void handler_again() {
    dos::inp(BASE + 0xE);
    dos::outp(BASE + 0xC, 0xF2);
    dos::outp(0x20, 0x20);
}
void handler_flag() {
    dos::disable();
    dos::inp(0x21);
    dos::enable();
    dos::outp(0x20, 0x20);
}
constexpr dos::interrupt_handler HANDLERS[4] = {ack_and_end, handler_quiet, handler_again, handler_flag};

uint16_t port_of(int family, uint8_t a) {
    switch (family) {
    case 0: return static_cast<uint16_t>(BASE + (a & 15));
    case 1: return static_cast<uint16_t>((a & 16) ? 0x80 + (a & 15) : (a & 15));
    default: {
        static constexpr uint16_t OTHERS[15] = {0x20,  0x21,  0x70, 0x71, 0x60, 0x64, 0x388, 0x389,
                                                0x40,  0x41,  0x42, 0x43, 0x61, 0x228, 0x229};
        return OTHERS[a % 15];
    }
    }
}

const uint8_t* g_data;
size_t g_size;

int program() {
    int64_t waited = 0;
    for (size_t i = 0; i + 3 <= g_size; i += 3) {
        const uint8_t op = g_data[i], a = g_data[i + 1], b = g_data[i + 2];
        switch (op % 8) {
        case 0: case 1: case 2: dos::outp(port_of(op % 8, a), b); break;
        case 3: dos::inp(port_of((a / 64) % 3, a)); break;
        case 4: {
            const int64_t until = vpc::now_ns() + std::min<int64_t>((a * 256 + b) * 1000, MAX_WAIT_NS - waited);
            waited += until - vpc::now_ns();
            while (vpc::now_ns() < until) dos::kbhit();
            break;
        }
        case 5: dos::setvect(0x08 + a % 8, HANDLERS[b % 4]); break;
        case 6:
            if (a & 1) dos::enable();
            else dos::disable();
            break;
        default:
            dos::outp(BASE + 0xC, a);
            dos::outp(BASE + 0xC, b);
            dos::outp(BASE + 0xC, static_cast<uint8_t>(a ^ b));
            break;
        }
    }
    // The card must still answer its reset, and with the program's handlers
    // gone, the timer at its power-on rate again (as a program leaves it) and
    // interrupts on, the clock must move on (30 ms, two frames).  (A timer
    // left at a divisor of 1 interrupts 1.2 million times a virtual second,
    // and the machine takes each one: slowly, but on.)
    dos::outp(0x43, 0x36);
    dos::outp(0x40, 0);
    dos::outp(0x40, 0);
    dos::outp(BASE + 6, 1);
    dos::outp(BASE + 6, 0);
    if (!(dos::inp(BASE + 0xE) & 0x80) || dos::inp(BASE + 0xA) != 0xAA) std::abort();
    for (int v = 0x08; v < 0x10; ++v) dos::setvect(v, nullptr);
    dos::enable();
    const int64_t start = vpc::now_ns();
    long polls = 0;
    while (vpc::now_ns() < start + 30000000) {
        dos::kbhit();
        if (++polls > 100000) std::abort();   // the clock has stopped
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        unsetenv("BLASTER");   // the card at A220 I5 D1
        vpc::set_console_echo(false);
        return true;
    }();
    (void)once;
    g_data = data;
    g_size = size;
    Live live;
    if (vpc::run_with_backend(live, program) != 0) std::abort();
    return 0;
}
