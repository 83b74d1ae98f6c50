#!/usr/bin/env python3
"""Runs the gallery's example programs headless, each under its script, and
checks what they drew.

    run_examples.py BIN_DIR [NAME ...] [--data DIR] [--pictures DIR] [--keep DIR]
    run_examples.py BIN_DIR [NAME ...] --window

BIN_DIR holds the examples built against the installed library (the build
folder of examples/CMakeLists.txt, or programs of the examples' names).  Each
example runs in a scratch folder as `NAME --script examples/NAME/script.txt`;
the script's screenshots and recordings land there.  Lines of the script that
begin with "#>" are comments to the script reader and checks to this one:

    (the checks tvcheck makes: see tools/tvcheck.py and tvcheck(1))

Every example must write its gallery picture, NAME.png or NAME.gif, and (but
with --pictures) have it committed beside its source and shown in
docs/examples.md.  --pictures DIR copies each picture into DIR/NAME/ instead
(scripts/make-example-pictures.sh does, to remake the committed ones).
--keep DIR keeps each run's folder as DIR/NAME, to look at what it wrote.

--window runs each example in a window instead, on the X display DISPLAY
names: its window must come up titled with the program's name, and Esc
(pressed with xdotool until it has ended) must end it with status 0.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

SRC = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(SRC, "tools"))
from tvcheck import Failure, check, run_checked  # noqa: E402

def examples():
    root = os.path.join(SRC, "examples")
    return sorted(d for d in os.listdir(root) if os.path.isfile(os.path.join(root, d, d + ".cpp")))


def run_example(name, bin_dir, pictures, data, keep=None):
    script = os.path.join(SRC, "examples", name, "script.txt")
    check(os.path.isfile(script), f"no script examples/{name}/script.txt")
    work = tempfile.mkdtemp(prefix=f"tv-example-{name}-")
    try:
        program = os.path.join(bin_dir, name)
        check(os.access(program, os.X_OK), f"{program} is not built")
        checks = run_checked([program], script, work, data)
        made = [f"{name}.{ext}" for ext in ("png", "gif") if os.path.exists(os.path.join(work, f"{name}.{ext}"))]
        check(len(made) == 1, f"the script must write one gallery picture, {name}.png or {name}.gif")
        if pictures:
            os.makedirs(os.path.join(pictures, name), exist_ok=True)
            for ext in ("png", "gif"):
                stale = os.path.join(pictures, name, f"{name}.{ext}")
                if os.path.exists(stale):
                    os.remove(stale)
            shutil.copy(os.path.join(work, made[0]), os.path.join(pictures, name, made[0]))
        else:
            committed = os.path.join(SRC, "examples", name, made[0])
            check(os.path.exists(committed), f"examples/{name}/{made[0]} is not there (scripts/make-example-pictures.sh)")
            docs = open(os.path.join(SRC, "docs", "examples.md")).read()
            check(f"../examples/{name}/{made[0]}" in docs, f"docs/examples.md does not show {made[0]}")
        return checks
    finally:
        if keep:
            shutil.rmtree(os.path.join(keep, name), ignore_errors=True)
            shutil.copytree(work, os.path.join(keep, name))
        shutil.rmtree(work, ignore_errors=True)


def window_title(name):
    """The title the example gives its window: the name its launcher is given."""
    src = open(os.path.join(SRC, "examples", name, name + ".cpp")).read()
    m = re.search(r'launch\(argc, argv, "([^"]+)"', src) or re.search(r'options\.title = "([^"]+)"', src)
    return m.group(1) if m else name


def run_window(name, bin_dir):
    import time
    program = os.path.join(bin_dir, name)
    check(os.access(program, os.X_OK), f"{program} is not built")
    title = window_title(name)
    work = tempfile.mkdtemp(prefix=f"tv-window-{name}-")
    log = open(os.path.join(work, "log"), "w+")
    p = subprocess.Popen([program], cwd=work, stdout=log, stderr=subprocess.STDOUT)

    def xdo(*args):
        return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()
    try:
        end = time.monotonic() + 20
        while not xdo("search", "--name", f"^{title}$") and p.poll() is None and time.monotonic() < end:
            time.sleep(0.1)
        log.seek(0)
        check(p.poll() is None, f"ended with status {p.returncode} before its window came up"
                                f" (a negative one: killed by that signal), its output: {log.read()[-300:]!r}")
        check(xdo("search", "--name", f"^{title}$"), f"no window titled {title} came up")
        end = time.monotonic() + 20
        while p.poll() is None and time.monotonic() < end:
            w = xdo("search", "--name", f"^{title}$")
            if w:
                xdo("windowfocus", w[0])
            xdo("key", "Escape")
            time.sleep(0.5)
        check(p.poll() is not None, "Esc did not end it")
        check(p.returncode == 0, f"it ended with status {p.returncode}")
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
        log.close()
        shutil.rmtree(work, ignore_errors=True)
    return 1


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("bin_dir")
    ap.add_argument("names", nargs="*")
    ap.add_argument("--pictures")
    ap.add_argument("--keep")
    ap.add_argument("--window", action="store_true")
    ap.add_argument("--data", help="the folder of the editor's pictures the library installs")
    args = ap.parse_args()
    names = args.names or examples()
    failed = 0
    for name in names:
        try:
            if args.window:
                run_window(name, os.path.abspath(args.bin_dir))
                print(f"ok   {name} in a window")
                continue
            n = run_example(name, os.path.abspath(args.bin_dir), args.pictures and os.path.abspath(args.pictures),
                            args.data, args.keep and os.path.abspath(args.keep))
            print(f"ok   {name} ({n} checks)")
        except Failure as e:
            failed += 1
            print(f"FAIL {name}: {e}")
        except subprocess.TimeoutExpired:
            failed += 1
            print(f"FAIL {name}: still running after 300 s")
    print(f"examples: {len(names) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
