#!/usr/bin/env bash
# End-to-end test of the recordings, in a real X window.
#
#   tests/e2e/e2e_record.sh [BUILD_DIR]     (default: build)
#
# Starts a virtual X server (Xvfb) and runs BUILD_DIR/editor/tintorvanel at
# scale 2 with --record-script.  With xdotool it presses "3" at the title,
# starts a GIF recording with F10 (the title bar says so), picks a colour
# from the strip, paints a stroke, takes a screenshot with F12, stops the
# recording with F10, saves the canvas through the save icon, leaves through
# the about icon and takes the about screen, whose eyes move at random (rand
# seeded from the time of day), with F12 before the last key.  The GIF must
# decode with giflib (giftext) with several frames at the monitor's 4:3
# (640 x 480), and the screenshots be 640 x 480 too.  A key is held for a
# second and a half on the way, which the desktop repeats.  The session
# script must read as a person writes one: typed keys and the typed name as
# type lines, Enter as a key line, the held key as one keydown and keyup,
# F10 as record and stop (and no WAV file, since nothing sounded), F12 as a
# shot, a comment at the save.  Then it is
# replayed headless in another directory: the canvas file, both screenshots
# and the GIF must be byte for byte the window's.
# Finally a window whose directory is gone must refuse F10 with a message in
# its title and on standard error, and go on.  Prints PASS or FAIL.
set -uo pipefail

E2E_NAME=e2e_record
. "$(dirname "${BASH_SOURCE[0]}")/window-lib.sh" "$@"
e2e_need "xvfb, xdotool, giflib-tools, imagemagick, x11-utils" Xvfb xdotool giftext cmp import compare identify xev

tmp=$(mktemp -d "${TMPDIR:-/tmp}/e2e_record.XXXXXX")
mkdir "$tmp/window" "$tmp/replay" "$tmp/gone"
for d in window replay gone; do
    "$tvpics" --out "$tmp/$d" >/dev/null || fail "tvpics could not draw the pictures"
done

e2e_start_xvfb

# Window coordinates of screen pixel (x, y) at scale 2 (640 x 480).
point_at() {
    xdotool mousemove --window "$W" $((2 * $1 + 1)) $(((($2 * 24 + 12)) / 10))
}
press_at() {   # press_at X Y: a left click held for a few frames
    point_at "$1" "$2"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.15
    xdotool mouseup 1
    sleep 0.2
}
find_window() {
    W=$(xdotool search --name '^Tintorvanel' 2>/dev/null | head -n 1)
    [ -n "$W" ]
}
title_has() { xdotool getwindowname "$W" 2>/dev/null | grep -q -- "$1"; }
# png_size FILE: "WIDTHxHEIGHT" from the PNG's header.
png_size() {
    local n
    n=($(od -An -tu1 -j16 -N8 "$1"))
    echo "$(((n[0] << 24) | (n[1] << 16) | (n[2] << 8) | n[3]))x$(((n[4] << 24) | (n[5] << 16) | (n[6] << 8) | n[7]))"
}
log_has() { grep -q -- "$1" "$tmp/program.log"; }
# watch_keys: what the X server sends the window from the keyboard, the
# desktop's repeats among them, written to $tmp/xev.txt as it comes.
watch_keys() {
    xev -id "$W" -event keyboard >"$tmp/xev.txt" 2>&1 &
    xev_pid=$!
}
# presses KEYSYM: how many presses of the key xev has seen.
presses() { grep -A2 '^KeyPress' "$tmp/xev.txt" | grep -c "keysym 0x[0-9a-f]*, $1)"; }

# --- a session in the window, recorded ------------------------------------------
(cd "$tmp/window" && exec "$program" --scale 2 --record-script "$tmp/session.txt") >"$tmp/program.log" 2>&1 &
prog_pid=$!
wait_for 20 find_window || fail "the window did not appear"
watch_keys
xdotool windowfocus "$W" 2>/dev/null
point_at 160 100
wait_drawn 20 title || fail "the title picture did not appear"
xdotool key 3
wait_changed 20 title editor || fail "the editor screen did not follow a key at the title"
# A key held in the editor until the desktop has repeated it 20 times
# (Xvfb: after 660 ms, 25 a second), the virtual PC repeating it its own way.
xdotool keydown 2
wait_for 20 bash -c "[ \$(grep -A2 '^KeyPress' '$tmp/xev.txt' | grep -c 'keysym 0x32, 2)') -gt 20 ]" ||
    fail "the desktop did not repeat a held key ($(presses 2) presses seen)"
xdotool keyup 2
kill "$xev_pid" 2>/dev/null
wait "$xev_pid" 2>/dev/null
xdotool key F10
wait_for 5 title_has "recording tintorvanel-0001.gif" || fail "F10: the title says '$(xdotool getwindowname "$W")'"
press_at 132 2
point_at 100 100
sleep 0.2
xdotool mousedown 1
for i in 1 2 3 4 5 6 7 8 9 10; do
    point_at $((100 + 10 * i)) $((100 + 5 * i))
    sleep 0.06
done
xdotool mouseup 1
sleep 0.2
xdotool key F12
wait_for 5 test -s "$tmp/window/tintorvanel-0001.png" || fail "F12 wrote no screenshot"
xdotool key F10
wait_for 5 log_has "recording saved as tintorvanel-0001.gif" || fail "F10 did not end the recording"
title_has recording && fail "the title still says recording"
press_at 236 10
xdotool type --delay 60 rec
xdotool key Return
wait_for 10 bash -c "[ \"\$(stat -c %s '$tmp/window/rec.NSI' 2>/dev/null)\" = 52480 ]" || fail "saving gave no rec.NSI"
wait_settled 10 saved || fail "the picture does not settle after the save"
press_at 12 7
wait_changed 20 saved about || fail "the about screen did not appear"
xdotool key F12
wait_for 5 test -s "$tmp/window/tintorvanel-0002.png" || fail "F12 at the about screen wrote no screenshot"
xdotool key space
wait_for 10 bash -c "! kill -0 $prog_pid 2>/dev/null" || fail "the program did not end"
wait "$prog_pid"
status=$?
prog_pid=""
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"

# --- the GIF: giflib reads every frame of it ---------------------------------------
gif="$tmp/window/tintorvanel-0001.gif"
giftext -p "$gif" >"$tmp/giftext.txt" 2>&1 || fail "giflib cannot decode the recording: $(tail -n 3 "$tmp/giftext.txt")"
grep -q 'Width = 640, Height = 480' "$tmp/giftext.txt" || fail "the GIF is not 640 x 480"
for f in tintorvanel-0001.png tintorvanel-0002.png; do
    [ "$(png_size "$tmp/window/$f")" = 640x480 ] || fail "F12's $f is $(png_size "$tmp/window/$f"), not 640x480"
done
frames=$(grep -c 'Image #' "$tmp/giftext.txt")
[ "$frames" -ge 5 ] || fail "the GIF has $frames frames, expected the stroke in several"
# Nothing sounded while it recorded: no WAV file beside it, and said so.
[ -e "$tmp/window/tintorvanel-0001.wav" ] && fail "a recording during which nothing sounded left a WAV file"
log_has "nothing sounded, so no tintorvanel-0001.wav" || fail "F10 did not say that no WAV was written"

# --- the script reads as a person would write it ----------------------------------
[ -s "$tmp/session.txt" ] || fail "no session script"
script_has() { grep -qx -- "$1" "$tmp/session.txt"; }
grep -q '^time [0-9]' "$tmp/session.txt" || fail "the script does not give the time of day back"
script_has 'type 3' || fail "the first key is not a type line: $(head -n 12 "$tmp/session.txt")"
script_has 'type rec' || fail "the typed name is not one type line: $(grep -n 'key\|type' "$tmp/session.txt")"
script_has 'key Enter' || fail "Enter is not a key line"
script_has '# the program saves rec.NSI' || fail "no comment at the save"
script_has 'recordp tintorvanel-0001.gif 4:3' || fail "F10 is not a record line"
script_has 'stop' || fail "the second F10 is not a stop line"
grep -q '^record .*\.wav' "$tmp/session.txt" && fail "the script records a WAV file that is not there: $(grep -n '^record' "$tmp/session.txt")"
script_has 'shot tintorvanel-0001.png 4:3' || fail "F12 is not a shot line at 4:3"
[ "$(grep -cx 'keydown 2' "$tmp/session.txt")" = 1 ] && [ "$(grep -cx 'keyup 2' "$tmp/session.txt")" = 1 ] ||
    fail "the held key is not one keydown and one keyup (the desktop's repeats written?): $(grep -c 'keydown 2' "$tmp/session.txt") keydown lines"
grep -q '^keydown [a-z3]$' "$tmp/session.txt" && fail "a typed key is written as keydown: $(grep -n '^keydown' "$tmp/session.txt")"
lines=$(grep -cv '^#' "$tmp/session.txt")
echo "e2e_record: the session script has $lines lines besides comments"

# --- the replay: the same canvas file and the same screens ------------------------
(cd "$tmp/replay" && "$program" --headless --script "$tmp/session.txt") >"$tmp/replay.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the replay ended with status $status: $(cat "$tmp/replay.log")"
for f in rec.NSI tintorvanel-0001.png tintorvanel-0002.png tintorvanel-0001.gif; do
    [ -f "$tmp/replay/$f" ] || fail "the replay wrote no $f"
    cmp -s "$tmp/window/$f" "$tmp/replay/$f" || fail "the replay's $f differs from the window's"
done
[ -e "$tmp/replay/tintorvanel-0001.wav" ] && fail "the replay wrote a WAV file the window did not"

# --- a session script that cannot be written: refused before the window opens -------
# (with the other options, before anything is written: status 2)
"$program" --record-script "$tmp/no/such/session.txt" >"$tmp/refused.log" 2>&1
status=$?
[ "$status" -eq 2 ] || fail "--record-script into a missing directory: status $status, expected 2"
grep -q "cannot write the session script $tmp/no/such/session.txt" "$tmp/refused.log" ||
    fail "--record-script into a missing directory: no message ($(cat "$tmp/refused.log"))"

# --- F10 where nothing can be written: a message, and the program goes on --------------
(cd "$tmp/gone" && exec "$program" --scale 1) >"$tmp/program.log" 2>&1 &
prog_pid=$!
wait_for 20 find_window || fail "the window did not appear the second time"
xdotool windowfocus "$W" 2>/dev/null
wait_drawn 20 title || fail "the title picture did not appear the second time"
xdotool key 3
wait_changed 20 title editor || fail "the editor screen did not follow a key at the title the second time"
rm -rf "$tmp/gone"
xdotool key F10
wait_for 5 title_has "not recording" || fail "F10 in a gone directory: the title says '$(xdotool getwindowname "$W")'"
wait_for 5 log_has "recording not started: tintorvanel-0001.gif" || fail "F10 in a gone directory: nothing on standard error"
# (It is ended by a termination request, as closing the window does.)
xdotool key 2
wait_settled 10 after || fail "the picture does not settle after a recording could not start"
kill -0 "$prog_pid" 2>/dev/null || fail "the program ended after a recording could not start"
kill -TERM "$prog_pid"
wait_for 10 bash -c "! kill -0 $prog_pid 2>/dev/null" || fail "the program did not end on a termination request"
wait "$prog_pid"
status=$?
prog_pid=""
[ "$status" -eq 0 ] || fail "exit status $status after a refused recording, expected 0"

echo "e2e_record: PASS"
