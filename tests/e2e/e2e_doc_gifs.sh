#!/usr/bin/env bash
# The animated GIFs of the documentation, made by their scripts as
# scripts/make-doc-gifs.sh makes them, into a scratch directory:
#
#   tests/e2e/e2e_doc_gifs.sh [BUILD_DIR]     (default: build)
#
# Each must decode with giflib (giftext), have the monitor's 4:3 (640 x 480) and at least
# as many frames as its animation needs.  Prints PASS or FAIL.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build}" 2>/dev/null && pwd) || build=${1:-$repo/build}

fail() {
    echo "e2e_doc_gifs: $*" >&2
    echo "e2e_doc_gifs: FAIL"
    exit 1
}
command -v giftext >/dev/null 2>&1 || fail "giftext is missing (Debian package giflib-tools)"
for p in editor/tintorvanel demo/tintorvanel-demo tools/tvpics; do
    [ -x "$build/$p" ] || fail "no $p in $build"
done
out=$(mktemp -d "${TMPDIR:-/tmp}/e2e_doc_gifs.XXXXXX")
trap 'rm -rf "$out"' EXIT
bash "$repo/scripts/make-doc-gifs.sh" "$build" "$out" >"$out/make.log" 2>&1 || fail "the scripts failed: $(tail -n 5 "$out/make.log")"

# name, frames at least: the editor's stroke, scroll and eyes; seven
# transition steps; a turn of the polygons; the sprites' moves.
for check in editor.gif:100 demo-transitions.gif:40 demo-polygons.gif:100 demo-sprites.gif:100; do
    f=${check%%:*}
    least=${check#*:}
    giftext -p "$out/$f" >"$out/$f.txt" 2>&1 || fail "giflib cannot decode $f: $(tail -n 2 "$out/$f.txt")"
    grep -q 'Width = 640, Height = 480' "$out/$f.txt" || fail "$f is not 640 x 480"
    n=$(grep -c 'Image #' "$out/$f.txt")
    [ "$n" -ge "$least" ] || fail "$f has $n frames, expected at least $least"
done
echo "e2e_doc_gifs: PASS"
