// Music: AdPlug's players writing the FM chip's ports, stepped by the timer
// routine at the rate each asks for.
#include "gamelib/music.h"

#include <adplug/adplug.h>
#include <adplug/opl.h>
#include <adplug/player.h>

#include <cmath>
#include <string>

#include <vpc/dos.h>

#include "gamelib/timer.h"

namespace {

// The chip as AdPlug's players see it: each register written through 388h
// and 389h, with the status reads the chip was given to settle.
class PortOpl : public Copl {
public:
    void write(int reg, int val) override {
        if (currChip != 0) return;   // one YM3812: a second chip's writes go nowhere
        dos::outp(0x388, static_cast<unsigned char>(reg));
        for (int i = 0; i < 6; ++i) dos::inp(0x388);
        dos::outp(0x389, static_cast<unsigned char>(val));
        for (int i = 0; i < 35; ++i) dos::inp(0x388);
    }
    void init() override {
        for (int reg = 0x01; reg <= 0xF5; ++reg) write(reg, 0);
    }
};

// The nine channels' operator offsets: modulator at 20h + o, carrier at 23h + o.
constexpr int OPERATOR_OFFSETS[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

PortOpl chip;
CPlayer* player;
bool looping;
bool playing;
long remaining;   // clocks of the timer until the player's next step

long clocks_for(float refresh) {
    if (!(refresh > 0.0f)) return 65536;
    const double clocks = std::floor(static_cast<double>(TIMER_CLOCK_HZ) / refresh + 0.5);
    if (clocks < 1.0) return 1;
    if (clocks > 1e9) return 1000000000L;
    return static_cast<long>(clocks);
}

void keys_off() {
    for (int c = 0; c < 9; ++c) {
        chip.write(0x80 + OPERATOR_OFFSETS[c], 0x0F);   // release at its fastest
        chip.write(0x83 + OPERATOR_OFFSETS[c], 0x0F);
    }
    for (int c = 0; c < 9; ++c) chip.write(0xB0 + c, 0);
    chip.write(0xBD, 0);
}

void finish() {
    keys_off();
    remove_timer();
    delete player;
    player = nullptr;
    playing = false;
}

// One step of the player; false when the music has ended without looping.
bool step() {
    if (!player->update() && !looping) {
        finish();
        return false;
    }
    remaining += clocks_for(player->getrefresh());
    return true;
}

void music_routine() {
    if (!playing) return;
    remaining -= timer_divisor();   // the period that has just ended
    if (remaining <= 0 && !step()) return;
    set_timer_divisor(remaining < 65536 ? remaining : 65536);
}

} // namespace

int music_start(const char* path) {
    music_stop();
    if (!path) return 0;
    player = CAdPlug::factory(path, &chip);
    if (!player) return 0;
    playing = true;
    remaining = 0;
    if (!step()) return 1;   // over at its first step
    if (!install_timer_divisor(remaining < 65536 ? remaining : 65536, music_routine)) {
        finish();
        return 0;
    }
    return 1;
}

void music_stop(void) {
    if (!player) return;
    dos::disable();
    playing = false;
    dos::enable();
    finish();
}

void music_loop(int on) { looping = on != 0; }

int music_looping(void) { return looping ? 1 : 0; }

int music_playing(void) { return playing ? 1 : 0; }
