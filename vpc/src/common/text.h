// Small text routines the virtual PC's parts share (header only, so that a
// part needs no other to use them).
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace vpc::text {

/// How many slips turn `a` into `b`: an insertion, a deletion, a changed
/// letter or two neighbouring letters swapped each count one (the edit
/// distance with transpositions).  Compares bytes: give both in one case.
/// Time and memory grow with a.size() * b.size().
inline size_t slips(const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

/// Formats as vprintf does into `out` (replacing what it held).
/// \return the number of characters written, or a negative value on a bad
///         format (then `out` is empty)
inline int vformat(std::string& out, const char* format, va_list ap) {
    va_list ap2;
    va_copy(ap2, ap);
    const int n = std::vsnprintf(nullptr, 0, format, ap);
    out.clear();
    if (n < 0) {
        va_end(ap2);
        return n;
    }
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, ap2);
    va_end(ap2);
    out.assign(buf.data(), static_cast<size_t>(n));
    return n;
}

}   // namespace vpc::text
