#!/usr/bin/env bash
# End-to-end test of the real program in a real X window.
#
#   tests/e2e/e2e_window.sh [BUILD_DIR]     (default: build)
#
# Starts a virtual X server (Xvfb) on a free display and runs
# BUILD_DIR/editor/tintorvanel at scale 2 (a 640 x 480 window) in a temporary
# directory with the pictures drawn by BUILD_DIR/tools/tvpics.  With xdotool it
# presses "3" at the title (large brush), picks a colour from the palette strip
# with a left click, drags a stroke over the canvas with the left button, and
# checks the painted pixels twice: in the program's own screenshots (F12,
# started with --capture raw: the 320 x 200 screen) and in a capture of the X window (the 4:3 picture with
# the pointer arrow on top).  It saves the canvas through the save icon and a
# typed name, clears it, loads it back and compares.  Then it quits with "q" and a key and expects exit
# status 0, and finally checks that a termination request ends the program
# with status 0 as well.  Prints PASS or FAIL.
set -uo pipefail

E2E_NAME=e2e_window
. "$(dirname "${BASH_SOURCE[0]}")/window-lib.sh" "$@"
e2e_need "xvfb, xdotool, imagemagick" Xvfb xdotool convert compare import identify

tmp=$(mktemp -d "${TMPDIR:-/tmp}/e2e_window.XXXXXX")
"$tvpics" --out "$tmp" >/dev/null || fail "tvpics could not draw the pictures"

# --- without a display the program says so and ends, rather than hiding ------
(cd "$tmp" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$program") >"$tmp/nodisplay.log" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "with no display: exit status $status, expected 1"
grep -q 'no display found' "$tmp/nodisplay.log" || fail "with no display: no plain message ($(cat "$tmp/nodisplay.log"))"
# A display that does not answer (no X server there).
(cd "$tmp" && env -u WAYLAND_DISPLAY DISPLAY=:0.77 XDG_RUNTIME_DIR="$tmp" timeout 20 "$program") >"$tmp/nodisplay.log" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "with a dead display: exit status $status, expected 1"
grep -q 'cannot open a window' "$tmp/nodisplay.log" || fail "with a dead display: no message ($(cat "$tmp/nodisplay.log"))"

# --- the X server: Xvfb picks a free display and writes its number ----------
e2e_start_xvfb

# --- helpers -----------------------------------------------------------------
# Window coordinates of screen pixel (x, y) at scale 2 (640 x 480, no border):
# 2 window columns and 2.4 window rows per pixel, aimed at the pixel's middle.
wx() { echo $((2 * $1 + 1)); }
wy() { echo $(((($2 * 24 + 12)) / 10)); }
wy1() { echo $(((($1 * 24 + 12)) / 10)); }

point_at() {   # point_at X Y: the pointer over screen pixel (X, Y)
    xdotool mousemove --window "$W" "$(wx "$1")" "$(wy1 "$2")"
}

# pixel FILE X Y: "#RRGGBB" of one pixel.
pixel() {
    convert "$1" -crop "1x1+$2+$3" +repage -alpha off -depth 8 txt:- 2>/dev/null |
        tail -n 1 | grep -o '#[0-9A-Fa-f]\{6\}' | head -n 1
}

shots=0
# shot NAME: the program's own screenshot (F12) copied to $tmp/NAME.png.
shot() {
    shots=$((shots + 1))
    local f
    f=$(printf '%s/tintorvanel-%04d.png' "$tmp" "$shots")
    xdotool key F12
    wait_for 10 bash -c "[ \"\$(identify -format '%wx%h' '$f' 2>/dev/null)\" = 320x200 ]" ||
        fail "F12 wrote no screenshot $f"
    cp "$f" "$tmp/$1.png"
}

# differing FILE_A FILE_B: how many pixels differ.
differing() {
    compare -metric AE "$1" "$2" null: 2>&1 | tr -dc '0-9'
}

# --- start the program ---------------------------------------------------------
(cd "$tmp" && exec "$program" --scale 2 --capture raw) >"$tmp/program.log" 2>&1 &
prog_pid=$!

find_window() {
    W=$(xdotool search --name '^Tintorvanel$' 2>/dev/null | head -n 1)
    [ -n "$W" ]
}
wait_for 20 find_window || fail "the window did not appear"
geometry=$(xdotool getwindowgeometry "$W" | sed -n 's/.*Geometry: *//p')
[ "$geometry" = 640x480 ] || fail "window is $geometry, expected 640x480 (4:3 at scale 2)"
xdotool windowfocus "$W" 2>/dev/null
xdotool mousemove --window "$W" 320 240

# The title picture, with "Press Any Key" on top.
title_shown() {
    shot title || return 1
    local d
    d=$(differing "$tmp/title.png" "$tmp/TNTitle.pcx")
    [ -n "$d" ] && [ "$d" -lt 2000 ]
}
wait_for 20 title_shown || fail "the title picture did not appear"

# A key at the title is the editor's first command: "3", the large brush.
xdotool key 3
editor_shown() {
    shot editor || return 1
    convert "$tmp/editor.png" -crop 320x164+0+36 +repage "$tmp/editor_canvas.png" &&
        convert "$tmp/menu.pcx" -crop 320x164+0+36 +repage "$tmp/menu_canvas.png" &&
        [ "$(differing "$tmp/editor_canvas.png" "$tmp/menu_canvas.png")" = 0 ]
}
wait_for 20 editor_shown || fail "the editor screen did not appear after a key at the title"
canvas=$(pixel "$tmp/editor.png" 150 120)

# --- pick a colour from the strip with a left click --------------------------
# Strip window x 95..218, y 0..8; column 95 + c shows palette index c / 3.
pick_x=132
pick_y=2
picked=$(pixel "$tmp/editor.png" "$pick_x" "$pick_y")
[ -n "$picked" ] || fail "cannot read the strip"
[ "$picked" != "$canvas" ] || fail "strip colour at ($pick_x, $pick_y) is the canvas colour; pick another"
well_before=$(pixel "$tmp/editor.png" 67 7)
point_at "$pick_x" "$pick_y"
sleep 0.2
xdotool mousedown 1
sleep 0.15
xdotool mouseup 1
sleep 0.2
well_is_picked() {
    shot picked || return 1
    [ "$(pixel "$tmp/picked.png" 67 7)" = "$picked" ]
}
wait_for 10 well_is_picked ||
    fail "colour well 1 shows $(pixel "$tmp/picked.png" 67 7) (was $well_before), expected the picked $picked"

# An instant right click (press and release in one go, as a touchpad tap
# gives) still reaches a program that reads the buttons once a frame: the
# right-button colour from the strip's lower band.
picked2=$(pixel "$tmp/editor.png" 170 6)
[ "$picked2" != "$(pixel "$tmp/editor.png" 80 7)" ] || fail "strip colour at (170, 6) is already in colour well 2"
point_at 170 6
sleep 0.2
xdotool click 3
well2_is_picked() {
    shot picked2 || return 1
    [ "$(pixel "$tmp/picked2.png" 80 7)" = "$picked2" ]
}
wait_for 10 well2_is_picked ||
    fail "an instant right click was lost: colour well 2 shows $(pixel "$tmp/picked2.png" 80 7), expected $picked2"
[ "$(pixel "$tmp/picked2.png" 67 7)" = "$picked" ] || fail "the right click changed colour well 1"

# --- a stroke with the left button: one large dab per position -----------------
# Positions (100 + 10 i, 100 + 5 i), i = 0..10; each is held for several frames.
point_at 100 100
sleep 0.2
xdotool mousedown 1
sleep 0.1
for i in 1 2 3 4 5 6 7 8 9 10; do
    point_at $((100 + 10 * i)) $((100 + 5 * i))
    sleep 0.08
done
sleep 0.1
xdotool mouseup 1
# The last dab drawn (column x-2..x of rows y-3..y-1 of (200, 150)).
stroke_drawn() {
    shot stroke || return 1
    [ "$(pixel "$tmp/stroke.png" 199 148)" = "$picked" ]
}
wait_for 10 stroke_drawn || fail "the stroke's last dab was not drawn"
for i in 0 1 2 3 4 5 6 7 8 9 10; do
    x=$((100 + 10 * i))
    y=$((100 + 5 * i))
    # The large brush: columns x-2..x of rows y-3..y-1.
    for dx in 0 1 2; do
        for dy in 1 2 3; do
            got=$(pixel "$tmp/stroke.png" $((x - dx)) $((y - dy)))
            [ "$got" = "$picked" ] || fail "no dab at ($x, $y): pixel ($((x - dx)), $((y - dy))) is $got, expected $picked"
        done
    done
    # Nothing at the pointer's own row, nor right of it.
    [ "$(pixel "$tmp/stroke.png" "$x" "$y")" = "$canvas" ] || fail "pixel ($x, $y) painted: brush too low"
    [ "$(pixel "$tmp/stroke.png" $((x + 1)) $((y - 2)))" = "$canvas" ] || fail "pixel ($((x + 1)), $((y - 2))) painted: brush too wide"
done
# Dabs are separate: between two positions the canvas shows through.
[ "$(pixel "$tmp/stroke.png" 105 100)" = "$canvas" ] || fail "pixel (105, 100) painted between two dabs"

# --- the same in the window: 4:3, scaled, pointer arrow on top ---------------
import -window "$W" "$tmp/window.png" 2>/dev/null || fail "cannot capture the window"
[ "$(identify -format '%wx%h' "$tmp/window.png")" = 640x480 ] || fail "window capture is not 640x480"
for i in 0 5 10; do
    x=$((100 + 10 * i - 1))
    y=$((100 + 5 * i - 2))
    got=$(pixel "$tmp/window.png" "$(wx "$x")" "$(wy1 "$y")")
    [ "$got" = "$picked" ] || fail "window shows $got at the dab pixel ($x, $y), expected $picked"
done
got=$(pixel "$tmp/window.png" "$(wx 150)" "$(wy1 180)")
[ "$got" = "$canvas" ] || fail "window shows $got on the empty canvas, expected $canvas"
# The arrow's tip is black at the pointer position (200, 150); video memory
# there still holds the canvas colour (checked above), so the display drew it.
got=$(pixel "$tmp/window.png" "$(wx 200)" "$(wy1 150)")
[ "$got" = "#000000" ] || fail "no pointer arrow in the window at (200, 150): $got"

# --- save the canvas, clear it, load it back -------------------------------------
# The save icon (x 225..248, y 5..15) asks for a name at the prompt; Enter
# saves the canvas as NAME.NSI in the directory the program runs in.
click_icon() {   # click_icon X Y
    point_at "$1" "$2"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.15
    xdotool mouseup 1
    sleep 0.2
}
click_icon 236 10
xdotool type --delay 60 e2e
xdotool key Return
wait_for 10 bash -c "[ \"\$(stat -c %s '$tmp/e2e.NSI' 2>/dev/null)\" = 52480 ]" ||
    fail "saving gave no 52,480-byte e2e.NSI ($(ls -l "$tmp" | grep -i nsi))"
# Byte k of the file is pixel (k / 164, 36 + k % 164): the first dab's pixel.
k=$(( (100 - 1) * 164 + (100 - 2 - 36) ))
want=$(od -An -tu1 -j "$k" -N1 "$tmp/e2e.NSI" | tr -d ' ')
first_dab=$(od -An -tu1 -j $(( (101) * 164 )) -N1 "$tmp/e2e.NSI" | tr -d ' ')
[ -n "$want" ] && [ "$want" != "$first_dab" ] || fail "the saved file does not hold the stroke (byte $k is $want)"
xdotool key c
cleared() {
    shot cleared || return 1
    [ "$(pixel "$tmp/cleared.png" 99 98)" = "$canvas" ]
}
wait_for 10 cleared || fail "c did not clear the canvas"
click_icon 268 10
xdotool type --delay 60 e2e
xdotool key Return
loaded() {
    shot loaded || return 1
    convert "$tmp/loaded.png" -crop 320x164+0+36 +repage "$tmp/loaded_canvas.png" &&
        convert "$tmp/stroke.png" -crop 320x164+0+36 +repage "$tmp/stroke_canvas.png" &&
        [ "$(differing "$tmp/loaded_canvas.png" "$tmp/stroke_canvas.png")" = 0 ]
}
wait_for 10 loaded || fail "loading e2e did not bring the stroke back"
# The title label is whole again after the prompt wrote over it.
convert "$tmp/loaded.png" -crop 104x8+9+16 +repage "$tmp/label_loaded.png"
convert "$tmp/stroke.png" -crop 104x8+9+16 +repage "$tmp/label_before.png"
[ "$(differing "$tmp/label_loaded.png" "$tmp/label_before.png")" = 0 ] ||
    fail "the title label was not redrawn after loading"

# --- leave: "q" shows the exit screen, a key ends the program -----------------
xdotool key q
exit_screen_shown() {
    shot exit_screen || return 1
    [ "$(differing "$tmp/exit_screen.png" "$tmp/stroke.png")" -gt 100 ]
}
wait_for 10 exit_screen_shown || fail "no exit screen after q"
xdotool key space
wait_for 10 bash -c "! kill -0 $prog_pid 2>/dev/null" || fail "the program did not end after the exit screen"
wait "$prog_pid"
status=$?
prog_pid=""
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"

# --- a termination request (as closing the window) ends it with status 0 --------
(cd "$tmp" && exec "$program" --scale 1) >"$tmp/program.log" 2>&1 &
prog_pid=$!
wait_for 20 find_window || fail "the window did not appear the second time"
wait_drawn 20 running || fail "the program drew nothing the second time"
kill -TERM "$prog_pid"
wait_for 10 bash -c "! kill -0 $prog_pid 2>/dev/null" || fail "the program did not end on a termination request"
wait "$prog_pid"
status=$?
prog_pid=""
[ "$status" -eq 0 ] || fail "exit status $status after a termination request, expected 0"

echo "e2e_window: PASS"
