#!/usr/bin/env bash
# DOS programs built from their own source by tintorvanel-cc, as a user
# builds them: a program in the era's style (tests/dos/retrace: CRLF lines,
# a trailing Ctrl-Z in it and in its header, "GFX.H" included for gfx.h, named on the command line
# in the other case) that waits only for the retrace to begin and draws a
# band each frame, for two seconds of the BIOS tick counter read through a
# plain far pointer (which the build warns is a 64-bit long here).  Built by the build tree's command and by the installed
# package's (the command itself, and the CMake function
# tintorvanel_dos_program through find_package), it must run headless at
# the display's 70 frames a second in virtual time, replay to byte-identical
# screenshots, and run free (far faster) with --cycles 0.  The gallery's
# DOS programs (examples/dos_*) are built by the installed command too and
# run headless to their scripts' expected screens.
#
#   tests/e2e/e2e_dos.sh BUILD_DIR
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: e2e_dos.sh BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
names=()

cc="$build/tools/tintorvanel-cc"
[ -x "$cc" ] || fail "$cc was not built (clang 14 and its libraries: scripts/deps.sh)"

cat >"$work/two-seconds.txt" <<'SCRIPT'
wait 70 frames
shot WORK/shot.png
SCRIPT
sed -i "s|WORK|$work|" "$work/two-seconds.txt"

# Runs PROGRAM headless: its frames are checked; the screenshot is kept as
# NAME.png.
check_paced() {
  local program=$1 name=$2 out frames
  out=$("$program" --headless --script "$work/two-seconds.txt" 2>&1) || fail "$name: $out"
  frames=$(sed -n 's/^frames \([0-9]*\)$/\1/p' <<<"$out")
  [ -n "$frames" ] || fail "$name printed no frame count: $out"
  # 36 ticks are 1.977 s: 138.6 frames at 70.086 a second.
  [ "$frames" -ge 138 ] && [ "$frames" -le 140 ] || fail "$name drew $frames frames in 36 ticks, not 70 a second"
  mv "$work/shot.png" "$work/$name.png"
  echo "$name: $frames frames in 36 ticks"
}

# The build tree's command.
cp -r "$src/tests/dos/retrace" "$work/src"
(cd "$work/src" && "$cc" retrace.c PORTS.CPP -o "$work/retrace") 2>"$work/build.log" \
  || { cat "$work/build.log"; fail "the build tree's command"; }
# DOS's 32-bit long read through a far pointer is said at build time, on
# the program's own line.
grep -q "RETRACE.C:9: warning: 'unsigned long' is 64 bits here and 32 in DOS" "$work/build.log" \
  || fail "no warning for the tick counter's unsigned long: $(cat "$work/build.log")"
check_paced "$work/retrace" first
check_paced "$work/retrace" second
cmp -s "$work/first.png" "$work/second.png" || fail "two headless runs gave different screenshots"
out=$("$work/retrace" --cycles 0 --headless --script "$work/two-seconds.txt" 2>&1)
free=$(sed -n 's/^frames \([0-9]*\)$/\1/p' <<<"$out")
[ -n "$free" ] && [ "$free" -gt 500 ] || fail "with --cycles 0 the loop drew ${free:-no} frames, expected the free pace"
echo "free-running: $free frames in 36 ticks"

# A bad file name and a bad option are said plainly, and nothing is made.
if "$cc" "$work/src/NOSUCH.C" -o "$work/nothing" 2>"$work/err.txt"; then fail "a missing file built"; fi
grep -q "NOSUCH.C: no such file" "$work/err.txt" || fail "message for a missing file: $(cat "$work/err.txt")"
[ ! -e "$work/nothing" ] || fail "a program was made from a missing file"
if "$cc" "$work/src/RETRACE.C" --cycles fast 2>"$work/err.txt"; then fail "--cycles fast was taken"; fi
grep -q "whole number" "$work/err.txt" || fail "message for a bad --cycles: $(cat "$work/err.txt")"

# The installed package: the command, then the CMake function.
cmake --install "$build" --prefix "$work/inst" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
[ -x "$work/inst/bin/tintorvanel-cc" ] || fail "the package lacks bin/tintorvanel-cc"
[ -f "$work/inst/include/tintorvanel/dos/tvdosmem.h" ] || fail "the package lacks the DOS headers"
# Moved after installing: the package finds its own files wherever it is.
mv "$work/inst" "$work/moved"
(cd "$work/src" && "$work/moved/bin/tintorvanel-cc" RETRACE.C ports.cpp -o "$work/retrace-installed") \
  || fail "the installed command"
check_paced "$work/retrace-installed" installed
cmp -s "$work/first.png" "$work/installed.png" || fail "the installed command's program drew another screen"

mkdir -p "$work/proj"
cat >"$work/proj/CMakeLists.txt" <<EOF2
cmake_minimum_required(VERSION 3.20)
project(retrace LANGUAGES CXX)
find_package(Tintorvanel REQUIRED)
tintorvanel_dos_program(retrace "$work/src/RETRACE.C" "$work/src/PORTS.CPP")
EOF2
cmake -S "$work/proj" -B "$work/proj/build" -DCMAKE_PREFIX_PATH="$work/moved" >"$work/proj.log" 2>&1 \
  || { cat "$work/proj.log"; fail "configure a project with tintorvanel_dos_program"; }
cmake --build "$work/proj/build" >>"$work/proj.log" 2>&1 || { cat "$work/proj.log"; fail "build with tintorvanel_dos_program"; }
check_paced "$work/proj/build/retrace" cmake-function
# The gallery's three DOS programs, built from their source as it stands
# by the installed package's command, run headless under their scripts to
# the screens their "#>" checks describe (the examples' checker).
mkdir -p "$work/dos-examples"
for dir in "$src"/examples/dos_*/; do
  name=$(basename "$dir")
  (cd "$dir" && "$work/moved/bin/tintorvanel-cc" ./*.C -o "$work/dos-examples/$name") 2>"$work/$name.log" \
    || { cat "$work/$name.log"; fail "the installed command did not build $name"; }
  names+=("$name")
done
[ "${#names[@]}" -eq 3 ] || fail "expected the gallery's three DOS programs, found ${names[*]:-none}"
python3 "$src/tests/examples/run_examples.py" "$work/dos-examples" "${names[@]}" \
  || fail "a DOS example did not show its expected screen"
echo "e2e_dos: ok"
