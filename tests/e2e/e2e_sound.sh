#!/usr/bin/env bash
# End-to-end test of the sound card in a real X window.
#
#   tests/e2e/e2e_sound.sh [BUILD_DIR]     (default: build)
#
# Runs BUILD_DIR/demo/tintorvanel-demo under a virtual X server (Xvfb) with
# BLASTER=A220 I5 D1, three times:
#   1. With SDL's disk audio driver (what SDL plays goes to a file) and
#      --record-script: keys take it to the sound-card screen, whose chime must
#      reach SDL; F10 starts a recording, S plays the chime again, F10 stops
#      it; everything SDL played must be the headless replay's recording of
#      the whole session, sound for sound and sample for sample, with no gap
#      and no click (tests/e2e/sound_match.py); the WAV beside the GIF (both named after the demo) must hold one
#      chime (the mix: 16-bit at 48,000 Hz); the demo runs to its end.  The session script holds the F10 as
#      a recordp line for the GIF and a record line for the WAV, then a stop
#      line; replayed headless in another directory it must write the same
#      WAV file and the same GIF, byte for byte.
#   2. With SDL's dummy audio driver: the demo plays its chime and ends, with
#      no word of a missing sound device.
#   3. With no audio driver SDL can open: the demo says once that it runs
#      silent, and ends as before (status 0).
# Prints PASS or FAIL.
set -uo pipefail

E2E_NAME=e2e_sound
. "$(dirname "${BASH_SOURCE[0]}")/window-lib.sh" "$@"
e2e_need "xvfb, xdotool, imagemagick" Xvfb xdotool python3 cmp import compare identify
demo="$build/demo/tintorvanel-demo"
[ -x "$demo" ] || fail "no demo at $demo (build the target tintorvanel-demo)"
export BLASTER="A220 I5 D1"
RATE=48000   # the machine's sound output, and so SDL's device

tmp=$(mktemp -d "${TMPDIR:-/tmp}/e2e_sound.XXXXXX")
mkdir "$tmp/window" "$tmp/replay" "$tmp/dummy" "$tmp/none"
e2e_start_xvfb

# The demo's window once it is mapped (a window found before that cannot
# take the focus, and keys sent then are lost).
find_window() {
    W=$(xdotool search --onlyvisible --name '^Tintorvanel library demo' 2>/dev/null | head -n 1)
    [ -n "$W" ]
}
# The keys xdotool sends go to the window with the focus: the demo's.
focus_window() {
    xdotool windowfocus "$W" 2>/dev/null
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$W" ]
}
log_has() { grep -q -- "$1" "$tmp/program.log"; }
ended() { ! e2e_running "$prog_pid"; }

# Sound in SDL's output: runs of samples above a whisper, as "start length"
# in seconds, one a line.
sounds_in() {
    python3 - "$1" "$RATE" <<'PYTHON'
import array, sys
rate = int(sys.argv[2])
a = array.array("h")
with open(sys.argv[1], "rb") as f:
    raw = f.read()
a.frombytes(raw[: len(raw) // 2 * 2])
runs, start, last = [], None, None
for i, v in enumerate(a):
    if abs(v) > 300:
        if start is None:
            start = i
        last = i
    elif start is not None and i - last > rate // 10:
        runs.append((start, last))
        start = None
if start is not None:
    runs.append((start, last))
for s, e in runs:
    print("%.3f %.3f" % (s / rate, (e - s) / rate))
PYTHON
}

# start_demo DIR [ARGS...]: the demo in a window, its output (its console
# text too) in program.log.
start_demo() {
    local dir=$1; shift
    (cd "$dir" && exec "$demo" --scale 1 --console "$@") >"$tmp/program.log" 2>&1 &
    prog_pid=$!
    wait_for 60 find_window || fail "the window did not appear"
    wait_for 20 focus_window || fail "the window did not take the focus"
    wait_drawn 20 started || fail "the demo drew nothing in its window"
}
# Fourteen keys take the demo to its sound-card screen (the keyboard
# buffer keeps them while the transitions run).
to_sound_screen() {
    for _ in $(seq 14); do
        xdotool key Return
        sleep 0.1
    done
}
finish_demo() {
    xdotool key Return
    sleep 0.2
    xdotool key Return   # past the music screen
    sleep 0.2
    xdotool key Return
    wait_for 20 ended || fail "the demo did not end"
    wait "$prog_pid"
    local status=$?
    prog_pid=""
    [ "$status" = 0 ] || fail "the demo ended with status $status"
}

# --- 1. SDL's disk driver, a recorded session -------------------------------------
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/sdl.raw"
start_demo "$tmp/window" --record-script "$tmp/session.txt"
to_sound_screen
has_chimes() { [ -s "$tmp/sdl.raw" ] && [ "$(sounds_in "$tmp/sdl.raw" | wc -l)" -ge "$1" ]; }
# chimes_over N: N sounds in SDL's output, and a tenth of a second and more
# of silence after the last.
chimes_over() {
    has_chimes "$1" || return 1
    sounds_in "$tmp/sdl.raw" | tail -n 1 | python3 -c "import os, sys
start, length = map(float, sys.stdin.read().split())
sys.exit(0 if os.path.getsize(sys.argv[1]) / 2 / $RATE > start + length + 0.15 else 1)" "$tmp/sdl.raw"
}
has_long_sound() { sounds_in "$tmp/sdl.raw" | awk -v l="$1" '$2 >= l { found = 1 } END { exit !found }'; }
# The last 0.3 s of SDL's output silent.
quiet_tail() {
    python3 - "$tmp/sdl.raw" "$RATE" <<'PYTHON'
import array, sys
rate = int(sys.argv[2])
raw = open(sys.argv[1], "rb").read()
a = array.array("h")
a.frombytes(raw[len(raw) // 2 * 2 - rate * 3 // 10 * 2:len(raw) // 2 * 2])
sys.exit(0 if len(a) == rate * 3 // 10 and not any(a) else 1)
PYTHON
}
wait_for 60 has_chimes 1 || fail "the sound-card screen's chime did not reach SDL"
wait_for 10 chimes_over 1 || fail "the sound-card screen's chime did not end"
xdotool key F10
wait_for 5 log_has "recording to tintorvanel-demo-0001.gif" || fail "F10 did not start a recording"
xdotool key s
wait_for 5 has_chimes 2 || fail "S did not play the chime again"
wait_for 10 chimes_over 2 || fail "the chime S played did not end"
xdotool key F10
wait_for 5 log_has "sound saved as tintorvanel-demo-0001.wav" || fail "F10 wrote no WAV file"
wait_for 5 log_has "recording saved as tintorvanel-demo-0001.gif" || fail "F10 did not end the GIF"
# F10 again while nothing sounds: a GIF and no WAV file.
xdotool key F10
wait_for 5 log_has "recording to tintorvanel-demo-0002.gif" || fail "F10 did not start a second recording"
xdotool key F10
wait_for 5 log_has "recording saved as tintorvanel-demo-0002.gif" || fail "F10 did not end the second GIF"
log_has "nothing sounded, so no tintorvanel-demo-0002.wav" || fail "F10 did not say that no WAV was written"
[ -e "$tmp/window/tintorvanel-demo-0002.wav" ] && fail "a recording during which nothing sounded left a WAV file"
# M: the chime and a tone mixed by the library; L: the chime looped for a
# second and a half of SDL's output, then L again.
xdotool key m
wait_for 10 has_chimes 3 || fail "M played nothing"
wait_for 10 quiet_tail || fail "the mix did not end"
xdotool key l
wait_for 20 has_long_sound 1.5 || fail "L did not loop the chime"
xdotool key l
wait_for 10 quiet_tail || fail "the loop did not end"
finish_demo
log_has "no sound" && fail "a sound device was missing: $(grep 'no sound' "$tmp/program.log")"
# The window's sound against the same session headless: the script
# without F10's recording lines (host keys, which the program never sees),
# recorded whole from its start; every sound the same in SDL's output,
# sample for sample, with no gap and no click at its end.
mkdir "$tmp/whole"
awk 'BEGIN { put = 0 }
     !put && !/^#/ { print "record whole.wav"; put = 1 }
     /^(recordp?|stop)( |$)/ { next }
     { print }' "$tmp/session.txt" >"$tmp/whole.txt"
(cd "$tmp/whole" && "$demo" --headless --script "$tmp/whole.txt") >"$tmp/whole.log" 2>&1 ||
    fail "the session did not replay whole: $(tail -n 3 "$tmp/whole.log")"
python3 "$(dirname "${BASH_SOURCE[0]}")/sound_match.py" "$tmp/sdl.raw" "$tmp/whole/whole.wav" ||
    fail "the window's sound is not the headless recording's"
# The recording: the mix, 16-bit at 48,000 Hz, one chime inside silence.
python3 - "$tmp/window/tintorvanel-demo-0001.wav" <<'PYTHON' || fail "the WAV beside the GIF does not hold one chime"
import array, struct, sys
b = open(sys.argv[1], "rb").read()
assert b[:4] == b"RIFF" and b[8:16] == b"WAVEfmt ", "not a WAV file"
rate, = struct.unpack("<I", b[24:28])
bits, = struct.unpack("<H", b[34:36])
assert rate == 48000 and bits == 16, (rate, bits)
data = array.array("h")
data.frombytes(b[44:44 + struct.unpack("<I", b[40:44])[0]])
loud = [i for i, v in enumerate(data) if abs(v) > 8 * 256]
assert loud, "silent"
assert 0.27 < (loud[-1] - loud[0]) / rate < 0.36, (loud[0], loud[-1])
PYTHON
(cd "$tmp/replay" && "$demo" --headless --script "$tmp/session.txt") >"$tmp/replay.log" 2>&1 ||
    fail "the session did not replay: $(tail -n 3 "$tmp/replay.log")"
grep -qx "recordp tintorvanel-demo-0001.gif 4:3" "$tmp/session.txt" &&
    grep -qx "record tintorvanel-demo-0001.wav" "$tmp/session.txt" && grep -qx "stop" "$tmp/session.txt" ||
    { cat "$tmp/session.txt"; fail "the session script does not say F10 as recordp, record and stop lines"; }
cmp -s "$tmp/window/tintorvanel-demo-0001.wav" "$tmp/replay/tintorvanel-demo-0001.wav" ||
    fail "the replay's WAV differs from the window's"
cmp -s "$tmp/window/tintorvanel-demo-0001.gif" "$tmp/replay/tintorvanel-demo-0001.gif" ||
    fail "the replay's GIF differs from the window's"
grep -qx "recordp tintorvanel-demo-0002.gif 4:3" "$tmp/session.txt" ||
    fail "the second F10 is not in the session script"
grep -q "^record tintorvanel-demo-0002.wav" "$tmp/session.txt" && fail "the script records a WAV file that is not there"
cmp -s "$tmp/window/tintorvanel-demo-0002.gif" "$tmp/replay/tintorvanel-demo-0002.gif" ||
    fail "the replay's second GIF differs from the window's"
[ -e "$tmp/replay/tintorvanel-demo-0002.wav" ] && fail "the replay wrote a WAV file the window did not"
echo "disk driver: the chimes reached SDL; F10's WAV holds the chime, and the replay wrote it and the GIF again exactly"

# --- 2. SDL's dummy driver ---------------------------------------------------------
export SDL_AUDIODRIVER=dummy
unset SDL_DISKAUDIOFILE
start_demo "$tmp/dummy"
to_sound_screen
wait_for 60 log_has "DSP version" || fail "the dummy run did not reach the sound-card screen"
wait_settled 10 card || fail "the dummy run's sound-card screen does not settle"
finish_demo
log_has "DSP version 2.01" || fail "the dummy run did not reach the sound-card screen"
log_has "no sound" && fail "the dummy driver was refused: $(grep 'no sound' "$tmp/program.log")"
echo "dummy driver: played and ended without a word"

# --- 3. no driver at all ---------------------------------------------------------
export SDL_AUDIODRIVER=no-such-driver
start_demo "$tmp/none"
to_sound_screen
wait_for 60 log_has "DSP version" || fail "the silent run did not reach the sound-card screen"
wait_settled 10 card || fail "the silent run's sound-card screen does not settle"
finish_demo
log_has "DSP version 2.01" || fail "the silent run did not reach the sound-card screen"
[ "$(grep -c 'runs silent' "$tmp/program.log")" = 1 ] || fail "no (or more than one) word of the missing sound"
echo "no sound device: said once, the demo ran to its end"
echo "$E2E_NAME: PASS"
