# Sourced by the window benchmarks: a temporary folder and a virtual X
# server of their own, both gone when the script exits.
#
#   bench_xvfb NAME GEOMETRY   sets $tmp, starts Xvfb at GEOMETRY (e.g.
#                              1024x768x24) and exports its DISPLAY; on
#                              failure says so as NAME and exits 2.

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
