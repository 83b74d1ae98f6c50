#!/usr/bin/env python3
"""Headless sessions in the web library: a small program's tests
(tests/web/headless_node: a script with key presses, a GIF and a WAV
recording and screenshots, then a vpc::Session driven from the program)
built with CMake against the installed native library and with emcmake
against the installed web library, the web one run with node.  Both must
print the same lines (the script's status and what the session read back),
write the same WAV and GIF files byte for byte and screenshots of the same
pixels, and those must be what the program drew.

    test_headless_node.py BUILD_DIR WEB_BUILD_DIR

Prints PASS or FAIL.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.path.join(HERE, "headless_node")
EXPECTED = [
    "script: status 7",
    "session: before Space, (12, 60) is 0",
    "session: bars at (12, 60) (32, 60) (52, 60) (72, 60): 32 40 48 0",
    "session: frames 48, running 1",
    "session: ended 1, status 7",
]
FILES = ["one.png", "two.png", "session.png", "script.gif", "script.wav", "session.wav"]


class Failure(Exception):
    pass


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode:
        raise Failure(f"{' '.join(cmd)}: status {r.returncode}\n{(r.stdout + r.stderr)[-2000:]}")
    return r


def png_pixels(path):
    """(width, height, [(r, g, b), ...]) of a PNG of 8-bit palette or RGBA."""
    b = open(path, "rb").read()
    if b[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(f"{path} is no PNG")
    at, idat, palette = 8, b"", None
    while at < len(b):
        n, kind = struct.unpack(">I4s", b[at:at + 8])
        data = b[at + 8:at + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", data[:10])
        elif kind == b"PLTE":
            palette = [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]
        elif kind == b"IDAT":
            idat += data
        at += 12 + n
    if not (colour == 3 and depth in (1, 2, 4, 8) or colour == 6 and depth == 8):
        raise Failure(f"{path}: depth {depth}, colour type {colour}")
    bpp = 1 if colour == 3 else 4
    stride = (w * depth + 7) // 8 if colour == 3 else 4 * w
    raw, rows, prev = zlib.decompress(idat), [], bytearray(stride)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 0xFF
            elif f == 2:
                line[i] = (line[i] + prev[i]) & 0xFF
            elif f == 3:
                line[i] = (line[i] + (a + prev[i]) // 2) & 0xFF
            elif f == 4:
                p = a + prev[i] - c
                pa, pb, pc = abs(p - a), abs(p - prev[i]), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else prev[i] if pb <= pc else c)) & 0xFF
        rows.append(line)
        prev = line
    px = []
    for line in rows:
        if colour == 3:
            per = 8 // depth
            px += [palette[(line[x // per] >> (8 - depth * (x % per + 1))) & ((1 << depth) - 1)] for x in range(w)]
        else:
            px += [tuple(line[i:i + 3]) for i in range(0, stride, 4)]
    return w, h, px


def build_and_run(name, configure, runner, work):
    build = os.path.join(work, "build-" + name)
    out = os.path.join(work, "run-" + name)
    os.makedirs(out)
    run(configure + ["-S", PROGRAM, "-B", build, "-DCMAKE_BUILD_TYPE=Release"])
    run(["cmake", "--build", build])
    r = subprocess.run(runner(build) + [os.path.join(PROGRAM, "script.txt")], cwd=out, capture_output=True,
                       text=True, timeout=300)
    if r.returncode:
        raise Failure(f"{name}: status {r.returncode}\n{(r.stdout + r.stderr)[-2000:]}")
    return r.stdout.splitlines(), out


def main():
    if len(sys.argv) != 3:
        print("usage: test_headless_node.py BUILD_DIR WEB_BUILD_DIR")
        return 2
    native, web = (os.path.abspath(a) for a in sys.argv[1:3])
    for tool in ("emcmake", "node"):
        if not shutil.which(tool):
            print(f"FAIL {tool} is missing (scripts/deps.sh)")
            return 1
    os.environ["NODE_PATH"] = "/usr/share/nodejs:/usr/lib/nodejs" + (":" + os.environ["NODE_PATH"]
                                                                     if os.environ.get("NODE_PATH") else "")
    work = tempfile.mkdtemp(prefix="tv-headless-node-")
    try:
        for b, prefix in ((native, "native"), (web, "web")):
            run(["cmake", "--install", b, "--prefix", os.path.join(work, prefix)])
        lines_n, out_n = build_and_run("native", ["cmake", f"-DCMAKE_PREFIX_PATH={work}/native"],
                                       lambda b: [os.path.join(b, "beeper")], work)
        lines_w, out_w = build_and_run("web", ["emcmake", "cmake", f"-DCMAKE_FIND_ROOT_PATH={work}/web"],
                                       lambda b: ["node", os.path.join(b, "beeper.js")], work)
        if lines_n != EXPECTED:
            raise Failure("natively the program printed:\n" + "\n".join(lines_n))
        if lines_w != lines_n:
            raise Failure("under node the program printed:\n" + "\n".join(lines_w))
        print("ok   the script's status and the session's reads are the same natively and under node")
        for f in FILES:
            if not os.path.exists(os.path.join(out_w, f)):
                raise Failure(f"under node no {f} was written")
        for f in ("script.gif", "script.wav", "session.wav"):
            if open(os.path.join(out_n, f), "rb").read() != open(os.path.join(out_w, f), "rb").read():
                raise Failure(f"{f} differs between native and node")
        # The recordings hold what was played: silence, then the beeps.
        pcm = open(os.path.join(out_w, "script.wav"), "rb").read()[44:]
        if len(set(pcm[:200])) != 1 or len(set(pcm)) < 2:
            raise Failure("script.wav is not silence then a beep")
        print("ok   the GIF and the WAV recordings are the same bytes natively and under node")
        black = (0, 0, 0)
        for f, bars in (("one.png", 1), ("two.png", 2), ("session.png", 3)):
            w, h, px_n = png_pixels(os.path.join(out_n, f))
            w2, h2, px_w = png_pixels(os.path.join(out_w, f))
            if (w, h, px_n) != (w2, h2, px_w):
                raise Failure(f"{f}: the screenshots' pixels differ between native and node")
            # Bars at x = 10 + 20 k, 16 pixels wide, rows 50-150; the next one not yet drawn.
            for k in range(4):
                p = px_w[(100 * h // 200) * w + (12 + 20 * k) * w // 320]
                if (p != black) != (k < bars):
                    raise Failure(f"{f}: bar {k + 1} is {'missing' if k < bars else 'there too early'} ({p})")
        print("ok   the screenshots have the same pixels natively and under node, the bars drawn")
        print("PASS")
        return 0
    except (Failure, subprocess.TimeoutExpired) as e:
        print(f"FAIL {e}")
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
