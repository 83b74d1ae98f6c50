# What the end-to-end tests of the program in a real X window share, for
# sourcing from bash once E2E_NAME names the test:
#
#   E2E_NAME=e2e_window; . "$(dirname "${BASH_SOURCE[0]}")/window-lib.sh" "$@"
#
# sets here, repo, build (the build directory given as the first argument),
# program and tvpics; tmp, xvfb_pid and prog_pid for the script to fill
# (cleaned up at exit: the program killed, Xvfb stopped, tmp removed unless
# E2E_KEEP is set); fail MESSAGE (prints the program's log and FAIL, exits
# 1); wait_for SECONDS COMMAND...; e2e_need "PACKAGES" TOOL...; and
# e2e_start_xvfb, which starts Xvfb on a free display and exports DISPLAY.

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

cleanup() {
    if [ -n "$prog_pid" ] && kill -0 "$prog_pid" 2>/dev/null; then
        kill -KILL "$prog_pid" 2>/dev/null
        wait "$prog_pid" 2>/dev/null
    fi
    if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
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
}
