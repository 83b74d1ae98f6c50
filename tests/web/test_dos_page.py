#!/usr/bin/env python3
"""A DOS program built from its own source as a page (tintorvanel-cc --web)
in headless Chromium: tests/dos/retrace, built against an installed web
build of Tintorvanel, must draw its bands on the page's canvas, keep the
PC's pace (its frames in 36 ticks near the display's 70 a second, far from
the free pace of some 900) and end with status 0.

    test_dos_page.py TINTORVANEL_CC WEB_PREFIX
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser, Server  # noqa: E402
from test_pages import Failure, check, open_page  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "dos", "retrace")


def main():
    tvcc, prefix = (os.path.abspath(p) for p in sys.argv[1:3])
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src")
        shutil.copytree(SOURCE, src)
        www = os.path.join(tmp, "www")
        import subprocess
        r = subprocess.run([tvcc, "RETRACE.C", "PORTS.CPP", "-o", "retrace", "--web", www, "--web-package", prefix],
                           cwd=src, capture_output=True, text=True)
        if r.returncode:
            print(r.stdout[-3000:], r.stderr[-3000:])
            print("FAIL the page was not built")
            return 1
        for f in ("retrace.html", "retrace.js", "retrace.wasm"):
            if not os.path.exists(os.path.join(www, f)):
                print(f"FAIL the page folder lacks {f}")
                return 1
        try:
            with Browser() as browser, Server(www) as server:
                s = open_page(browser, server, "retrace.html")
                page = s.page
                check(page.wait_for("document.body.dataset.exitStatus", 30) == "0",
                      "the program did not end with status 0")
                text = s.console()
                frames = [int(line.split()[1]) for line in text.splitlines() if line.startswith("frames ")]
                check(frames, "the program printed no frame count: " + text)
                # 36 ticks are 1.977 s: 138.6 frames at the display's rate;
                # a page that falls behind draws fewer, never more.
                check(100 <= frames[0] <= 141, f"{frames[0]} frames in 36 ticks, not the PC's 70 a second")
                colours = set(s.pixels())
                check(len(colours) > 16, f"the canvas has {len(colours)} colours: no bands")
                print(f"ok   retrace page: {frames[0]} frames in 36 ticks, {len(colours)} colours")
        except Failure as e:
            print(f"FAIL {e}")
            return 1
    print("dos page: 1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
