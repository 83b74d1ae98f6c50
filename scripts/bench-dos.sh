#!/usr/bin/env bash
# The time to draw one screen of a DOS program built from its source
# (bench/dos/mandel.c), against the same source built for DOS:
#
#   scripts/bench-dos.sh BUILD_DIR OUT_FILE
#
# The reference: bcc -Md makes MANDEL.COM, which DOSBox (its default
# cycles, a configuration file of nothing but defaults, no window:
# SDL_VIDEODRIVER=dummy) runs from its autoexec commands and then exits;
# the program prints the BIOS ticks its one screen took, which DOSBox keeps
# in step with real time.  Ours: tintorvanel-cc builds the same file into a
# program (TV_DOS_CC names the command; otherwise BUILD_DIR/tools/ or the
# PATH), run headless drawing 0 and then REPS screens (its first argument),
# the difference of the two wall-clock times over REPS being one screen.
# Both print the sum of their counts: they must agree.
#
# OUT_FILE gets KEY=VALUE lines: dosbox_s_per_screen, native_s_per_screen,
# ratio, and the two checksums.  Missing tools give a message and status 1.
set -euo pipefail

build=${1:?usage: bench-dos.sh BUILD_DIR OUT_FILE}
out=${2:?usage: bench-dos.sh BUILD_DIR OUT_FILE}
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
reps=${TV_DOS_REPS:-200}

for tool in bcc dosbox; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "bench-dos.sh: $tool is missing (Debian package $tool, see scripts/deps.sh)" >&2
        exit 1
    fi
done
cc=${TV_DOS_CC:-}
if [ -z "$cc" ]; then
    if [ -x "$build/tools/tintorvanel-cc" ]; then cc="$build/tools/tintorvanel-cc"
    elif command -v tintorvanel-cc >/dev/null 2>&1; then cc=$(command -v tintorvanel-cc)
    fi
fi
if [ -z "$cc" ]; then
    echo "bench-dos.sh: no tintorvanel-cc in $build/tools or on the PATH (set TV_DOS_CC)" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The reference under DOSBox.
cp "$src/bench/dos/mandel.c" "$work/mandel.c"
(cd "$work" && bcc -Md -o MANDEL.COM mandel.c)
: >"$work/dosbox.conf"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 900 \
    dosbox -conf "$work/dosbox.conf" -c "mount c $work" -c "c:" -c "MANDEL.COM 1 > OUT.TXT" -c "exit" \
    >"$work/dosbox.log" 2>&1 || true
dos_line=$(tr -d '\r' <"$work/OUT.TXT" 2>/dev/null || true)
if ! [[ $dos_line =~ ^1\ screens\ ([0-9]+)\ ticks\ ([0-9]+)\ checksum ]]; then
    echo "bench-dos.sh: DOSBox did not run MANDEL.COM to its end (got: '$dos_line')" >&2
    tail -5 "$work/dosbox.log" >&2
    exit 1
fi
dos_ticks=${BASH_REMATCH[1]}
dos_sum=${BASH_REMATCH[2]}

# Ours, headless.
"$cc" "$src/bench/dos/mandel.c" -o "$work/mandel"
# The program ends by itself; the wait (a day, the longest) only lets it
# run as long as its screens take in virtual time.
printf 'wait 86400000 ms\n' >"$work/none.txt"
run() {   # run REPS: seconds of wall-clock time; the program's line in $work/line
    local t0 t1
    t0=$(date +%s%N)
    "$work/mandel" --headless --script "$work/none.txt" "$1" >"$work/line" 2>&1
    t1=$(date +%s%N)
    echo $(( t1 - t0 ))
}
t0=$(run 0)
tr=$(run "$reps")
line=$(grep -a 'screens' "$work/line" | tail -1)
if ! [[ $line =~ ^$reps\ screens\ [0-9]+\ ticks\ ([0-9]+)\ checksum ]]; then
    echo "bench-dos.sh: the program built by $cc did not print its line (got: '$line')" >&2
    exit 1
fi
native_sum=${BASH_REMATCH[1]}

python3 - "$dos_ticks" "$dos_sum" "$t0" "$tr" "$reps" "$native_sum" >"$out" <<'PY'
import sys
ticks, dos_sum, t0, tr, reps, native_sum = (int(v) for v in sys.argv[1:])
dos_s = ticks / (1193182 / 65536)
native_s = max(tr - t0, 1) / 1e9 / reps
print("dosbox_s_per_screen=%.6f" % dos_s)
print("native_s_per_screen=%.9f" % native_s)
print("ratio=%.1f" % (dos_s / native_s))
print("dosbox_checksum=%d" % dos_sum)
print("native_checksum_per_screen=%d" % (native_sum // reps))
PY
cat "$out" >&2
if [ $((native_sum / reps)) != "$dos_sum" ]; then
    echo "bench-dos.sh: the two builds computed different screens" >&2
    exit 1
fi
