// The tintorvanel executable: the paint program on the virtual PC, shown in a
// desktop window or driven headless by a script.  The paint program has no
// settings of its own (as on the original machine); the options here choose
// how it is shown and driven.
#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "editor/editor.h"
#include "vpc/headless.h"
#include "vpc/window.h"

#ifndef TV_VERSION
#define TV_VERSION "unknown"
#endif

namespace {

const char* const USAGE =
    "Usage: tintorvanel [--scale N] [--fullscreen] [--capture raw] [--console]\n"
    "                   [--record-script FILE]\n"
    "       tintorvanel --headless --script FILE [--console]\n"
    "\n"
    "Tintorvanel, a paint program for a mode 13h VGA PC.  It reads TNTitle.pcx,\n"
    "menu.pcx and eyes.pcx from the current directory.\n"
    "\n"
    "Options:\n"
    "  --scale N        window size N x (320 x 240), N from 1 to 8 (default 3)\n"
    "  --fullscreen     start in fullscreen\n"
    "  --capture 4:3|raw\n"
    "                   F12's screenshots and F10's recordings at the monitor's\n"
    "                   4:3, 640 x 480 (the default), or raw, the screen's own\n"
    "                   320 x 200 pixels\n"
    "  --console        show what the program prints on its screen (prompts,\n"
    "                   messages) in the terminal too\n"
    "  --record-script FILE\n"
    "                   write the session's input to FILE as a headless script\n"
    "                   that replays it exactly (--headless --script FILE)\n"
    "  --headless       run without a window, in virtual time (needs --script)\n"
    "  --script FILE    the input of a headless run, one command a line\n"
    "  --script-help    list the commands of a script and the key names\n"
    "  --check          check the options (a headless run's script too, a\n"
    "                   window's display) and exit: status 0 when the program\n"
    "                   would start, 2 (1 without a display) when it would not\n"
    "  --help           show this help\n"
    "  --version        show the version\n"
    "\n"
    "In the window: F11 or Alt+Enter toggles fullscreen, F12 saves a screenshot\n"
    "as tintorvanel-NNNN.png in the current directory, F10 starts and stops\n"
    "recording an animated GIF, tintorvanel-NNNN.gif (both 640 x 480 unless\n"
    "--capture raw).\n";

// The command as the user typed it ("./tintorvanel" in a checkout, through
// the launcher; "tintorvanel" installed), for the messages that suggest one.
std::string command = "tintorvanel";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "tintorvanel: %s\nTry '%s --help'.\n", message.c_str(), command.c_str());
    return 2;
}

// Whether a file can be made or written under `path`, checked before
// anything runs; false with the reason.
bool writable_name(const std::string& path, std::string* why) {
    std::error_code ec;
    const std::filesystem::path p(path);
    const auto st = std::filesystem::status(p, ec);
    if (std::filesystem::is_directory(st)) {
        *why = "is a directory";
        return false;
    }
    if (std::filesystem::exists(st)) {
        if (::access(path.c_str(), W_OK) == 0) return true;
        *why = std::strerror(errno);
        return false;
    }
    const std::filesystem::path dir = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(dir, ec)) {
        *why = "no directory " + dir.string();
        return false;
    }
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        *why = "cannot write in " + dir.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 0 && argv[0] && *argv[0]) command = argv[0];
    // The program's sound card, unless the user says where it is (an empty
    // BLASTER: none); the program reads its environment as it stands.
    setenv("BLASTER", "A220 I5 D1", 0);
    int scale = 3;
    bool fullscreen = false;
    bool console = false;
    bool headless = false;
    std::string script;
    bool have_script = false;
    bool check_only = false;
    std::string record_script;
    vpc::CaptureShape capture = vpc::CaptureShape::Monitor;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inline_value = false;
        const size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inline_value = true;
        }
        // The option's value: after '=' or the next argument.
        auto take_value = [&]() -> bool {
            if (inline_value) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "--script-help") {
            std::fputs(vpc::script_reference().c_str(), stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("tintorvanel %s\n", TV_VERSION);
            return 0;
        } else if (arg == "--scale") {
            if (!take_value()) return usage_error("--scale needs a number from 1 to 8");
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n < 1 || n > 8)
                return usage_error("--scale needs a number from 1 to 8, not '" + value + "'");
            scale = static_cast<int>(n);
        } else if (arg == "--fullscreen" && !inline_value) {
            fullscreen = true;
        } else if (arg == "--console" && !inline_value) {
            console = true;
        } else if (arg == "--headless" && !inline_value) {
            headless = true;
        } else if (arg == "--check" && !inline_value) {
            check_only = true;
        } else if (arg == "--capture") {
            if (!take_value() || (value != "raw" && value != "4:3"))
                return usage_error("--capture takes 4:3 or raw" + (value.empty() ? std::string() : ", not '" + value + "'"));
            capture = value == "raw" ? vpc::CaptureShape::Raw : vpc::CaptureShape::Monitor;
        } else if (arg == "--record-script") {
            if (!take_value() || value.empty()) return usage_error("--record-script needs a file name");
            record_script = value;
        } else if (arg == "--script") {
            if (!take_value() || value.empty()) return usage_error("--script needs a file name");
            script = value;
            have_script = true;
        } else {
            return usage_error("unknown option '" + std::string(argv[i]) + "'");
        }
    }

    // Installed, the pictures live in <prefix>/share/tintorvanel beside
    // <prefix>/bin; they are used for any picture the current directory lacks.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path data = exe.parent_path().parent_path() / "share" / "tintorvanel";
        if (std::filesystem::is_directory(data, ec)) picture_dir = data.string();
    }

    if (headless && !record_script.empty())
        return usage_error("--record-script records a session in the window: leave out --headless");
    if (!record_script.empty()) {
        std::string why;
        if (!writable_name(record_script, &why))
            return usage_error("cannot write the session script " + record_script + ": " + why);
    }
    if (headless) {
        if (!have_script) return usage_error("--headless needs --script FILE");
        std::string message;
        int status = 0;
        if (check_only) {
            // Read and checked as a run reads it; nothing runs.
            std::string text;
            vpc::Script parsed;
            if (!vpc::read_script_file(script, &text, &message) ||
                !vpc::parse_script(text, script, &parsed, &message))
                status = 2;
        } else {
            vpc::set_console_echo(console);
            status = vpc::run_script(tintorvanel_main, script, &message);
        }
        if (!message.empty()) std::fprintf(stderr, "tintorvanel: %s\n", message.c_str());
        return status;
    }
    if (have_script) return usage_error("--script runs only headless: add --headless");

    if (!vpc::display_available()) {
        // The command as typed: the launcher's --check is not the user's.
        std::vector<const char*> typed;
        for (int i = 0; i < argc; ++i)
            if (i == 0 || std::strcmp(argv[i], "--check") != 0) typed.push_back(argv[i]);
        std::fputs(vpc::no_display_message("tintorvanel", "--headless --script FILE", static_cast<int>(typed.size()),
                                           typed.data())
                       .c_str(),
                   stderr);
        return 1;
    }
    if (check_only) return 0;

    vpc::WindowOptions options;
    options.scale = scale;
    options.fullscreen = fullscreen;
    options.record_script = record_script;
    options.capture = capture;
    options.name = "tintorvanel";
    options.console = console;
    std::string error;
    const int status = vpc::run_in_window(tintorvanel_main, options, &error);
    if (status == -1 && !error.empty()) {
        std::fprintf(stderr, "tintorvanel: %s\n", error.c_str());
        return 1;
    }
    return status;
}
