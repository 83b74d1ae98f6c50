#!/usr/bin/env bash
# The launcher ./tintorvanel as users meet it, in a tree of its own: the
# launcher, its package list and a build/ holding the built program and
# picture maker (copied from BUILD_DIR).
#
#   - Refused options, a missing or bad script and a missing display end the
#     launcher with the program's message and status before anything is
#     written: the directory it ran in stays empty.
#   - A good headless run draws the three pictures there and runs to its end;
#     the program's console text reaches the terminal only with --console,
#     then as lines that end.
#   - --help lists the launcher's own options; the message without a display
#     names the command as it was typed; --web refuses a --port without a
#     number with a message.
#   - The program gets BLASTER=A220 I5 D1 when the user has none, and the
#     user's own otherwise (an empty one: no card): the demo, run headless
#     through the launcher to its sound-card screen, says which and plays its
#     chime, or does not.
#   - As another user (nobody, through setpriv; needs root, skipped otherwise)
#     who may read the tree but not write build/, the built program runs; in
#     a folder that user may not write it starts with the pictures of
#     build/pictures, the launcher says once why saves will fail there, and a
#     save shows "Save failed!" with the reason on the terminal (--console).
#   - --web --host serves on the address given, with a warning of what that
#     exposes.
#
#   tests/e2e/e2e_launcher.sh BUILD_DIR
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: e2e_launcher.sh BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "e2e_launcher: FAIL: $*"; exit 1; }

tree="$work/tree"
mkdir -p "$tree/scripts" "$tree/build/editor" "$tree/build/tools" "$tree/build/demo" "$tree/build/pictures"
cp "$src/tintorvanel" "$tree/" && cp "$src/scripts/deps.sh" "$tree/scripts/" &&
  cp "$build/editor/tintorvanel" "$tree/build/editor/" && cp "$build/tools/tvpics" "$tree/build/tools/" &&
  cp "$build/tools/tvsound" "$tree/build/tools/" &&
  cp "$build/demo/tintorvanel-demo" "$tree/build/demo/" &&
  "$build/tools/tvpics" --out "$tree/build/pictures" >/dev/null ||
  fail "cannot set up the launcher's tree"

cat >"$work/good.txt" <<'SCRIPT'
wait 5 frames
key Space
wait 10 frames
key q
wait 3 frames
key Space
wait 20 frames
end
SCRIPT
printf 'wait 5 frames\nmove 400 10\n' >"$work/bad.txt"
# A save through the icon and a typed name (the prompt is console text).
cat >"$work/save.txt" <<'SCRIPT'
wait 5 frames
key Space
wait 30 frames
click left 230 10
type FULL
key Enter
wait 5 frames
key q
wait 3 frames
key Space
wait 20 frames
end
SCRIPT
chmod -R a+rX "$work"

# run_in DIR STATUS-WANTED ARGS...: the launcher's status must be the one wanted.
run_in() {
  local dir=$1 want=$2; shift 2
  local got=0
  (cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY bash "$tree/tintorvanel" "$@") >"$work/out.txt" 2>&1 || got=$?
  [ "$got" = "$want" ] || { cat "$work/out.txt"; fail "'$*' ended with status $got, not $want"; }
}

# Each refused run, in an empty directory of its own.
refused=(
  "2|--scale 0"
  "2|--scale 9"
  "2|--scale=x"
  "2|--bogus"
  "2|--sacle 2"
  "2|--headless"
  "2|--script $work/bad.txt"
  "2|--headless --script $work/missing.txt"
  "2|--headless --script $work/bad.txt"
  "2|--headless --script $work"
  "2|--record-script $work/none/s.script"
  "2|--web --port"
  "2|--web --port x"
  "2|--web --host"
  "2|--web --host="
  "2|--demo --web --bogus"
  "1|"
  "1|--scale 4 --fullscreen"
  "1|--check"
  "0|--check --headless --script $work/good.txt"
  "0|--help"
)
n=0
for c in "${refused[@]}"; do
  want=${c%%|*}
  read -r -a args <<<"${c#*|}"
  n=$((n + 1))
  dir="$work/run$n"
  mkdir "$dir"
  run_in "$dir" "$want" "${args[@]}"
  [ -z "$(ls -A "$dir")" ] || fail "'${args[*]}' left files behind: $(ls -A "$dir")"
done
echo "refused options, scripts and a missing display leave nothing behind ($n cases)"

# A session script the window could not write is refused before the
# pictures are drawn, a display there or not.
mkdir "$work/rec"
got=0
(cd "$work/rec" && env -u WAYLAND_DISPLAY DISPLAY=:97 bash "$tree/tintorvanel" --record-script "$work/none/s.script") \
  >"$work/out.txt" 2>&1 || got=$?
[ "$got" = 2 ] || { cat "$work/out.txt"; fail "--record-script into a missing directory ended with status $got, not 2"; }
grep -q "cannot write the session script $work/none/s.script" "$work/out.txt" || { cat "$work/out.txt"; fail "no message for --record-script"; }
[ -z "$(ls -A "$work/rec")" ] || fail "--record-script into a missing directory left $(ls -A "$work/rec")"
echo "a session script that cannot be written is refused before anything is written"

mkdir "$work/msg"
run_in "$work/msg" 2 --web --port
grep -q -- "--port needs a number" "$work/out.txt" || { cat "$work/out.txt"; fail "--web --port: no message"; }
run_in "$work/msg" 1
grep -qF "$tree/tintorvanel --headless --script FILE" "$work/out.txt" ||
  { cat "$work/out.txt"; fail "without a display the message does not name the command as typed"; }
grep -qF "xvfb-run -a $tree/tintorvanel" "$work/out.txt" || { cat "$work/out.txt"; fail "no xvfb-run suggestion as typed"; }
# The suggestion keeps the options typed; the demo says the same, and no
# more than that (no line from a display library looking for one).
run_in "$work/msg" 1 --scale 2 --capture raw
grep -qF "xvfb-run -a $tree/tintorvanel --scale 2 --capture raw" "$work/out.txt" ||
  { cat "$work/out.txt"; fail "the xvfb-run suggestion leaves out the options typed"; }
(cd "$work/msg" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR "$tree/build/demo/tintorvanel-demo" --scale 2) \
  >"$work/out.txt" 2>&1
got=$?
[ "$got" = 1 ] && grep -qF "xvfb-run -a $tree/build/demo/tintorvanel-demo --scale 2" "$work/out.txt" &&
  [ "$(wc -l <"$work/out.txt")" = 2 ] ||
  { cat "$work/out.txt"; fail "the demo without a display: status $got, not the two lines of the editor's kind"; }
run_in "$work/msg" 2 --sacle 2
grep -qF "unknown option '--sacle'; did you mean --scale?" "$work/out.txt" || { cat "$work/out.txt"; fail "no suggestion for --sacle"; }
run_in "$work/msg" 0 --help
for opt in --demo --web --port --host --console --headless --record-script --check --version --script-help; do
  grep -q -- "$opt" "$work/out.txt" || { cat "$work/out.txt"; fail "--help does not list $opt"; }
done
echo "--help lists the launcher's options; messages name the command as typed"

mkdir "$work/good" "$work/good2"
run_in "$work/good" 0 --headless --script "$work/good.txt"
run_in "$work/good2" 0 --script="$work/good.txt"
for f in TNTitle.pcx menu.pcx eyes.pcx; do
  [ -s "$work/good/$f" ] || fail "a good run did not draw $f"
  [ -s "$work/good2/$f" ] || fail "a good run with --script=FILE alone did not draw $f"
done
echo "a good headless run draws the pictures and runs to its end"

# The demo to its sound-card screen (the keys wait in the keyboard buffer
# while the screens before it run), its chime recorded, then past the music
# screen to its end; its console text (what it says of the card) shown with
# --console.
{
  for _ in $(seq 14); do printf 'key Enter\nwait 1 frames\n'; done
  printf 'record chime.wav card\nwait 2400 frames\nstop\nkey Enter\nwait 5 frames\nkey Enter\nwait 5 frames\nkey Enter\nwait 20 frames\nend\n'
} >"$work/demo.txt"
# blaster_case NAME BLASTER-OR-"unset" WANTED-LINE CHIME(yes|no)
blaster_case() {
  local dir="$work/demo-$1"
  mkdir "$dir"
  if [ "$2" = unset ]; then
    (cd "$dir" && env -u DISPLAY -u BLASTER bash "$tree/tintorvanel" --demo --headless --script "$work/demo.txt" --console) >"$work/out.txt" 2>&1
  else
    (cd "$dir" && env -u DISPLAY BLASTER="$2" bash "$tree/tintorvanel" --demo --headless --script "$work/demo.txt" --console) >"$work/out.txt" 2>&1
  fi || { cat "$work/out.txt"; fail "the demo ($1) did not run to its end"; }
  grep -qF -- "$3" "$work/out.txt" || { cat "$work/out.txt"; fail "the demo ($1) does not say '$3'"; }
  local loud
  loud=$(python3 -c "import sys; d = open(sys.argv[1], 'rb').read()[44:]; print(sum(abs(v - 128) > 8 for v in d))" "$dir/chime.wav")
  if [ "$4" = yes ]; then [ "$loud" -gt 1000 ] || fail "the demo ($1) played no chime"
  else [ "$loud" = 0 ] || fail "the demo ($1) played sound without a card"; fi
}
blaster_case unset unset "BLASTER=A220 I5 D1" yes
blaster_case own "A240 I7 D3" "I/O base address  240h" yes
blaster_case empty "" "No settings: no sound" no
echo "the program gets BLASTER=A220 I5 D1 unless the user gives one (an empty one: no card)"

# The console's text (the save prompt) only when asked, and then in lines.
mkdir "$work/quiet" "$work/console"
cp "$work/good/"*.pcx "$work/quiet/" && cp "$work/good/"*.pcx "$work/console/"
run_in "$work/quiet" 0 --headless --script "$work/save.txt"
[ -s "$work/quiet/FULL.NSI" ] || fail "the save script saved nothing"
! grep -q "S:" "$work/out.txt" || { cat "$work/out.txt"; fail "console text shown unasked"; }
run_in "$work/console" 0 --headless --script "$work/save.txt" --console
grep -qx "S:FULL" "$work/out.txt" || { cat -A "$work/out.txt"; fail "--console: the prompt is not a line of its own"; }
[ -z "$(tail -c 1 "$work/out.txt")" ] || { cat -A "$work/out.txt"; fail "--console: no newline at the end"; }
echo "console text reaches the terminal only with --console, in whole lines"

# --web with --demo, in either order: the pages served (built here by a
# stand-in for the web build, which has tests of its own), the demo's
# address printed first.
. "$src/scripts/deps.sh"
if [ -n "$(tv_missing_packages web)" ]; then
  echo "skipped: --web needs the packages $(tv_missing_packages web | tr '\n' ' ')"
else
  cp "$src/scripts/serve-web.py" "$tree/scripts/"
  cat >"$tree/scripts/build-web.sh" <<'STUB'
#!/usr/bin/env bash
mkdir -p "$1/www" && echo editor >"$1/www/index.html" && echo demo >"$1/www/demo.html"
STUB
  chmod +x "$tree/scripts/build-web.sh"
  for order in "--demo --web" "--web --demo"; do
    read -r -a args <<<"$order"
    (cd "$work" && exec bash "$tree/tintorvanel" "${args[@]}" --port 0) >"$work/serve.out" 2>"$work/serve.err" &
    server=$!
    for _ in $(seq 100); do [ -s "$work/serve.out" ] && break; sleep 0.1; done
    first=$(head -n 1 "$work/serve.out")
    url=$(echo "$first" | grep -o 'http://127.0.0.1:[0-9]*/demo.html')
    page=$(python3 -c 'import sys, urllib.request; print(urllib.request.urlopen(sys.argv[1], timeout=10).read().decode().strip())' "$url" 2>&1)
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    [ -n "$url" ] || { cat "$work/serve.out" "$work/serve.err"; fail "'$order': the demo's address does not come first"; }
    [ "$page" = demo ] || fail "'$order': $url gave '$page'"
  done
  echo "--web with --demo, in either order, serves the pages and prints the demo's address first"

  # Another address: served there, with a warning of what that exposes.
  (cd "$work" && exec bash "$tree/tintorvanel" --web --host 0.0.0.0 --port 0) >"$work/serve.out" 2>"$work/serve.err" &
  server=$!
  for _ in $(seq 100); do [ -s "$work/serve.out" ] && break; sleep 0.1; done
  port=$(head -n 1 "$work/serve.out" | grep -o ':[0-9][0-9]*/' | tr -d ':/')
  page=$(python3 -c 'import sys, urllib.request; print(urllib.request.urlopen(sys.argv[1], timeout=10).read().decode().strip())' "http://127.0.0.1:$port/demo.html" 2>&1)
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  [ "$page" = demo ] || { cat "$work/serve.out" "$work/serve.err"; fail "--host 0.0.0.0: the page was not served ($page)"; }
  grep -q "warning: listening on 0.0.0.0" "$work/serve.err" && grep -q "can read every file" "$work/serve.err" ||
    { cat "$work/serve.err"; fail "--host 0.0.0.0 gives no warning of what it exposes"; }
  ! grep -q "warning" <(cd "$work" && timeout 5 bash "$tree/tintorvanel" --web --port 0 2>&1 >/dev/null) ||
    fail "the default address gives a warning"
  echo "--web --host serves on another address, with a warning"

  # What the launcher brings up to date in a build of the user's own (a
  # stand-in cmake notes it): tvsound too, for the window and for the pages,
  # whose gallery plays the sample it makes.
  mkdir "$work/fakebin"
  printf '#!/usr/bin/env bash
echo "$*" >>"%s"
' "$work/cmake.log" >"$work/fakebin/cmake"
  chmod +x "$work/fakebin/cmake"
  touch "$tree/build/CMakeCache.txt"
  (cd "$work" && PATH="$work/fakebin:$PATH" exec bash "$tree/tintorvanel" --web --port 0) >"$work/serve.out" 2>"$work/serve.err" &
  server=$!
  for _ in $(seq 100); do [ -s "$work/serve.out" ] && break; sleep 0.1; done
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  (cd "$work" && PATH="$work/fakebin:$PATH" bash "$tree/tintorvanel" --headless --script "$work/good.txt") >/dev/null 2>&1
  rm -f "$tree/build/CMakeCache.txt"
  [ "$(grep -c -- '--target .*tvsound' "$work/cmake.log")" = 2 ] ||
    { cat "$work/cmake.log"; fail "the launcher does not build tvsound for the pages and the window"; }
  echo "the launcher builds tvsound for the window and for the pages' sample"

  # The first build says so; the demo's first build, after the editor's,
  # says it builds the demo (the stand-in cmake builds nothing, so each run
  # stops after its line).
  mv "$tree/build/demo/tintorvanel-demo" "$work/demo.saved"
  touch "$tree/build/CMakeCache.txt"
  (cd "$work" && PATH="$work/fakebin:$PATH" bash "$tree/tintorvanel" --demo --headless --script "$work/good.txt") \
    >"$work/out.txt" 2>&1
  rm -f "$tree/build/CMakeCache.txt"
  grep -q "^Building the library demo (once" "$work/out.txt" && ! grep -q "Building Tintorvanel" "$work/out.txt" ||
    { cat "$work/out.txt"; fail "the demo's first build does not say it builds the demo"; }
  (cd "$work" && PATH="$work/fakebin:$PATH" bash "$tree/tintorvanel" --demo --headless --script "$work/good.txt") \
    >"$work/out.txt" 2>&1
  grep -q "^Building Tintorvanel (once)" "$work/out.txt" || { cat "$work/out.txt"; fail "the first build does not say so"; }
  mv "$work/demo.saved" "$tree/build/demo/tintorvanel-demo"
  echo "the first build and the demo's first build each say what they build"
fi

if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null 2>&1; then
  echo "skipped: running as another user needs root and setpriv"
  exit 0
fi
# build/ as a build tree of root's: configured, with a log only root may write.
touch "$tree/build/CMakeCache.txt"
echo "root's build" >"$tree/build/tintorvanel-build.log"
chmod 644 "$tree/build/tintorvanel-build.log"
chmod 755 "$tree/build"
mkdir "$work/nobody"
chown 65534:65534 "$work/nobody"
got=0
(cd "$work/nobody" && setpriv --reuid=65534 --regid=65534 --clear-groups \
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/nobody" TMPDIR="$work/nobody" \
  bash "$tree/tintorvanel" --headless --script "$work/good.txt") >"$work/out.txt" 2>&1 || got=$?
[ "$got" = 0 ] || { cat "$work/out.txt"; fail "another user's run ended with status $got"; }
grep -q "Permission denied" "$work/out.txt" && { cat "$work/out.txt"; fail "another user's run met 'Permission denied'"; }
[ "$(cat "$tree/build/tintorvanel-build.log")" = "root's build" ] || fail "another user's run changed the build log"
for f in TNTitle.pcx menu.pcx eyes.pcx; do
  [ -s "$work/nobody/$f" ] || fail "another user's run did not draw $f"
done
echo "another user who may not write build/ runs the built program"

# A folder that user may not write: the pictures come from build/pictures,
# one line says why saving fails, and a save says "Save failed!" with the
# reason on the terminal.
mkdir "$work/readonly"
chmod 755 "$work/readonly"
# The save script, with time for the failure's message to show and go.
sed 's/^key Enter$/key Enter\nwait 100 frames/' "$work/save.txt" >"$work/save-fails.txt"
chmod a+r "$work/save-fails.txt"
got=0
(cd "$work/readonly" && setpriv --reuid=65534 --regid=65534 --clear-groups \
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/nobody" TMPDIR="$work/nobody" \
  bash "$tree/tintorvanel" --headless --script "$work/save-fails.txt" --console) >"$work/out.txt" 2>&1 || got=$?
[ "$got" = 0 ] || { cat "$work/out.txt"; fail "the run in a folder it may not write ended with status $got"; }
[ -z "$(ls -A "$work/readonly")" ] || fail "the run in a read-only folder wrote $(ls -A "$work/readonly")"
grep -q "cp: " "$work/out.txt" && { cat "$work/out.txt"; fail "a raw cp message in a read-only folder"; }
[ "$(grep -c "cannot be written" "$work/out.txt")" = 1 ] ||
  { cat "$work/out.txt"; fail "the launcher does not say once that the folder cannot be written"; }
grep -q "saving a canvas will fail here" "$work/out.txt" || { cat "$work/out.txt"; fail "no word of saves failing"; }
grep -qF "Save failed!" "$work/out.txt" || { cat "$work/out.txt"; fail "the save did not show 'Save failed!'"; }
grep -qF "could not save FULL.NSI: Permission denied" "$work/out.txt" ||
  { cat "$work/out.txt"; fail "the reason of the failed save is not on the terminal"; }
echo "in a folder it may not write the program starts with build/pictures and says why saves fail"

# Without build/pictures, and no way to draw them there, the launcher says
# so plainly and stops.
mv "$tree/build/pictures" "$work/pictures.saved"
got=0
(cd "$work/readonly" && setpriv --reuid=65534 --regid=65534 --clear-groups \
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/nobody" TMPDIR="$work/nobody" \
  bash "$tree/tintorvanel" --headless --script "$work/good.txt") >"$work/out.txt" 2>&1 || got=$?
mv "$work/pictures.saved" "$tree/build/pictures"
[ "$got" = 1 ] && grep -q "there are no pictures in $tree/build/pictures" "$work/out.txt" ||
  { cat "$work/out.txt"; fail "without pictures to start from in a read-only folder: status $got"; }
echo "without build/pictures a read-only folder gets a plain message"
echo "e2e_launcher: PASS"
