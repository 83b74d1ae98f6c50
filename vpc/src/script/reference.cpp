// The reference of the script language, printed from the command table and
// the keyboard's names: what docs/scripts.md lists and --script-help prints.
#include <string>

#include "script/commands.h"
#include "vpc/machine.h"

namespace vpc {

namespace {

// Columns count from 0, so a meaning normally starts after 30 characters. A line may fill all 96
// characters; the newline is not counted.
constexpr size_t MEANING_COLUMN = 30;
constexpr size_t LINE_WIDTH = 96;

// Both ends are included: AXIS_RANGE gives "-100..100".
std::string range_text(script::Range r) { return std::to_string(r.lo) + ".." + std::to_string(r.hi); }

// The meaning with its placeholders replaced by the ranges they stand for.
std::string expand(std::string text) {
    // The values come from the same constants the commands' checks use, so a changed range shows
    // in the reference without touching its text.
    const struct {
        const char* key;
        std::string value;
    } values[] = {
        {"{x}", range_text(script::X_RANGE)},
        {"{y}", range_text(script::Y_RANGE)},
        {"{time}", range_text(script::TIME_RANGE)},
        {"{stick}", range_text(script::STICK_RANGE)},
        {"{axis}", range_text(script::AXIS_RANGE)},
        {"{fire}", range_text(script::FIRE_RANGE)},
        {"{frames}", std::to_string(script::WAIT_FRAMES.most)},
        {"{ticks}", std::to_string(script::WAIT_TICKS.most)},
        {"{ms}", std::to_string(script::WAIT_MS.most)},
        {"{click}", std::to_string(MOUSE_BUTTON_FRAMES)},
    };
    // Each search restarts at the front and ends when the key is gone, so a value must never
    // contain its own key. A placeholder not listed above is printed as it stands.
    for (const auto& v : values)
        for (size_t at; (at = text.find(v.key)) != std::string::npos;) text.replace(at, std::string(v.key).size(), v.value);
    return text;
}

// `words` laid out from column `indent` to LINE_WIDTH, the first line
// continuing `head`.
std::string wrap(std::string head, const std::string& words, size_t indent) {
    std::string out;
    std::string line = std::move(head);
    // A head that reaches the indent gets one space instead: "record FILE.gif [4:3]|FILE.wav" is
    // exactly 30 characters, so its meaning starts one column late.
    if (line.size() < indent) line.resize(indent, ' ');
    else line += ' ';
    size_t i = 0;
    bool first_word = true;
    while (i < words.size()) {
        size_t j = words.find(' ', i);
        if (j == std::string::npos) j = words.size();
        const std::string w = words.substr(i, j - i);
        i = j + 1;
        // The 1 is the space before the word. The first word always stays beside the head, and a
        // word too long for any line is left whole, past the width.
        if (!first_word && line.size() + 1 + w.size() > LINE_WIDTH) {
            out += line + '\n';
            line = std::string(indent, ' ') + w;
        } else {
            if (!first_word) line += ' ';
            line += w;
        }
        first_word = false;
    }
    // The last line is still pending here; with no words it is the padded head alone.
    return out + line + '\n';
}

} // namespace

std::string script_reference() {
    std::string out;
    for (const script::Command& c : script::commands()) {
        std::string head = c.name;
        if (*c.usage) head += std::string(" ") + c.usage;
        out += wrap(head, expand(c.meaning), MEANING_COLUMN);
    }
    out += '\n';
    std::string names;
    for (const std::string& n : key_names()) {
        if (!names.empty()) names += ' ';
        names += n;
    }
    out += wrap("Key names:", names, 12);
    std::string chars;
    for (char c : key_characters()) {
        // A space would be invisible in a list that spaces separate.
        if (c == ' ') continue;
        if (!chars.empty()) chars += ' ';
        chars += c;
    }
    out += wrap("Characters:", chars, 12);
    return out;
}

} // namespace vpc
