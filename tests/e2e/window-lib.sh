# What the end-to-end tests of the program in a real X window share, for
# sourcing from bash once E2E_NAME names the test:
#
#   E2E_NAME=e2e_window; . "$(dirname "${BASH_SOURCE[0]}")/window-lib.sh" "$@"
#
# sets here, repo, build (the build directory given as the first argument),
# program and tvpics; tmp, xvfb_pid and prog_pid for the script to fill
# (cleaned up at exit: the program killed, Xvfb stopped, tmp removed unless
# E2E_KEEP is set); fail MESSAGE (prints the program's log and FAIL, exits
# 1); wait_for SECONDS COMMAND...; e2e_running PID; e2e_need "PACKAGES"
# TOOL...; e2e_start_xvfb, which starts Xvfb on a free display and exports
# DISPLAY; and, for the window $W (with ImageMagick): window_shot FILE,
# wait_drawn SECONDS NAME, wait_settled SECONDS NAME and
# wait_changed SECONDS FROM NAME (see each).

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build}" 2>/dev/null && pwd) || build=${1:-$repo/build}
program="$build/editor/tintorvanel"
tvpics="$build/tools/tvpics"

tmp=""
xvfb_pid=""
prog_pid=""
W=""

fail() {
    echo "$E2E_NAME: $*" >&2
    if [ -n "$tmp" ] && [ -s "$tmp/program.log" ]; then
        echo "--- program output:" >&2
        tail -n 20 "$tmp/program.log" >&2
    fi
    echo "$E2E_NAME: FAIL"
    exit 1
}

# e2e_running PID: true while PID is a background job of this shell that has
# not ended.  (Not kill -0: the number of a process that has ended is soon
# another's on a busy machine, and a signal sent to it ends a stranger.)
e2e_running() { [ -n "$1" ] && jobs -rp | grep -x -- "$1" >/dev/null; }

cleanup() {
    if e2e_running "$prog_pid"; then
        kill -KILL "$prog_pid" 2>/dev/null
        wait "$prog_pid" 2>/dev/null
    fi
    if e2e_running "$xvfb_pid"; then
        kill -TERM "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    if [ -n "$tmp" ] && [ -z "${E2E_KEEP:-}" ]; then rm -rf "$tmp"; fi
}
trap cleanup EXIT
trap 'fail "interrupted"' INT TERM

# wait_for SECONDS COMMAND...: true once COMMAND succeeds, false after SECONDS.
wait_for() {
    local limit=$1; shift
    local end=$((SECONDS + limit))
    while ! "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.1
    done
    return 0
}

# window_shot FILE: the window $W as the X server shows it, as a PNG.
window_shot() {
    import -window "$W" "$1" 2>/dev/null
}

# same_picture A B: whether two pictures are the same, pixel for pixel.
same_picture() {
    [ "$(compare -metric AE "$1" "$2" null: 2>&1 | tr -dc '0-9')" = 0 ]
}

# wait_settled SECONDS NAME: waits until the window's picture stays the same
# over three captures a tenth of a second apart (a redraw done); the
# picture is left in $tmp/NAME.png.  False after SECONDS.
wait_settled() {
    local limit=$1 name=$2 same=0
    local end=$((SECONDS + limit))
    window_shot "$tmp/$name.png"
    while [ "$SECONDS" -lt "$end" ]; do
        sleep 0.1
        window_shot "$tmp/$name.next.png" || continue
        if same_picture "$tmp/$name.png" "$tmp/$name.next.png"; then
            same=$((same + 1))
            [ "$same" -ge 2 ] && return 0
        else
            same=0
            mv "$tmp/$name.next.png" "$tmp/$name.png"
        fi
    done
    return 1
}

# wait_drawn SECONDS NAME: waits until the program has drawn a picture of
# more than one colour in the window and it has settled ($tmp/NAME.png).
wait_drawn() {
    local limit=$1 name=$2
    local end=$((SECONDS + limit))
    while [ "$SECONDS" -lt "$end" ]; do
        if window_shot "$tmp/$name.png" && [ "$(identify -format %k "$tmp/$name.png" 2>/dev/null)" -gt 1 ]; then
            wait_settled $((end - SECONDS + 1)) "$name"
            return
        fi
        sleep 0.1
    done
    return 1
}

# wait_changed SECONDS FROM NAME: waits until the window's picture differs
# from $tmp/FROM.png and has settled again ($tmp/NAME.png).
wait_changed() {
    local limit=$1 from=$2 name=$3
    local end=$((SECONDS + limit))
    while [ "$SECONDS" -lt "$end" ]; do
        if window_shot "$tmp/$name.png" && ! same_picture "$tmp/$from.png" "$tmp/$name.png"; then
            wait_settled $((end - SECONDS + 1)) "$name"
            return
        fi
        sleep 0.1
    done
    return 1
}

# e2e_need "DEBIAN PACKAGES" TOOL...: every tool there, the program and the
# picture maker built.
e2e_need() {
    local packages=$1 tool; shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (Debian packages $packages)"
    done
    [ -x "$program" ] || fail "no program at $program (build the target tintorvanel)"
    [ -x "$tvpics" ] || fail "no picture maker at $tvpics (build the target tvpics)"
}

# The X server: Xvfb picks a free display and writes its number.
e2e_start_xvfb() {
    : >"$tmp/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_for 15 grep -q '[0-9]' "$tmp/display" || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
    export DISPLAY=":$(tr -dc '0-9' <"$tmp/display")"
    unset WAYLAND_DISPLAY
    # The number is written once the server listens: it answers a client too
    # before a program is started on it.
    if command -v xdotool >/dev/null 2>&1; then
        wait_for 30 xdotool getdisplaygeometry || fail "Xvfb does not answer on $DISPLAY: $(cat "$tmp/xvfb.log")"
    fi
}
