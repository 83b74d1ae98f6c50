// The keyboard: the keys' codes of set 1 as the keyboard sends them to its
// controller (kbc.cpp), one byte at a time, with E0h before the codes of the
// keys a PC keyboard added beside the old ones; the typematic repeats; and
// the BIOS's side: its 09h handler (the codes translated by the shift state
// into (scan, character) words), the 16-word buffer in the BIOS data area,
// the shift-flag byte, and interrupt 16h.
//
// A key by its code as the machine's functions take it (`key_down`,
// `host_key`, `scan_code_by_name`): the make code 01h-58h, or for a key sent
// with the E0h prefix that has a name of its own the make code | 80h (RCtrl
// 9Dh, RAlt B8h, KpEnter 9Ch, KpSlash B5h).  The cursor codes of the
// separate cluster (Home ... Delete, but the keypad's own -, 5 and +) are
// the gray keys when `key_down` presses them, so sent with E0h;
// `host_key` says which of the two keys sharing the code it is.
#include <cctype>
#include <cstring>

#include "internal.h"

namespace vpc {

namespace {

// BIOS data area offsets (segment 0040h).
constexpr uint32_t FLAGS = 0x417;
// HEAD and TAIL are linear addresses, but the words stored there are offsets in segment 0040h, so
// code adds 400h to reach the slot. Equal offsets mean an empty buffer.
constexpr uint32_t HEAD = 0x41A;
constexpr uint32_t TAIL = 0x41C;
constexpr uint16_t BUF_START = 0x1E;
constexpr uint16_t BUF_END = 0x3E;

uint16_t rd16(uint32_t lin) {
    uint16_t v;
    std::memcpy(&v, m().lowmem + lin, 2);
    return v;
}
void wr16(uint32_t lin, uint16_t v) { std::memcpy(m().lowmem + lin, &v, 2); }
uint8_t& flags() { return m().lowmem[FLAGS]; }

// One slot stays unused, because a full ring would otherwise look like an empty one: it holds 15
// words. With the head at 1Eh and the tail at 3Ch, next becomes 3Eh, wraps to 1Eh, meets the head,
// and the word is dropped.
void push(uint16_t word) {
    uint16_t tail = rd16(TAIL);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= BUF_END) next = BUF_START;
    if (next == rd16(HEAD)) return;   // buffer full: the key is lost
    wr16(0x400u + tail, word);
    wr16(TAIL, next);
    input_arrived();
}

// The name is null where the key goes by its unshifted character. Both searches and translate()
// read this table.
struct KeyDef {
    uint8_t scan;
    char normal, shifted;
    const char* name;
};

// Keys that produce characters, US layout.
const KeyDef char_keys[] = {
    {0x02, '1', '!', nullptr},  {0x03, '2', '@', nullptr},  {0x04, '3', '#', nullptr},
    {0x05, '4', '$', nullptr},  {0x06, '5', '%', nullptr},  {0x07, '6', '^', nullptr},
    {0x08, '7', '&', nullptr},  {0x09, '8', '*', nullptr},  {0x0A, '9', '(', nullptr},
    {0x0B, '0', ')', nullptr},  {0x0C, '-', '_', nullptr},  {0x0D, '=', '+', nullptr},
    {0x10, 'q', 'Q', nullptr},  {0x11, 'w', 'W', nullptr},  {0x12, 'e', 'E', nullptr},
    {0x13, 'r', 'R', nullptr},  {0x14, 't', 'T', nullptr},  {0x15, 'y', 'Y', nullptr},
    {0x16, 'u', 'U', nullptr},  {0x17, 'i', 'I', nullptr},  {0x18, 'o', 'O', nullptr},
    {0x19, 'p', 'P', nullptr},  {0x1A, '[', '{', nullptr},  {0x1B, ']', '}', nullptr},
    {0x1E, 'a', 'A', nullptr},  {0x1F, 's', 'S', nullptr},  {0x20, 'd', 'D', nullptr},
    {0x21, 'f', 'F', nullptr},  {0x22, 'g', 'G', nullptr},  {0x23, 'h', 'H', nullptr},
    {0x24, 'j', 'J', nullptr},  {0x25, 'k', 'K', nullptr},  {0x26, 'l', 'L', nullptr},
    {0x27, ';', ':', nullptr},  {0x28, '\'', '"', nullptr}, {0x29, '`', '~', nullptr},
    {0x2B, '\\', '|', nullptr}, {0x2C, 'z', 'Z', nullptr},  {0x2D, 'x', 'X', nullptr},
    {0x2E, 'c', 'C', nullptr},  {0x2F, 'v', 'V', nullptr},  {0x30, 'b', 'B', nullptr},
    {0x31, 'n', 'N', nullptr},  {0x32, 'm', 'M', nullptr},  {0x33, ',', '<', nullptr},
    {0x34, '.', '>', nullptr},  {0x35, '/', '?', nullptr},  {0x39, ' ', ' ', "Space"},
    {0x1C, '\r', '\r', "Enter"}, {0x01, 27, 27, "Esc"},     {0x0E, 8, 8, "Backspace"},
    {0x0F, 9, 0, "Tab"},        {0x37, '*', '*', "KpStar"},
};

struct NamedKey {
    const char* name;
    uint8_t scan;
};
const NamedKey named_keys[] = {
    {"Up", 0x48},       {"Down", 0x50},      {"Left", 0x4B},     {"Right", 0x4D},
    {"PageUp", 0x49},   {"PageDown", 0x51},  {"Home", 0x47},     {"End", 0x4F},
    {"Insert", 0x52},   {"Delete", 0x53},    {"F1", 0x3B},       {"F2", 0x3C},
    {"F3", 0x3D},       {"F4", 0x3E},        {"F5", 0x3F},       {"F6", 0x40},
    {"F7", 0x41},       {"F8", 0x42},        {"F9", 0x43},       {"F10", 0x44},
    {"F11", 0x57},      {"F12", 0x58},       {"LShift", 0x2A},   {"RShift", 0x36},
    {"Ctrl", 0x1D},     {"Alt", 0x38},       {"CapsLock", 0x3A}, {"NumLock", 0x45},
    {"ScrollLock", 0x46}, {"KpMinus", 0x4A}, {"KpPlus", 0x4E},   {"Kp5", 0x4C},
    // Sent with E0h: the make code | 80h.
    {"RCtrl", 0x9D},    {"RAlt", 0xB8},      {"KpEnter", 0x9C},  {"KpSlash", 0xB5},
};

constexpr uint8_t E0 = 0xE0;        // the prefix of the keys added beside the old ones
constexpr uint8_t BREAK = 0x80;     // a break is the make code | 80h
constexpr uint8_t EXTENDED = 0x80;  // in a key's code: the key is sent with E0h

// The cursor codes the gray cluster shares with the keypad.
bool gray_cluster(uint8_t make) {
    return make >= 0x47 && make <= 0x53 && make != 0x4A && make != 0x4C && make != 0x4E;
}

const KeyDef* char_key(uint8_t scan) {
    for (const KeyDef& k : char_keys)
        if (k.scan == scan) return &k;
    return nullptr;
}

// The character a keypad key gives with Num Lock on.
char keypad_digit(uint8_t scan) {
    // Indexed from scan code 47h: 47h gives '7', 4Ah '-', 4Eh '+' and 53h '.'.
    static const char pad[] = "789-456+1230.";
    if (scan >= 0x47 && scan <= 0x53) return pad[scan - 0x47];
    return 0;
}

// The word of a make of `scan`, sent with E0h when `e0`; FFFFh for none.
// Keypad Enter and / are stored as an enhanced BIOS stores them, E0h in the
// character's place (E00Dh, E02Fh; with Ctrl E00Ah and 9500h, with Alt A600h
// and A400h); the plain reads give them the scan codes of Enter and /
// (`plain_word`).  Every other key sent with E0h gives what its twin gives.
uint16_t translate(uint8_t scan, bool e0) {
    const uint8_t f = flags();
    const bool shift = (f & 0x03) != 0;
    const bool ctrl = (f & 0x04) != 0;
    const bool alt = (f & 0x08) != 0;
    const bool caps = (f & 0x40) != 0;
    const bool num = (f & 0x20) != 0;
    auto word = [scan](int ch) { return static_cast<uint16_t>((scan << 8) | (ch & 0xFF)); };
    if (e0 && scan == 0x1C) return alt ? 0xA600 : ctrl ? 0xE00A : 0xE00D;
    if (e0 && scan == 0x35) return alt ? 0xA400 : ctrl ? 0x9500 : 0xE02F;

    if (scan == 0x46 && ctrl) return 0x0000;   // Ctrl-Break
    if (scan >= 0x3B && scan <= 0x44) {        // F1..F10
        const int i = scan - 0x3B;
        if (alt) return static_cast<uint16_t>((0x68 + i) << 8);
        if (ctrl) return static_cast<uint16_t>((0x5E + i) << 8);
        if (shift) return static_cast<uint16_t>((0x54 + i) << 8);
        return word(0);
    }
    if (scan == 0x57 || scan == 0x58) return static_cast<uint16_t>((scan == 0x57 ? 0x85 : 0x86) << 8);
    if (scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E) {
        if (num != shift && !ctrl && !alt) return word(keypad_digit(scan));
        return word(0);
    }
    if (scan == 0x4A || scan == 0x4E) return word(keypad_digit(scan));
    const KeyDef* k = char_key(scan);
    if (!k) return 0xFFFF;   // no word for this key
    const bool letter = std::isalpha(static_cast<unsigned char>(k->normal)) != 0;
    if (alt) return word(0);
    if (ctrl) {
        if (letter) return word(k->normal - 'a' + 1);
        if (scan == 0x1C) return word(10);
        if (scan == 0x0E) return word(127);
        if (scan == 0x01) return word(27);
        return 0xFFFF;
    }
    if (scan == 0x0F && shift) return word(0);
    bool up = shift;
    if (letter && caps) up = !up;
    return word(up ? k->shifted : k->normal);
}

} // namespace

namespace {
void keyboard_reset() {
    Machine& mc = m();
    mc.kbd = Keyboard{};
    wr16(HEAD, BUF_START);
    wr16(TAIL, BUF_START);
    flags() = 0;
}
} // namespace

// Asking counts as reading the keyboard, which poll() and program_activity() take into account.
bool kbd_waiting() {
    note_read(READ_KEYBOARD);
    return rd16(HEAD) != rd16(TAIL);
}

namespace {
// A word as the plain reads give it (interrupt 16h functions 00h and 01h,
// getch): the keypad's Enter and / with the scan codes of Enter and /.
uint16_t plain_word(uint16_t w) {
    if ((w & 0xFF) == E0 && (w >> 8) == E0) return w;
    if ((w >> 8) == E0) return static_cast<uint16_t>(((w & 0xFF) == '/' ? 0x3500 : 0x1C00) | (w & 0xFF));
    return w;
}
} // namespace

uint16_t kbd_peek(bool extended) {
    const uint16_t w = rd16(0x400u + rd16(HEAD));
    return extended ? w : plain_word(w);
}

uint16_t kbd_pop(bool extended) {
    const uint16_t head = rd16(HEAD);
    const uint16_t w = rd16(0x400u + head);
    uint16_t next = static_cast<uint16_t>(head + 2);
    if (next >= BUF_END) next = BUF_START;
    wr16(HEAD, next);
    return extended ? w : plain_word(w);
}

namespace {

// Keys whose repeats the BIOS ignores: they set a flag or toggle a lock.
bool shift_type_key(uint8_t scan) {
    // 46h counts here even with Ctrl held, so Ctrl-Break does not repeat either.
    return scan == 0x2A || scan == 0x36 || scan == 0x1D || scan == 0x38 || scan == 0x3A || scan == 0x45 ||
           scan == 0x46;
}

// Ctrl and Alt: set while either key of the pair is held.
void hold_pair(bool& left, bool& right, bool e0, bool down, uint8_t bit) {
    (e0 ? right : left) = down;
    uint8_t& f = flags();
    if (down) f |= bit;
    else if (!left && !right) f &= static_cast<uint8_t>(~bit);
}

// The BIOS's work for a make code (a press or a repeat), sent with E0h when
// `e0`.
void bios_make(uint8_t scan, bool e0) {
    Machine& mc = m();
    uint8_t& f = flags();
    const bool repeat = mc.kbd.down[scan] != 0;
    mc.kbd.down[scan] = 1;
    switch (scan) {
    case 0x2A: f |= 0x02; input_arrived(); return;
    case 0x36: f |= 0x01; input_arrived(); return;
    case 0x1D: hold_pair(mc.kbd.left_ctrl, mc.kbd.right_ctrl, e0, true, 0x04); input_arrived(); return;
    case 0x38: hold_pair(mc.kbd.left_alt, mc.kbd.right_alt, e0, true, 0x08); input_arrived(); return;
    case 0x3A: if (!repeat) f ^= 0x40; input_arrived(); return;
    case 0x45: if (!repeat) f ^= 0x20; input_arrived(); return;
    case 0x46:
        if (!(f & 0x04)) {
            if (!repeat) f ^= 0x10;
            input_arrived();
            return;
        }
        break;
    case 0x52:
        if (!repeat) f ^= 0x80;
        break;
    default: break;
    }
    const uint16_t w = translate(scan, e0);
    if (w != 0xFFFF) push(w);
}

// The BIOS's work for a break code.
void bios_break(uint8_t scan, bool e0) {
    Machine& mc = m();
    mc.kbd.down[scan] = 0;
    uint8_t& f = flags();
    switch (scan) {
    case 0x2A: f &= static_cast<uint8_t>(~0x02); break;
    case 0x36: f &= static_cast<uint8_t>(~0x01); break;
    case 0x1D: hold_pair(mc.kbd.left_ctrl, mc.kbd.right_ctrl, e0, false, 0x04); break;
    case 0x38: hold_pair(mc.kbd.left_alt, mc.kbd.right_alt, e0, false, 0x08); break;
    default: break;
    }
    input_arrived();
}

// The keyboard sends a key's make or break to its controller.
void send(uint8_t scan, bool e0, bool down) {
    if (e0) kbc_receive(E0);
    kbc_receive(down ? scan : static_cast<uint8_t>(scan | BREAK));
}

// A key held for the typematic: its make code, 100h for E0h.
int typematic_key(uint8_t scan, bool e0) { return scan | (e0 ? 0x100 : 0); }

// The BIOS's own 09h handler: the code in the controller's output buffer
// into the buffer and the shift flags, then the end of the interrupt.  While
// it is the vector's, each code reaches `bios_keyboard_code` at once (the
// controller calls it), so it runs only when a program's handler chains to
// it.
void bios_keyboard_interrupt() {
    bios_keyboard_code(kbc_take_output());
    m().pic.write(0x20, 0x20);
}

constexpr int REPEAT = 0;

// The keyboard's typematic repeats, as events of the machine's clock: each
// repeat of the held key is a new make at its own time.
class KeyboardDevice final : public Device {
public:
    KeyboardDevice() : Device("keyboard") {}
    void reset() override {
        keyboard_reset();
        Machine& mc = m();
        mc.bios_vectors[0x09] = mc.vectors[0x09] = bios_keyboard_interrupt;
    }
    void event(int, int64_t, int64_t now) override {
        repeat_due(now);
        follow();
    }
    // The repeat's event follows the held key.
    void follow() {
        const Keyboard& k = m().kbd;
        if (k.typematic_scan >= 0) schedule(REPEAT, k.typematic_at);
        else cancel(REPEAT);
    }

private:
    // Makes the repeats of the held key that are due by `now`.  After a long
    // stall of the host (a program that has not polled for seconds) at most
    // a buffer's worth of repeats: the buffer holds no more.
    static void repeat_due(int64_t now) {
        Keyboard& k = m().kbd;
        for (int n = 0; k.typematic_scan >= 0 && k.typematic_at <= now; ++n) {
            if (n == 16) {
                k.typematic_at += ((now - k.typematic_at) / TYPEMATIC_PERIOD_NS + 1) * TYPEMATIC_PERIOD_NS;
                break;
            }
            send(static_cast<uint8_t>(k.typematic_scan & 0x7F), (k.typematic_scan & 0x100) != 0, true);
            ++k.repeats;
            k.typematic_at += TYPEMATIC_PERIOD_NS;
        }
    }
};

KeyboardDevice* keyboard_device = nullptr;

void follow_typematic() {
    if (keyboard_device) keyboard_device->follow();
}

} // namespace

std::unique_ptr<Device> make_keyboard() {
    auto d = std::make_unique<KeyboardDevice>();
    keyboard_device = d.get();
    return d;
}

namespace {

// A press or release of a key by make code, sent with E0h when `e0`: to the
// controller, and the typematic follows the last key pressed.
void press(uint8_t scan, bool e0) {
    send(scan, e0, true);
    Keyboard& k = m().kbd;
    if (shift_type_key(scan)) {
        k.typematic_scan = -1;
    } else {
        k.typematic_scan = typematic_key(scan, e0);
        k.typematic_at = m().now() + TYPEMATIC_DELAY_NS;
    }
    follow_typematic();
}

void release(uint8_t scan, bool e0) {
    if (m().kbd.typematic_scan == typematic_key(scan, e0)) {
        m().kbd.typematic_scan = -1;
        follow_typematic();
    }
    send(scan, e0, false);
}

// Whether `key_down` and `key_up` send a code with E0h.
bool sent_extended(uint8_t code) { return (code & EXTENDED) != 0 || gray_cluster(code & 0x7F); }

} // namespace

void bios_keyboard_code(uint8_t code) {
    Keyboard& k = m().kbd;
    if (code == E0) {
        k.prefix = true;
        return;
    }
    const bool e0 = k.prefix;
    k.prefix = false;
    const uint8_t scan = code & 0x7F;
    // With E0h the keyboard's own Shifts around a gray key: no key of the
    // user's (this keyboard sends none).
    if (e0 && (scan == 0x2A || scan == 0x36)) return;
    if (code & BREAK) bios_break(scan, e0);
    else bios_make(scan, e0);
}

void key_down(uint8_t scan) { press(scan & 0x7F, sent_extended(scan)); }

uint64_t typematic_repeats() { return m().kbd.repeats; }

void key_up(uint8_t scan) { release(scan & 0x7F, sent_extended(scan)); }

// Replaces the Scroll, Num and Caps Lock bits (10h, 20h, 40h) and keeps the shift keys and the
// Insert state.
void set_lock_flags(uint8_t locks) {
    uint8_t& f = flags();
    f = static_cast<uint8_t>((f & ~0x70) | (locks & 0x70));
}

uint8_t shift_flags() { return flags(); }

namespace {

constexpr uint8_t SCAN_CAPS_LOCK = 0x3A;
constexpr uint8_t SCAN_NUM_LOCK = 0x45;
constexpr uint8_t SCAN_SCROLL_LOCK = 0x46;   // with Ctrl, Break

// Brings the lock states to `wanted` the way `sync` says.
void sync_locks(uint8_t wanted, LockSync sync, const KeyDelivered& delivered) {
    if (sync == LockSync::Set) {
        set_lock_flags(wanted);
        return;
    }
    static const struct {
        uint8_t bit, scan;
    } lock_keys[] = {{0x40, SCAN_CAPS_LOCK}, {0x20, SCAN_NUM_LOCK}, {0x10, SCAN_SCROLL_LOCK}};
    for (const auto& k : lock_keys) {
        const uint8_t f = flags();
        if (!((f ^ wanted) & k.bit)) continue;
        if (k.scan == SCAN_SCROLL_LOCK && (f & 0x04)) continue;   // with Ctrl it is Break
        key_down(k.scan);
        if (delivered) delivered(k.scan, true);
        key_up(k.scan);
        if (delivered) delivered(k.scan, false);
    }
}

} // namespace

void host_key(uint8_t scan, bool down, bool gray, uint8_t locks, LockSync sync, const KeyDelivered& delivered) {
    sync_locks(locks, sync, delivered);
    if (sync == LockSync::Press) {
        const bool ctrl = (flags() & 0x04) != 0;
        const uint8_t s = scan & 0x7F;
        if (s == SCAN_CAPS_LOCK || s == SCAN_NUM_LOCK || (s == SCAN_SCROLL_LOCK && !ctrl)) return;
    }
    // The gray keys and those with names of their own are sent with E0h.
    const bool e0 = gray || (scan & EXTENDED) != 0;
    if (!down) {
        release(scan & 0x7F, e0);
        if (delivered) delivered(scan, false);
        return;
    }
    if (gray) {
        // The gray keys give no digits whatever Num Lock and Shift say: the
        // keypad gives one when Num Lock and Shift differ.
        const bool shift = (flags() & 0x03) != 0;
        sync_locks(static_cast<uint8_t>((locks & ~0x20) | (shift ? 0x20 : 0)), sync, delivered);
    }
    press(scan & 0x7F, e0);
    if (delivered) delivered(scan, true);
    sync_locks(locks, sync, delivered);   // a lock key is as the host reports it
}

int keys_waiting() {
    // A tail that has wrapped gives a negative difference. Head 3Ch and tail 20h make -14, and
    // adding the 16 slots gives 2.
    int n = (rd16(TAIL) - rd16(HEAD)) / 2;
    if (n < 0) n += (BUF_END - BUF_START) / 2;
    return n + (m().kbd.pending_scan >= 0 ? 1 : 0);
}

// Returns 0 for an unknown name; longer names must match in case. A single character is looked up
// in table order, so '*' finds 09h with Shift and not the keypad's 37h.
uint8_t scan_code_by_name(const std::string& name, bool* needs_shift) {
    if (needs_shift) *needs_shift = false;
    if (name.size() == 1) {
        const char c = name[0];
        for (const KeyDef& k : char_keys) {
            if (k.normal == c) return k.scan;
            if (k.shifted == c) {
                if (needs_shift) *needs_shift = true;
                return k.scan;
            }
        }
        return 0;
    }
    for (const KeyDef& k : char_keys)
        if (k.name && name == k.name) return k.scan;
    for (const NamedKey& k : named_keys)
        if (name == k.name) return k.scan;
    return 0;
}

// A character key without a name is called by its unshifted character; an unknown code gives an
// empty string.
std::string scan_code_name(uint8_t scan) {
    for (const NamedKey& k : named_keys)
        if (k.scan == scan) return k.name;
    for (const KeyDef& k : char_keys)
        if (k.scan == scan) return k.name ? std::string(k.name) : std::string(1, k.normal);
    return std::string();
}

std::vector<std::string> key_names() {
    std::vector<std::string> names;
    for (const KeyDef& k : char_keys)
        if (k.name) names.emplace_back(k.name);
    for (const NamedKey& k : named_keys) names.emplace_back(k.name);
    return names;
}

std::string key_characters() {
    std::string chars;
    for (int c = ' '; c <= '~'; ++c)
        if (scan_code_by_name(std::string(1, static_cast<char>(c)))) chars += static_cast<char>(c);
    return chars;
}

// Shift goes down first because translate() reads the flag while the key is made. With Caps Lock
// on, 'a' is typed with Shift, and the two cancel to give 'a'. True means that a key was found,
// not that its word fitted in the buffer.
bool type_char(char c) {
    bool shift = false;
    const uint8_t scan = scan_code_by_name(std::string(1, c), &shift);
    if (!scan) return false;
    // With Caps Lock on, a letter's case comes out the other way round.
    if (std::isalpha(static_cast<unsigned char>(c)) && (flags() & 0x40)) shift = !shift;
    if (shift) key_down(0x2A);
    key_down(scan);
    key_up(scan);
    if (shift) key_up(0x2A);
    return true;
}

int keyboard_int16(dos::REGS& r) {
    switch (r.h.ah) {
    case 0x00:
    case 0x10:
        while (!kbd_waiting()) poll();
        r.x.ax = kbd_pop(r.h.ah == 0x10);
        break;
    case 0x01:
    case 0x11:
        poll();
        if (kbd_waiting()) {
            r.x.ax = kbd_peek(r.h.ah == 0x11);
            r.x.flags = static_cast<uint16_t>(r.x.flags & ~0x40);
        } else {
            r.x.flags = static_cast<uint16_t>(r.x.flags | 0x40);
        }
        break;
    case 0x02:
    case 0x12:
        poll();
        note_read(READ_KEYBOARD);
        ++m().shift_reads;
        r.h.al = flags();
        break;
    default: break;
    }
    return r.x.ax;
}

} // namespace vpc
