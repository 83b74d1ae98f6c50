#!/usr/bin/env bash
# Holds the C++ lines a change touches to .clang-format:
#
#   scripts/check-format.sh [BASE]
#
# The change is the working tree against BASE: by default where this branch
# left main (git merge-base HEAD main), or the last commit when on main or
# when there is no main.  Only the lines added or changed are looked at, so
# code written before the style was set down is left as it is.  Prints the
# reformatting clang-format wants and exits 1 when there is any.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
diff_tool=$(command -v clang-format-diff || command -v clang-format-diff-14 || true)
[ -n "$diff_tool" ] && command -v clang-format >/dev/null 2>&1 ||
    { echo "check-format: clang-format is missing (Debian package clang-format)" >&2; exit 1; }
git rev-parse --git-dir >/dev/null 2>&1 || { echo "check-format: not a git work tree; nothing to check" >&2; exit 0; }

base=${1:-}
if [ -z "$base" ]; then
    if git rev-parse -q --verify main >/dev/null && [ "$(git rev-parse HEAD)" != "$(git rev-parse main)" ]; then
        base=$(git merge-base HEAD main)
    elif git rev-parse -q --verify HEAD~1 >/dev/null; then
        base=HEAD~1
    else
        exit 0
    fi
fi
out=$(git diff -U0 --no-color "$base" -- '*.cpp' '*.h' '*.hpp' '*.cc' | "$diff_tool" -p1 -style=file)
if [ -n "$out" ]; then
    printf '%s\n' "$out"
    echo "check-format: the lines above, changed since $(git rev-parse --short "$base"), are not laid out as .clang-format says" >&2
    echo "check-format: apply with: git diff -U0 $base | $(basename "$diff_tool") -p1 -style=file -i" >&2
    exit 1
fi
echo "check-format: the changed lines since $(git rev-parse --short "$base") follow .clang-format"
