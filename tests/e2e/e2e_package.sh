#!/usr/bin/env bash
# The two Debian packages, as users meet them.
#
#   tests/e2e/e2e_package.sh BUILD_DIR [WEB_BUILD_DIR]
#
# cpack makes tintorvanel (run time) and libtintorvanel-dev (development;
# with WEB_BUILD_DIR, an emscripten build, its web library too), each with
# the files it must hold and no file of the other's, and lintian finds no
# error in either. Then:
#
# 1. Unpacked into a scratch root: the installed program runs headless from
#    an empty directory (finding its pictures in the installed data
#    directory) and paints; the examples build against the root with
#    find_package and with pkg-config, run under their scripts and in a
#    window; sound_dma also plays the installed tvsound's sample from a VOC
#    file into a headless recording that must hold exactly its samples.
# 2. As root, on a clean Debian made with debootstrap from the mirror this
#    machine's apt uses (kept in BUILD_DIR/package-chroot/ between runs,
#    downloads cached there too), holding nothing of ours: both packages
#    installed with apt, which must bring every -dev package the CMake
#    package and the .pc need; there the installed examples are built with
#    CMake and checked by the installed tvcheck against their installed
#    scripts, their GoogleTests run, a program built with pkg-config starts
#    and passes its script, the editor paints headless, and a small game of
#    one's own (tests/e2e/ship_game) makes its own .deb with
#    tintorvanel_ship, which installs and runs from anywhere with its data
#    found; with WEB_BUILD_DIR, emscripten is installed there too and the
#    game's page and one-file page are built against the packaged web
#    library, then shown in headless Chromium here (tests/web/ship-page.mjs),
#    and a program's headless session (tests/web/headless_node) is built
#    against it and run with node;
#    and the installed tutorial is run there as written, from an empty folder
#    (tests/e2e/tutorial.py --installed: its window under an Xvfb of the
#    chroot, its script, GoogleTest and GIF steps, its page), the page it
#    made then started in headless Chromium here (tests/web/tutorial-page.mjs).
#    Last, both packages are removed and leave nothing behind.
#
# TV_PACKAGE_CHROOT=0 skips step 2 (it needs root and the Debian mirror).
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: e2e_package.sh BUILD_DIR [WEB_BUILD_DIR]}" && pwd)
web=${2:+$(cd "$2" && pwd)}
work=$(mktemp -d)
cleanup() {
  [ -n "${xvfb_pid:-}" ] && { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
jobs=${TV_JOBS:-4}

# --- the packages --------------------------------------------------------------
if [ -n "$web" ]; then
  cmake --install "$web" --prefix "$work/web-install" >"$work/web-install.log" 2>&1 ||
    { cat "$work/web-install.log"; fail "installing the web build"; }
  export TV_PACKAGE_WEB="$work/web-install"
fi
(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
unset TV_PACKAGE_WEB
run_deb=$(ls "$work"/pkg/tintorvanel_*.deb 2>/dev/null | head -1)
dev_deb=$(ls "$work"/pkg/libtintorvanel-dev_*.deb 2>/dev/null | head -1)
[ -f "$run_deb" ] && [ -f "$dev_deb" ] || fail "cpack did not make both packages: $(ls "$work/pkg")"
echo "packages: $(basename "$run_deb") $(basename "$dev_deb")"

field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$dev_deb" Depends | grep -o "tintorvanel (= $(field "$run_deb" Version))")" ] ||
  fail "libtintorvanel-dev does not depend on this tintorvanel: $(field "$dev_deb" Depends)"
for p in libsdl2-dev libpng-dev libgif-dev libboost-context-dev libadplug-dev pkg-config; do
  field "$dev_deb" Depends | tr ',' '\n' | grep -qx " *$p" || fail "libtintorvanel-dev does not depend on $p"
done
# What each holds (paths in /usr; lib/ or lib/<triplet>/).
has() { # PACKAGE-LISTING PATH-REGEX
  grep -Eq "^\./usr/$2\$" "$1" || fail "$(basename "$1" .list) lacks usr/$2"
}
dpkg-deb -c "$run_deb" | awk '{print $6}' | sed 's|/$||' >"$work/tintorvanel.list"
dpkg-deb -c "$dev_deb" | awk '{print $6}' | sed 's|/$||' >"$work/libtintorvanel-dev.list"
L='lib(/[a-z0-9_]+-linux-gnu)?'
for f in bin/tintorvanel bin/tintorvanel-demo bin/tvpics bin/tvsound bin/tvtune bin/nsi2png bin/png2nsi bin/pcx2png \
         bin/png2pcx "$L/libtintorvanel\.so\.[0-9]+\.[0-9]+\.[0-9]+" "$L/libtintorvanel\.so\.[0-9]+" \
         share/tintorvanel/TNTitle.pcx share/tintorvanel/menu.pcx share/tintorvanel/eyes.pcx \
         share/tintorvanel/sample.wav share/tintorvanel/tune.imf share/applications/tintorvanel.desktop \
         share/man/man1/tintorvanel.1.gz share/man/man1/tvsound.1.gz share/icons/hicolor/64x64/apps/tintorvanel.png \
         share/doc/tintorvanel/copyright share/doc/tintorvanel/changelog.gz; do
  has "$work/tintorvanel.list" "$f"
done
for f in include/gamelib/graph1.h include/gamelib/keys.h include/vpc/dos.h include/vpc/files.h include/vpc/wav.h \
         "$L/libtintorvanel\.a" "$L/libtintorvanel\.so" "$L/pkgconfig/tintorvanel\.pc" \
         "$L/cmake/Tintorvanel/TintorvanelConfig\.cmake" "$L/cmake/Tintorvanel/TintorvanelShip\.cmake" \
         bin/tvcheck share/man/man1/tvcheck.1.gz share/tintorvanel/romfont.txt \
         share/doc/tintorvanel/api/index.html share/doc/tintorvanel/api.md share/doc/tintorvanel/tutorial.md \
         share/doc/tintorvanel/examples.md share/doc/tintorvanel/examples/CMakeLists.txt \
         share/doc/tintorvanel/examples/sprites_walk/sprites_walk.cpp \
         share/doc/tintorvanel/examples/sprites_walk/script.txt share/doc/tintorvanel/examples/sprites_walk/sprites_walk.gif \
         share/doc/tintorvanel/demo/demo.cpp share/doc/libtintorvanel-dev/copyright; do
  has "$work/libtintorvanel-dev.list" "$f"
done
if [ -n "$web" ]; then
  for f in lib/tintorvanel-web/lib/libtintorvanel.a lib/tintorvanel-web/include/vpc/browser.h \
           lib/tintorvanel-web/include/vpc/headless.h lib/tintorvanel-web/include/vpc/script.h \
           lib/tintorvanel-web/include/vpc/wav.h lib/tintorvanel-web/share/tintorvanel/web/node/node_files.js \
           lib/tintorvanel-web/lib/cmake/Tintorvanel/TintorvanelConfig.cmake \
           lib/tintorvanel-web/lib/cmake/Tintorvanel/TintorvanelShip.cmake \
           lib/tintorvanel-web/share/tintorvanel/web/shell.html; do
    has "$work/libtintorvanel-dev.list" "$f"
  done
fi
# No file in both (directories may be shared).
both=$(comm -12 <(sort "$work/tintorvanel.list") <(sort "$work/libtintorvanel-dev.list") | while read -r p; do
  dpkg-deb -c "$run_deb" | awk '{print $1, $6}' | grep -q "^-.* $p\$" && echo "$p"; done || true)
[ -z "$both" ] || fail "files in both packages: $both"
# Every file the headers' examples name (share/doc/tintorvanel/...) is installed.
named=$(grep -rhoE 'share/doc/tintorvanel/[^ ,;:)`]+' "$src/gamelib/include" "$src/vpc/include" | sed 's|[./]*$||' | sort -u)
[ "$(echo "$named" | wc -l)" -ge 8 ] || fail "the headers name too few installed examples: $named"
missing=$(for f in $named; do grep -qx "./usr/$f" "$work/libtintorvanel-dev.list" || echo "$f"; done)
[ -z "$missing" ] || fail "the headers' examples are not installed: $missing"
if command -v lintian >/dev/null 2>&1; then
  lintian --tag-display-limit 0 "$run_deb" "$dev_deb" >"$work/lintian.log" 2>&1 || true
  if grep -q '^E: ' "$work/lintian.log"; then grep '^E: ' "$work/lintian.log"; fail "lintian found errors"; fi
  echo "lintian: no errors ($(grep -c '^W: ' "$work/lintian.log" || true) warnings)"
else
  fail "lintian is needed (scripts/deps.sh)"
fi

# --- 1. unpacked into a scratch root -------------------------------------------
root="$work/root"
dpkg-deb -x "$run_deb" "$root"
dpkg-deb -x "$dev_deb" "$root"
libdir=$(dirname "$(find "$root/usr/lib" -name 'libtintorvanel.so*' | head -1)")

# The installed program, from an empty directory: paint a dab, save it, quit.
empty="$work/empty"
mkdir -p "$empty"
cat >"$work/paint.txt" <<'SCRIPT'
wait 5 frames
key Space
wait 10 frames
move 150 100
down left
wait 3 frames
up left
wait 3 frames
shot painted.png
key q
wait 3 frames
key Space
wait 20 frames
end
#> pixel painted.png 149 99 black -- the medium brush at (150, 100) paints (148..149, 98..99)
#> pixel painted.png 150 100 white -- on the white canvas
SCRIPT
(cd "$empty" && "$root/usr/bin/tintorvanel" --headless --script "$work/paint.txt") || fail "installed program did not run to its end"
rm -f "$empty/painted.png"
[ -z "$(ls -A "$empty")" ] || fail "the program left files in the directory it started in: $(ls -A "$empty")"
# The installed tvcheck runs it under the same script and checks its "#>" lines.
python3 "$root/usr/bin/tvcheck" "$root/usr/bin/tintorvanel" "$work/paint.txt" -- --headless >"$work/tvcheck.log" 2>&1 ||
  { cat "$work/tvcheck.log"; fail "tvcheck on the installed program"; }
sed 's/149 99 black/149 99 white/' "$work/paint.txt" >"$work/paint-wrong.txt"
if python3 "$root/usr/bin/tvcheck" "$root/usr/bin/tintorvanel" "$work/paint-wrong.txt" -- --headless >"$work/tvcheck.log" 2>&1; then
  fail "tvcheck passed a wrong check"
fi
echo "installed program ran headless from an empty directory and painted (tvcheck agrees)"

# The examples, built as an outside user builds them: with the CMake package
# (examples/CMakeLists.txt, their GoogleTests included) and with pkg-config;
# each then runs headless under its script, which checks what it drew.
cmake -S "$src/examples" -B "$work/examples" -DCMAKE_PREFIX_PATH="$root/usr" -DEXAMPLES_WERROR=ON \
  -DCMAKE_BUILD_TYPE=Release >"$work/examples.log" 2>&1 &&
  cmake --build "$work/examples" -j"$jobs" >>"$work/examples.log" 2>&1 || { cat "$work/examples.log"; fail "examples build (CMake)"; }
export PKG_CONFIG_PATH="$(dirname "$(find "$root/usr/lib" -name tintorvanel.pc | head -1)")"
pictures=$(pkg-config --variable=picturedir tintorvanel)
[ -f "$pictures/TNTitle.pcx" ] || fail "pkg-config's picturedir ($pictures) lacks the pictures"
mkdir -p "$work/examples-pc"
for d in "$src"/examples/*/; do
  name=$(basename "$d")
  [ -f "$d/$name.cpp" ] && echo "$name"
done | xargs -P"$jobs" -I{} sh -c 'c++ -std=c++20 -O1 -Wall -Wextra -Werror "$1/{}/{}.cpp" -o "$2/{}" \
    -DEXAMPLE_PICTURES="\"$3\"" $(pkg-config --cflags --libs tintorvanel) 2>"$2/{}.log" || { cat "$2/{}.log"; exit 255; }' \
    _ "$src/examples" "$work/examples-pc" "$pictures" || fail "examples build (pkg-config)"
# The pkg-config route gives a program that starts without LD_LIBRARY_PATH
# (a run path to the prefix's library).
(cd "$empty" && env -u LD_LIBRARY_PATH "$work/examples-pc/tutorial_first" --script "$src/examples/tutorial_first/script.txt" \
   >/dev/null 2>"$work/pc-run.log") || { cat "$work/pc-run.log"; fail "a program built with pkg-config does not start"; }
rm -rf "${empty:?}"/*
LD_LIBRARY_PATH="$libdir" python3 "$src/tests/examples/run_examples.py" "$work/examples" --data "$root/usr/share/tintorvanel" ||
  fail "the examples built with CMake did not draw what their scripts expect"
python3 "$src/tests/examples/run_examples.py" "$work/examples-pc" --data "$root/usr/share/tintorvanel" ||
  fail "the examples built with pkg-config did not draw what their scripts expect"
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
  # -noreset: a server that resets as its last client leaves drops one that
  # connects meanwhile (a program starting while xdotool looks for it).
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for i in $(seq 150); do grep -q '[0-9]' "$work/display" && break; sleep 0.1; done
  grep -q '[0-9]' "$work/display" || fail "Xvfb did not start"
  DISPLAY=":$(tr -dc '0-9' <"$work/display")" LD_LIBRARY_PATH="$libdir" \
    python3 "$src/tests/examples/run_examples.py" "$work/examples" --window || fail "an example did not run in a window"
else
  fail "Xvfb and xdotool are needed (scripts/deps.sh)"
fi
echo "examples built against the unpacked packages (CMake and pkg-config), ran and drew what they should"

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

# tintorvanel_ship refuses what it cannot ship, saying what and why, at
# configure time.
game_src="$src/tests/e2e/ship_game"
while IFS='|' read -r why edit; do
  mkdir -p "$work/bad-game"
  cp "$game_src"/* "$work/bad-game/"
  sed -i "$edit" "$work/bad-game/CMakeLists.txt"
  if cmake -S "$work/bad-game" -B "$work/bad-game/build" -DCMAKE_PREFIX_PATH="$root/usr" >"$work/bad.log" 2>&1; then
    fail "tintorvanel_ship took what '$edit' made"
  fi
  # (CMake wraps long messages: read the log as one line.)
  tr -s ' \n' ' ' <"$work/bad.log" | grep -q "$why" ||
    { cat "$work/bad.log"; fail "tintorvanel_ship after '$edit' did not say '$why'"; }
  rm -rf "$work/bad-game"
done <<'CASES'
no data file [^ ]*/missing.pcx|s/^  DATA greeting.txt/  DATA greeting.txt missing.pcx/
is no Debian package name|s/^tintorvanel_ship(hello_ship/tintorvanel_ship(hello_ship PACKAGE Hello_Ship/
unknown arguments FLAVOUR|s/^tintorvanel_ship(hello_ship/tintorvanel_ship(hello_ship FLAVOUR sweet/
no target hello_shop|s/^tintorvanel_ship(hello_ship/tintorvanel_ship(hello_shop/
CASES
echo "tintorvanel_ship refused a missing data file, a bad package name, an unknown argument and no such target"

# --- 2. a clean Debian ---------------------------------------------------------
if [ "${TV_PACKAGE_CHROOT:-1}" = 0 ]; then
  echo "TV_PACKAGE_CHROOT=0: the clean Debian is skipped"
  echo PASS
  exit 0
fi
[ "$(id -u)" -eq 0 ] || fail "installing the packages on a clean Debian needs root (or TV_PACKAGE_CHROOT=0)"
command -v debootstrap >/dev/null 2>&1 || fail "debootstrap is needed (scripts/deps.sh)"
# The mirror and release this machine's apt uses.
mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | sed -n 's/^URIs: *\([^ ]*\).*/\1/p' | grep -v security | head -1)
[ -n "$mirror" ] || mirror=$(sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) .*/\2/p' /etc/apt/sources.list 2>/dev/null | grep -v security | head -1)
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$mirror" ] && [ -n "$suite" ] || fail "cannot tell which Debian mirror and release apt uses"
cache="$build/package-chroot"
base="$cache/$suite"
mkdir -p "$cache/archives/partial"
if [ ! -f "$base/.made" ]; then
  echo "making a clean Debian $suite from $mirror (once, kept in $cache)"
  rm -rf "$base.tmp"
  debootstrap --variant=minbase --include=build-essential,cmake,pkg-config,libgtest-dev,ca-certificates \
    "$suite" "$base.tmp" "$mirror" >"$cache/debootstrap.log" 2>&1 || { tail -20 "$cache/debootstrap.log"; fail "debootstrap"; }
  touch "$base.tmp/.made"
  mv "$base.tmp" "$base"
fi
chroot_dir="$work/debian"
cp -a "$base" "$chroot_dir"
cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
t="$chroot_dir/tmp/t"
mkdir -p "$t"
cp "$run_deb" "$t/tintorvanel.deb"
cp "$dev_deb" "$t/libtintorvanel-dev.deb"
cp -r "$src/tests/e2e/ship_game" "$t/ship_game"
cp "$work/paint.txt" "$t/paint.txt"
cp "$src/tests/e2e/tutorial.py" "$t/tutorial.py"
cp -r "$src/tests/web/headless_node" "$t/headless_node"
page=0
[ -n "$web" ] && page=1
cat >"$t/inside.sh" <<INSIDE
#!/bin/bash
# Run inside the clean Debian, as its user would.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
fail() { echo "FAIL (clean Debian): \$*"; exit 1; }
cd /tmp/t
install() {
  apt-get install -y -q --no-install-recommends "\$@" >>apt.log 2>&1 ||
    { apt-get update -q >>apt.log 2>&1 && apt-get install -y -q --no-install-recommends "\$@" >>apt.log 2>&1; } ||
    { tail -30 apt.log; fail "apt-get install \$*"; }
}
[ -d /var/lib/apt/lists ] && ls /var/lib/apt/lists | grep -q Packages || apt-get update -q >>apt.log 2>&1
# Nothing of ours here but the two packages; apt brings what they depend on.
for f in /usr/include/gamelib /usr/include/SDL2/SDL.h /usr/include/png.h /usr/include/gif_lib.h; do
  [ ! -e "\$f" ] || fail "\$f is there before the packages"
done
install ./tintorvanel.deb ./libtintorvanel-dev.deb
for p in libsdl2-dev libpng-dev libgif-dev libboost-context-dev libadplug-dev; do
  dpkg-query -W -f='\${Status}' "\$p" | grep -q 'install ok installed' || fail "\$p was not brought in"
done
echo "both packages installed with what they depend on"

# The editor, headless, from an empty folder, checked by tvcheck.
mkdir empty && (cd empty && tvcheck tintorvanel /tmp/t/paint.txt -- --headless) || fail "the editor headless"

# The installed examples, built with CMake from the installed documentation,
# each checked by tvcheck against its installed script.
ex=/usr/share/doc/tintorvanel/examples
cmake -S \$ex -B examples -DCMAKE_BUILD_TYPE=Release -DEXAMPLES_WERROR=ON >examples.log 2>&1 &&
  cmake --build examples -j$jobs >>examples.log 2>&1 || { tail -40 examples.log; fail "the examples with CMake"; }
n=0
for d in \$ex/*/; do
  name=\$(basename \$d)
  [ -f \$d/\$name.cpp ] || continue
  tvcheck examples/\$name \$d/script.txt >>tvcheck.log 2>&1 || { cat tvcheck.log; fail "tvcheck \$name"; }
  n=\$((n + 1))
done
[ \$n -ge 20 ] || fail "only \$n examples"
ctest --test-dir examples --output-on-failure >ctest.log 2>&1 || { cat ctest.log; fail "the examples' GoogleTests"; }
echo "\$n installed examples built with CMake passed tvcheck; their GoogleTests passed"

# pkg-config, as the tutorial builds: a program that starts.
c++ -std=c++20 -O1 \$ex/tutorial_first/tutorial_first.cpp -o first-pc \$(pkg-config --cflags --libs tintorvanel) ||
  fail "a program with pkg-config"
tvcheck ./first-pc \$ex/tutorial_first/script.txt || fail "the pkg-config program under its script"

# A game of one's own: its .deb in one command, installed, run from anywhere.
cmake -S ship_game -B game -DCMAKE_BUILD_TYPE=Release >game.log 2>&1 &&
  cmake --build game --target hello_ship_deb -j$jobs >>game.log 2>&1 || { tail -30 game.log; fail "the game's .deb"; }
install ./game/hello-ship_1.2_amd64.deb
[ -f /usr/share/hello_ship/greeting.txt ] || fail "the game's data is not in /usr/share/hello_ship"
(cd / && tvcheck hello_ship /tmp/t/ship_game/script.txt) || fail "the installed game"
echo "the game's own .deb installed, and the game found its data"

if [ $page = 1 ]; then
  install emscripten
  export NODE_PATH=/usr/share/nodejs:/usr/lib/nodejs
  emcmake cmake -S ship_game -B game-web -DCMAKE_FIND_ROOT_PATH=/usr/lib/tintorvanel-web -DCMAKE_BUILD_TYPE=Release \
    >game-web.log 2>&1 && cmake --build game-web -j$jobs >>game-web.log 2>&1 || { tail -30 game-web.log; fail "the game's page"; }
  for f in hello_ship.html hello_ship.wasm hello_ship.data hello_ship-sw.js hello_ship-single.html; do
    [ -f game-web/www/\$f ] || fail "the page folder lacks \$f"
  done
  echo "the game's page and one-file page built against the packaged web library"

  # A program's headless session built against the packaged web library and
  # run with node: its script and its session see what they do natively
  # (tests/web/test_headless_node.py compares the files too).
  emcmake cmake -S headless_node -B headless-web -DCMAKE_FIND_ROOT_PATH=/usr/lib/tintorvanel-web \
    -DCMAKE_BUILD_TYPE=Release >headless-web.log 2>&1 && cmake --build headless-web >>headless-web.log 2>&1 ||
    { tail -30 headless-web.log; fail "a headless session against the web library"; }
  mkdir headless-run
  (cd headless-run && node ../headless-web/beeper.js ../headless_node/script.txt >../headless.out 2>&1) ||
    { cat headless.out; fail "the headless session under node"; }
  printf '%s\n' "script: status 7" "session: before Space, (12, 60) is 0" \
    "session: bars at (12, 60) (32, 60) (52, 60) (72, 60): 32 40 48 0" "session: frames 48, running 1" \
    "session: ended 1, status 7" | cmp -s - headless.out || { cat headless.out; fail "the headless session under node saw otherwise"; }
  for f in one.png two.png session.png script.gif script.wav session.wav; do
    [ -s headless-run/\$f ] || fail "the headless session under node wrote no \$f"
  done
  echo "a headless session built against the packaged web library ran under node"

  # The tutorial, as written, from an empty folder: its commands against the
  # packages in /usr, its window on an X server here, its page with the
  # emscripten installed above.
  install xvfb xdotool python3
  started=\$(date +%s)
  python3 tutorial.py --installed /usr/share/doc/tintorvanel /tmp/t/tutorial || fail "the tutorial"
  echo "the tutorial ran from start to end in \$((\$(date +%s) - started)) s"
fi

apt-get remove -y -q --purge hello-ship libtintorvanel-dev tintorvanel >>apt.log 2>&1 || fail "removing the packages"
left=\$(ls -d /usr/bin/tintorvanel /usr/bin/tvcheck /usr/share/tintorvanel /usr/share/doc/tintorvanel \
        /usr/include/gamelib /usr/lib/tintorvanel-web /usr/share/hello_ship 2>/dev/null || true)
[ -z "\$left" ] || fail "left behind after removal: \$left"
echo "removed, nothing left behind"
INSIDE
chmod +x "$t/inside.sh"
# A mount namespace of its own: /proc and the download cache are mounted for
# the run and go with it.
unshare --mount --fork bash -c '
  set -e
  mount -t proc proc "$1/proc"
  mount --bind "$2" "$1/var/cache/apt/archives"
  chroot "$1" /tmp/t/inside.sh' _ "$chroot_dir" "$cache/archives" || fail "on a clean Debian"
if [ "$page" = 1 ]; then
  "$src/tests/web/install.sh" --keep || fail "the page tests' node modules could not be installed"
  node "$src/tests/web/ship-page.mjs" "$t/game-web/www" hello_ship "Hello from the data file" ||
    fail "the game's page built on the clean Debian"
  node "$src/tests/web/tutorial-page.mjs" "$t/tutorial/first/build-web/www" ||
    fail "the tutorial's page built on the clean Debian"
fi
echo PASS
