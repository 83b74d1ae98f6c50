#!/usr/bin/env bash
# How much processor an idle Tintorvanel uses, in a real window.
#
#   scripts/bench-idle.sh [BUILD_DIR] [SECONDS]     (defaults: build, 10)
#
# Starts a virtual X server (Xvfb), runs the program in its window with the
# pictures drawn by tvpics, and measures the share of one core it uses
# (user + system time of all its threads, from /proc/PID/stat) while it sits
# at the title screen, at the editor screen, and at the about screen with its
# eye animation.  An idle editor should stay at or below 3%; the script exits
# with status 1 when it does not.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${1:-$repo/build}
case $build in /*) ;; *) build="$(pwd)/$build" ;; esac
seconds=${2:-10}
program="$build/editor/tintorvanel"
tvpics="$build/tools/tvpics"
limit=3

if [ $# -lt 1 ] && { [ ! -x "$program" ] || [ ! -x "$tvpics" ]; }; then
    "$repo/tintorvanel" --version >/dev/null || exit 1   # builds build/ (Release)
fi
for f in "$program" "$tvpics"; do
    [ -x "$f" ] || { echo "bench-idle: $f is missing; build it first" >&2; exit 2; }
done
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "bench-idle: $tool is missing" >&2; exit 2; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/bench_idle.XXXXXX")
xvfb_pid=""
prog_pid=""
cleanup() {
    [ -n "$prog_pid" ] && kill -KILL "$prog_pid" 2>/dev/null && wait "$prog_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

wait_for() {   # wait_for SECONDS COMMAND...
    local end=$((SECONDS + $1)); shift
    while ! "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.1
    done
}

"$tvpics" --out "$tmp" >/dev/null || { echo "bench-idle: tvpics failed" >&2; exit 2; }
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 15 grep -q '[0-9]' "$tmp/display" || { echo "bench-idle: Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$(tr -dc '0-9' <"$tmp/display")"
unset WAYLAND_DISPLAY

(cd "$tmp" && exec "$program") >"$tmp/program.log" 2>&1 &
prog_pid=$!
find_window() {
    W=$(xdotool search --name '^Tintorvanel$' 2>/dev/null | head -n 1)
    [ -n "$W" ]
}
wait_for 20 find_window || { echo "bench-idle: no window" >&2; exit 2; }
xdotool windowfocus "$W" 2>/dev/null
xdotool mousemove --window "$W" 480 360

cpu_ticks() { awk '{print $14 + $15}' "/proc/$prog_pid/stat"; }
hz=$(getconf CLK_TCK)

# measure LABEL: the share of one core over $seconds seconds.
measure() {
    kill -0 "$prog_pid" 2>/dev/null || { echo "bench-idle: the program has ended" >&2; exit 2; }
    local a b
    a=$(cpu_ticks)
    sleep "$seconds"
    b=$(cpu_ticks)
    awk -v l="$1" -v d=$((b - a)) -v hz="$hz" -v s="$seconds" \
        'BEGIN { printf "%s: %.1f%% of one core over %d s\n", l, 100 * d / hz / s, s }'
    last=$(awk -v d=$((b - a)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.3f", 100 * d / hz / s }')
}

sleep 2   # start-up and the first frames
measure "title screen"
xdotool key space
sleep 2
measure "idle editor"
editor=$last
# The about icon (x 2..23, y 2..13) at scale 3: the eyes glance about until a key.
xdotool mousemove --window "$W" 36 26
sleep 0.3
xdotool mousedown 1
sleep 0.2
xdotool mouseup 1
sleep 1
measure "about screen"
xdotool key space
wait_for 10 bash -c "! kill -0 $prog_pid 2>/dev/null"
wait "$prog_pid" 2>/dev/null
prog_pid=""

if awk -v e="$editor" -v l="$limit" 'BEGIN { exit !(e > l) }'; then
    echo "bench-idle: the idle editor uses more than $limit% of one core" >&2
    exit 1
fi
