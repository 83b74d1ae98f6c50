#!/usr/bin/env python3
"""The tutorial, done as a reader does it: docs/tutorial.md's marked blocks
run in order in an empty folder against the installed library.

    tutorial.py BUILD_DIR WEB_BUILD_DIR
    tutorial.py --installed DOC_DIR WORK_DIR

BUILD_DIR (a native build) and WEB_BUILD_DIR (an emscripten build) are
installed into the scratch folder's tintorvanel/ and tintorvanel-web/, the
folders the tutorial's own set-up commands install into; TV and TV_WEB name
them, as the tutorial says.  With --installed, the Debian packages are
already installed: TV is /usr and TV_WEB /usr/lib/tintorvanel-web, the
tutorial and its example are the installed ones (DOC_DIR, the packages'
share/doc/tintorvanel), and the commands run in the empty folder WORK_DIR,
which is kept for a look at what they made (the page).  The marked blocks:

    ```sh tutorial          commands, run in one shell (set -e), in order
    ```sh window            a command that opens the program's window: run
                            under Xvfb, Esc pressed in the window once it is
                            up; it must end with status 0
    ```LANG file=NAME       a file written as it stands
    ```LANG append=NAME     lines added to a file

The program and its test must be examples/tutorial_first's, every screenshot
and recording the tutorial's scripts name must have been written, the tests
must have run and the page must be titled with the program's name; a script
that records the sound (record NAME.wav) must hold silence before each of
its keys and sound soon after each, where the program plays it.  Prints
PASS or FAIL.
"""
import array
import os
import re
import struct
import shutil
import subprocess
import sys
import tempfile
import time

SRC = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
# The tutorial's files that are the gallery's example (under the source tree
# or the installed documentation).
SAME_AS = {"first.cpp": "examples/tutorial_first/tutorial_first.cpp",
           "first_test.cpp": "examples/tutorial_first/tutorial_first_test.cpp"}
# Where the Debian packages install the library and its web build.
INSTALLED_TV, INSTALLED_TV_WEB = "/usr", "/usr/lib/tintorvanel-web"


def fail(what):
    print(f"tutorial: {what}")
    print("tutorial: FAIL")
    sys.exit(1)


FRAME_S = 1 / 70.086   # a display frame
LOUD, WHISPER = 4000, 64


def read_wav16(path):
    """The samples of a 16-bit mono WAV file and its rate."""
    b = open(path, "rb").read()
    if b[:4] != b"RIFF" or b[8:12] != b"WAVE":
        fail(f"{os.path.basename(path)} is not a WAV file")
    at, rate, bits, data = 12, 0, 0, b""
    while at + 8 <= len(b):
        name, size = b[at:at + 4], struct.unpack("<I", b[at + 4:at + 8])[0]
        if name == b"fmt ":
            rate, bits = struct.unpack("<I", b[at + 12:at + 16])[0], struct.unpack("<H", b[at + 22:at + 24])[0]
        elif name == b"data":
            data = b[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    if bits != 16 or not rate:
        fail(f"{os.path.basename(path)} is not 16-bit sound")
    a = array.array("h")
    a.frombytes(data[: len(data) // 2 * 2])
    return a, rate


def check_sound(script, folder):
    """A script that records the sound (record NAME.wav from its start) and
    presses keys that play it: silence before the first key and just before
    each, sound soon after each (up to the script's stop)."""
    t, start, keys, wav = 0.0, None, [], None
    for line in script.splitlines():
        words = line.split()
        if not words or words[0] == "#":
            continue
        if words[0] == "record" and words[1].endswith(".wav"):
            start, wav = t, words[1]
        elif words[0] == "wait" and words[2] == "frames":
            t += int(words[1]) * FRAME_S
        elif words[0] == "key" and wav:
            keys.append(t - start)
        elif words[0] == "stop":
            break
    if not wav:
        return 0
    samples, rate = read_wav16(os.path.join(folder, wav))

    def peak(a, b):
        part = samples[int(a * rate):int(b * rate)]
        return max((abs(v) for v in part), default=-1)

    if peak(0, keys[0] - 0.01) > WHISPER:
        fail(f"{wav} sounds before the first key")
    for k in keys:
        if peak(k - 0.1, k - 0.01) > WHISPER:
            fail(f"{wav} is not silent just before the key at {k:.2f} s")
        if peak(k + 0.05, k + 0.4) < LOUD:
            fail(f"{wav} is silent after the key at {k:.2f} s, where the sound should play")
    return len(keys)


def blocks(text):
    """The fenced blocks: (info string, body)."""
    return re.findall(r"^```([^\n]*)\n(.*?)^```\s*$", text, flags=re.S | re.M)


# Runs a command in the background under the X server, presses Esc in its
# window once the window is up, and checks that it ended with status 0.
# Whatever goes wrong, the program's exit status and its output are shown:
# a program that ends before its window appears says why only there (or by
# its status alone, when a signal killed it).
WINDOW = r'''
# True while the background job PID runs (not kill -0, which a process that
# has ended and whose number went to another would pass).
tutorial_running() { jobs -rp | grep -x -- "$1" >/dev/null; }
tutorial_window_ended() {
    local status=0
    wait "$1" || status=$?
    {
        echo "$2: the program ended with status $status$( [ "$status" -gt 128 ] && echo " (signal $((status - 128)))"), its output:"
        cat "$TUTORIAL_LOG/window.log"
    } >&2
    return 1
}
tutorial_window() {
    "$@" >"$TUTORIAL_LOG/window.log" 2>&1 &
    local pid=$! w="" end=$((SECONDS + 60))
    # The window within a minute (a loaded machine starts a program slowly).
    while :; do
        w=$(xdotool search --name '^first$' 2>/dev/null | head -n 1) && [ -n "$w" ] && break
        tutorial_running "$pid" || { tutorial_window_ended "$pid" "no window titled first"; return 1; }
        if [ "$SECONDS" -ge "$end" ]; then
            kill "$pid" 2>/dev/null
            tutorial_window_ended "$pid" "no window titled first within 60 s"
            return 1
        fi
        sleep 0.1
    done
    # Esc to the window with the focus, again until the program has ended.
    end=$((SECONDS + 60))
    while tutorial_running "$pid"; do
        if [ "$SECONDS" -ge "$end" ]; then
            kill "$pid" 2>/dev/null
            tutorial_window_ended "$pid" "Esc did not end the program within 60 s"
            return 1
        fi
        w=$(xdotool search --name '^first$' 2>/dev/null | head -n 1) || true
        [ -n "$w" ] && xdotool windowfocus "$w" 2>/dev/null || true
        xdotool key Escape 2>/dev/null || true
        # Until it has ended, or half a second, before Esc again.
        for _ in 1 2 3 4 5; do tutorial_running "$pid" && sleep 0.1; done
    done
    local status=0
    wait "$pid" || status=$?
    [ "$status" = 0 ] || { echo "first ended with status $status after Esc, its output:"; cat "$TUTORIAL_LOG/window.log"; } >&2
    [ "$status" = 0 ]
}
'''


def x_server_state(xvfb, display, work):
    """How the test's X server stands, for a failure: whether it still runs,
    whether the display's lock and socket are its own, and its log."""
    state = "running" if xvfb.poll() is None else f"ended with status {xvfb.returncode}"
    try:
        holder = open(f"/tmp/.X{display}-lock").read().strip()
    except OSError as e:
        holder = f"none ({e.strerror})"
    socket = "there" if os.path.exists(f"/tmp/.X11-unix/X{display}") else "missing"
    log = open(os.path.join(work, "xvfb.log"), errors="replace").read()[-1000:]
    return (f"the X server :{display} (process {xvfb.pid}) is {state}; the display's lock names process"
            f" {holder}; its socket is {socket}; its log:\n{log}")


def main():
    installed = sys.argv[1:2] == ["--installed"]
    args = sys.argv[2:] if installed else sys.argv[1:]
    if len(args) != 2:
        fail("usage: tutorial.py BUILD_DIR WEB_BUILD_DIR, or tutorial.py --installed DOC_DIR WORK_DIR")
    if installed:
        docs, work = (os.path.abspath(a) for a in args)
        tutorial, examples = os.path.join(docs, "tutorial.md"), docs
        if os.path.exists(work) and os.listdir(work):
            fail(f"{work} is not an empty folder")
        os.makedirs(work, exist_ok=True)
    else:
        build, web = (os.path.abspath(a) for a in args)
        tutorial, examples = os.path.join(SRC, "docs", "tutorial.md"), SRC
    for tool in ("xdotool", "Xvfb", "emcmake", "pkg-config"):
        if not shutil.which(tool):
            fail(f"{tool} is missing (scripts/deps.sh)")
    doc = open(tutorial).read()
    script = ["set -euo pipefail", WINDOW]
    files, shots = {}, []
    for info, body in blocks(doc):
        words = info.split()
        if words[1:2] == ["tutorial"]:
            script.append(body)
        elif words[1:2] == ["window"]:
            script += [f"tutorial_window {line}" for line in body.splitlines() if line.strip()]
        elif len(words) > 1 and re.match(r"(file|append)=", words[1]):
            how, name = words[1].split("=", 1)
            files[name] = files.get(name, "") + body if how == "append" else body
            script.append(f"cat {'>>' if how == 'append' else '>'} {name} <<'TUTORIAL_FILE'\n{body}TUTORIAL_FILE")
            if name.endswith(".txt"):
                shots += [f for f in re.findall(r"^(?:shotp?|recordp?) (\S+)", body, flags=re.M)
                          if not f.endswith(".wav")]
    for name, example in SAME_AS.items():
        if name not in files:
            fail(f"the tutorial writes no {name}")
        if files[name] != open(os.path.join(examples, example)).read():
            fail(f"the tutorial's {name} is not {example}")
    if not any(w.split()[1:2] == ["window"] for w, _ in blocks(doc)):
        fail("the tutorial runs nothing in a window")

    if not installed:
        work = tempfile.mkdtemp(prefix="tv-tutorial-")
    xvfb = None
    try:
        if installed:
            env = dict(os.environ, HOME=work, TV=INSTALLED_TV, TV_WEB=INSTALLED_TV_WEB, TUTORIAL_LOG=work)
            env.pop("PKG_CONFIG_PATH", None)
        else:
            env = dict(os.environ, HOME=work, TV=os.path.join(work, "tintorvanel"),
                       TV_WEB=os.path.join(work, "tintorvanel-web"), TUTORIAL_LOG=work)
            env.pop("PKG_CONFIG_PATH", None)
            for b, prefix in ((build, env["TV"]), (web, env["TV_WEB"])):
                r = subprocess.run(["cmake", "--install", b, "--prefix", prefix], capture_output=True, text=True)
                if r.returncode:
                    fail(f"installing {b}: {r.stderr.strip()[-500:]}")
        # The X server for the window, on a display of its own.
        rd, wr = os.pipe()
        # -noreset: without it the server resets whenever its last client
        # leaves (each xdotool run looking for the window does), and drops a
        # client that connects while it does: a program starting up then.
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wr), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                                 "-noreset"],
                                pass_fds=(wr,), stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(work, "xvfb.log"), "w"))
        os.close(wr)
        # Xvfb writes the number and then a newline, in two writes, and
        # ends at once if the second finds the pipe closed: read to the
        # newline (or to the end, if it never comes) before closing.
        said = b""
        while not said.endswith(b"\n"):
            chunk = os.read(rd, 16)
            if not chunk:
                break
            said += chunk
        os.close(rd)
        display = said.decode().strip()
        if not display:
            fail("Xvfb did not start")
        env["DISPLAY"] = ":" + display
        env.pop("WAYLAND_DISPLAY", None)
        # The number is written once the server listens; the program is
        # started once it answers a client too.
        deadline = time.monotonic() + 30
        while subprocess.run(["xdotool", "getdisplaygeometry"], env=env, capture_output=True).returncode:
            if time.monotonic() > deadline or xvfb.poll() is not None:
                fail(f"the X server does not answer: {x_server_state(xvfb, display, work)}")
            time.sleep(0.1)
        with open(os.path.join(work, "tutorial.sh"), "w") as f:
            f.write("\n".join(script) + "\n")
        r = subprocess.run(["bash", "-x", os.path.join(work, "tutorial.sh")], cwd=work, env=env,
                           capture_output=True, text=True, timeout=1200)
        if r.returncode:
            fail(f"a command failed (status {r.returncode}):\n{r.stderr[-3000:]}\n{x_server_state(xvfb, display, work)}")
        out = r.stdout + r.stderr
        first = os.path.join(work, "first")
        for shot in shots:
            path = os.path.join(first, shot)
            head = open(path, "rb").read(6) if os.path.exists(path) else b""
            if head not in (b"\x89PNG\r\n", b"GIF89a"):
                fail(f"the scripts wrote no {shot}")
        sounds = sum(check_sound(body, first) for name, body in files.items()
                     if name.endswith(".txt") and re.search(r"^record \S+\.wav", body, flags=re.M))
        if not sounds:
            fail("the tutorial records no sound it plays")
        if not re.search(r"100% tests passed, 0 tests failed out of [3-9]", out):
            fail("ctest did not run the tests of first_test.cpp")
        page = os.path.join(first, "build-web", "www", "first.html")
        if not os.path.exists(page) or "<title>first</title>" not in open(page).read():
            fail("no page build-web/www/first.html titled first")
        for name in ("first.js", "first.wasm", "chime.html", "chime.js", "chime.wasm"):
            if not os.path.exists(os.path.join(first, "build-web", "www", name)):
                fail(f"the page lacks {name}")
        print(f"tutorial: {len(shots)} pictures, {sounds} sounds where they should be, the tests and the pages "
              f"made as the tutorial says")
        print("tutorial: PASS")
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        if not installed:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
