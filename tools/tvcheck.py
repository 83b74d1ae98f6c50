#!/usr/bin/env python3
"""tvcheck: runs a program on the Tintorvanel library headless under its
script and checks what it drew, printed and played against the script's
"#>" lines.

    tvcheck PROGRAM SCRIPT [--data DIR] [--keep DIR] [-- ARG ...]

PROGRAM runs in a scratch folder as `PROGRAM --script SCRIPT [ARG ...]`, so
the script's screenshots and recordings land there (name them without a
folder).  Lines of the script that begin with "#>" are comments to the
script reader and checks to tvcheck:

    #> status N                      the exit status (default 0)
    #> env NAME=VALUE                set for the run
    #> stdout TEXT                   the program's output holds TEXT
    #> size FILE W H                 the picture's size
    #> pixel FILE X Y COLOUR         one pixel
    #> rect FILE X1 Y1 X2 Y2 COLOUR  every pixel of the rectangle (corners included)
    #> count FILE X1 Y1 X2 Y2 COLOUR MIN [MAX]   pixels of that colour in it
    #> colours FILE X1 Y1 X2 Y2 MIN  at least MIN different colours in it
    #> dim FILE X1 Y1 X2 Y2 LEVEL    no red, green or blue above LEVEL (0-255) in it
    #> same A B [X1 Y1 X2 Y2]        the two pictures are equal (there)
    #> differ A B [X1 Y1 X2 Y2]      they differ (there)
    #> match A X1 Y1 X2 Y2 B X Y     that rectangle of A is B's rectangle of
                                     the same size with its top-left at (X, Y)
    #> text FILE X Y TEXT            ROM-font text with its top-left cell at (X, Y)
    #> frames FILE.gif MIN           an animated GIF of at least MIN frames
    #> picture FILE NAME.pcx [X1 Y1 X2 Y2 [X Y]]   shows that picture of the
                                     editor's (in the folder --data names) in its
                                     colours, there (or its rectangle from (X, Y))
    #> sound FILE.wav NAME.wav RATE  a WAV recording at RATE Hz that holds the
                                     samples of that sound of the library's (in
                                     the folder --data names) exactly, once,
                                     with silence (80h) before and after
    #> loud FILE.wav FROM TO [MIN]   a mono PCM recording (8-bit unsigned or
                                     16-bit signed, such as `record FILE.wav`
                                     and its channels make) that sounds from
                                     FROM to TO seconds: every 10 ms of it there
                                     has a level of at least MIN (default 1000)
    #> quiet FILE.wav FROM TO [MAX]  every 10 ms of it from FROM to TO has a
                                     level of at most MAX (default 100)
    #> pitch FILE.wav FROM TO HZ     its wave from FROM to TO seconds rises
                                     through its middle HZ times a second,
                                     within 1 %

A level is the root mean square of the samples about their mean, in 16-bit
units (an 8-bit sample counts 256 a step), so a constant offset is silence.
The recording must last to TO.

A COLOUR is one of the default palette's first 16 by name (black, blue,
green, cyan, red, magenta, brown, lightgrey, darkgrey, lightblue, lightgreen,
lightcyan, lightred, lightmagenta, yellow, white), #RRGGBB, or X,Y for the
colour of that pixel of the same picture; !COLOUR is any other colour.  A
remark may follow a check after " -- ".

--data DIR names the folder of the pictures and sounds that `picture` and
`sound` compare with (default: the installed share/tintorvanel).  --keep DIR
keeps the scratch folder's files there.  Exit status: 0 when every check
holds, 1 when one fails (each failure is printed), 2 for a bad command line.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

NAMED = {
    "black": (0, 0, 0), "blue": (0, 0, 170), "green": (0, 170, 0), "cyan": (0, 170, 170),
    "red": (170, 0, 0), "magenta": (170, 0, 170), "brown": (170, 85, 0), "lightgrey": (170, 170, 170),
    "darkgrey": (85, 85, 85), "lightblue": (85, 85, 255), "lightgreen": (85, 255, 85),
    "lightcyan": (85, 255, 255), "lightred": (255, 85, 85), "lightmagenta": (255, 85, 255),
    "yellow": (255, 255, 85), "white": (255, 255, 255),
}


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


# --- pictures ------------------------------------------------------------------------
def read_png(path):
    """An 8-bit RGBA or RGB PNG, or one with a palette of 1 to 8 bits a pixel
    (as the virtual PC writes them): width, height and (r, g, b) a pixel,
    row by row."""
    data = open(path, "rb").read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{os.path.basename(path)} is not a PNG file")
    i, idat, w, palette = 8, b"", 0, []
    while i < len(data):
        n, kind = struct.unpack(">I4s", data[i:i + 8])
        body = data[i + 8:i + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            check(not interlace and ((depth == 8 and ctype in (2, 6)) or (ctype == 3 and depth in (1, 2, 4, 8))),
                  f"{path}: a PNG this checker does not read")
            bpp = {2: 3, 6: 4, 3: 1}[ctype]
            stride = w * bpp if ctype != 3 else (w * depth + 7) // 8
        elif kind == b"PLTE":
            palette = [tuple(body[k:k + 3]) for k in range(0, len(body) - 2, 3)]
        elif kind == b"IDAT":
            idat += body
        i += 12 + n
    check(ctype != 3 or palette, f"{path}: a PNG with a palette but no PLTE")
    raw = zlib.decompress(idat)
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride if f else 0):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    if ctype != 3:
        return w, h, [tuple(r[x * bpp:x * bpp + 3]) for r in rows for x in range(w)]
    per_byte, mask = 8 // depth, (1 << depth) - 1
    px = []
    for r in rows:
        for x in range(w):
            index = (r[x // per_byte] >> ((per_byte - 1 - x % per_byte) * depth)) & mask
            check(index < len(palette), f"{path}: pixel {x} has colour {index}, past the palette")
            px.append(palette[index])
    return w, h, px


def gif_frames(path):
    """The number of images in a GIF file, found by walking its blocks."""
    d = open(path, "rb").read()
    check(d[:6] in (b"GIF87a", b"GIF89a"), f"{os.path.basename(path)} is not a GIF file")
    w, h, flags = struct.unpack("<HHB", d[6:11])
    i = 13 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
    frames = 0

    def skip_blocks(i):
        while d[i]:
            i += d[i] + 1
        return i + 1
    while i < len(d) and d[i] != 0x3B:
        if d[i] == 0x21:
            i = skip_blocks(i + 2)
        elif d[i] == 0x2C:
            frames += 1
            flags = d[i + 9]
            i += 10 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
            i = skip_blocks(i + 1)
        else:
            raise Failure(f"{os.path.basename(path)}: a damaged GIF")
    return (w, h), frames


def wav_parts(path):
    """A mono PCM WAV file's rate, bits a sample and sample bytes."""
    d = open(path, "rb").read()
    check(d[:4] == b"RIFF" and d[8:12] == b"WAVE", f"{os.path.basename(path)} is not a WAV file")
    i, rate, bits, data = 12, None, None, None
    while i + 8 <= len(d):
        kind, n = d[i:i + 4], struct.unpack("<I", d[i + 4:i + 8])[0]
        body = d[i + 8:i + 8 + n]
        if kind == b"fmt ":
            fmt, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            check(fmt == 1 and channels == 1 and bits in (8, 16), f"{os.path.basename(path)} is not 8- or 16-bit mono PCM")
        elif kind == b"data":
            data = body
        i += 8 + n + (n & 1)
    check(rate and data is not None, f"{os.path.basename(path)} lacks its format or its samples")
    return rate, bits, data


def read_wav(path):
    """An unsigned 8-bit mono WAV file: its rate and its samples."""
    rate, bits, data = wav_parts(path)
    check(bits == 8, f"{os.path.basename(path)} is not 8-bit mono PCM")
    return rate, data


def read_pcm(path):
    """A mono PCM WAV file of 8 (unsigned) or 16 (signed) bits a sample: its
    rate and its samples in 16-bit units."""
    rate, bits, data = wav_parts(path)
    if bits == 8:
        return rate, [(v - 128) * 256 for v in data]
    return rate, list(struct.unpack(f"<{len(data) // 2}h", data[:len(data) // 2 * 2]))


def level(samples):
    """The root mean square of samples about their mean."""
    mean = sum(samples) / len(samples)
    return (sum((v - mean) ** 2 for v in samples) / len(samples)) ** 0.5


def read_pcx(path):
    """A 320 x 200 PCX picture as the screen shows it with its own palette."""
    data = open(path, "rb").read()
    pixels = bytearray()
    i = 128
    while len(pixels) < 320 * 200 and i < len(data) - 768:
        b = data[i]
        i += 1
        if b >= 0xC0:
            pixels += bytes([data[i]]) * (b & 0x3F)
            i += 1
        else:
            pixels.append(b)
    wide = [((v >> 2) << 2) | ((v >> 2) >> 4) for v in data[-768:]]
    return 320, 200, [tuple(wide[p * 3:p * 3 + 3]) for p in pixels[:320 * 200]]


def read_font():
    """The virtual PC's ROM font, 8 rows a character: from the file installed
    beside the pictures (romfont.txt, a row of dots and X's a line), or, in
    Tintorvanel's source tree, from the font's source."""
    here = os.path.dirname(os.path.realpath(__file__))
    for path in (os.environ.get("TVCHECK_FONT", ""), os.path.join(here, "..", "share", "tintorvanel", "romfont.txt")):
        if path and os.path.isfile(path):
            rows = [r.strip() for r in open(path).read().split()]
            break
    else:
        source = os.path.join(here, "..", "vpc", "src", "machine", "font.cpp")
        check(os.path.isfile(source), "the ROM font (romfont.txt) is not installed beside tvcheck")
        rows = re.findall(r'R\("([.X]{8})"\)', open(source).read())
    return [int(r.replace("X", "1").replace(".", "0"), 2) for r in rows]


_FONT = []


def font():
    if not _FONT:
        _FONT.extend(read_font())
    return _FONT


# --- checks ----------------------------------------------------------------------------
class Checker:
    def __init__(self, work, data):
        self.work = work
        self.data = data
        self.pictures = {}

    def picture(self, name):
        if name not in self.pictures:
            path = os.path.join(self.work, name)
            check(os.path.exists(path), f"the script wrote no {name}")
            self.pictures[name] = read_png(path)
        return self.pictures[name]

    def colour(self, word, pic):
        if word.startswith("!"):
            inner = self.colour(word[1:], pic)
            return lambda p: not inner(p)
        if word in NAMED:
            c = NAMED[word]
        elif re.fullmatch(r"#[0-9a-fA-F]{6}", word):
            c = tuple(int(word[k:k + 2], 16) for k in (1, 3, 5))
        elif re.fullmatch(r"\d+,\d+", word):
            x, y = map(int, word.split(","))
            c = self.at(pic, x, y)
        else:
            raise Failure(f"unknown colour '{word}'")
        return lambda p: p == c

    def at(self, pic, x, y):
        w, h, px = pic
        check(0 <= x < w and 0 <= y < h, f"({x}, {y}) is outside the {w} x {h} picture")
        return px[y * w + x]

    def rect(self, pic, x1, y1, x2, y2):
        return [self.at(pic, x, y) for y in range(y1, y2 + 1) for x in range(x1, x2 + 1)]

    def run(self, line):
        words = line.split()
        op, a = words[0], words[1:]
        if op == "size":
            w, h, _ = self.picture(a[0])
            check((w, h) == (int(a[1]), int(a[2])), f"{a[0]} is {w} x {h}, not {a[1]} x {a[2]}")
        elif op == "pixel":
            pic = self.picture(a[0])
            p = self.at(pic, int(a[1]), int(a[2]))
            check(self.colour(a[3], pic)(p), f"{a[0]} ({a[1]}, {a[2]}) is {p}, not {a[3]}")
        elif op == "rect":
            pic = self.picture(a[0])
            want = self.colour(a[5], pic)
            bad = [p for p in self.rect(pic, *map(int, a[1:5])) if not want(p)]
            check(not bad, f"{a[0]} ({a[1]}, {a[2]})-({a[3]}, {a[4]}): {len(bad)} pixels not {a[5]}, e.g. {bad[:1]}")
        elif op == "count":
            pic = self.picture(a[0])
            want = self.colour(a[5], pic)
            n = sum(map(want, self.rect(pic, *map(int, a[1:5]))))
            lo, hi = int(a[6]), int(a[7]) if len(a) > 7 else None
            check(n >= lo and (hi is None or n <= hi),
                  f"{a[0]} ({a[1]}, {a[2]})-({a[3]}, {a[4]}): {n} pixels of {a[5]}, expected {lo}..{'' if hi is None else hi}")
        elif op == "colours":
            pic = self.picture(a[0])
            n = len(set(self.rect(pic, *map(int, a[1:5]))))
            check(n >= int(a[5]), f"{a[0]} ({a[1]}, {a[2]})-({a[3]}, {a[4]}): {n} colours, expected {a[5]} or more")
        elif op == "dim":
            pic = self.picture(a[0])
            top = max(max(p) for p in self.rect(pic, *map(int, a[1:5])))
            check(top <= int(a[5]), f"{a[0]} ({a[1]}, {a[2]})-({a[3]}, {a[4]}) has a component of {top}, above {a[5]}")
        elif op in ("same", "differ"):
            p, q = self.picture(a[0]), self.picture(a[1])
            check(p[:2] == q[:2] or len(a) > 2, f"{a[0]} and {a[1]} differ in size")
            box = list(map(int, a[2:6])) if len(a) > 2 else [0, 0, p[0] - 1, p[1] - 1]
            equal = self.rect(p, *box) == self.rect(q, *box)
            check(equal == (op == "same"), f"{a[0]} and {a[1]} {'differ' if op == 'same' else 'are the same'} in {box}")
        elif op == "match":
            p, q = self.picture(a[0]), self.picture(a[5])
            x1, y1, x2, y2, x, y = map(int, a[1:5] + a[6:8])
            check(self.rect(p, x1, y1, x2, y2) == self.rect(q, x, y, x + x2 - x1, y + y2 - y1),
                  f"{a[0]} ({x1}, {y1})-({x2}, {y2}) is not {a[5]}'s rectangle at ({x}, {y})")
        elif op == "text":
            pic = self.picture(a[0])
            x, y = int(a[1]), int(a[2])
            text = line.split(None, 4)[4]
            lit, unlit = [], []
            for i, ch in enumerate(text):
                for row in range(8):
                    bits = font()[(ord(ch) & 127) * 8 + row]
                    for col in range(8):
                        p = self.at(pic, x + i * 8 + col, y + row)
                        (lit if bits & (0x80 >> col) else unlit).append(p)
            fg = lit[0] if lit else None
            ok = lit and all(p == fg for p in lit) and sum(p != fg for p in unlit) >= 0.95 * len(unlit)
            check(ok, f"{a[0]} does not show '{text}' at ({x}, {y})")
        elif op == "picture":
            check(self.data, "the picture check needs --data (the installed pictures' folder)")
            pic, pcx = self.picture(a[0]), read_pcx(os.path.join(self.data, a[1]))
            box = list(map(int, a[2:6])) if len(a) > 2 else [0, 0, 319, 199]
            x, y = map(int, a[6:8]) if len(a) > 6 else box[:2]
            theirs = [x, y, x + box[2] - box[0], y + box[3] - box[1]]
            check(self.rect(pic, *box) == self.rect(pcx, *theirs), f"{a[0]} {box} is not {a[1]} {theirs}")
        elif op == "sound":
            check(self.data, "the sound check needs --data (the installed sounds' folder)")
            path = os.path.join(self.work, a[0])
            check(os.path.exists(path), f"the script wrote no {a[0]}")
            rate, played = read_wav(path)
            _, sample = read_wav(os.path.join(self.data, a[1]))
            check(rate == int(a[2]), f"{a[0]} is at {rate} Hz, not {a[2]}")
            at = played.find(sample)
            check(at >= 0, f"{a[0]} does not hold {a[1]}")
            rest = played[:at] + played[at + len(sample):]
            check(rest.count(0x80) == len(rest), f"{a[0]} holds more than {a[1]} and silence")
        elif op in ("loud", "quiet", "pitch"):
            path = os.path.join(self.work, a[0])
            check(os.path.exists(path), f"the script wrote no {a[0]}")
            rate, samples = read_pcm(path)
            start, end = round(float(a[1]) * rate), round(float(a[2]) * rate)
            check(0 <= start < end, f"{a[1]} to {a[2]} s is not a stretch of time")
            check(end <= len(samples), f"{a[0]} lasts {len(samples) / rate:.3f} s, not to {a[2]} s")
            part = samples[start:end]
            if op == "pitch":
                middle = sum(part) / len(part)
                margin = level(part) / 4
                check(margin > 0, f"{a[0]} is silent from {a[1]} to {a[2]} s")
                rises, low = 0, part[0] < middle
                for v in part:
                    if low and v > middle + margin:
                        rises, low = rises + 1, False
                    elif not low and v < middle - margin:
                        low = True
                hz, want = rises * rate / len(part), float(a[3])
                check(abs(hz - want) <= want / 100, f"{a[0]} from {a[1]} to {a[2]} s is at {hz:.1f} Hz, not {a[3]}")
            else:
                step = rate // 100
                check(end - start >= step, f"{a[1]} to {a[2]} s is shorter than 10 ms")
                # 10 ms after 10 ms, and the last 10 ms where they do not end at TO.
                levels = [level(samples[k:k + step]) for k in (*range(start, end - step + 1, step), end - step)]
                if op == "loud":
                    least, want = min(levels), float(a[3]) if len(a) > 3 else 1000
                    check(least >= want, f"{a[0]} from {a[1]} to {a[2]} s falls to a level of {least:.0f}, below {want:g}")
                else:
                    most, want = max(levels), float(a[3]) if len(a) > 3 else 100
                    check(most <= want, f"{a[0]} from {a[1]} to {a[2]} s reaches a level of {most:.0f}, above {want:g}")
        elif op == "frames":
            path = os.path.join(self.work, a[0])
            check(os.path.exists(path), f"the script wrote no {a[0]}")
            _, n = gif_frames(path)
            check(n >= int(a[1]), f"{a[0]} has {n} frames, expected {a[1]} or more")
        else:
            raise Failure(f"unknown check '{op}'")


# --- running ---------------------------------------------------------------------------
def script_checks(script):
    """The script's "#>" lines: the exit status, the environment, the texts
    the output must hold, and the checks of what it wrote."""
    lines = [l[2:].split(" -- ")[0].strip() for l in open(script).read().splitlines() if l.startswith("#>")]
    status, env, wants_out, checks = 0, {}, [], []
    for l in lines:
        op, _, rest = l.partition(" ")
        if op == "status":
            status = int(rest)
        elif op == "env":
            k, _, v = rest.partition("=")
            env[k] = v
        elif op == "stdout":
            wants_out.append(rest)
        else:
            checks.append(l)
    return status, env, wants_out, checks


def run_checked(command, script, work, data, timeout=300):
    """Runs `command --script script` in the folder work and checks the
    script's "#>" lines; raises Failure with the first that fails.
    Returns the number of checks of what it wrote."""
    status, env_add, wants_out, checks = script_checks(script)
    env = dict(os.environ)
    env.update(env_add)
    check(os.access(command[0], os.X_OK), f"{command[0]} is not a program that can be run")
    r = subprocess.run([command[0], "--script", os.path.abspath(script), *command[1:]], cwd=work, env=env,
                       capture_output=True, text=True, timeout=timeout)
    check(r.returncode == status, f"exit status {r.returncode}, not {status}: {r.stderr.strip()[-300:]}")
    out = r.stdout + r.stderr
    for t in wants_out:
        check(t in out, f"the output lacks '{t}'")
    c = Checker(work, data)
    for l in checks:
        try:
            c.run(l)
        except (IndexError, ValueError) as e:
            raise Failure(f"bad check '#> {l}': {e}")
    return len(checks)


def installed_data():
    here = os.path.dirname(os.path.realpath(__file__))
    path = os.path.join(here, "..", "share", "tintorvanel")
    return os.path.normpath(path) if os.path.isdir(path) else None


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    extra = []
    if "--" in argv:
        at = argv.index("--")
        argv, extra = argv[:at], argv[at + 1:]
    ap = argparse.ArgumentParser(prog="tvcheck", description=__doc__.split("\n")[1].strip(),
                                 epilog="See tvcheck(1) for the checks a script's #> lines make.")
    ap.add_argument("program")
    ap.add_argument("script")
    ap.add_argument("--data", help="the folder of the pictures and sounds compared with")
    ap.add_argument("--keep", help="keep the files the run wrote in this folder")
    args = ap.parse_args(argv)
    if not os.path.isfile(args.script):
        print(f"tvcheck: {args.script}: no such script", file=sys.stderr)
        return 2
    program = shutil.which(args.program) if os.sep not in args.program else os.path.abspath(args.program)
    if not program:
        print(f"tvcheck: {args.program}: no such program", file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="tvcheck-")
    try:
        n = run_checked([program, *extra], args.script, work, args.data or installed_data())
        print(f"ok   {os.path.basename(args.script)}: {n} checks held")
        return 0
    except Failure as e:
        print(f"FAIL {os.path.basename(args.script)}: {e}")
        return 1
    except subprocess.TimeoutExpired:
        print(f"FAIL {os.path.basename(args.script)}: still running after 300 s")
        return 1
    finally:
        if args.keep:
            shutil.rmtree(args.keep, ignore_errors=True)
            shutil.copytree(work, args.keep)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
