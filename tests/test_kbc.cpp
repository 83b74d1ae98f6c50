// The keyboard controller at 60h and 64h: the codes of set 1 a program's own
// 09h handler reads (E0h before the gray keys and the right Ctrl and Alt,
// keypad Enter and /, the typematic's repeats as makes), one at a time until
// it has read 60h and ended the interrupt; the BIOS's buffer left alone
// unless the handler chains to the BIOS's; the status bits; and the key
// names a script takes for the keys sent with E0h.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gamelib/keys.h"
#include "vpc/dos.h"
#include "vpc/headless.h"
#include "vpc/machine.h"
#include "vpc/script.h"

namespace {

using Codes = std::vector<uint8_t>;

std::string hex(const Codes& codes) {
    std::string out;
    char b[4];
    for (uint8_t c : codes) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

// What the program of the era does, and what it saw.
struct Hook {
    bool chain = false;        // call the BIOS's handler after reading 60h
    bool end_interrupt = true; // send the end-of-interrupt itself
};
Hook hook;
Codes seen;                            // 60h as the handler read it
std::vector<uint16_t> words;           // the BIOS buffer at the end (function 10h)
uint8_t flags_at_end = 0;
bool stop = false;                     // set by the test, or by an Esc break
int eoi_requests = 0;                  // the main line sends one end-of-interrupt each
int peek_requests = 0;                 // the main line reads 64h and 60h into `peeked` each
Codes peeked;
dos::interrupt_handler bios09 = nullptr;

void on_key() {
    const uint8_t code = dos::inp(0x60);
    seen.push_back(code);
    // The acknowledgement: bit 7 of 61h pulsed.
    const uint8_t b = dos::inp(0x61);
    dos::outp(0x61, static_cast<uint8_t>(b | 0x80));
    dos::outp(0x61, b);
    if (code == 0x81) stop = true;
    if (hook.chain) bios09();
    else if (hook.end_interrupt) dos::outp(0x20, 0x20);
}

// Drains the BIOS buffer with the extended read, and notes the shift flags.
void drain_buffer() {
    words.clear();
    for (;;) {
        dos::REGS r{};
        r.h.ah = 0x11;
        dos::int86(0x16, &r, &r);
        if (r.x.flags & 0x40) break;
        r.h.ah = 0x10;
        dos::int86(0x16, &r, &r);
        words.push_back(r.x.ax);
    }
    dos::REGS r{};
    r.h.ah = 0x02;
    dos::int86(0x16, &r, &r);
    flags_at_end = r.h.al;
}

// Hooks 09h (or not), waits on the retrace until stopped, reads the buffer.
template <bool hooked>
int keyboard_program() {
    seen.clear();
    stop = false;
    eoi_requests = 0;
    peek_requests = 0;
    peeked.clear();
    bios09 = dos::getvect(0x09);
    if (hooked) dos::setvect(0x09, on_key);
    while (!stop) {
        dos::inp(0x3DA);
        if (eoi_requests > 0) {
            --eoi_requests;
            dos::outp(0x20, 0x20);
        }
        if (peek_requests > 0) {
            --peek_requests;
            peeked.push_back(dos::inp(0x64));
            peeked.push_back(dos::inp(0x60));
        }
    }
    if (hooked) dos::setvect(0x09, bios09);
    drain_buffer();
    return 0;
}

void run_keys(vpc::Session& s, const std::vector<std::pair<uint8_t, bool>>& keys) {
    for (const auto& [code, down] : keys) {
        if (down) s.key_down(code);
        else s.key_up(code);
        s.run_frames(1);
    }
}

void finish(vpc::Session& s) {
    stop = true;
    EXPECT_TRUE(s.run_to_end(10));
}

class KeyboardController : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::set_console_echo(false);
        hook = Hook{};
    }
};

// Each key's make and break as the handler reads them, by the code the
// machine's functions take: E0h before the keys added beside the old ones.
TEST_F(KeyboardController, AHookedHandlerReadsEachMakeAndBreakWithE0hBeforeTheAddedKeys) {
    const struct {
        const char* name;
        Codes codes;   // make, then break
    } cases[] = {
        {"a", {0x1E, 0x9E}},
        {"Enter", {0x1C, 0x9C}},
        {"/", {0x35, 0xB5}},
        {"Ctrl", {0x1D, 0x9D}},
        {"Alt", {0x38, 0xB8}},
        {"KpMinus", {0x4A, 0xCA}},
        {"Kp5", {0x4C, 0xCC}},
        {"Up", {0xE0, 0x48, 0xE0, 0xC8}},
        {"Home", {0xE0, 0x47, 0xE0, 0xC7}},
        {"Delete", {0xE0, 0x53, 0xE0, 0xD3}},
        {"RCtrl", {0xE0, 0x1D, 0xE0, 0x9D}},
        {"RAlt", {0xE0, 0x38, 0xE0, 0xB8}},
        {"KpEnter", {0xE0, 0x1C, 0xE0, 0x9C}},
        {"KpSlash", {0xE0, 0x35, 0xE0, 0xB5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t code = vpc::scan_code_by_name(c.name);
        ASSERT_NE(code, 0);
        vpc::Session s(keyboard_program<true>);
        s.run_frames(2);
        run_keys(s, {{code, true}, {code, false}});
        EXPECT_EQ(hex(seen), hex(c.codes));
        finish(s);
        EXPECT_TRUE(words.empty()) << "the BIOS buffer got " << words.size() << " words";
    }
}

// The window and the page tell the gray keys from the keypad's, which share
// their codes: only the gray ones come with E0h.
TEST_F(KeyboardController, HostKeysAreSentWithE0hForTheGrayKeysOnly) {
    vpc::Session s(keyboard_program<true>);
    s.run_frames(2);
    const struct {
        uint8_t scan;
        bool gray;
    } keys[] = {{0x48, false}, {0x48, true}, {0x52, false}, {SCAN_RCTRL, false}, {SCAN_KP_ENTER, false}};
    for (const auto& k : keys) {
        vpc::host_key(k.scan, true, k.gray, 0);
        vpc::host_key(k.scan, false, k.gray, 0);
        s.run_frames(1);
    }
    EXPECT_EQ(hex(seen), hex({0x48, 0xC8, 0xE0, 0x48, 0xE0, 0xC8, 0x52, 0xD2, 0xE0, 0x1D, 0xE0, 0x9D, 0xE0, 0x1C,
                              0xE0, 0x9C}));
    finish(s);
}

// A held key repeats as makes, E0h and all, as many as the typematic counts.
TEST_F(KeyboardController, TheTypematicRepeatsComeAsMakes) {
    const struct {
        uint8_t code;
        Codes make;
    } cases[] = {{SCAN_A, {0x1E}}, {SCAN_KP_ENTER, {0xE0, 0x1C}}, {SCAN_LEFT, {0xE0, 0x4B}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        vpc::Session s(keyboard_program<true>);
        s.run_frames(2);
        const uint64_t before = vpc::typematic_repeats();
        s.key_down(c.code);
        s.run_ns(1000000000);
        s.key_up(c.code);
        s.run_frames(1);
        const uint64_t repeats = vpc::typematic_repeats() - before;
        EXPECT_GE(repeats, 5u);
        Codes expected;
        for (uint64_t i = 0; i < repeats + 1; ++i) expected.insert(expected.end(), c.make.begin(), c.make.end());
        Codes brk = c.make;
        brk.back() = static_cast<uint8_t>(brk.back() | 0x80);
        expected.insert(expected.end(), brk.begin(), brk.end());
        EXPECT_EQ(hex(seen), hex(expected));
        finish(s);
        EXPECT_TRUE(words.empty());
    }
}

// The keys a session presses, the same in each run below.
const std::vector<std::pair<uint8_t, bool>> TYPED = {
    {SCAN_LSHIFT, true}, {SCAN_B, true},  {SCAN_B, false},         {SCAN_LSHIFT, false},
    {SCAN_A, true},      {SCAN_A, false}, {SCAN_KP_ENTER, true},   {SCAN_KP_ENTER, false},
    {SCAN_UP, true},     {SCAN_UP, false}, {SCAN_KP_SLASH, true},  {SCAN_KP_SLASH, false},
    {SCAN_RCTRL, true},  {SCAN_C, true},  {SCAN_C, false},         {SCAN_ALT, true},
    {SCAN_RCTRL, false}, {SCAN_KP_ENTER, true}, {SCAN_KP_ENTER, false},
    // Left Ctrl held, right Ctrl pressed and let go: Ctrl is still held.
    {SCAN_ALT, false},   {SCAN_CTRL, true}, {SCAN_RCTRL, true},    {SCAN_RCTRL, false},
};
// What the BIOS makes of them (interrupt 16h function 10h).
const std::vector<uint16_t> TYPED_WORDS = {0x3042, 0x1E61, 0xE00D, 0x4800, 0xE02F, 0x2E03, 0xA600};

std::string words_hex(const std::vector<uint16_t>& w) {
    std::string out;
    char b[8];
    for (uint16_t x : w) {
        std::snprintf(b, sizeof b, "%04X ", x);
        out += b;
    }
    return out;
}

// Chaining to the BIOS's handler fills the buffer and the flags as the BIOS
// does with no handler of the program's; not chaining leaves both alone.
TEST_F(KeyboardController, TheBiosBufferGetsTheKeysOnlyFromTheBiosHandler) {
    struct Run {
        const char* what;
        bool hooked, chain;
    };
    std::vector<uint16_t> got[3];
    uint8_t flags[3] = {};
    const Run runs[] = {{"not hooked", false, false}, {"hooked, chained", true, true}, {"hooked", true, false}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(runs[i].what);
        hook.chain = runs[i].chain;
        vpc::Session s(runs[i].hooked ? keyboard_program<true> : keyboard_program<false>);
        s.run_frames(2);
        run_keys(s, TYPED);
        finish(s);
        got[i] = words;
        flags[i] = flags_at_end;
        // A code for each, and E0h before those of the keys added beside the
        // old ones.
        size_t codes = TYPED.size();
        for (const auto& k : TYPED) codes += (k.first & 0x80) || k.first == SCAN_UP;
        if (runs[i].hooked) {
            EXPECT_EQ(seen.size(), codes) << hex(seen);
        }
    }
    EXPECT_EQ(words_hex(got[0]), words_hex(TYPED_WORDS));
    EXPECT_EQ(flags[0] & 0x0C, 0x04) << "Ctrl is held";
    EXPECT_EQ(words_hex(got[1]), words_hex(got[0]));
    EXPECT_EQ(flags[1], flags[0]);
    EXPECT_TRUE(got[2].empty()) << words_hex(got[2]);
    EXPECT_EQ(flags[2] & 0x0F, 0) << "no shift flag set";
}

// The plain reads give the keypad's Enter and / the codes of Enter and /,
// as getch does.
TEST_F(KeyboardController, ThePlainReadsGiveTheKeypadsEnterAndSlashTheirTwinsCodes) {
    vpc::reset();
    const struct {
        uint8_t code;
        uint8_t held;
        uint16_t plain, extended;
    } cases[] = {
        {SCAN_KP_ENTER, 0, 0x1C0D, 0xE00D},
        {SCAN_KP_SLASH, 0, 0x352F, 0xE02F},
        {SCAN_KP_ENTER, SCAN_RCTRL, 0x1C0A, 0xE00A},
        {SCAN_KP_SLASH, SCAN_LSHIFT, 0x352F, 0xE02F},
        {SCAN_ENTER, 0, 0x1C0D, 0x1C0D},
    };
    for (const auto& c : cases) {
        for (const int function : {0x00, 0x10}) {
            SCOPED_TRACE(std::to_string(c.code) + " function " + std::to_string(function));
            if (c.held) vpc::key_down(c.held);
            vpc::key_down(c.code);
            vpc::key_up(c.code);
            if (c.held) vpc::key_up(c.held);
            dos::REGS r{};
            r.h.ah = static_cast<uint8_t>(function + 1);
            dos::int86(0x16, &r, &r);
            EXPECT_EQ(r.x.ax, function ? c.extended : c.plain);
            r.h.ah = static_cast<uint8_t>(function);
            dos::int86(0x16, &r, &r);
            EXPECT_EQ(r.x.ax, function ? c.extended : c.plain);
        }
    }
    vpc::key_down(SCAN_KP_ENTER);
    vpc::key_up(SCAN_KP_ENTER);
    EXPECT_EQ(dos::getch(), '\r');
    EXPECT_EQ(dos::kbhit(), 0);
}

// One code at a time: the next only once the handler has read 60h and the
// interrupt has ended.
TEST_F(KeyboardController, TheNextCodeWaitsForTheEndOfTheInterrupt) {
    hook.end_interrupt = false;
    vpc::Session s(keyboard_program<true>);
    s.run_frames(2);
    run_keys(s, {{SCAN_A, true}, {SCAN_A, false}, {SCAN_UP, true}});
    EXPECT_EQ(hex(seen), hex({0x1E}));
    // Read but not ended: the output buffer stays empty, 60h as it was.
    peek_requests = 1;
    s.run_frames(2);
    EXPECT_EQ(hex(peeked), hex({0x14, 0x1E}));
    const Codes all = {0x1E, 0x9E, 0xE0, 0x48};
    for (size_t n = 2; n <= all.size(); ++n) {
        eoi_requests = 1;
        s.run_frames(2);
        EXPECT_EQ(hex(seen), hex(Codes(all.begin(), all.begin() + static_cast<long>(n))));
    }
    eoi_requests = 1;
    s.run_frames(2);
    EXPECT_EQ(seen.size(), all.size()) << "nothing more was sent";
    finish(s);
}

// 64h: the output buffer full bit with a code waiting, system flag and not
// inhibited always, input buffer never full.  With IRQ 1 masked a program
// polls 64h and reads 60h for each code.
Codes polled;
std::vector<uint8_t> statuses;
int polling_program() {
    polled.clear();
    statuses.clear();
    stop = false;
    bios09 = dos::getvect(0x09);
    dos::setvect(0x09, on_key);
    dos::outp(0x21, static_cast<uint8_t>(dos::inp(0x21) | 0x02));
    statuses.push_back(dos::inp(0x64));
    while (!stop) {
        const uint8_t st = dos::inp(0x64);
        if (!(st & 0x01)) continue;
        statuses.push_back(st);
        polled.push_back(dos::inp(0x60));
        statuses.push_back(dos::inp(0x64));
    }
    dos::setvect(0x09, bios09);
    dos::outp(0x21, static_cast<uint8_t>(dos::inp(0x21) & ~0x02));
    return 0;
}

TEST_F(KeyboardController, StatusShowsTheOutputBufferAndAPolledProgramReadsEachCode) {
    seen.clear();
    vpc::Session s(polling_program);
    s.run_frames(2);
    run_keys(s, {{SCAN_KP_SLASH, true}, {SCAN_KP_SLASH, false}});
    stop = true;
    EXPECT_TRUE(s.run_to_end(10));
    EXPECT_EQ(hex(polled), hex({0xE0, 0x35, 0xE0, 0xB5}));
    EXPECT_TRUE(seen.empty()) << "IRQ 1 is masked";
    ASSERT_EQ(statuses.size(), 1 + 2 * polled.size());
    EXPECT_EQ(statuses[0], 0x14);
    for (size_t i = 0; i < polled.size(); ++i) {
        EXPECT_EQ(statuses[1 + 2 * i], 0x15) << i;
        // The E0h's code follows at once; after the last nothing waits.
        EXPECT_EQ(statuses[2 + 2 * i], polled[i] == 0xE0 ? 0x15 : 0x14) << i;
    }
}

// Without a hook 60h shows the last code the BIOS took, and 64h an empty
// output buffer; the BIOS has the key.
TEST_F(KeyboardController, WithoutAHook60hShowsTheLastCode) {
    vpc::reset();
    const struct {
        uint8_t code;
        bool down;
        uint8_t shown;
    } steps[] = {{SCAN_A, true, 0x1E}, {SCAN_A, false, 0x9E}, {SCAN_RALT, true, 0x38}, {SCAN_RALT, false, 0xB8},
                 {SCAN_ESC, true, 0x01}};
    for (const auto& st : steps) {
        if (st.down) vpc::key_down(st.code);
        else vpc::key_up(st.code);
        EXPECT_EQ(dos::inp(0x60), st.shown);
        EXPECT_EQ(dos::inp(0x64), 0x14);
        EXPECT_EQ(dos::inp(0x60), st.shown) << "reading 60h again shows it still";
    }
    EXPECT_EQ(vpc::keys_waiting(), 2);
}

// The new names in a script: keydown, keyup and key, as the handler reads
// them; the script check takes them.
TEST_F(KeyboardController, ScriptsNameTheKeysSentWithE0h) {
    const std::string text =
        "wait 2 frames\n"
        "keydown RCtrl\nwait 1 frames\nkeyup RCtrl\n"
        "keydown RAlt\nwait 1 frames\nkeyup RAlt\n"
        "key KpEnter\nwait 1 frames\nkey KpSlash\nwait 1 frames\n"
        "key Right\nwait 1 frames\nkey Esc\n";
    vpc::Script script;
    std::string msg;
    ASSERT_TRUE(vpc::parse_script(text, "s.txt", &script, &msg)) << msg;
    EXPECT_EQ(vpc::run_script(keyboard_program<true>, script, "s.txt", &msg), 0) << msg;
    EXPECT_EQ(hex(seen), hex({0xE0, 0x1D, 0xE0, 0x9D, 0xE0, 0x38, 0xE0, 0xB8, 0xE0, 0x1C, 0xE0, 0x9C, 0xE0, 0x35,
                              0xE0, 0xB5, 0xE0, 0x4D, 0xE0, 0xCD, 0x01, 0x81}));
    for (const char* name : {"RCtrl", "RAlt", "KpEnter", "KpSlash"}) {
        EXPECT_EQ(vpc::scan_code_name(vpc::scan_code_by_name(name)), name);
        EXPECT_FALSE(vpc::parse_script(std::string("key ") + name + "x\n", "s.txt", &script, &msg)) << name;
    }
}

// The window's recording names them as a script does.
TEST_F(KeyboardController, ARecordingWritesTheKeysSentWithE0hByTheirNames) {
    const std::string path = ::testing::TempDir() + "tv_kbc_record.txt";
    {
        vpc::Session s(keyboard_program<true>);
        vpc::ScriptWriter w;
        std::string error;
        ASSERT_TRUE(w.open(path, &error)) << error;
        s.run_frames(2);
        for (uint8_t code : {SCAN_RCTRL, SCAN_KP_ENTER, SCAN_KP_SLASH, SCAN_RALT}) {
            s.key_down(code);
            w.key(vpc::now_ns(), code, true);
            s.run_frames(2);
            s.key_up(code);
            w.key(vpc::now_ns(), code, false);
            s.run_frames(2);
        }
        w.wait_until(vpc::now_ns());
        ASSERT_TRUE(w.close(&error)) << error;
        finish(s);
    }
    vpc::Script script;
    std::string msg;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buf[512];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    std::remove(path.c_str());
    for (const char* line : {"keydown RCtrl", "keyup RCtrl", "key KpEnter", "key KpSlash", "keydown RAlt"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    for (const char* twin : {"keydown Ctrl", "key Enter", "type /", "keydown Alt"})
        EXPECT_EQ(text.find(twin), std::string::npos) << twin << " in\n" << text;
}

} // namespace
