// tintorvanel-cc: builds a DOS program from its own C and C++ files, as
// they stand, into a program for the virtual PC (see docs/dos-cc.md).
//
//   tintorvanel-cc FILE... [-o PROGRAM] [--web DIR [--web-package PREFIX]] [-I DIR]
//                  [-isystem DIR] [-D NAME[=V]]
//                  [--cycles N] [-O...] [-g] [-f...] [-W...] [-v] [-E] [--keep-temps]
//
// Each file is rewritten (rewrite.h) and compiled as C (gnu89, warnings
// shown, never fatal) or, for .CPP, .CC and .CXX, as C++; the objects are
// linked with the launcher (launcher.cpp), the DOS run-time and the virtual
// PC.  Where those are comes from tintorvanel-cc.cfg: beside the command in
// the build tree, in share/tintorvanel/ of the installed package.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "rewrite.h"
#include "vpc/files.h"

// Turns the words of the command line into a linked DOS program, or into a web page folder. main
// collects the options, reads the settings file and resolves the source names; each source then
// goes through tvcc::rewrite_unit into a unit in a temporary folder, and a compiler run makes an
// object of it. A small generated C file carries the clock and the program's name to the launcher.
// The last step is the link command from the settings, or make_page for the web. Child processes
// are started by run and capture and inherit this process's environment, which make_page adjusts
// before its own.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// This is a printf format: its one %lu takes DEFAULT_CYCLES, so a literal percent sign added here
// must be doubled.
const char* const USAGE =
    "usage: tintorvanel-cc FILE... [-o PROGRAM] [--web DIR [--web-package PREFIX]\n"
    "                      [--web-link LABEL=URL]...] [-I DIR]\n"
    "                      [-isystem DIR] [-D NAME[=VALUE]]\n"
    "                      [--cycles N] [-O...] [-g] [-f...] [-W...] [-v] [-E] [--keep-temps]\n"
    "Builds a DOS program's C files (C++ for .CPP, .CC, .CXX) as they stand into\n"
    "PROGRAM, which runs on the virtual PC: in a window, headless with\n"
    "--headless --script FILE, recorded with --record-script FILE.\n"
    "--web DIR makes a web page folder instead (PROGRAM.html in DIR), on the web\n"
    "build of Tintorvanel installed in PREFIX (or TINTORVANEL_WEB_PREFIX);\n"
    "each --web-link puts a link to URL, labelled LABEL, beside its screen.\n"
    "--cycles N sets the clock the program's work is paid at, in cycles a\n"
    "millisecond (default %lu, a 386DX at 25 MHz; 0: work takes no time).\n"
    "-I and -D are as for a C compiler; headers in -isystem folders are left as\n"
    "they are (a library's); -O, -g, -f and -W options go to the compiler.\n"
    "-v shows the commands.  -E writes one file's rewritten, preprocessed unit to\n"
    "PROGRAM (or standard output) and stops; --keep-temps keeps the units and\n"
    "objects of the build.\n";

// 25 MHz is 25,000,000 cycles a second, so 25,000 a millisecond. The type must stay unsigned long
// to match the %lu in USAGE.
constexpr unsigned long DEFAULT_CYCLES = 25000;

// The settings as plain text by key. get answers a missing key and an empty value alike with "",
// so callers test for empty to choose their fallback.
struct Config {
    std::map<std::string, std::string> v;
    std::string get(const std::string& k) const {
        auto it = v.find(k);
        return it == v.end() ? std::string() : it->second;
    }
};

// Linux keeps /proc/self/exe as a link to the running binary, so the folder is found even when the
// command was started through PATH or a symbolic link. Without it the current folder stands in.
std::string self_dir() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : p.parent_path().string();
}

// The first place that can be opened wins and the others are not read or merged: the file named by
// the environment, then the one beside the command, then the installed one. When none opens, *c
// and *where are left untouched.
bool load_config(Config* c, std::string* where) {
    std::vector<std::string> places;
    if (const char* e = std::getenv("TINTORVANEL_CC_CONFIG")) places.push_back(e);
    const std::string d = self_dir();
    places.push_back(d + "/tintorvanel-cc.cfg");
    places.push_back(d + "/../share/tintorvanel/tintorvanel-cc.cfg");
    for (const std::string& p : places) {
        std::ifstream in(p);
        if (!in) continue;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            const size_t eq = line.find('=');
            // The key ends at the first '=', so a value may hold more of them. Nothing is trimmed,
            // a line without '=' is skipped, and a repeated key keeps its last value.
            if (eq != std::string::npos) c->v[line.substr(0, eq)] = line.substr(eq + 1);
        }
        // Paths in an installed file are relative to the file's folder.
        const fs::path base = fs::path(p).parent_path();
        for (auto& [k, val] : c->v) {
            size_t at;
            // A value may hold several markers, so the search starts again after each replacement.
            // The 5 is the length of "@REL@". In /opt/share/tintorvanel/tintorvanel-cc.cfg, the
            // value "-I@REL@../include -lm" gives rel "../include" and becomes
            // "-I/opt/share/include -lm".
            while ((at = val.find("@REL@")) != std::string::npos) {
                // The relative path runs to the next space or the end of the value, so it cannot
                // contain a space itself.
                size_t end = val.find(' ', at);
                if (end == std::string::npos) end = val.size();
                const std::string rel = val.substr(at + 5, end - at - 5);
                val.replace(at, end - at, (base / rel).lexically_normal().string());
            }
        }
        *where = p;
        return true;
    }
    return false;
}

// Splits at white space only and knows no quoting, so one word of a setting cannot contain a
// space.
std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Set while main reads the options, before any command is run, so the place of -v among the other
// words does not matter.
bool verbose = false;

// Runs a command; its status (127 when it cannot start).
int run(const std::vector<std::string>& cmd) {
    if (verbose) {
        for (const std::string& a : cmd) std::fprintf(stderr, "%s ", a.c_str());
        std::fputc('\n', stderr);
    }
    // The pointers borrow the strings of cmd, which outlives the call, and the list must end in a
    // null pointer.
    std::vector<char*> argv;
    for (const std::string& a : cmd) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // The p form searches PATH for a bare name such as "cmake". No shell is involved, so spaces
    // and quotes in an argument reach the command unchanged.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "tintorvanel-cc: cannot run %s: %s\n", argv[0], std::strerror(errno));
        return 127;
    }
    int st = 0;
    if (waitpid(pid, &st, 0) < 0) return 127;
    // As in a shell, a command ended by a signal reports 128 plus its number: signal 9 gives 137.
    // Callers only test for zero.
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
}

// Runs a command and keeps its standard output; its status.
int capture(const std::vector<std::string>& cmd, std::string* out) {
    // popen hands the line to a shell, so the quotes keep a word with spaces in one piece. Only
    // standard output is collected, appended to *out; the command's messages still go to the
    // terminal.
    std::string line;
    for (const std::string& a : cmd) line += "'" + a + "' ";
    FILE* p = popen(line.c_str(), "r");
    if (!p) return 127;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    const int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
}

std::string lower(std::string s) {
    // tolower is defined only for EOF and values an unsigned char can hold, so a negative char, as
    // in an accented file name, has to be converted first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The case of the extension is ignored, so GAME.CPP is C++, and .C is C like .c. The result picks
// the language for the rewriter and, through -x, for the compiler, which therefore does not judge
// by the name.
bool is_cplusplus(const std::string& file) {
    const std::string e = lower(fs::path(file).extension().string());
    return e == ".cpp" || e == ".cc" || e == ".cxx";
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // A file that could not be opened leaves the stream failed, so that case gives false as well.
    return static_cast<bool>(out);
}

// Removes the folder on every return from main once path is set. std::exit would skip this
// destructor, but main calls it only while reading options, before the folder exists. The
// error_code form of remove_all reports a failure without throwing.
struct TempDir {
    std::string path;
    bool keep = false;
    ~TempDir() {
        std::error_code ec;
        if (!path.empty() && !keep) fs::remove_all(path, ec);
    }
};

std::string c_string(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The page folder: the objects linked with the launcher and the web build
// of the library into NAME.html and its files, by the web package's own
// tintorvanel_web_page, in a CMake project of the temporary folder.
int make_page(const Config& cfg, const std::string& prefix, const std::string& dir, const std::string& name,
              const std::vector<std::string>& objects, const std::string& info,
              const std::vector<std::string>& flags, const std::vector<std::string>& links,
              const std::string& tmp) {
    const std::string launcher = cfg.get("launcher_source");
    std::error_code ec;
    if (launcher.empty() || !fs::exists(launcher, ec)) {
        std::fprintf(stderr, "tintorvanel-cc: the launcher's source is missing (launcher_source in the settings)\n");
        return 2;
    }
    const std::string proj = tmp + "/page";
    fs::create_directories(proj, ec);
    // Each path is quoted so that one with spaces stays a single item of add_executable. CMake
    // compiles the launcher and the build information and links the .o files as they are.
    std::string list = "\"" + launcher + "\" \"" + info + "\"";
    for (const std::string& o : objects) list += " \"" + o + "\"";
    std::string cflags;
    for (const std::string& f : flags) cflags += " " + f;
    std::string page_links;
    if (!links.empty()) {
        page_links = " LINKS";
        for (const std::string& l : links) page_links += " " + c_string(l);
    }
    // The order matters: find_package defines the targets that the TARGET test then looks for, and
    // a FATAL_ERROR there makes the configure command below fail. The launcher gets -fexceptions
    // as the program's objects did, since exceptions pass through both.
    const std::string text =
        "cmake_minimum_required(VERSION 3.20)\n"
        "project(tintorvanel_dos_page LANGUAGES C CXX)\n"
        "find_package(Tintorvanel REQUIRED)\n"
        "add_executable(" + name + " " + list + ")\n"
        "set_target_properties(" + name + " PROPERTIES LINKER_LANGUAGE CXX)\n"
        "target_compile_options(" + name + " PRIVATE -fexceptions" + cflags + ")\n"
        "if(NOT TARGET Tintorvanel::dos_static)\n"
        "  message(FATAL_ERROR \"the web build of Tintorvanel in " + prefix +
        " has no DOS run-time (Tintorvanel::dos_static): install a newer one\")\n"
        "endif()\n"
        "target_link_libraries(" + name + " PRIVATE Tintorvanel::dos_static Tintorvanel::tintorvanel)\n"
        "tintorvanel_web_page(" + name + " TITLE " + c_string(name) + page_links + ")\n";
    if (!write_file(proj + "/CMakeLists.txt", text)) return 1;
    // DIR is meant from the user's current folder, while the project is built inside the temporary
    // one, so it is made absolute first.
    const std::string out = fs::absolute(dir).lexically_normal().string();
    // Debian's emscripten runs its JavaScript tools with node on the
    // system's modules (acorn).
    std::string node_path = "/usr/share/nodejs:/usr/lib/nodejs";
    // A NODE_PATH the user already has is kept, but searched after the system's folders.
    if (const char* e = std::getenv("NODE_PATH")) node_path += std::string(":") + e;
    // This changes the process's own environment, which run passes on through environ, so it has
    // to come before the commands below.
    setenv("NODE_PATH", node_path.c_str(), 1);
    const std::string emcmake = cfg.get("emcmake").empty() ? "emcmake" : cfg.get("emcmake");
    // Configure first, then build; the || leaves the build out when configuring fails. The prefix
    // is also given as a find root because a cross-compiling toolchain can confine find_package to
    // those folders.
    if (run({emcmake, "cmake", "-S", proj, "-B", proj + "/build", "-DCMAKE_BUILD_TYPE=Release",
             "-DCMAKE_PREFIX_PATH=" + prefix, "-DCMAKE_FIND_ROOT_PATH=" + prefix, "-DTV_WEB_OUTPUT_DIR=" + out, verbose ? "--log-level=STATUS" : "-Wno-dev",
             verbose ? "-DCMAKE_VERBOSE_MAKEFILE=ON" : "-DCMAKE_VERBOSE_MAKEFILE=OFF"}) != 0 ||
        run({"cmake", "--build", proj + "/build"}) != 0) {
        std::fprintf(stderr, "tintorvanel-cc: the page %s could not be made\n", name.c_str());
        return 1;
    }
    std::fprintf(stderr, "tintorvanel-cc: page %s/%s.html\n", out.c_str(), name.c_str());
    return 0;
}

} // namespace

// Options, settings, the web prefix and the source names are all checked before the temporary
// folder is made, so a mistake in them leaves nothing behind. Wrong usage or an incomplete set-up
// returns 2, a failed compile or link 1.
int main(int argc, char** argv) {
    std::vector<std::string> files, includes, system_includes, defines, cflags;
    std::string output, web, web_package;
    std::vector<std::string> web_links;
    unsigned long cycles = DEFAULT_CYCLES;
    bool keep = false, only_rewrite = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Gives an option's value from the same word or the next: "-Iinc" gives "inc", and "-I
        // inc" gives the same and moves i past the value, which is why i is captured by reference.
        // Long options take the next word only.
        auto value = [&](const char* opt) -> std::string {
            if (a.size() > std::strlen(opt) && a.rfind(opt, 0) == 0 && opt[1] != '-') return a.substr(std::strlen(opt));
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tintorvanel-cc: %s needs a value\n", opt);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::printf(USAGE, DEFAULT_CYCLES);
            return 0;
        } else if (a == "-v") {
            verbose = true;
        } else if (a == "--keep-temps") {
            keep = true;
        } else if (a == "-E") {
            only_rewrite = true;
        } else if (a.rfind("-o", 0) == 0) {
            // rfind with position 0 can match only at the start of the word, so both "-o NAME" and
            // "-oNAME" arrive here.
            output = value("-o");
        } else if (a == "--web") {
            web = value("--web");
        } else if (a == "--web-package") {
            web_package = value("--web-package");
        } else if (a == "--web-link") {
            const std::string l = value("--web-link");
            const size_t eq = l.find('=');
            // The first '=' parts label from URL, so the URL may hold others; "Home=" and "=URL"
            // are refused for an empty half. The refused characters have a meaning of their own in
            // the CMake text that make_page writes: quotes, escapes, variables and list
            // separators.
            if (eq == std::string::npos || eq == 0 || eq + 1 == l.size() || l.find_first_of("\"\\$;") != std::string::npos) {
                std::fprintf(stderr, "tintorvanel-cc: --web-link takes LABEL=URL (without quotes, backslashes, '$' "
                                     "or ';'), not '%s'\n", l.c_str());
                return 2;
            }
            web_links.push_back(l);
        } else if (a.rfind("-I", 0) == 0) {
            includes.push_back(value("-I"));
        } else if (a == "-isystem") {
            system_includes.push_back(value("-isystem"));
        } else if (a.rfind("-D", 0) == 0) {
            defines.push_back(value("-D"));
        } else if (a == "--cycles") {
            const std::string v = value("--cycles");
            char* end = nullptr;
            cycles = std::strtoul(v.c_str(), &end, 10);
            // strtoul turns an empty word into 0 and accepts a minus sign by wrapping round, so
            // both are refused by hand; *end catches a tail as in "25k". A plain 0 is valid.
            if (v.empty() || *end || v[0] == '-') {
                std::fprintf(stderr, "tintorvanel-cc: --cycles takes a whole number of cycles a millisecond, not '%s'\n",
                             v.c_str());
                return 2;
            }
        } else if (a.rfind("-O", 0) == 0 || a.rfind("-g", 0) == 0 || a.rfind("-f", 0) == 0 ||
                   a.rfind("-W", 0) == 0) {
            // Kept in the order given for the compiler. The rewriter does not get them.
            cflags.push_back(a);
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "tintorvanel-cc: unknown option %s\n", a.c_str());
            std::fprintf(stderr, USAGE, DEFAULT_CYCLES);
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "tintorvanel-cc: no source files\n");
        std::fprintf(stderr, USAGE, DEFAULT_CYCLES);
        return 2;
    }
    Config cfg;
    std::string cfg_path;
    if (!load_config(&cfg, &cfg_path)) {
        std::fprintf(stderr, "tintorvanel-cc: tintorvanel-cc.cfg is missing beside the command and in "
                             "../share/tintorvanel: the installation is incomplete\n");
        return 2;
    }
    // The page: the web build of the library, installed, and emscripten.
    std::string web_prefix;
    std::vector<std::string> web_flags;
    if (!web.empty()) {
        // The option comes before the environment variable, and that before the settings file.
        web_prefix = web_package;
        if (web_prefix.empty())
            if (const char* e = std::getenv("TINTORVANEL_WEB_PREFIX")) web_prefix = e;
        if (web_prefix.empty()) web_prefix = cfg.get("web_package");
        std::error_code ec;
        // The browser header serves as the sign that the prefix holds a web build.
        if (web_prefix.empty() || !fs::exists(fs::path(web_prefix) / "include" / "vpc" / "browser.h", ec)) {
            std::fprintf(stderr, "tintorvanel-cc: --web needs the web build of Tintorvanel installed: name its "
                                 "prefix with --web-package PREFIX (or TINTORVANEL_WEB_PREFIX)%s%s\n",
                         web_prefix.empty() ? "" : "; there is none in ", web_prefix.c_str());
            return 2;
        }
        // The prefix goes into a CMake project that lies in another folder, so a relative one
        // would no longer lead to the same place.
        web_prefix = fs::absolute(web_prefix).lexically_normal().string();
        std::string flags;
        if (capture({cfg.get("emcc").empty() ? "emcc" : cfg.get("emcc"), "--cflags"}, &flags) != 0) {
            std::fprintf(stderr, "tintorvanel-cc: --web needs emscripten's emcc (Debian package emscripten)\n");
            return 2;
        }
        // What clang needs to read the page's headers as emcc does; the
        // code generator's own options are emcc's business.
        const std::vector<std::string> all = words(flags);
        // -mllvm takes the next word as its value, so the two go together: "-mllvm -x -DY" leaves
        // only -DY. -Werror and its -Werror=... forms are dropped because warnings in old C code
        // must not stop the build.
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i] == "-mllvm") {
                ++i;
                continue;
            }
            if (all[i].rfind("-Werror", 0) == 0) continue;
            web_flags.push_back(all[i]);
        }
    }
    // Source names as DOS finds them; folders as given.
    for (std::string& f : files) {
        const std::string real = vpc::dos_file_name(f);
        std::error_code ec;
        if (!fs::is_regular_file(real, ec)) {
            std::fprintf(stderr, "tintorvanel-cc: %s: no such file\n", f.c_str());
            return 1;
        }
        // From here on the spelling found on disk is used; the message above still shows the name
        // as it was typed.
        f = real;
    }
    for (std::string& d : includes) d = vpc::dos_file_name(d);
    if (only_rewrite && files.size() != 1) {
        std::fprintf(stderr, "tintorvanel-cc: -E takes one source file\n");
        return 2;
    }
    // "GAME.C SOUND.C" without -o gives "game" in the current folder. With -E the name stays
    // empty, which later means standard output.
    if (output.empty() && !only_rewrite) output = lower(fs::path(files[0]).stem().string());
    // Only the last part names the program: "-o bin/game" gives "game" for the launcher and the
    // page. With --web the folder part of -o is not used.
    const std::string name = fs::path(output).filename().string();

    TempDir tmp;
    tmp.keep = keep;
    {
        // mkdtemp fills in the six X's in place, so it needs a writable string. tmp.path is set
        // only after it succeeds, so the destructor never sees the bare pattern.
        std::string t = (fs::temp_directory_path() / "tintorvanel-cc-XXXXXX").string();
        if (!mkdtemp(t.data())) {
            std::fprintf(stderr, "tintorvanel-cc: cannot make a temporary folder: %s\n", std::strerror(errno));
            return 1;
        }
        tmp.path = t;
    }
    if (keep) std::fprintf(stderr, "tintorvanel-cc: temporary files kept in %s\n", tmp.path.c_str());

    const std::string cc = cfg.get("cc"), cxx = cfg.get("cxx");
    // base_flags is for compiling and gains the defaults below; the link step looks at cflags, the
    // user's own words. Any -O or -g word, -O0 too, replaces the matching default.
    std::vector<std::string> base_flags = cflags;
    bool has_opt = false, has_g = false;
    for (const std::string& f : cflags) {
        has_opt = has_opt || f.rfind("-O", 0) == 0;
        has_g = has_g || f.rfind("-g", 0) == 0;
    }
    if (!has_opt) base_flags.push_back("-O2");
    if (!has_g) base_flags.push_back("-g");

    std::vector<std::string> objects;
    int index = 0;
    for (const std::string& f : files) {
        tvcc::UnitOptions o;
        o.file = f;
        o.cplusplus = is_cplusplus(f);
        // Folders are searched in order, so for a header in angle brackets the DOS headers come
        // before the user's -I folders.
        o.includes.push_back(cfg.get("dos_include"));
        o.includes.insert(o.includes.end(), includes.begin(), includes.end());
        o.system_includes = system_includes;
        // The library's own headers, for a program that calls it.
        const std::string lib_include = web.empty() ? cfg.get("system_include") : web_prefix + "/include";
        if (!lib_include.empty()) o.system_includes.push_back(lib_include);
        o.defines = defines;
        // The rewriter leaves text from this folder unchanged, besides searching it for headers.
        o.dos_include = cfg.get("dos_include");
        o.resource_dir = cfg.get("resource_dir");
        o.verbose = verbose;
        // The unit has to be parsed for the target emcc compiles for, since type sizes differ:
        // long is 32 bits on wasm32 and 64 on a 64-bit Linux PC.
        if (!web.empty()) {
            o.target = web_flags;
            o.triple = "wasm32-unknown-emscripten";
        }
        bool ok = false;
        const std::string unit = tvcc::rewrite_unit(o, &ok);
        if (!ok) {
            std::fprintf(stderr, "tintorvanel-cc: %s could not be built\n", f.c_str());
            return 1;
        }
        if (only_rewrite) {
            // There is exactly one file here, checked above, so returning from inside the loop
            // skips no other source.
            if (output.empty() || output == "-") {
                std::fwrite(unit.data(), 1, unit.size(), stdout);
                return 0;
            }
            return write_file(output, unit) ? 0 : 1;
        }
        // The number keeps apart sources of the same name from different folders: A/MAIN.C and
        // B/MAIN.C become 1-MAIN.o and 2-MAIN.o.
        ++index;
        const std::string stem = tmp.path + "/" + std::to_string(index) + "-" + fs::path(f).stem().string();
        const std::string unit_path = stem + (o.cplusplus ? ".ii" : ".i");
        if (!write_file(unit_path, unit)) {
            std::fprintf(stderr, "tintorvanel-cc: cannot write %s\n", unit_path.c_str());
            return 1;
        }
        const std::string compiler = web.empty() ? cc : (cfg.get("emcc").empty() ? "emcc" : cfg.get("emcc"));
        // The cpp-output languages tell the compiler that the unit is already preprocessed. The
        // -std values must match those the rewriter parses with, or the two could read the same
        // text differently.
        std::vector<std::string> cmd = {compiler, "-c", "-x", o.cplusplus ? "c++-cpp-output" : "cpp-output",
                                        o.cplusplus ? "-std=gnu++17" : "-std=gnu89",
                                        // The rewritten text is not the program's: its
                                        // lines only.
                                        "-fno-caret-diagnostics", "-fno-show-column"};
        cmd.insert(cmd.end(), base_flags.begin(), base_flags.end());
        // dos::exit ends the program with an exception that passes through
        // its frames.
        if (!web.empty()) cmd.push_back("-fexceptions");
        cmd.insert(cmd.end(), {unit_path, "-o", stem + ".o"});
        if (run(cmd) != 0) {
            std::fprintf(stderr, "tintorvanel-cc: %s could not be compiled\n", f.c_str());
            return 1;
        }
        objects.push_back(stem + ".o");
    }
    // What the launcher is told of the build.
    const std::string info = tmp.path + "/tv-dos-build.c";
    // It must be compiled as C: there a const at file scope has external linkage, as the
    // launcher's extern "C" declarations need, while in C++ it would be local to its file. By
    // default it defines the clock as 25000UL.
    write_file(info, "const unsigned long tv_dos_build_cycles = " + std::to_string(cycles) +
                         "UL;\nconst char tv_dos_program_name[] = " + c_string(name) + ";\n");
    // The page's CMake project compiles the generated C file itself, with emscripten, so it is
    // passed as source; for a native program it is compiled just below.
    if (!web.empty()) return make_page(cfg, web_prefix, web, name, objects, info, base_flags, web_links, tmp.path);
    if (run({cc, "-c", "-x", "c", info, "-o", tmp.path + "/tv-dos-build.o"}) != 0) return 1;
    objects.push_back(tmp.path + "/tv-dos-build.o");

    std::vector<std::string> link = {cxx};
    // The objects come before the words of the link setting because a linker takes from a static
    // library only what earlier inputs still need.
    link.insert(link.end(), objects.begin(), objects.end());
    // A sanitizer needs its run-time library at the link too, so its flag is repeated there; the
    // other options matter only when compiling.
    for (const std::string& f : cflags)
        if (f.rfind("-fsanitize", 0) == 0) link.push_back(f);
    for (const std::string& w : words(cfg.get("link"))) link.push_back(w);
    link.insert(link.end(), {"-o", output});
    if (run(link) != 0) {
        std::fprintf(stderr, "tintorvanel-cc: %s could not be linked\n", output.c_str());
        return 1;
    }
    return 0;
}
