#!/usr/bin/env bash
# A recorded GIF plays at the true speed in a browser.
#
#   tests/e2e/e2e_gif_browser.sh [BUILD_DIR]     (default: build)
#
# Records, headless, the editor's pointer moving one pixel to the right every
# display frame (70.086 a second) for about 4 seconds, a change in every
# frame, so that the GIF's delays have to carry 1.43 centiseconds a frame.
# Headless Chromium then shows the GIF in a page, and screenshots of the
# arrow's row, taken one after the other for 3.6 seconds, give the arrow's
# speed: it must be the display's, 70.086 pixels a second, within 6%.
# (Delays of 0 or 1 centisecond, which browsers play as 10, would make it
# several times too slow.)  Prints PASS or FAIL.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build}" 2>/dev/null && pwd) || build=${1:-$repo/build}

fail() {
    echo "e2e_gif_browser: $*" >&2
    echo "e2e_gif_browser: FAIL"
    exit 1
}
command -v chromium >/dev/null 2>&1 || fail "chromium is missing (Debian package chromium)"
[ -x "$build/editor/tintorvanel" ] && [ -x "$build/tools/tvpics" ] || fail "build tintorvanel and tvpics in $build"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/e2e_gif_browser.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
"$build/tools/tvpics" --out "$tmp" >/dev/null || fail "tvpics could not draw the pictures"
{
    echo "wait 20 frames"
    echo "key 2"
    echo "wait 30 frames"
    echo "move 20 120"
    echo "wait 2 frames"
    echo "recordp run.gif"
    for x in $(seq 21 300); do
        echo "move $x 120"
        echo "wait 1 frames"
    done
    echo "stop"
} >"$tmp/run.script"
(cd "$tmp" && "$build/editor/tintorvanel" --headless --script "$tmp/run.script") >"$tmp/run.log" 2>&1
[ -s "$tmp/run.gif" ] || fail "no GIF recorded: $(tail -n 3 "$tmp/run.log")"
cat >"$tmp/index.html" <<'HTML'
<!doctype html>
<html><body style="margin:0"><img src="run.gif"></body></html>
HTML
python3 - "$repo/tests/web" "$tmp" <<'PYTHON' || fail "the GIF did not play at the true speed"
import base64, struct, sys, time, zlib
sys.path.insert(0, sys.argv[1])
from cdp import Browser, Server

def png_row(data):
    """The first row of an 8-bit RGB or RGBA PNG as (r, g, b) tuples."""
    pos, idat, width, channels = 8, b"", 0, 3
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width = struct.unpack(">I", body[:4])[0]
            channels = {2: 3, 6: 4}[body[9]]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    # The first row: the row above counts as zeros, so Up is None and
    # Paeth is Sub.
    kind, row = raw[0], bytearray(raw[1:1 + width * channels])
    if kind not in (0, 1, 2, 3, 4):
        raise RuntimeError("PNG filter %d" % kind)
    for i in range(channels, len(row)):
        if kind in (1, 4):
            row[i] = (row[i] + row[i - channels]) & 255
        elif kind == 3:
            row[i] = (row[i] + row[i - channels] // 2) & 255
    return [tuple(row[i * channels:i * channels + 3]) for i in range(width)]

# Where the arrow is: its first black pixel on row 123, three rows below
# its tip, black on the editor's white canvas.
def arrow_x(page):
    r = page.call("Page.captureScreenshot", format="png",
                  clip={"x": 0, "y": 123, "width": 320, "height": 1, "scale": 1})
    for x, (red, green, blue) in enumerate(png_row(base64.b64decode(r["data"]))):
        if red < 40 and green < 40 and blue < 40:
            return x
    return -1

with Browser(400, 300) as b, Server(sys.argv[2]) as s:
    page = b.new_page()
    page.navigate(s.url("index.html"))
    if not page.wait_for("document.images.length > 0 && document.images[0].complete", timeout=20):
        sys.exit("the page did not load the GIF")
    samples = []
    t_end = time.monotonic() + 3.6
    while time.monotonic() < t_end:
        t0 = time.monotonic()
        x = arrow_x(page)
        samples.append(((t0 + time.monotonic()) / 2, x))
# The moving part: from the first sample past its start to the last before
# its end; the speed there by least squares, in pixels a second.
moving = [(t, x) for t, x in samples if 25 <= x <= 290]
if len(moving) < 20:
    sys.exit("the arrow was seen moving in %d samples only: %s" % (len(moving), samples[:10]))
n = len(moving)
mt = sum(t for t, _ in moving) / n
mx = sum(x for _, x in moving) / n
speed = sum((t - mt) * (x - mx) for t, x in moving) / sum((t - mt) ** 2 for t, _ in moving)
print("arrow speed in the browser: %.1f pixels a second over %.1f s (%d samples); the display's: 70.1"
      % (speed, moving[-1][0] - moving[0][0], n))
if abs(speed - 70.086) > 0.06 * 70.086:
    sys.exit("the GIF plays at %.0f%% of the true speed" % (100 * speed / 70.086))
PYTHON
echo "e2e_gif_browser: PASS"
