// The game port at 201h and the BIOS joystick service (interrupt 15h,
// function 84h).  A write to the port starts the four axis one-shots; each
// axis bit then reads 1 for a number of reads that grows with the stick's
// position (1 at the far left or top, 1000 at the far right or bottom).  An
// unplugged stick's axis bits never clear and its buttons read as released,
// as on an empty port; the BIOS reports its axes as 0.
#include <algorithm>
#include <cmath>

#include "internal.h"

namespace vpc {

unsigned joystick_count(int stick, int axis) {
    const Stick& s = m().stick[stick & 1];
    if (!s.connected) return 0;
    const double p = std::clamp(s.axis[axis & 1], -1.0, 1.0);
    return 1u + static_cast<unsigned>(std::lround((p + 1.0) * 0.5 * 999.0));
}

namespace {

// The first use of the game port since reset is told to the backend, which
// may only then start watching the host's controllers.
void note_use(Machine& mc) {
    if (mc.gameport_used) return;
    mc.gameport_used = true;
    if (mc.backend) mc.backend->game_port_used();
}

} // namespace

void gameport_write() {
    Machine& mc = m();
    note_use(mc);
    mc.gameport_reads = 0;
}

uint8_t gameport_read() {
    Machine& mc = m();
    note_use(mc);
    // Only the first read after starting the timers counts as a poll: the
    // timing loop that follows is a count of reads, not a wait.
    if (mc.gameport_reads == 0) {
        poll();
        note_read(READ_GAME_PORT);
    }
    if (mc.gameport_reads != 0xFFFFFFFFu) ++mc.gameport_reads;
    uint8_t v = 0;
    for (int s = 0; s < 2; ++s) {
        const Stick& st = mc.stick[s];
        for (int a = 0; a < 2; ++a) {
            const bool running = !st.connected || mc.gameport_reads < joystick_count(s, a);
            if (running) v |= static_cast<uint8_t>(1u << (s * 2 + a));
        }
        for (int b = 0; b < 2; ++b)
            if (!(st.connected && st.button[b])) v |= static_cast<uint8_t>(0x10u << (s * 2 + b));
    }
    return v;
}

int joystick_int15(dos::REGS& r) {
    Machine& mc = m();
    note_use(mc);
    poll();
    note_read(READ_GAME_PORT);
    if (r.x.dx == 0) {
        uint8_t v = 0;
        for (int s = 0; s < 2; ++s)
            for (int b = 0; b < 2; ++b)
                if (!(mc.stick[s].connected && mc.stick[s].button[b])) v |= static_cast<uint8_t>(0x10u << (s * 2 + b));
        r.h.al = v;
    } else if (r.x.dx == 1) {
        r.x.ax = static_cast<uint16_t>(joystick_count(0, 0));
        r.x.bx = static_cast<uint16_t>(joystick_count(0, 1));
        r.x.cx = static_cast<uint16_t>(joystick_count(1, 0));
        r.x.dx = static_cast<uint16_t>(joystick_count(1, 1));
    } else {
        r.x.cflag = 1;
    }
    return r.x.ax;
}

void joystick_connect(int stick, bool connected) {
    m().stick[stick & 1].connected = connected;
    input_arrived();
}
void joystick_axis(int stick, int axis, double position) {
    m().stick[stick & 1].axis[axis & 1] = position;
    input_arrived();
}
void joystick_button(int stick, int button, bool down) {
    m().stick[stick & 1].button[button & 1] = down;
    input_arrived();
}

namespace {

// The game port on the bus, and the sticks at reset.
class GamePort final : public Device {
public:
    GamePort() : Device("game port") { m().bus.map(this, 0x201, 0x201, PORT_SAFE_POINT); }
    void reset() override {
        Machine& mc = m();
        mc.stick[0] = Stick{};
        mc.stick[1] = Stick{};
        mc.gameport_reads = 0xFFFFFFFFu;
        mc.gameport_used = false;
    }
    uint8_t in(uint16_t) override { return gameport_read(); }
    void out(uint16_t, uint8_t) override { gameport_write(); }
};

} // namespace

std::unique_ptr<Device> make_game_port() { return std::make_unique<GamePort>(); }

} // namespace vpc
