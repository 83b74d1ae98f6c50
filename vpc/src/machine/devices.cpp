// The machine's devices, one a line, in the order they take their ports and
// reset.  A device is a file of its own (device.h says what it may do); it
// joins the machine here and nowhere else.
#include "device.h"

#define TV_DEVICE(make) std::unique_ptr<Device> make();

namespace vpc {

#define TV_DEVICES                        \
    TV_DEVICE(make_vga)                   \
    TV_DEVICE(make_interrupt_controller)  \
    TV_DEVICE(make_dma_controller)        \
    TV_DEVICE(make_interval_timer)        \
    TV_DEVICE(make_keyboard)              \
    TV_DEVICE(make_keyboard_controller)   \
    TV_DEVICE(make_mouse)                 \
    TV_DEVICE(make_game_port)             \
    TV_DEVICE(make_real_time_clock)       \
    TV_DEVICE(make_sound_card)            \
    TV_DEVICE(make_fm_chip)               \
    TV_DEVICE(make_speaker)               \
    /* a new device: one line above this one */

TV_DEVICES

std::vector<std::unique_ptr<Device>> make_devices() {
    std::vector<std::unique_ptr<Device>> devices;
#undef TV_DEVICE
#define TV_DEVICE(make) devices.push_back(make());
    TV_DEVICES
    return devices;
}

} // namespace vpc
