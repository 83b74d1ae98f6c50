// The command line every program shares (vpc/options.h): what each list of
// arguments gives, read by the parser, and the same answers from the built
// editor and demo.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include "soundutil.h"
#include "vpc/options.h"

// Checks command-line parsing at two levels. The earlier tests hand argument lists to
// vpc::parse_options in this process and look at the status, output, error and options it returns.
// The last test spawns the editor and the demo through run_program, which collects their exit
// status and both output streams, and compares the two programs' messages. A status of -1 from the
// parser means the program should go on and run; 0 and 2 end it, with an answer or a refusal.
// Folder gives a test its scratch files and must outlive the programs that write there.
extern char** environ;

namespace {

// Notes and version stay at their defaults here, so a test that needs them sets them on the
// returned value. With no version set, --version is expected to answer with the library's own.
vpc::ProgramInfo info_named(const char* name) {
    vpc::ProgramInfo info;
    info.name = name;
    info.summary = "A program.";
    return info;
}

// Puts "./prog" in front as the command typed, deliberately unlike the name "prog". Refusals begin
// with the name but end by quoting the command, so the tests can tell which of the two the parser
// used.
vpc::ParsedOptions parse(std::vector<std::string> args) {
    args.insert(args.begin(), "./prog");
    return vpc::parse_options(info_named("prog"), args);
}

// A folder of the test's own, removed at the end.
struct Folder {
    std::filesystem::path path;
    Folder() {
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/tv-options-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~Folder() {
        // The overload taking an error code reports failure without throwing; an exception leaving
        // a destructor would end the whole test run.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Accepted command lines and what they set.
TEST(Options, AcceptedLinesSetTheirValues) {
    Folder dir;
    const std::string rec = (dir.path / "s.script").string();
    // The first row, with no arguments, gives the defaults the other rows depart from: scale 3,
    // Monitor, everything else off or empty. A repeated option keeps its last value, so scale 2
    // then 5 gives 5. In the "--script=s.txt" row headless is expected true although --headless
    // was not typed: a script alone implies it.
    const struct {
        std::vector<std::string> args;
        int scale;
        bool fullscreen;
        vpc::CaptureShape capture;
        bool console, headless, check;
        std::string script, record;
    } cases[] = {
        {{}, 3, false, vpc::CaptureShape::Monitor, false, false, false, "", ""},
        {{"--scale", "4"}, 4, false, vpc::CaptureShape::Monitor, false, false, false, "", ""},
        {{"--scale=4"}, 4, false, vpc::CaptureShape::Monitor, false, false, false, "", ""},
        {{"--scale=1"}, 1, false, vpc::CaptureShape::Monitor, false, false, false, "", ""},
        {{"--scale", "8"}, 8, false, vpc::CaptureShape::Monitor, false, false, false, "", ""},
        {{"--scale", "2", "--scale", "5"}, 5, false, vpc::CaptureShape::Monitor, false, false, false, "", ""},
        {{"--fullscreen", "--capture", "raw"}, 3, true, vpc::CaptureShape::Raw, false, false, false, "", ""},
        {{"--capture=4:3"}, 3, false, vpc::CaptureShape::Monitor, false, false, false, "", ""},
        {{"--headless", "--script", "a b.txt"}, 3, false, vpc::CaptureShape::Monitor, false, true, false, "a b.txt", ""},
        {{"--script=s.txt", "--console"}, 3, false, vpc::CaptureShape::Monitor, true, true, false, "s.txt", ""},
        {{"--check", "--scale", "2"}, 2, false, vpc::CaptureShape::Monitor, false, false, true, "", ""},
        {{"--record-script", rec}, 3, false, vpc::CaptureShape::Monitor, false, false, false, "", rec},
        {{"--", }, 3, false, vpc::CaptureShape::Monitor, false, false, false, "", ""},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const vpc::ParsedOptions p = parse(c.args);
        // -1 is the only status under which the options are to be used, so the test stops here
        // with the parser's message and skips comparing fields that mean nothing.
        ASSERT_EQ(p.exit_status, -1) << p.error;
        EXPECT_EQ(p.error, "");
        EXPECT_EQ(p.options.scale, c.scale);
        EXPECT_EQ(p.options.fullscreen, c.fullscreen);
        EXPECT_EQ(p.options.capture, c.capture);
        EXPECT_EQ(p.options.console, c.console);
        EXPECT_EQ(p.options.headless, c.headless);
        EXPECT_EQ(p.options.check, c.check);
        EXPECT_EQ(p.options.script, c.script);
        EXPECT_EQ(p.options.record_script, c.record);
    }
}

// Refused command lines: status 2, one message form, the option named.
TEST(Options, RefusedLinesSayWhyWithStatusTwo) {
    // An empty value ("--scale=") counts as a missing one, and a following word that is itself an
    // option is not swallowed as the value. The twenty-digit number is too big for 64 bits and
    // must still end in the range message. The newline after '--bogus' is part of the match: it
    // shows that no suggestion follows the quoted word.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--scale", "0"}, "--scale takes a number from 1 to 8, not '0'"},
        {{"--scale", "9"}, "--scale takes a number from 1 to 8, not '9'"},
        {{"--scale=12"}, "--scale takes a number from 1 to 8, not '12'"},
        {{"--scale=x"}, "--scale takes a number from 1 to 8, not 'x'"},
        {{"--scale", "3x"}, "--scale takes a number from 1 to 8, not '3x'"},
        {{"--scale", "99999999999999999999"}, "--scale takes a number from 1 to 8"},
        {{"--scale"}, "--scale needs a value: --scale N"},
        {{"--scale="}, "--scale needs a value: --scale N"},
        {{"--scale", "--fullscreen"}, "--scale needs a value: --scale N"},
        {{"--script", "--console"}, "--script needs a value: --script FILE"},
        {{"--capture", "bogus"}, "--capture takes 4:3 or raw, not 'bogus'"},
        {{"--capture"}, "--capture needs a value"},
        {{"--fullscreen=1"}, "--fullscreen takes no value"},
        {{"--check=yes"}, "--check takes no value"},
        {{"--headless"}, "--headless needs --script FILE"},
        {{"--headless", "--script", "s.txt", "--record-script", "r.txt"}, "--record-script records a session in the window"},
        {{"--record-script", "/nonexistent-folder/s.script"}, "cannot write the session script /nonexistent-folder/s.script: no directory"},
        {{"--bogus"}, "unknown option '--bogus'\n"},
        {{"-x"}, "unknown option '-x'\n"},
        {{"picture.pcx"}, "unexpected argument 'picture.pcx'"},
        {{"--", "--scale"}, "unexpected argument '--scale'"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const vpc::ParsedOptions p = parse(c.args);
        EXPECT_EQ(p.exit_status, 2);
        EXPECT_EQ(p.output, "");
        // rfind with position 0 can match only at the very start, so this is a "begins with" test.
        EXPECT_EQ(p.error.rfind("prog: ", 0), 0u) << p.error;
        EXPECT_NE(p.error.find(c.says), std::string::npos) << p.error;
        const std::string last = "\nTry './prog --help'.\n";
        // Without this guard a shorter message would make the unsigned subtraction below wrap
        // round, and substr would throw instead of the test failing with a readable message.
        ASSERT_GE(p.error.size(), last.size());
        EXPECT_EQ(p.error.substr(p.error.size() - last.size()), last) << p.error;
    }
}

// A misspelt option is answered with the one it nearly is, in any case; a
// word near none gets no guess.
TEST(Options, AMisspeltOptionSuggestsTheNearest) {
    // Letter case is ignored, an attached value such as "=4" is dropped before comparing, and a
    // single leading dash still finds the long option. Very short words such as "--q" get no
    // suggestion.
    const struct {
        const char* typed;
        const char* nearest;   // "" for none
    } cases[] = {
        {"--sacle", "--scale"},   {"--Scale", "--scale"},       {"--SCALE=4", "--scale"},
        {"--scal", "--scale"},    {"--fulscreen", "--fullscreen"}, {"--headles", "--headless"},
        {"--consol", "--console"}, {"--verison", "--version"},  {"-scale", "--scale"},
        {"--script-hlep", "--script-help"}, {"--record-scirpt", "--record-script"},
        {"--xyzzy", ""},          {"--q", ""},                  {"--", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(vpc::nearest_option(c.typed), c.nearest);
        if (*c.nearest && std::string(c.typed).size() > 2) {
            // A near miss is still refused with status 2. "--scal" is not accepted as an
            // abbreviation of --scale, and "--Scale" is not accepted in place of the lower-case
            // spelling.
            const vpc::ParsedOptions p = parse({c.typed});
            EXPECT_EQ(p.exit_status, 2);
            EXPECT_NE(p.error.find(std::string("did you mean ") + c.nearest + "?"), std::string::npos) << p.error;
        }
    }
    EXPECT_EQ(parse({"--xyzzy"}).error.find("did you mean"), std::string::npos);
}

// --help, --version and --script-help answer on standard output with status 0,
// whatever else is on the line.
TEST(Options, HelpVersionAndScriptHelpEndWithStatusZero) {
    vpc::ProgramInfo info = info_named("prog");
    info.notes = "Notes of the program.";
    info.version = "1.2.3";
    const vpc::ParsedOptions help = vpc::parse_options(info, {"prog", "--help", "--scale", "2"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.error, "");
    EXPECT_NE(help.output.find("Usage: prog "), std::string::npos);
    EXPECT_NE(help.output.find("A program."), std::string::npos);
    EXPECT_NE(help.output.find("Notes of the program."), std::string::npos);
    // The names come from the parser's own list, so an option added there but left out of the help
    // fails here. The two leading spaces keep a mention within a sentence from counting as the
    // option's entry.
    for (const std::string& name : vpc::option_names())
        EXPECT_NE(help.output.find("  " + name), std::string::npos) << name << " is not in the help";
    EXPECT_EQ(vpc::parse_options(info, {"prog", "-h"}).output, help.output);
    EXPECT_EQ(vpc::parse_options(info, {"prog", "--version"}).output, "prog 1.2.3\n");
    EXPECT_EQ(parse({"--version"}).output, std::string("prog ") + vpc::library_version() + "\n");
    // Whatever else is on the line, a bad option or value among it.
    for (const std::vector<std::string>& line : std::vector<std::vector<std::string>>{
             {"prog", "--sacle", "2", "--help"}, {"prog", "--scale=99", "-h"}, {"prog", "--headless", "--help"}}) {
        // In each of these lines the fault stands before the help word, so a parser that returned
        // at the first fault would fail. The output must equal the plain help text, with nothing
        // about the fault in either string.
        const vpc::ParsedOptions p = vpc::parse_options(info, line);
        EXPECT_EQ(p.exit_status, 0) << line[1];
        EXPECT_EQ(p.output, help.output) << line[1];
        EXPECT_EQ(p.error, "") << line[1];
    }
    EXPECT_EQ(vpc::parse_options(info, {"prog", "--bogus", "--version"}).output, "prog 1.2.3\n");
    // The word after "--" is an ordinary argument, and the parser takes none, hence status 2 and
    // not the help.
    EXPECT_EQ(vpc::parse_options(info, {"prog", "--", "--help"}).exit_status, 2) << "after --, no option";
    const vpc::ParsedOptions keys = parse({"--script-help"});
    EXPECT_EQ(keys.exit_status, 0);
    EXPECT_NE(keys.output.find("Enter"), std::string::npos);
}

// The default sound card is set only where the user gave none.
TEST(Options, TheDefaultBlasterKeepsTheUsersOwn) {
    tvtest::BlasterEnv saved(nullptr);
    unsetenv("BLASTER");
    vpc::use_default_blaster();
    ASSERT_NE(std::getenv("BLASTER"), nullptr);
    EXPECT_STREQ(std::getenv("BLASTER"), vpc::default_blaster);
    // The empty string is a value too: a BLASTER that is set but empty must stay empty, so what
    // counts is whether the variable exists, not whether it holds text.
    for (const char* own : {"A240 I7 D3", ""}) {
        setenv("BLASTER", own, 1);
        vpc::use_default_blaster();
        EXPECT_STREQ(std::getenv("BLASTER"), own);
    }
}

// --- the built programs -----------------------------------------------------------------------
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs a program without a display, its output gathered.
Outcome run_program(const std::string& program, const std::vector<std::string>& args, const Folder& dir) {
    // Output goes to files and not pipes, so the parent can simply wait: a child with much to say
    // cannot block on a full pipe. Both files are truncated at each run, so one Folder serves many
    // runs in turn, but not two at once.
    const std::string out_file = (dir.path / "out.txt").string(), err_file = (dir.path / "err.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        // Dropping both variables makes "no display found" the expected answer on a desktop as
        // well as on a build machine. Each needs its own test, since the match is made at the
        // start of the entry.
        if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("WAYLAND_DISPLAY=", 0) != 0) env_strings.push_back(v);
    }
    std::vector<char*> env;
    // Pointers are taken only once env_strings is complete; a later push_back could move the
    // strings and leave them dangling. The strings must also live until posix_spawn returns. The
    // argument list below follows the same order.
    for (std::string& v : env_strings) env.push_back(v.data());
    env.push_back(nullptr);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    Outcome o;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data()) == 0) {
        int st = 0;
        ::waitpid(pid, &st, 0);
        // A program killed by a signal is reported as the shell does it, as 128 plus the signal
        // number: signal 11 gives 139, which cannot pass for the 0, 1 or 2 expected here.
        o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    posix_spawn_file_actions_destroy(&actions);
    // A file that is missing reads as an empty string, just like an empty one.
    auto slurp = [](const std::string& p) {
        std::ifstream f(p);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    };
    o.out = slurp(out_file);
    o.err = slurp(err_file);
    return o;
}

// The editor and the demo answer every line alike: the same status and the
// same message but for their names.
TEST(Options, TheEditorAndTheDemoAnswerAlike) {
    Folder dir;
    {
        // Each stream is a temporary, closed at the end of its statement, so the scripts are
        // completely written before any program opens them.
        std::ofstream(dir.path / "good.txt") << "wait 2 frames\n";
        std::ofstream(dir.path / "bad.txt") << "wait 2 frames\nmove 400 10\n";
    }
    const std::string good = (dir.path / "good.txt").string(), bad = (dir.path / "bad.txt").string();
    // Status 1 is for a valid line that finds no display, 2 for a bad line or script. --check by
    // itself still needs a display, but with a script it passes without one, whether or not
    // --headless is given. An empty "says" demands that standard error be empty.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;   // in standard error, after "NAME: "
    } cases[] = {
        {{"--scale", "4"}, 1, "no display found"},
        {{"--scale=4", "--check"}, 1, "no display found"},
        {{"--scale", "12"}, 2, "--scale takes a number from 1 to 8, not '12'"},
        {{"--scale=0"}, 2, "--scale takes a number from 1 to 8, not '0'"},
        {{"--sacle", "4"}, 2, "unknown option '--sacle'; did you mean --scale?"},
        {{"--capture", "bogus"}, 2, "--capture takes 4:3 or raw, not 'bogus'"},
        {{"--headless"}, 2, "--headless needs --script FILE"},
        {{"--check", "--headless", "--script", good}, 0, ""},
        {{"--check", "--script=" + good}, 0, ""},
        {{"--check", "--script", bad}, 2, "bad.txt:2:"},
        {{"--check", "--script", (dir.path / "none.txt").string()}, 2, "none.txt"},
        {{"--version"}, 0, ""},
        {{"--help"}, 0, ""},
    };
    const std::string bin = TV_BINARY_DIR;
    const struct {
        std::string path, name;
    } programs[] = {{bin + "/editor/tintorvanel", "tintorvanel"}, {bin + "/demo/tintorvanel-demo", "tintorvanel-demo"}};
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        std::string first_err;
        for (const auto& p : programs) {
            SCOPED_TRACE(p.name);
            const Outcome o = run_program(p.path, c.args, dir);
            EXPECT_EQ(o.status, c.status) << o.err;
            if (*c.says) {
                EXPECT_EQ(o.err.rfind(p.name + ": ", 0), 0u) << o.err;
                EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
            } else {
                EXPECT_EQ(o.err, "");
            }
            if (c.args[0] == "--version") {
                EXPECT_EQ(o.out, p.name + " " + vpc::library_version() + "\n");
            }
            if (c.args[0] == "--help") {
                EXPECT_NE(o.out.find("Usage: " + p.name), std::string::npos);
            }
            // The same message but for the program's name and command.
            std::string err = o.err;
            // The path has to be replaced before the name, because it contains the name. The other
            // way round, the editor's path would become ".../editor/PROG" and the demo's
            // ".../demo/PROG", and equal messages would compare as different.
            for (const std::string& word : {p.path, p.name}) {
                for (size_t at; (at = err.find(word)) != std::string::npos;) err.replace(at, word.size(), "PROG");
            }
            // The editor runs first and its message becomes the model for the demo's.
            if (first_err.empty()) first_err = err;
            else EXPECT_EQ(err, first_err);
        }
    }
}

} // namespace
