#!/usr/bin/env bash
# A DOS program built from its own source by tintorvanel-cc, in a real
# window as a user runs it: tests/dos/retrace drawing its bands for six
# seconds, its arguments reaching its main; F10 records a GIF and F12 takes
# a screenshot (the window's keys, never the program's), and the program
# ends by itself with status 0.  A session recorded with --record-script
# replays headless to the same screenshot and frame count.
#
#   tests/e2e/e2e_dos_window.sh BUILD_DIR
E2E_NAME=e2e_dos_window
. "$(dirname "${BASH_SOURCE[0]}")/window-lib.sh" "$@"
set -u
e2e_need "xvfb xdotool imagemagick" Xvfb xdotool identify
cc="$build/tools/tintorvanel-cc"
[ -x "$cc" ] || fail "$cc was not built (clang 14 and its libraries: scripts/deps.sh)"
tmp=$(mktemp -d)
cp -r "$repo/tests/dos/retrace" "$tmp/src"
(cd "$tmp/src" && "$cc" RETRACE.C PORTS.CPP -o "$tmp/retrace") >"$tmp/build.log" 2>&1 ||
    { cat "$tmp/build.log"; fail "the build"; }
e2e_start_xvfb

(cd "$tmp" && exec ./retrace 6 --console) >"$tmp/program.log" 2>&1 &
prog_pid=$!
find_window() {
    W=$(xdotool search --name '^retrace$' 2>/dev/null | head -n 1)
    [ -n "$W" ]
}
wait_for 20 find_window || fail "the window did not appear"
xdotool windowfocus "$W" 2>/dev/null

xdotool key F10
wait_for 10 test -s "$tmp/retrace-0001.gif" || fail "F10 started no recording"
xdotool key F10
xdotool key F12
wait_for 10 bash -c "[ \"\$(identify -format '%wx%h' '$tmp/retrace-0001.png' 2>/dev/null)\" = 640x480 ]" ||
    fail "F12 gave no 640 x 480 screenshot"
# The bands are drawn: the screenshot is not one colour.
colours=$(identify -format '%k' "$tmp/retrace-0001.png")
[ "$colours" -gt 16 ] || fail "the screenshot has $colours colours: nothing was drawn"

ended() { ! kill -0 "$prog_pid" 2>/dev/null; }
wait_for 30 ended || fail "the program did not end after its six seconds"
wait "$prog_pid"
status=$?
prog_pid=""
[ "$status" = 0 ] || fail "the program ended with status $status"
grep -q '^frames [0-9]' "$tmp/program.log" || fail "the program printed no frame count"
identify "$tmp/retrace-0001.gif" >/dev/null 2>&1 || fail "the recording is not a GIF"

# A session recorded in the window (--record-script) replays headless to the
# same screenshot and the same frame count.
rm -f "$tmp"/retrace-*.png
(cd "$tmp" && exec ./retrace 3 --console --record-script "$tmp/session.txt") >"$tmp/program.log" 2>&1 &
prog_pid=$!
wait_for 20 find_window || fail "the window did not appear for the recording"
sleep 1
xdotool key --window "$W" F12
wait_for 30 ended || fail "the recorded program did not end"
wait "$prog_pid" || fail "the recorded program ended with status $?"
prog_pid=""
grep -q '^shot retrace-0001.png' "$tmp/session.txt" || fail "the recorded script has no screenshot: $(cat "$tmp/session.txt")"
window_frames=$(grep '^frames' "$tmp/program.log")
mv "$tmp/retrace-0001.png" "$tmp/window.png"
replay=$(cd "$tmp" && ./retrace 3 --headless --script "$tmp/session.txt" 2>&1) || fail "the replay: $replay"
[ "$(grep '^frames' <<<"$replay")" = "$window_frames" ] || fail "the replay drew $replay, the window $window_frames"
cmp -s "$tmp/window.png" "$tmp/retrace-0001.png" || fail "the replay's screenshot differs from the window's"
echo "$E2E_NAME: ok ($colours colours; recorded and replayed: $window_frames)"
