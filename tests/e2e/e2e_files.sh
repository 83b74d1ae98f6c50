#!/usr/bin/env bash
# Saving and converting as a user meets it, with the real programs:
#   - the editor, run headless by a user who is not root, refuses to save over
#     a read-only canvas: "Save failed!" is shown (on its console, seen with
#     --console) and the file stays byte for
#     byte as it was; a canvas name that is a link is saved through and stays
#     a link;
#   - the converters keep an older output file whole on a full disk (a small
#     tmpfs in a mount namespace of its own; skipped with a message where
#     mounting is not allowed), refuse a read-only output and a directory, and
#     refuse a 69-byte PNG claiming 16384 x 16384 pixels with little memory
#     (ulimit -v) instead of trying to allocate a gigabyte.
# Every case also checks that no stray file is left behind.
#
#   tests/e2e/e2e_files.sh BUILD_DIR      (a build without sanitizers)
set -uo pipefail
build=$(cd "${1:?usage: e2e_files.sh BUILD_DIR}" && pwd)
editor="$build/editor/tintorvanel"
tools="$build/tools"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# The user the refusals are tried as: root may write any file.
if [ "$(id -u)" -eq 0 ]; then
    as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
    if ! as_user true 2>/dev/null; then
        echo "skipped: cannot run as user nobody (setpriv)"
        as_user() { "$@"; }
        unprivileged=no
    else
        unprivileged=yes
    fi
else
    as_user() { "$@"; }
    unprivileged=yes
fi

listing() { (cd "$1" && find . -printf '%p %y %m %l\n' | sort); }

# --- the editor ----------------------------------------------------------------------
run="$work/editor"
mkdir "$run" && chmod 777 "$run"
"$tools/tvpics" --out "$run" >/dev/null || fail "tvpics"
head -c 52480 /dev/urandom >"$run/RO.NSI"
chmod 444 "$run/RO.NSI"
cp "$run/RO.NSI" "$work/RO.ref"
mkdir "$run/art"
head -c 1000 /dev/urandom >"$run/art/REAL.NSI"
chmod 640 "$run/art/REAL.NSI"
ln -s art/REAL.NSI "$run/LINK.NSI"
# The title, a dab of paint, a save under NAME, time for the failure message,
# and out through the about screen.
save_script() {
    cat <<SCRIPT
wait 10 frames
key 3
wait 30 frames
click left 160 120
click left 230 10
type $1
key Enter
wait 100 frames
click left 10 8
wait 60 frames
key x
wait 30 frames
end
SCRIPT
}
save_script RO >"$work/ro.txt"
save_script LINK >"$work/link.txt"
chmod 644 "$work"/*.txt

if [ "$unprivileged" = yes ]; then
    f0=$failures
    before=$(listing "$run")
    (cd "$run" && as_user "$editor" --headless --script "$work/ro.txt" --console) >"$work/ro.out" 2>&1
    status=$?
    [ "$status" -eq 0 ] || fail "editor ended with status $status: $(tail -c 300 "$work/ro.out")"
    grep -q "Save failed!" "$work/ro.out" || fail "the failed save is not shown"
    cmp -s "$run/RO.NSI" "$work/RO.ref" || fail "the read-only canvas was changed"
    [ "$(listing "$run")" = "$before" ] || fail "files changed: $(diff <(echo "$before") <(listing "$run"))"
    [ "$failures" -eq "$f0" ] && pass "a read-only canvas is refused with \"Save failed!\" and left as it was"
fi

f0=$failures
(cd "$run" && "$editor" --headless --script "$work/link.txt" --console) >"$work/link.out" 2>&1 ||
    fail "editor (link) failed: $(tail -c 300 "$work/link.out")"
grep -q "Save failed!" "$work/link.out" && fail "saving through a link failed"
[ -L "$run/LINK.NSI" ] && [ "$(readlink "$run/LINK.NSI")" = art/REAL.NSI ] || fail "the link is no longer the link"
[ "$(stat -c '%s %a' "$run/art/REAL.NSI")" = "52480 640" ] ||
    fail "the linked file is $(stat -c '%s bytes, mode %a' "$run/art/REAL.NSI")"
[ "$(ls -A "$run/art")" = REAL.NSI ] || fail "stray files beside the linked file: $(ls -A "$run/art")"
[ "$(ls -A "$run" | tr '\n' ' ')" = "LINK.NSI RO.NSI TNTitle.pcx art eyes.pcx menu.pcx " ] ||
    fail "stray files: $(ls -A "$run" | tr '\n' ' ')"
[ "$failures" -eq "$f0" ] && pass "a canvas name that is a link is saved through and stays a link"

# --- the converters ------------------------------------------------------------------
conv="$work/conv"
mkdir "$conv" && chmod 777 "$conv"
"$tools/pcx2png" "$run/menu.pcx" "$conv/in.png" || fail "pcx2png of a good picture"
chmod 644 "$conv/in.png"
head -c 3297 /dev/urandom >"$work/OLD.ref"

# A full disk: a 32 KB tmpfs, an older output, the rest filled up.
f0=$failures
cat >"$work/full.sh" <<'INNER'
set -u
d=$1; tools=$2; in=$3; ref=$4
mount -t tmpfs -o size=32k tmpfs "$d" || exit 77
cp "$ref" "$d/OLD.pcx"
cat /dev/zero >"$d/filler" 2>/dev/null
before=$(cd "$d" && ls -la --time-style=+ | sort)
"$tools/png2pcx" "$in" "$d/OLD.pcx" >"$d.out" 2>&1
echo "status $?" >>"$d.out"
cmp -s "$d/OLD.pcx" "$ref" || echo "CHANGED" >>"$d.out"
[ "$(cd "$d" && ls -la --time-style=+ | sort)" = "$before" ] || echo "LISTING $(ls -A "$d" | tr '\n' ' ')" >>"$d.out"
umount "$d"
INNER
mkdir "$work/small"
if unshare -m --propagation private bash "$work/full.sh" "$work/small" "$tools" "$conv/in.png" "$work/OLD.ref" 2>"$work/unshare.err"; then
    grep -q "No space left on device" "$work/small.out" || fail "png2pcx on a full disk: $(cat "$work/small.out")"
    grep -q "^status 1$" "$work/small.out" || fail "png2pcx on a full disk: $(cat "$work/small.out")"
    grep -q CHANGED "$work/small.out" && fail "the older output was changed on a full disk"
    grep -q LISTING "$work/small.out" && fail "stray files on the full disk: $(grep LISTING "$work/small.out")"
    [ "$failures" -eq "$f0" ] && pass "png2pcx on a full disk keeps the older file"
else
    echo "skipped: full-disk case (cannot mount a small tmpfs here: $(head -c 200 "$work/unshare.err"))"
fi

# A read-only output, and a directory as the output name.
f0=$failures
cp "$work/OLD.ref" "$conv/RO.pcx" && chmod 444 "$conv/RO.pcx"
mkdir "$conv/DIR.pcx"
before=$(listing "$conv")
if [ "$unprivileged" = yes ]; then
    as_user "$tools/png2pcx" "$conv/in.png" "$conv/RO.pcx" >"$work/ro-conv.out" 2>&1
    [ $? -eq 1 ] && grep -q "Permission denied" "$work/ro-conv.out" ||
        fail "png2pcx onto a read-only file: $(cat "$work/ro-conv.out")"
fi
"$tools/png2pcx" "$conv/in.png" "$conv/DIR.pcx" >"$work/dir-conv.out" 2>&1
[ $? -eq 1 ] && grep -q "Is a directory" "$work/dir-conv.out" ||
    fail "png2pcx onto a directory: $(cat "$work/dir-conv.out")"
cmp -s "$conv/RO.pcx" "$work/OLD.ref" || fail "the read-only output was changed"
[ "$(listing "$conv")" = "$before" ] || fail "files changed: $(diff <(echo "$before") <(listing "$conv"))"
[ "$failures" -eq "$f0" ] && pass "a read-only output and a directory are refused, nothing changed"

# 69 bytes claiming 16384 x 16384: refused, with 256 MB of address space.
f0=$failures
printf '\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x40\x00\x00\x00\x40\x00\x08\x02\x00\x00\x00\x26\xaa\x87\xd3\x00\x00\x00\x0c\x49\x44\x41\x54\x78\xda\x03\x00\x00\x00\x00\x01\x00\x00\x00\x00\x53\x5d\x33\x89\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82' >"$conv/huge.png"
[ "$(stat -c %s "$conv/huge.png")" = 69 ] || fail "the huge-claiming PNG is not 69 bytes"
for tool in png2pcx png2nsi; do
    (ulimit -v 262144 && "$tools/$tool" "$conv/huge.png" "$conv/huge.out") >"$work/huge.out" 2>&1
    status=$?
    [ "$status" -eq 1 ] || fail "$tool on a huge-claiming PNG: status $status: $(cat "$work/huge.out")"
    [ -e "$conv/huge.out" ] && fail "$tool left an output for a refused PNG"
done
grep -q "16384 x 16384" <("$tools/png2pcx" "$conv/huge.png" "$conv/huge.out" 2>&1) ||
    fail "png2pcx does not say the picture's size"
[ "$failures" -eq "$f0" ] && pass "a 69-byte PNG claiming 16384 x 16384 is refused with little memory"

if [ "$failures" -gt 0 ]; then
    echo "e2e_files: FAIL ($failures)"
    exit 1
fi
echo "e2e_files: PASS"
