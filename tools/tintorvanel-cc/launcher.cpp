// The launcher of a DOS program built by tintorvanel-cc: runs the program's
// main (tv_dos_main, which the build command makes from it) on the virtual
// PC with the command line every program on it shares (vpc/options.h:
// --headless --script FILE, --record-script FILE, --scale, --check, ...;
// in the window F10 records, F12 takes a screenshot, F11 fullscreen), and
// in a web page when built with --web.
//
// Besides those: --cycles N sets the clock the program's work is paid at
// (cycles a millisecond, 0 for none; the build's --cycles by default).
// Every other word (a DOS program's own switches are "/S" or "-S"), and
// everything after "--", is the program's own argument (argv[1] on), as DOS
// gave it: "VIEWER PICTURE.PCX /S".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vpc/machine.h>
#ifdef __EMSCRIPTEN__
#include <vpc/browser.h>
#else
#include <vpc/options.h>
#endif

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

#ifndef __EMSCRIPTEN__
// Whether a word is for the shared command line (every "--" word: DOS
// programs' own switches are "/S" or "-S"; a misspelt option is answered
// there), and whether it takes the next word as its value ("--scale 4";
// "--scale=4" carries its own).
bool shared_option(const std::string& a, bool* takes_value) {
    const std::string name = a.substr(0, a.find('='));
    *takes_value = name == a && (name == "--scale" || name == "--capture" || name == "--record-script" ||
                                 name == "--script");
    return a == "-h" || (a.size() > 2 && a.compare(0, 2, "--") == 0);
}
#endif

} // namespace

int main(int argc, char** argv) {
    const char* name = tv_dos_program_name;
    unsigned long cycles = tv_dos_build_cycles;
    std::vector<char*> shared = {argv[0]};
    program_args.push_back(argv[0]);
    bool own = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        bool takes_value = false;
        if (own) {
            program_args.push_back(argv[i]);
        } else if (a == "--") {
            own = true;
        } else if (a == "--cycles" || a.rfind("--cycles=", 0) == 0) {
            const char* v = a == "--cycles" ? (i + 1 < argc ? argv[++i] : "") : argv[i] + 9;
            char* end = nullptr;
            cycles = std::strtoul(v, &end, 10);
            if (!*v || *end || v[0] == '-') {
                std::fprintf(stderr, "%s: --cycles takes a whole number of cycles a millisecond, not '%s'\n"
                                     "Try '%s --help'.\n", name, v, argv[0]);
                return 2;
            }
#ifndef __EMSCRIPTEN__
        } else if (shared_option(a, &takes_value)) {
            shared.push_back(argv[i]);
            if (takes_value && i + 1 < argc) shared.push_back(argv[++i]);
#endif
        } else {
            program_args.push_back(argv[i]);
        }
    }
    vpc::set_work_cycles(cycles);
#ifdef __EMSCRIPTEN__
    (void)name;
    return vpc::run_in_browser(run_program);
#else
    vpc::ProgramInfo info;
    info.name = name;
    info.summary = std::string("A DOS program built from its own source by tintorvanel-cc: in a window,\n"
                               "or with --script FILE headless in virtual time, driven by the script.");
    info.notes = "  --cycles N             the processor's clock, in cycles a millisecond (built\n"
                 "                         with " + std::to_string(tv_dos_build_cycles) +
                 "; 0: work takes no time)\n"
                 "Other words (the program's own switches, /S or -S), and every word after --,\n"
                 "are the program's own arguments.\n";
    info.echo_console_headless = true;
    return vpc::launch(info, static_cast<int>(shared.size()), shared.data(), run_program);
#endif
}
