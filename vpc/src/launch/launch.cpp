// Starting a program as its command line asks: headless with a script, or
// in a window.
#include <cstdio>
#include <cstring>

#include "vpc/headless.h"
#include "vpc/options.h"
#include "vpc/script.h"
#include "vpc/window.h"

namespace vpc {

// Returns what the process should exit with. parse_options may end the run at once; otherwise a
// headless run, a check or a window follows, and the display is asked for on the window path only,
// so headless runs work without one.
int launch(const ProgramInfo& info, int argc, char** argv, const std::function<int()>& program) {
    use_default_blaster();
    std::vector<std::string> args;
    // A null entry becomes an empty string, since building a std::string from a null pointer is
    // undefined.
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    const ParsedOptions parsed = parse_options(info, args);
    std::fputs(parsed.output.c_str(), stdout);
    std::fputs(parsed.error.c_str(), stderr);
    // Zero ends the run too, as after --help; only a negative status goes on to launch.
    if (parsed.exit_status >= 0) return parsed.exit_status;
    const LaunchOptions& o = parsed.options;

    if (o.headless) {
        std::string message;
        int status = 0;
        if (o.check) {
            // Read and checked as a run reads it; nothing runs.
            std::string text;
            Script script;
            // The || stops at the first failure, so message tells of the file or of its content,
            // and a bad script gives 2 like a bad option.
            if (!read_script_file(o.script, &text, &message) || !parse_script(text, o.script, &script, &message))
                status = 2;
        } else {
            set_console_echo(o.console || info.echo_console_headless);
            status = run_script(program, o.script, &message);
        }
        if (!message.empty()) std::fprintf(stderr, "%s: %s\n", info.name.c_str(), message.c_str());
        return status;
    }

    if (!display_available()) {
        // The command as typed, less --check: a launcher's check is not what
        // the user typed.
        std::vector<const char*> typed;
        for (int i = 0; i < argc; ++i)
            if (i == 0 || std::strcmp(argv[i], "--check") != 0) typed.push_back(argv[i]);
        std::fputs(no_display_message(info.name, "--headless --script FILE", static_cast<int>(typed.size()),
                                      typed.data())
                       .c_str(),
                   stderr);
        return 1;
    }
    // Placed after the display test, so a window check gives 1 without a display and 0 with one.
    if (o.check) return 0;

    WindowOptions window;
    window.scale = o.scale;
    window.fullscreen = o.fullscreen;
    window.capture = o.capture;
    window.console = o.console;
    window.record_script = o.record_script;
    window.name = info.name;
    window.title = info.title.empty() ? info.name : info.title;
    std::string error;
    const int status = run_in_window(program, window, &error);
    // A negative status means the window run itself failed and error holds the reason; other
    // values pass through as the exit status.
    if (status < 0) {
        std::fprintf(stderr, "%s: %s\n", info.name.c_str(), error.c_str());
        return 1;
    }
    return status;
}

} // namespace vpc
