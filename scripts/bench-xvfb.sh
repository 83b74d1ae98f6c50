# Sourced by the window benchmarks: their arguments, what they need, and a
# temporary folder and a virtual X server of their own, both gone when the
# script exits.
#
#   bench_args [BUILD_DIR] [RESULTS_FILE] [SECONDS]
#                              sets $build (absolute; default build-release
#                              beside the scripts), $results and $seconds
#                              (default 5)
#   bench_need NAME FILE...    each FILE built (executable), and Xvfb, xdotool
#                              and python3 installed; else says so as NAME
#                              and exits 2
#   bench_xvfb NAME GEOMETRY   sets $tmp, starts Xvfb at GEOMETRY (e.g.
#                              1024x768x24) and exports its DISPLAY; on
#                              failure says so as NAME and exits 2.

bench_args() {
    build=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-release}
    case $build in /*) ;; *) build="$(pwd)/$build" ;; esac
    results=${2:-}
    seconds=${3:-5}
}

bench_need() {
    local name=$1 f tool
    shift
    for f in "$@"; do
        [ -x "$f" ] || { echo "$name: $f is missing; build it first" >&2; exit 2; }
    done
    for tool in Xvfb xdotool python3; do
        command -v "$tool" >/dev/null 2>&1 || { echo "$name: $tool is missing" >&2; exit 2; }
    done
}

bench_xvfb() {
    local name=$1 geometry=$2
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/${name//-/_}.XXXXXX")
    xvfb_pid=""
    trap 'bench_xvfb_cleanup' EXIT
    Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 150); do
        grep -q '[0-9]' "$tmp/display" 2>/dev/null && break
        sleep 0.1
    done
    grep -q '[0-9]' "$tmp/display" || { echo "$name: Xvfb did not start" >&2; exit 2; }
    export DISPLAY=":$(tr -dc '0-9' <"$tmp/display")"
    unset WAYLAND_DISPLAY
}

bench_xvfb_cleanup() {
    [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
}
