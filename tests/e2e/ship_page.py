#!/usr/bin/env python3
"""A shipped game's page in headless Chromium: the page folder served as
any static server serves it, and the one self-contained .html opened from
the disk with nothing beside it; each must show the game's greeting, read
from its data file through vpc::data_path, on the screen's canvas.

    ship_page.py WWW_DIR NAME TEXT

WWW_DIR holds NAME.html with its files and NAME-single.html; TEXT is the
line the game draws at (8, 8).
"""
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "web"))
from cdp import Browser, Server  # noqa: E402
from test_pages import Screen, text_shown  # noqa: E402


def shows(browser, url, text):
    page = browser.new_page()
    page.navigate(url)
    if not page.wait_for("typeof Module !== 'undefined' && Module.calledRun", 20):
        return f"{url}: the program did not start"
    s = Screen(page)
    if not s.wait(lambda: text_shown(s.pixels(), 8, 8, text), 20):
        return f"{url}: the greeting '{text}' is not on the screen"
    page.close()
    return None


def main():
    www, name, text = sys.argv[1:4]
    lone = tempfile.mkdtemp(prefix="tv-single-")
    failures = []
    try:
        # The one file alone in a folder of its own: nothing else to load.
        shutil.copy(os.path.join(www, name + "-single.html"), lone)
        with Browser() as browser, Server(www) as server:
            for url in (server.url(name + ".html"), "file://" + os.path.join(lone, name + "-single.html")):
                why = shows(browser, url, text)
                print(f"FAIL {why}" if why else f"ok   {url.split('/')[-1]} shows its data file's greeting")
                if why:
                    failures.append(why)
    finally:
        shutil.rmtree(lone, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
