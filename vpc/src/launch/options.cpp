// The shared command line: one table of options, read by CLI11, with the
// values checked and the messages written here so that every program says
// the same thing the same way.
#include "vpc/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "vpc/script.h"
#include "common/text.h"

#ifndef TV_VERSION
// Used when the build defines no TV_VERSION; --version shows it for a program whose own version is
// empty.
#define TV_VERSION "unknown"
#endif

namespace vpc {

namespace {

// One option: its names as CLI11 takes them, the value it takes (empty for a
// switch), and its lines of help.
struct OptionRow {
    // The long name must come last, because long_name takes what follows the last comma, and it
    // must start with two dashes, which nearest_option and parse_options cut off.
    const char* names;   // "--scale" or "-h,--help"
    const char* value;   // "N", "FILE", "4:3|raw"; "" for a switch
    // A newline starts a further line, which options_help indents to the help column.
    const char* help;
};

// The order here is the order of the help, and it settles ties in nearest_option. A new row also
// needs its value() or flag() call in parse_options: without it CLI11 leaves the word over and it
// is refused as unknown.
const OptionRow option_table[] = {
    {"--scale", "N", "window size N x (320 x 240), N from 1 to 8 (default 3)"},
    {"--fullscreen", "", "start in fullscreen"},
    {"--capture", "4:3|raw",
     "F12's screenshots and F10's recordings at the\n"
     "monitor's 4:3, 640 x 480 (the default), or raw,\n"
     "the screen's own pixels"},
    {"--console", "", "show what the program prints on its screen in the\nterminal too"},
    {"--record-script", "FILE",
     "write the window session's input to FILE as a\n"
     "headless script that replays it exactly"},
    {"--headless", "", "run without a window, in virtual time (needs --script)"},
    {"--script", "FILE", "the input of a headless run, one command a line\n(implies --headless)"},
    {"--script-help", "", "list the commands of a script and the key names"},
    {"--check", "",
     "check the options (a headless run's script too, a\n"
     "window's display) and exit: status 0 when the\n"
     "program would start, 2 (1 without a display) when\n"
     "it would not"},
    {"-h,--help", "", "show this help"},
    {"--version", "", "show the version"},
};

// The long name of a row ("--help" of "-h,--help").
std::string long_name(const OptionRow& row) {
    const std::string names = row.names;
    // For "-h,--help" the comma is at 2, so the name is what starts at 3; a row without a comma is
    // its own long name.
    const size_t comma = names.rfind(',');
    return comma == std::string::npos ? names : names.substr(comma + 1);
}

std::string lower(std::string s) {
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Whether a file can be made or written under `path`; false with the reason.
bool writable_name(const std::string& path, std::string* why) {
    std::error_code ec;
    const std::filesystem::path p(path);
    // With ec given, a missing path throws nothing: it yields a status that is neither a directory
    // nor existing, and the checks go on to the parent directory.
    const auto st = std::filesystem::status(p, ec);
    if (std::filesystem::is_directory(st)) {
        *why = "is a directory";
        return false;
    }
    if (std::filesystem::exists(st)) {
        // access only asks; the file is neither opened nor emptied by this test.
        if (::access(path.c_str(), W_OK) == 0) return true;
        *why = std::strerror(errno);
        return false;
    }
    // A bare name such as "session.txt" has no parent path, so the current directory is tested
    // instead.
    const std::filesystem::path dir = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(dir, ec)) {
        *why = "no directory " + dir.string();
        return false;
    }
    // Making a file in a directory takes both write and search permission on it.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        *why = "cannot write in " + dir.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool is_option_name(const std::string& word) {
    const std::vector<std::string> names = option_names();
    // The short -h is compared on its own because option_names holds long names only.
    return word == "-h" || std::find(names.begin(), names.end(), word) != names.end();
}

} // namespace

const char* library_version() { return TV_VERSION; }

std::vector<std::string> option_names() {
    std::vector<std::string> names;
    for (const OptionRow& row : option_table) names.push_back(long_name(row));
    return names;
}

// Gives the closest long name, dashes included, or an empty string when nothing is near enough to
// suggest.
std::string nearest_option(const std::string& word) {
    // The name as typed without its dashes and any "=value".
    std::string w = word.substr(0, word.find('='));
    while (!w.empty() && w[0] == '-') w.erase(0, 1);
    w = lower(w);
    if (w.empty()) return {};
    std::string best;
    // Starts one above the most slips allowed, so the strict comparison below accepts up to a
    // third of the word's length, and at least one. A word of 8 letters allows 8 / 3 = 2 and
    // starts at 3; one of 2 letters allows 1 and starts at 2.
    size_t best_slips = std::max<size_t>(1, w.size() / 3) + 1;
    for (const std::string& name : option_names()) {
        // Both sides are compared without dashes: w lost its own above, and substr(2) drops those
        // of the name.
        const size_t s = vpc::text::slips(w, name.substr(2));
        // Being strict, this keeps the earlier row of the table when two names are equally near.
        if (s < best_slips) {
            best_slips = s;
            best = name;
        }
    }
    return best;
}

std::string options_help(const ProgramInfo& info) {
    const std::string& n = info.name;
    const std::string pad(n.size(), ' ');
    std::string text = "Usage: " + n + " [--scale N] [--fullscreen] [--capture 4:3|raw] [--console]\n" +
                       "       " + pad + " [--record-script FILE]\n" + "       " + n +
                       " --headless --script FILE [--console]\n" + "       " + n +
                       " --check [OPTIONS] | --help | --version | --script-help\n";
    if (!info.summary.empty()) text += "\n" + info.summary + (info.summary.back() == '\n' ? "" : "\n");
    text += "\nOptions (a value as --scale 4 or --scale=4):\n";
    for (const OptionRow& row : option_table) {
        std::string left = std::string("  ") + (std::strcmp(row.names, "-h,--help") == 0 ? "--help, -h" : row.names);
        if (*row.value) left += std::string(" ") + row.value;
        std::string help = row.help;
        std::string first = help.substr(0, help.find('\n'));
        std::string rest = help.find('\n') == std::string::npos ? "" : help.substr(help.find('\n') + 1);
        const size_t column = 24;
        // Names that leave no room for a space before column 24 get a line of their own, which
        // also keeps the subtraction below from wrapping around. "  --record-script FILE" has 22
        // characters, so it stays on the line with two spaces after it.
        if (left.size() + 1 > column) text += left + "\n" + std::string(column, ' ');
        else text += left + std::string(column - left.size(), ' ');
        text += first + "\n";
        // Each turn prints one continuation line and cuts it off; the last one has no newline,
        // which empties rest and ends the loop.
        while (!rest.empty()) {
            const size_t nl = rest.find('\n');
            text += std::string(column, ' ') + rest.substr(0, nl) + "\n";
            rest = nl == std::string::npos ? "" : rest.substr(nl + 1);
        }
    }
    text += "\nA bad option ends the program with status 2.\n";
    if (!info.notes.empty()) text += "\n" + info.notes + (info.notes.back() == '\n' ? "" : "\n");
    return text;
}

// Works in stages, and the first failure returns: a scan for the options that only print, CLI11's
// parse, the words CLI11 left over, options swallowed as values, then each value and the
// combinations. When all pass, exit_status is left as it was constructed and options is filled.
ParsedOptions parse_options(const ProgramInfo& info, const std::vector<std::string>& args) {
    ParsedOptions out;
    // The hint repeats the command as it was typed and falls back to the program's name when args
    // is empty or starts with an empty string.
    const std::string command = !args.empty() && !args[0].empty() ? args[0] : info.name;
    auto bad = [&](const std::string& message) {
        // out is captured by reference and returned as a copy, so "return bad(...)" both records
        // the failure and ends parse_options.
        out.exit_status = 2;
        out.error = info.name + ": " + message + "\nTry '" + command + " --help'.\n";
        return out;
    };

    // --help, --version and --script-help answer whatever else the line
    // holds, a bad option among it (the first of them given counts).
    for (size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
        const std::string& a = args[i];
        // The scan doesn't know which words are values, so "--script --help" shows the help as
        // well.
        if (a == "--help" || a == "-h") {
            out.exit_status = 0;
            out.output = options_help(info);
            return out;
        }
        if (a == "--version") {
            out.exit_status = 0;
            out.output = info.name + " " + (info.version.empty() ? library_version() : info.version) + "\n";
            return out;
        }
        if (a == "--script-help") {
            out.exit_status = 0;
            out.output = script_reference();
            return out;
        }
    }

    std::string scale, capture, record_script, script;
    bool fullscreen = false, console = false, headless = false, script_help = false, check = false, help = false,
         version = false;
    CLI::App app{"", info.name};
    // Called without arguments, this removes CLI11's built-in help flag, whose names would clash
    // with the -h,--help added below.
    app.set_help_flag();
    // Unknown words are kept for app.remaining() instead of raising an error, which lets the loop
    // further down word the message and suggest a name.
    app.allow_extras();
    // Keeps a word that starts with a slash, such as an absolute path, from being read as an
    // option.
    app.allow_windows_style_options(false);
    auto value = [&](const char* name, std::string* into) {
        // Repeating an option is no error and the last value counts: "--scale 2 --scale 5" gives
        // 5.
        app.add_option(name, *into)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    };
    // Makes CLI11 refuse "--fullscreen=false" rather than accept a value for a switch; the handler
    // below turns that into "takes no value".
    auto flag = [&](const char* name, bool* into) { app.add_flag(name, *into)->disable_flag_override(); };
    // The scale is read as text, so that the range and trailing characters can be checked below
    // with a message of our own.
    value("--scale", &scale);
    flag("--fullscreen", &fullscreen);
    value("--capture", &capture);
    flag("--console", &console);
    value("--record-script", &record_script);
    flag("--headless", &headless);
    value("--script", &script);
    flag("--script-help", &script_help);
    flag("--check", &check);
    // The scan above matches whole words only, so "--help=x" gets this far and is refused as a
    // switch given a value.
    flag("-h,--help", &help);
    flag("--version", &version);

    // CLI11 takes the arguments without the command, last first.
    std::vector<std::string> reversed(args.empty() ? args.end() : args.begin() + 1, args.end());
    std::reverse(reversed.begin(), reversed.end());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // CLI11 says "--scale: 1 required N missing" for a value left out,
        // "fullscreen was given a disallowed flag override" for a switch
        // given one.
        const std::string what = e.what();
        for (const OptionRow& row : option_table) {
            const std::string name = long_name(row);
            // rfind with position 0 tests how the text begins, and the colon keeps --script from
            // matching a message about --script-help. For --scale the result reads "--scale needs
            // a value: --scale N".
            if (what.rfind(name + ":", 0) == 0) return bad(name + " needs a value: " + name + " " + row.value);
            if (what.rfind(name.substr(2) + " was given", 0) == 0) return bad(name + " takes no value");
        }
        return bad(what);
    }
    bool after_dashes = false;   // after "--" nothing is an option
    for (const std::string& extra : app.remaining()) {
        // Only the first "--" is skipped; a second one is reported as an unexpected argument.
        if (extra == "--" && !after_dashes) {
            after_dashes = true;
            continue;
        }
        // A lone "-" has size 1 and so counts as an argument, not as an unknown option.
        if (!after_dashes && extra.size() > 1 && extra[0] == '-') {
            const std::string near = nearest_option(extra);
            return bad("unknown option '" + extra + "'" + (near.empty() ? "" : "; did you mean " + near + "?"));
        }
        return bad("unexpected argument '" + extra + "' (the program takes options only)");
    }
    // A value that is one of the options: the value was left out.
    const struct {
        const char* name;
        const char* what;
        const std::string* value;
    } valued[] = {{"--scale", "N", &scale},
                  {"--capture", "4:3|raw", &capture},
                  {"--record-script", "FILE", &record_script},
                  {"--script", "FILE", &script}};
    for (const auto& v : valued) {
        // The value is cut at its "=", so "--script=--scale=4" is caught as well: "--scale=4"
        // becomes "--scale". A file that really bears an option's name can still be given as
        // "./--check".
        const std::string option = v.value->substr(0, v.value->find('='));
        if (app.count(v.name) > 0 && is_option_name(option))
            return bad(std::string(v.name) + " needs a value: " + v.name + " " + v.what);
    }

    LaunchOptions& o = out.options;
    // Without --scale the default held by LaunchOptions stands.
    if (app.count("--scale") > 0) {
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an old error would
        // otherwise refuse a good number.
        errno = 0;
        const long n = std::strtol(scale.c_str(), &end, 10);
        // "4x" fails because end stops at the x. Empty text is tested apart, since strtol then
        // leaves end on the terminator and gives 0.
        if (scale.empty() || *end != '\0' || errno != 0 || n < min_scale || n > max_scale)
            return bad("--scale takes a number from " + std::to_string(min_scale) + " to " +
                       std::to_string(max_scale) + ", not '" + scale + "'");
        o.scale = static_cast<int>(n);
    }
    if (app.count("--capture") > 0) {
        if (capture != "raw" && capture != "4:3") return bad("--capture takes 4:3 or raw, not '" + capture + "'");
        o.capture = capture == "raw" ? CaptureShape::Raw : CaptureShape::Monitor;
    }
    // An empty name must be refused here, because from here on an empty script means none was
    // given: without --headless the program would open a window instead.
    if (app.count("--script") > 0 && script.empty()) return bad("--script needs a file name");
    if (app.count("--record-script") > 0 && record_script.empty()) return bad("--record-script needs a file name");
    o.fullscreen = fullscreen;
    o.console = console;
    o.check = check;
    o.script = script;
    // A script alone is enough to run headless, so the two tests below look at o.headless and not
    // at the switch.
    o.headless = headless || !script.empty();
    o.record_script = record_script;
    if (o.headless && script.empty()) return bad("--headless needs --script FILE");
    if (o.headless && !record_script.empty())
        return bad("--record-script records a session in the window: leave out --headless and --script");
    // Tested while the options are read, so an unwritable name ends the program with status 2
    // before a window opens.
    if (!record_script.empty()) {
        std::string why;
        if (!writable_name(record_script, &why))
            return bad("cannot write the session script " + record_script + ": " + why);
    }
    return out;
}

} // namespace vpc
