#!/usr/bin/env bash
# A recorded GIF plays at the true speed in a browser.
#
#   tests/e2e/e2e_gif_browser.sh [BUILD_DIR]     (default: build)
#
# Records, headless, the editor's pointer moving one pixel to the right every
# display frame (70.086 a second) for about 4 seconds, a change in every
# frame, so that the GIF's delays have to carry 1.43 centiseconds a frame.
# Headless Chromium then shows the GIF in a page, and screenshots of the
# arrow's row, taken one after the other for 3.6 seconds, give the arrow's
# speed: it must be the display's, 70.086 pixels a second, within 6%.
# (Delays of 0 or 1 centisecond, which browsers play as 10, would make it
# several times too slow.)  Prints PASS or FAIL.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build}" 2>/dev/null && pwd) || build=${1:-$repo/build}

fail() {
    echo "e2e_gif_browser: $*" >&2
    echo "e2e_gif_browser: FAIL"
    exit 1
}
command -v chromium >/dev/null 2>&1 || fail "chromium is missing (Debian package chromium)"
command -v node >/dev/null 2>&1 || fail "node is missing (Debian package nodejs)"
[ -x "$build/editor/tintorvanel" ] && [ -x "$build/tools/tvpics" ] || fail "build tintorvanel and tvpics in $build"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/e2e_gif_browser.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
"$build/tools/tvpics" --out "$tmp" >/dev/null || fail "tvpics could not draw the pictures"
{
    echo "wait 20 frames"
    echo "key 2"
    echo "wait 30 frames"
    echo "move 20 120"
    echo "wait 2 frames"
    echo "recordp run.gif"
    for x in $(seq 21 300); do
        echo "move $x 120"
        echo "wait 1 frames"
    done
    echo "stop"
} >"$tmp/run.script"
(cd "$tmp" && "$build/editor/tintorvanel" --headless --script "$tmp/run.script") >"$tmp/run.log" 2>&1
[ -s "$tmp/run.gif" ] || fail "no GIF recorded: $(tail -n 3 "$tmp/run.log")"
cat >"$tmp/index.html" <<'HTML'
<!doctype html>
<html><body style="margin:0"><img src="run.gif"></body></html>
HTML
"$repo/tests/web/install.sh" --keep || fail "the page tests' node modules could not be installed"
node "$repo/tests/web/gif-speed.mjs" "$tmp" || fail "the GIF did not play at the true speed"
echo "e2e_gif_browser: PASS"
