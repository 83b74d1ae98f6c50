// Reading scripts: lines into checked steps, steps back into lines, and a
// run of checked steps on a host.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "script/commands.h"
#include "vpc/machine.h"

namespace vpc {

using script::Command;

namespace {

// The limit is inclusive: read_script_file refuses a file only once it holds more than 16777216
// bytes.
constexpr size_t MAX_SCRIPT_BYTES = size_t{16} << 20;

// No '\n' here, since parse_script has already cut the text at line ends.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// Splits `line` into words separated by blanks.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        const size_t b = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        // Trailing blanks leave i == b at the end of the line, so no empty word is added: " 10  20
        // " gives "10" and "20".
        if (i > b) w.push_back(line.substr(b, i - b));
    }
    return w;
}

// Checks one step; false with the reason.
bool check_step(ScriptStep& step, std::string* why) {
    const Command* def = script::find_command(step.command);
    if (!def) {
        *why = "unknown command '" + step.command + "'";
        return false;
    }
    // The check may rewrite the arguments in place, so a step that passes holds their plain form.
    return def->check(step.args, why);
}

} // namespace

// All or nothing: the first bad line empties the script again and is the one reported. On success
// the message is left untouched.
bool parse_script(const std::string& text, const std::string& name, Script* script, std::string* message) {
    script->steps.clear();
    int lineno = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(at, eol - at);
        // Without a final newline this steps past the end and stops the loop; with one, no extra
        // empty line is counted.
        at = eol + 1;
        ++lineno;
        // Needed for files with CR LF line ends: a rest_of_line command would otherwise keep the
        // '\r' in its argument.
        if (!line.empty() && line.back() == '\r') line.pop_back();

        size_t b = 0;
        while (b < line.size() && is_blank(line[b])) ++b;
        size_t e = b;
        while (e < line.size() && !is_blank(line[e])) ++e;
        const std::string op = line.substr(b, e - b);
        if (op.empty() || op[0] == '#') continue;

        ScriptStep step;
        step.line = lineno;
        step.command = op;
        const Command* def = script::find_command(op);
        if (def && def->rest_of_line) {
            // One separator, then the text as it stands.
            step.args.push_back(e < line.size() ? line.substr(e + 1) : std::string());
        } else if (def) {
            // A '#' cuts the line even inside a word. An unknown command skips both branches and
            // is reported by check_step below.
            const size_t hash = line.find('#', e);
            step.args = words_of(line.substr(e, hash == std::string::npos ? std::string::npos : hash - e));
        }
        std::string why;
        if (check_step(step, &why)) {
            script->steps.push_back(std::move(step));
            continue;
        }
        script->steps.clear();
        if (message) *message = name + ":" + std::to_string(lineno) + ": " + why;
        return false;
    }
    return true;
}

// For steps that did not come straight from parse_script. On failure the script is kept, with the
// steps before the bad one already rewritten by their checks.
bool check_script(Script* script, const std::string& name, std::string* message) {
    for (ScriptStep& c : script->steps) {
        std::string why;
        if (check_step(c, &why)) continue;
        if (message) *message = name + ":" + std::to_string(c.line) + ": " + why;
        return false;
    }
    return true;
}

// Nothing is quoted, so a line reads back as the same step only if its arguments have no blanks or
// '#', except in a rest_of_line command's single argument.
std::string format_step(const ScriptStep& step) {
    std::string out = step.command;
    for (const std::string& a : step.args) {
        out += ' ';
        out += a;
    }
    return out;
}

std::string format_script(const Script& script) {
    std::string out;
    for (const ScriptStep& s : script.steps) out += format_step(s) + '\n';
    return out;
}

bool read_script_file(const std::string& path, std::string* text, std::string* message) {
    text->clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (message) *message = path + ": cannot open the script (" + std::strerror(errno) + ")";
        return false;
    }
    char buf[65536];
    for (;;) {
        const size_t n = std::fread(buf, 1, sizeof buf, f);
        text->append(buf, n);
        // Tested after each chunk, so an endless or huge file costs at most one buffer beyond the
        // limit.
        if (text->size() > MAX_SCRIPT_BYTES) {
            std::fclose(f);
            text->clear();
            if (message) *message = path + ": cannot read the script (longer than 16 MiB)";
            return false;
        }
        if (n < sizeof buf) break;
    }
    // A failed read (a directory, an I/O error) is not the end of the script.
    const bool failed = std::ferror(f) != 0;
    // Saved before fclose, which may change errno.
    const int err = errno;
    std::fclose(f);
    if (failed) {
        text->clear();
        if (message) *message = path + ": cannot read the script (" + std::strerror(err) + ")";
        return false;
    }
    return true;
}

// Returns -1 when the program finished, otherwise the status that ended the run. The steps must
// have been checked: find_command's result is used without a null test.
int run_steps(ScriptHost& host, const Script& script, const std::string& name, std::string* message) {
    script::Run r{host, name, message};
    // The host's clock again afterwards, however the run ends.
    struct HostTime {
        script::Run& r;
        // A destructor covers the early returns below and an exception alike.
        ~HostTime() {
            if (r.time_set) set_time_source(TimeSource());
        }
    } host_time{r};
    for (const ScriptStep& c : script.steps) {
        const int status = script::find_command(c.command)->run(r, c);
        // Zero ends the run too; only a negative status goes on to the next step.
        if (status >= 0) return status;
    }
    // A recording still on ends with the script, not after the time the
    // program is given to end.
    if (host.recording()) {
        // The added step takes the last step's line number, or 0 for an empty script.
        ScriptStep stop{script.steps.empty() ? 0 : script.steps.back().line, "stop", {}};
        script::find_command("stop")->run(r, stop);
    }
    if (!host.finished()) host.run_ns(10 * NS_PER_SECOND);
    if (!host.finished())
        return r.fail(3, name + ": the script ended while the program was still running: " + script::program_state());
    if (message) message->clear();
    return -1;
}

} // namespace vpc
