// The launcher of a DOS program built by tintorvanel-cc: runs the program's
// main (tv_dos_main, which the build command makes from it) on the virtual
// PC with the virtual PC's options.
//
//   PROGRAM [ARG...]                         in a window (F10 records, F12
//                                            takes a screenshot, F11 fullscreen)
//   PROGRAM --headless --script FILE [ARG...] headless in virtual time
//   PROGRAM --record-script FILE [ARG...]     in a window, the session written
//                                            as a script that replays it
//   PROGRAM --cycles N ...                    work at N cycles a millisecond
//                                            (0: work costs no time)
//   PROGRAM.html                              in a web page (--web)
//
// Options the launcher does not know, and everything after "--", are the
// program's own arguments (argv[1] on).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <vpc/browser.h>
#else
#include <vpc/headless.h>
#include <vpc/window.h>
#endif
#include <vpc/machine.h>

extern "C" {
// The program's main, renamed and wrapped by the build command.
int tv_dos_main(int argc, char** argv);
// What the build command was given: the clock (--cycles) and the name.
extern const unsigned long tv_dos_build_cycles;
extern const char tv_dos_program_name[];
}

namespace {

std::vector<char*> program_args;

int run_program() {
    std::vector<char*> args = program_args;
    const int argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    return tv_dos_main(argc, args.data());
}

int usage(const char* name, int status) {
    std::fprintf(status ? stderr : stdout,
                 "usage: %s [--cycles N] [--headless --script FILE | --record-script FILE] [--] [ARG...]\n"
                 "Runs the program on the virtual PC in a window (F12 a screenshot, F10 a recording,\n"
                 "F11 fullscreen); with --headless --script, headless in virtual time, driven by\n"
                 "the script FILE; with --record-script, in a window, writing the session as a\n"
                 "script that replays it.  --cycles N sets the processor's clock in cycles a\n"
                 "millisecond (built with %lu; 0 lets work take no time).\n",
                 name, tv_dos_build_cycles);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    const char* name = tv_dos_program_name;
    std::string script, record;
    bool headless = false;
    unsigned long cycles = tv_dos_build_cycles;
    program_args.push_back(argv[0]);
    bool own = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (own) {
            program_args.push_back(argv[i]);
        } else if (a == "--") {
            own = true;
        } else if (a == "--help") {
            return usage(name, 0);
        } else if (a == "--headless") {
            headless = true;
        } else if ((a == "--script" || a == "--record-script" || a == "--cycles") && i + 1 >= argc) {
            std::fprintf(stderr, "%s: %s needs a value\n", name, a.c_str());
            return usage(name, 2);
        } else if (a == "--script") {
            script = argv[++i];
        } else if (a == "--record-script") {
            record = argv[++i];
        } else if (a == "--cycles") {
            char* end = nullptr;
            const char* v = argv[++i];
            cycles = std::strtoul(v, &end, 10);
            if (!*v || *end || v[0] == '-') {
                std::fprintf(stderr, "%s: --cycles takes a whole number of cycles a millisecond, not '%s'\n",
                             name, v);
                return 2;
            }
        } else {
            program_args.push_back(argv[i]);
        }
    }
    vpc::set_work_cycles(cycles);
#ifdef __EMSCRIPTEN__
    (void)headless;
    return vpc::run_in_browser(run_program);
#else
    if (headless != !script.empty()) {
        std::fprintf(stderr, "%s: --headless and --script FILE go together\n", name);
        return usage(name, 2);
    }
    if (headless && !record.empty()) {
        std::fprintf(stderr, "%s: --record-script records a session in the window, not a headless one\n", name);
        return 2;
    }
    if (headless) {
        vpc::set_console_echo(true);
        std::string message;
        const int status = vpc::run_script(run_program, script, &message);
        if (!message.empty()) std::fprintf(stderr, "%s: %s\n", name, message.c_str());
        return status;
    }
    if (!vpc::display_available()) {
        std::fputs(vpc::no_display_message(name, "--headless --script FILE", argc, argv).c_str(), stderr);
        return 1;
    }
    vpc::WindowOptions options;
    options.title = name;
    options.name = name;
    options.record_script = record;
    std::string error;
    const int status = vpc::run_in_window(run_program, options, &error);
    if (status < 0) std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    return status < 0 ? 1 : status;
#endif
}
