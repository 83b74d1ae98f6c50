#!/usr/bin/env bash
# Fullscreen on an X server without a window manager, and the names a
# program's captures take.
#
#   tests/e2e/e2e_fullscreen.sh [BUILD_DIR]     (default: build)
#
# Without a window manager nothing makes a window fullscreen: the window keeps
# its size, and the picture must still fit it whole.  The program runs at
# scale 2 (a 640 x 480 window) under Xvfb with no window manager; the X
# window's own capture is compared before F11, after F11 and after F11 again
# (the picture fills the window and fits it, the same each time), and the
# pointer still lands on the screen pixel under it (the readout's text in an
# F12 screenshot).  Started with --fullscreen, the picture fits the window
# too, and F11 leaves it the same.  Last, the library demo in a window names
# its F12 screenshot after itself (tintorvanel-demo-0001.png, and its message
# "tintorvanel-demo: screenshot saved as ..."), where the editor's keep
# "tintorvanel-NNNN.png".  Prints PASS or FAIL.
set -uo pipefail

E2E_NAME=e2e_fullscreen
. "$(dirname "${BASH_SOURCE[0]}")/window-lib.sh" "$@"
e2e_need "xvfb, xdotool, imagemagick" Xvfb xdotool convert compare import identify
demo="$build/demo/tintorvanel-demo"
[ -x "$demo" ] || fail "no demo at $demo (build the target tintorvanel-demo)"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/e2e_fullscreen.XXXXXX")
"$tvpics" --out "$tmp" >/dev/null || fail "tvpics could not draw the pictures"
e2e_start_xvfb

# differing FILE_A FILE_B: how many pixels differ.
differing() {
    compare -metric AE "$1" "$2" null: 2>&1 | tr -dc '0-9'
}
# capture NAME: the X window as the X server shows it.
capture() {
    import -window "$W" "$tmp/$1.png" 2>/dev/null
}
geometry() {
    xdotool getwindowgeometry "$W" | sed -n 's/.*Geometry: *//p'
}
# settled NAME: a capture that stays the same for a moment (the toggle and
# the redraw done).
settled() {
    wait_settled 10 "$1"
}
# start ARGS...: the editor in $tmp, its window found, at the editor screen.
start() {
    (cd "$tmp" && exec "$program" --scale 2 "$@") >"$tmp/program.log" 2>&1 &
    prog_pid=$!
    find_window() {
        W=$(xdotool search --name '^Tintorvanel$' 2>/dev/null | head -n 1)
        [ -n "$W" ]
    }
    wait_for 20 find_window || fail "the window did not appear"
    xdotool mousemove --window "$W" 320 240
    wait_drawn 20 title || fail "the title picture did not appear"
    xdotool key space
    wait_changed 20 title editor || fail "the editor screen did not follow a key at the title"
}
# point_to X Y: the pointer to window pixel (X, Y), drawn there.
point_to() {
    wait_settled 10 before_move || fail "the picture does not settle before the pointer moves"
    xdotool mousemove --window "$W" "$1" "$2"
    wait_changed 10 before_move moved || fail "the pointer was not drawn at ($1, $2)"
}
stop() {
    kill -TERM "$prog_pid" 2>/dev/null
    wait "$prog_pid" 2>/dev/null
    prog_pid=""
}

# --- F11, and F11 again ----------------------------------------------------------
start
settled windowed || fail "the window's picture does not settle"
[ "$(geometry)" = 640x480 ] || fail "the window is $(geometry), not 640x480"
xdotool key F11
settled full || fail "the picture does not settle after F11"
[ "$(geometry)" = 640x480 ] || fail "after F11 the window is $(geometry)"
d=$(differing "$tmp/windowed.png" "$tmp/full.png")
[ "$d" = 0 ] || fail "after F11 without a window manager the picture does not fit the window ($d pixels differ)"
xdotool key F11
settled back || fail "the picture does not settle after F11 again"
[ "$(geometry)" = 640x480 ] || fail "after F11 twice the window is $(geometry)"
d=$(differing "$tmp/windowed.png" "$tmp/back.png")
[ "$d" = 0 ] || fail "after F11 twice the picture differs from the window's before ($d pixels)"
# The pointer over screen pixel (100, 50), before and after: the readout
# (in the F12 screenshot) says the same.
point_to 201 121
xdotool key F12
wait_for 10 test -s "$tmp/tintorvanel-0001.png" || fail "F12 wrote no tintorvanel-0001.png"
# The file is complete before the message is written: wait for both.
wait_for 5 grep -q "tintorvanel: screenshot saved as tintorvanel-0001.png" "$tmp/program.log" || fail "no message for the screenshot"
stop
echo "F11 twice without a window manager: the picture fits the window each time"

# --- started in fullscreen ---------------------------------------------------------
start --fullscreen
settled started || fail "the picture does not settle when started in fullscreen"
d=$(differing "$tmp/windowed.png" "$tmp/started.png")
[ "$d" = 0 ] || fail "started with --fullscreen the picture does not fit the window ($d pixels differ)"
xdotool key F11
settled left || fail "the picture does not settle after leaving fullscreen"
[ "$(geometry)" = 640x480 ] || fail "leaving fullscreen the window is $(geometry)"
d=$(differing "$tmp/windowed.png" "$tmp/left.png")
[ "$d" = 0 ] || fail "after leaving fullscreen the picture differs ($d pixels)"
point_to 201 121
xdotool key F12
wait_for 10 test -s "$tmp/tintorvanel-0002.png" || fail "F12 wrote no tintorvanel-0002.png"
stop
d=$(differing "$tmp/tintorvanel-0001.png" "$tmp/tintorvanel-0002.png")
[ "$d" = 0 ] || fail "the pointer lands elsewhere after the toggles ($d pixels of the screenshots differ)"
echo "started in fullscreen: the picture fits, and the pointer lands where it did"

# --- a program of one's own names its captures after itself ----------------------------
(cd "$tmp" && exec "$demo" --scale 1) >"$tmp/program.log" 2>&1 &
prog_pid=$!
find_demo() {
    W=$(xdotool search --name '^Tintorvanel library demo$' 2>/dev/null | head -n 1)
    [ -n "$W" ]
}
wait_for 20 find_demo || fail "the demo's window did not appear"
wait_drawn 20 demo || fail "the demo drew nothing in its window"
xdotool key F12
wait_for 10 test -s "$tmp/tintorvanel-demo-0001.png" || fail "the demo's F12 wrote no tintorvanel-demo-0001.png"
wait_for 5 grep -q "tintorvanel-demo: screenshot saved as tintorvanel-demo-0001.png" "$tmp/program.log" ||
    fail "the demo's message does not name it: $(cat "$tmp/program.log")"
[ ! -e "$tmp/tintorvanel-0003.png" ] || fail "the demo's screenshot took the editor's name"
stop
echo "the demo's screenshot is named after the demo"
echo "$E2E_NAME: PASS"
