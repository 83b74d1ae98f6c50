// DOS file names on the host's file system: case-insensitive parts and 8.3
// short names (see vpc/files.h).
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "vpc/files.h"

namespace vpc {

namespace fs = std::filesystem;

namespace {

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A character an 8.3 name may hold.
bool short_char(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || u >= 0x80) return true;
    return std::string("!#$%&'()-@^_`{}~").find(c) != std::string::npos;
}

std::string short_chars(const std::string& s) {
    std::string out;
    for (char c : s)
        if (short_char(c)) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Base and extension of a long name (the extension after the last dot).
void split(const std::string& name, std::string* base, std::string* ext) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        *base = name;
        ext->clear();
    } else {
        *base = name.substr(0, dot);
        *ext = name.substr(dot + 1);
    }
}

// Whether a name is already a valid 8.3 name (then it is its own short name).
bool is_short(const std::string& name) {
    std::string base, ext;
    split(name, &base, &ext);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (std::count(name.begin(), name.end(), '.') > 1) return false;
    return short_chars(base).size() == base.size() && short_chars(ext).size() == ext.size();
}

// The entry of `dir` that the part `part` names, or empty.
std::string find_in(const fs::path& dir, const std::string& part) {
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec && names.empty()) return {};
    std::sort(names.begin(), names.end());
    const std::string want = upper(part);
    for (const std::string& n : names)
        if (upper(n) == want) return n;
    // Short names as DOS makes them, numbered in sorted order.
    std::vector<std::pair<std::string, int>> counts;   // (stem + ext) -> names so far
    for (const std::string& n : names) {
        if (is_short(n)) continue;
        std::string base, ext;
        split(n, &base, &ext);
        const std::string stem = short_chars(base).substr(0, 6), e = short_chars(ext).substr(0, 3);
        const std::string key = stem + "." + e;
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == key; });
        if (it == counts.end()) {
            counts.push_back({key, 0});
            it = counts.end() - 1;
        }
        ++it->second;
        std::string made = stem + "~" + std::to_string(it->second);
        if (!e.empty()) made += "." + e;
        if (made == want) return n;
    }
    // A short name made elsewhere: its letters in order in one long name.
    const size_t tilde = want.find('~');
    if (tilde == std::string::npos || tilde == 0) return {};
    std::string wbase, wext;
    split(want, &wbase, &wext);
    const std::string letters = want.substr(0, tilde);
    std::string found;
    int fits = 0;
    for (const std::string& n : names) {
        std::string base, ext;
        split(n, &base, &ext);
        const std::string ub = short_chars(base), ue = short_chars(ext);
        if (ue.compare(0, wext.size(), wext) != 0 || (wext.empty() && !ue.empty())) continue;
        size_t k = 0;
        for (char c : ub)
            if (k < letters.size() && c == letters[k]) ++k;
        if (k == letters.size() && ub[0] == letters[0]) {
            found = n;
            ++fits;
        }
    }
    return fits == 1 ? found : std::string();
}

} // namespace

std::string dos_file_name(const std::string& name) {
    std::string given = name;
    std::replace(given.begin(), given.end(), '\\', '/');
    std::error_code ec;
    if (given.empty() || fs::exists(given, ec)) return given;
    const fs::path p(given);
    fs::path out = p.root_path();
    const fs::path rel = p.relative_path();
    // The parts that are not there stand for what the program makes: the
    // last one only (a new file in a folder found as DOS finds it).
    size_t parts = 0, at = 0, missing = 0;
    for (auto it = rel.begin(); it != rel.end(); ++it) ++parts;
    for (const fs::path& part : rel) {
        ++at;
        const std::string s = part.string();
        if (missing || s == "." || s == ".." || fs::exists(out / part, ec)) {
            out /= part;
            continue;
        }
        const std::string entry = find_in(out, s);
        if (entry.empty()) {
            missing = at;
            out /= part;
        } else {
            out /= entry;
        }
    }
    if (!missing) return out.string();
    return missing == parts ? out.string() : given;
}

} // namespace vpc
