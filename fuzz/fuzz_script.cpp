// Fuzz target for the headless script reader: every input is a script.
// parse_script must stay inside the memory it owns whatever the text, and
//   - refuse with "NAME:LINE: why", LINE a line of the text, and no steps;
//   - or give steps of known commands in line order, each of which the
//     written form (format_script) gives back unchanged, and with every
//     number inside the range its command allows (and a WAV file recorded
//     by a plain "record").
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vpc/headless.h"

namespace {

bool in_range(const std::string& word, int64_t lo, int64_t hi) {
    if (word.empty() || word.size() > 10) return false;
    int64_t v = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    return v >= lo && v <= hi && std::to_string(v) == word;
}

// The same for numbers that may be negative ("-100" .. "100").
bool in_signed_range(const std::string& word, int64_t lo, int64_t hi) {
    if (!word.empty() && word[0] == '-') return word != "-0" && in_range(word.substr(1), 0, -lo);
    return in_range(word, 0, hi);
}

// A recording's file that records the sound: its name ends in ".wav", in
// any case.
bool is_wav(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& ch : ext) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    return ext == ".wav";
}

void check_step(const vpc::ScriptStep& s) {
    const auto& a = s.args;
    const std::string& c = s.command;
    bool ok = false;
    if (c == "move") ok = a.size() == 2 && in_range(a[0], 0, 319) && in_range(a[1], 0, 199);
    else if (c == "click")
        ok = (a.size() == 1 || (a.size() == 3 && in_range(a[1], 0, 319) && in_range(a[2], 0, 199))) &&
             (a[0] == "left" || a[0] == "right" || a[0] == "middle");
    else if (c == "down" || c == "up") ok = a.size() == 1 && (a[0] == "left" || a[0] == "right" || a[0] == "middle");
    else if (c == "key" || c == "keydown" || c == "keyup") ok = a.size() == 1 && !a[0].empty();
    else if (c == "type") ok = a.size() == 1 && a[0].find('\n') == std::string::npos && a[0].find('\0') == std::string::npos;
    else if (c == "wait")
        ok = a.size() == 2 && ((a[1] == "frames" && in_range(a[0], 0, 6055456)) ||
                               (a[1] == "ticks" && in_range(a[0], 0, 1573042)) ||
                               (a[1] == "ms" && in_range(a[0], 0, 86400000)));
    else if (c == "shot" || c == "shotp" || c == "record" || c == "recordp")
        ok = (a.size() == 1 || (a.size() == 2 && a[1] == "4:3")) && !a[0].empty() &&
             // A sound is recorded by "record FILE.wav" alone: no pointer, no shape.
             (!is_wav(a[0]) || c == "shot" || c == "shotp" || (c == "record" && a.size() == 1));
    else if (c == "time") ok = a.size() == 1 && in_range(a[0], 0, 2147483647);
    else if (c == "end" || c == "stop") ok = a.empty();
    else if (c == "joystick")
        ok = (a.size() == 2 && in_range(a[0], 1, 2) && a[1] == "off") ||
             (a.size() == 3 && in_range(a[0], 1, 2) && in_signed_range(a[1], -100, 100) &&
              in_signed_range(a[2], -100, 100));
    else if (c == "joybutton")
        ok = a.size() == 3 && in_range(a[0], 1, 2) && in_range(a[1], 1, 2) && (a[2] == "down" || a[2] == "up");
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    vpc::Script script;
    std::string message;
    if (!vpc::parse_script(text, "fuzz", &script, &message)) {
        if (!script.steps.empty()) std::abort();
        if (message.rfind("fuzz:", 0) != 0) std::abort();
        const long line = std::strtol(message.c_str() + 5, nullptr, 10);
        long lines = 1;
        for (const char ch : text) lines += ch == '\n';
        if (line < 1 || line > lines) std::abort();
        return 0;
    }
    int last = 0;
    for (const vpc::ScriptStep& s : script.steps) {
        if (s.line <= last) std::abort();
        last = s.line;
        check_step(s);
    }
    vpc::Script again;
    if (!vpc::parse_script(vpc::format_script(script), "again", &again, &message)) std::abort();
    if (again.steps.size() != script.steps.size()) std::abort();
    for (size_t i = 0; i < again.steps.size(); ++i)
        if (again.steps[i].command != script.steps[i].command || again.steps[i].args != script.steps[i].args)
            std::abort();
    return 0;
}
