// The keyboard controller (an 8042's keyboard side): the codes of set 1 the
// keyboard sends, one at a time in the output buffer at port 60h, its status
// at port 64h, and interrupt line 1 (vector 09h) for each code.
//
// Status (64h): bit 0 the output buffer is full (a code waits in 60h); bit
// 1 the input buffer is full (never: what is written is taken at once);
// bit 2 the system flag (the self-test passed at power-on); bit 4 the
// keyboard is not inhibited.  Reading 60h empties the output buffer; 60h
// keeps showing its last code.  Commands to the controller (64h) and to the
// keyboard (60h) are taken and ignored.
//
// While vector 09h is the BIOS's own, the BIOS's handler would take every
// code at once, so nothing needs an interrupt: each code goes straight to the
// BIOS's work (`bios_keyboard_code`), as it arrives, and is left in 60h with
// the output buffer empty (the handler has read it).  The machine then
// sleeps as if there were no controller; a program that only polls 60h for
// the last code sees it.
//
// Once a program hooks 09h the codes wait in the controller's queue and come
// one at a time: a code is put in 60h and IRQ 1 raised when the output
// buffer is empty (the program has read 60h) and IRQ 1 is not in service
// (the program has ended the interrupt), at the safe point after that; the
// controller is live while codes wait.  The program's handler reads 60h;
// the BIOS's buffer gets the key only if the handler chains to the old
// vector, whose handler translates the code in 60h.  A handler of the era
// also pulses bit 7 of port 61h to acknowledge the code: that needs nothing
// here (the controller is ready for the next once 60h is read), and 61h is
// not the controller's port.  When the program puts the BIOS's vector back,
// the codes still waiting go to the BIOS's work.
#include <deque>

#include "internal.h"

namespace vpc {

namespace {

constexpr uint8_t STATUS_OUTPUT_FULL = 0x01;
constexpr uint8_t STATUS_SYSTEM = 0x04;
constexpr uint8_t STATUS_NOT_INHIBITED = 0x10;
constexpr int IRQ_KEYBOARD = 1;
constexpr int VECTOR_KEYBOARD = 0x09;
// The keyboard's own buffer: a code beyond it is lost, with the rest of its
// key's codes.
constexpr size_t QUEUE_BYTES = 16;

class KeyboardController final : public Device {
public:
    KeyboardController() : Device("keyboard controller") {
        m().bus.map(this, 0x60, 0x60, PORT_SAFE_POINT);
        m().bus.map(this, 0x64, 0x64, PORT_SAFE_POINT);
    }

    void reset() override {
        queue_.clear();
        pending_.clear();
        output_ = 0;
        full_ = false;
        set_live(false);
    }

    // Programs wait on both ports, so each read is a poll.
    uint8_t in(uint16_t port) override {
        poll();
        note_read(READ_KEYBOARD);
        if (port == 0x64) return static_cast<uint8_t>(STATUS_SYSTEM | STATUS_NOT_INHIBITED | (full_ ? STATUS_OUTPUT_FULL : 0));
        return take_output();
    }

    uint8_t take_output() {
        full_ = false;
        return output_;
    }

    // The bytes of one key's codes; the E0h prefix comes first and is
    // queued with the code after it.
    void receive(uint8_t code) {
        if (!hooked()) {
            output_ = code;
            full_ = false;
            bios_keyboard_code(code);
            return;
        }
        pending_.push_back(code);
        if (code == 0xE0) return;
        if (queue_.size() + pending_.size() <= QUEUE_BYTES) queue_.insert(queue_.end(), pending_.begin(), pending_.end());
        pending_.clear();
        put_next();
        set_live(!queue_.empty());
    }

    // At each safe point while codes wait: the next goes in once the last
    // has been read and its interrupt ended.
    void advance(int64_t) override { put_next(); }

    void interrupts_changed(uint8_t, int vector) override {
        if (vector != VECTOR_KEYBOARD || hooked()) return;
        // The BIOS's handler is back: it takes what the program's left.
        std::deque<uint8_t> left;
        if (full_) left.push_back(output_);
        left.insert(left.end(), queue_.begin(), queue_.end());
        queue_.clear();
        full_ = false;
        set_live(false);
        for (uint8_t code : left) {
            output_ = code;
            bios_keyboard_code(code);
        }
    }

private:
    static bool hooked() {
        const Machine& mc = m();
        return mc.vectors[VECTOR_KEYBOARD] != mc.bios_vectors[VECTOR_KEYBOARD];
    }

    void put_next() {
        if (queue_.empty() || full_ || (m().pic.isr & (1u << IRQ_KEYBOARD))) return;
        output_ = queue_.front();
        queue_.pop_front();
        full_ = true;
        raise_irq(IRQ_KEYBOARD);
        input_arrived();
        if (queue_.empty()) set_live(false);
    }

    std::deque<uint8_t> queue_;     // codes not yet in 60h, oldest first
    std::deque<uint8_t> pending_;   // an E0h whose code has not come yet
    uint8_t output_ = 0;            // 60h
    bool full_ = false;             // a code waits in 60h, unread
};

KeyboardController* controller = nullptr;

} // namespace

std::unique_ptr<Device> make_keyboard_controller() {
    auto d = std::make_unique<KeyboardController>();
    controller = d.get();
    return d;
}

void kbc_receive(uint8_t code) {
    if (controller) controller->receive(code);
    else bios_keyboard_code(code);
}

uint8_t kbc_take_output() { return controller ? controller->take_output() : 0; }

} // namespace vpc
