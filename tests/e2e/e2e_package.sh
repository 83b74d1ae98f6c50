#!/usr/bin/env bash
# The Debian package, as a user meets it: cpack builds it; it is unpacked into
# a scratch root (the library's headers and its API reference among its
# files); the installed program runs headless from an empty directory
# (finding its pictures in the installed data directory) and paints; the
# examples build against the installed library with find_package and with
# pkg-config, run under their scripts and in a window; sound_dma also plays
# the installed tvsound's sample from a VOC file into a headless recording
# that must hold exactly its samples. As root, the package is also installed
# and removed with dpkg.
#
#   tests/e2e/e2e_package.sh BUILD_DIR
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: e2e_package.sh BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/pkg/*.deb | head -1)
[ -f "$deb" ] || fail "no package was made"
echo "package: $(basename "$deb")"

root="$work/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/tintorvanel usr/bin/tintorvanel-demo usr/bin/tvpics usr/bin/tvsound usr/bin/nsi2png usr/bin/png2nsi \
         usr/bin/pcx2png usr/bin/png2pcx usr/share/tintorvanel/TNTitle.pcx usr/share/tintorvanel/menu.pcx \
         usr/share/tintorvanel/eyes.pcx usr/share/tintorvanel/sample.wav usr/include/gamelib/graph1.h \
         usr/include/gamelib/graph6.h usr/include/gamelib/keys.h usr/include/vpc/dos.h usr/include/vpc/wav.h \
         usr/share/applications/tintorvanel.desktop usr/share/man/man1/tvsound.1 \
         usr/share/doc/tintorvanel/api/index.html usr/share/doc/tintorvanel/api.md \
         usr/share/icons/hicolor/64x64/apps/tintorvanel.png usr/share/man/man1/tintorvanel.1 \
         usr/lib/x86_64-linux-gnu/pkgconfig/tintorvanel.pc usr/lib/x86_64-linux-gnu/cmake/Tintorvanel/TintorvanelConfig.cmake; do
  [ -e "$root/$f" ] || [ -e "$root/${f/x86_64-linux-gnu\//}" ] || fail "package lacks $f"
done
for f in libtintorvanel.a libtintorvanel.so; do
  [ -n "$(find "$root/usr/lib" -name "$f")" ] || fail "package lacks $f"
done
libdir=$(dirname "$(find "$root/usr/lib" -name 'libtintorvanel.so*' | head -1)")

# The installed program, from an empty directory: paint a dab, save it, quit.
run="$work/empty"
mkdir -p "$run"
cat >"$work/paint.txt" <<'SCRIPT'
wait 5 frames
key Space
wait 10 frames
move 150 100
down left
wait 3 frames
up left
wait 3 frames
shot WORK/painted.png
key q
wait 3 frames
key Space
wait 20 frames
end
SCRIPT
sed -i "s|WORK|$work|" "$work/paint.txt"
(cd "$run" && "$root/usr/bin/tintorvanel" --headless --script "$work/paint.txt") || fail "installed program did not run to its end"
[ -z "$(ls -A "$run")" ] || fail "the program left files in the directory it started in: $(ls -A "$run")"
# The medium brush at (150, 100) paints (148..149, 98..99) in colour 0 (black)
# on the white canvas.
px() { convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | sed -n 's/.*\(#[0-9A-F]\{6\}\).*/\1/p'; }
[ "$(px "$work/painted.png" 149 99)" = "#000000" ] || fail "no paint at (149, 99)"
[ "$(px "$work/painted.png" 150 100)" = "#FFFFFF" ] || fail "canvas not white at (150, 100)"
echo "installed program ran headless from an empty directory and painted"

# The examples, built as an outside user builds them: with the CMake package
# (examples/CMakeLists.txt, their GoogleTests included) and with pkg-config;
# each then runs headless under its script, which checks what it drew.
cmake -S "$src/examples" -B "$work/examples" -DCMAKE_PREFIX_PATH="$root/usr" -DEXAMPLES_WERROR=ON \
  -DCMAKE_BUILD_TYPE=Release >"$work/examples.log" 2>&1 &&
  cmake --build "$work/examples" -j4 >>"$work/examples.log" 2>&1 || { cat "$work/examples.log"; fail "examples build (CMake)"; }
export PKG_CONFIG_PATH="$(dirname "$(find "$root/usr/lib" -name tintorvanel.pc | head -1)")"
pictures=$(pkg-config --variable=picturedir tintorvanel)
[ -f "$pictures/TNTitle.pcx" ] || fail "pkg-config's picturedir ($pictures) lacks the pictures"
mkdir -p "$work/examples-pc"
for d in "$src"/examples/*/; do
  name=$(basename "$d")
  [ -f "$d/$name.cpp" ] && echo "$name"
done | xargs -P4 -I{} sh -c 'c++ -std=c++20 -O1 -Wall -Wextra -Werror "$1/{}/{}.cpp" -o "$2/{}" \
    -DEXAMPLE_PICTURES="\"$3\"" $(pkg-config --cflags --libs tintorvanel) 2>"$2/{}.log" || { cat "$2/{}.log"; exit 255; }' \
    _ "$src/examples" "$work/examples-pc" "$pictures" || fail "examples build (pkg-config)"
for bin in "$work/examples" "$work/examples-pc"; do
  LD_LIBRARY_PATH="$libdir" python3 "$src/tests/examples/run_examples.py" "$bin" --data "$root/usr/share/tintorvanel" ||
    fail "the examples built in $(basename "$bin") did not draw what their scripts expect"
done
# An example takes the options the editor and the demo take, answered alike.
ex="$work/examples/palette_plasma"
[ -x "$ex" ] || fail "no palette_plasma among the examples built"
# example_case STATUS-WANTED TEXT-WANTED ARGS...
example_case() {
  local want=$1 text=$2 got=0; shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY LD_LIBRARY_PATH="$libdir" "$ex" "$@" >"$work/ex.out" 2>&1 || got=$?
  [ "$got" = "$want" ] && { [ -z "$text" ] || grep -qF -- "$text" "$work/ex.out"; } ||
    { cat "$work/ex.out"; fail "palette_plasma $*: status $got, not $want with '$text'"; }
}
example_case 2 "palette_plasma: unknown option '--sacle'; did you mean --scale?" --sacle 2
example_case 2 "palette_plasma: --scale takes a number from 1 to 8, not '12'" --scale=12
example_case 2 "Try '$ex --help'." --capture bogus
example_case 0 "palette_plasma 0.8.0" --version
example_case 0 "--record-script FILE" --help
example_case 1 "xvfb-run -a $ex --scale 4" --scale 4
example_case 0 "" --check --script "$src/examples/palette_plasma/script.txt"
[ ! -s "$work/ex.out" ] || { cat "$work/ex.out"; fail "palette_plasma --check said something of a good script"; }
echo "an example takes the shared options, with the same messages and statuses"
LD_LIBRARY_PATH="$libdir" ctest --test-dir "$work/examples" --output-on-failure >"$work/ctest.log" 2>&1 ||
  { cat "$work/ctest.log"; fail "the examples' GoogleTests"; }
grep -q "tests passed" "$work/ctest.log" && [ "$(grep -c 'Passed' "$work/ctest.log")" -ge 5 ] ||
  { cat "$work/ctest.log"; fail "the examples' GoogleTests did not run"; }
# And each in a real window, on an X server of its own: the window comes up
# with the program's name and Esc ends the program.
if command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1; then
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
  for i in $(seq 150); do grep -q '[0-9]' "$work/display" && break; sleep 0.1; done
  grep -q '[0-9]' "$work/display" || fail "Xvfb did not start"
  DISPLAY=":$(tr -dc '0-9' <"$work/display")" LD_LIBRARY_PATH="$libdir" \
    python3 "$src/tests/examples/run_examples.py" "$work/examples" --window || fail "an example did not run in a window"
else
  fail "Xvfb and xdotool are needed (scripts/deps.sh)"
fi
echo "examples built against the installed package (CMake and pkg-config), ran and drew what they should"

# sound_dma (its script checks the WAV sample it plays) also takes a VOC
# file, made by the installed tvsound: its recording holds exactly the same
# samples, silence around them.
LD_LIBRARY_PATH="$libdir" "$root/usr/bin/tvsound" --out "$work/sample.voc" || fail "tvsound --out sample.voc"
mkdir -p "$work/voc"
(cd "$work/voc" && env -u BLASTER LD_LIBRARY_PATH="$libdir" "$work/examples/sound_dma" "$work/sample.voc" \
   --script "$src/examples/sound_dma/script.txt") || fail "sound_dma did not run on sample.voc"
python3 - "$work/voc/sound_dma.wav" "$root/usr/share/tintorvanel/sample.wav" <<'PYTHON' || fail "the recording of sample.voc is not the sample"
import struct, sys
def samples(path):
    b = open(path, "rb").read()
    assert b[:4] == b"RIFF" and b[36:40] == b"data", path
    return struct.unpack("<I", b[24:28])[0], b[44:44 + struct.unpack("<I", b[40:44])[0]]
rate, played = samples(sys.argv[1])
_, sample = samples(sys.argv[2])
at = played.find(sample)
assert rate == 11111 and at >= 0, (rate, at)
assert played[:at].count(0x80) == at and played[at + len(sample):].count(0x80) == len(played) - at - len(sample)
PYTHON
echo "sound_dma played the installed tool's sample from a VOC file exactly"

if [ "$(id -u)" -eq 0 ] && [ "${TV_SKIP_DPKG:-0}" != 1 ]; then
  if dpkg-query -W tintorvanel >/dev/null 2>&1; then
    echo "a tintorvanel package is installed already; skipping dpkg install/remove"
  else
    dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
    (cd "$run" && tintorvanel --version) >/dev/null || { dpkg -r tintorvanel >/dev/null 2>&1; fail "installed tintorvanel does not start"; }
    dpkg -r tintorvanel >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r"; }
    [ ! -e /usr/bin/tintorvanel ] && [ ! -e /usr/share/tintorvanel ] || fail "files left behind after removal"
    echo "dpkg installed and removed the package cleanly"
  fi
fi
echo PASS
