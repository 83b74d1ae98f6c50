// The source rewrite of tintorvanel-cc: a DOS program's C or C++ file,
// preprocessed and parsed with clang, with its pointer accesses, its
// integers made pointers, its loops and its main brought to the virtual PC
// (see docs/architecture.md, "DOS programs from their own source").
#pragma once

#include <string>
#include <vector>

namespace tvcc {

// What one file is preprocessed and parsed with.
struct UnitOptions {
    std::string file;                     // the source file as given
    bool cplusplus = false;               // compile as C++ (.CPP, .CC, .CXX)
    std::vector<std::string> includes;    // -I folders, the DOS headers' first
    std::vector<std::string> system_includes;   // -isystem folders (never rewritten)
    std::vector<std::string> defines;     // NAME or NAME=VALUE
    std::string dos_include;              // the DOS headers' folder (never rewritten)
    std::string resource_dir;             // clang's own headers (stddef.h, ...)
    std::vector<std::string> target;      // extra arguments for the target (the page's)
    std::string triple;                   // the target's triple; empty for the host's
    bool verbose = false;                 // say on standard error what was rewritten
};

// The rewritten, preprocessed unit (clang's output with line markers), or
// empty with the errors shown on standard error.
// \param o the file and its settings
// \param ok receives false on an error
// \return the unit's text, ready to compile as cpp-output
std::string rewrite_unit(const UnitOptions& o, bool* ok);

} // namespace tvcc
