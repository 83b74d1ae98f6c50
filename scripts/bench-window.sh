#!/usr/bin/env bash
# Whole-program figures of Tintorvanel in a real window under a virtual X
# server (Xvfb):
#
#   scripts/bench-window.sh [BUILD_DIR] [RESULTS_FILE] [SECONDS]
#                           (defaults: build-release, none, 5)
#
#   startup_window_ms   from exec until the window is mapped
#   startup_title_ms    from exec until the window shows the title picture
#                       (its pixels read back from the X server, polled)
#   cpu_idle_pct        share of one core at the idle editor screen
#   cpu_stroke_pct      ... while a stroke is painted (left button held, the
#                       pointer moved 60 times a second along a circle)
#   cpu_stroke_rec_pct  ... the same with F10's GIF recording on, and
#   cpu_stroke_norec_pct  off, measured in turn (two SECONDS each)
#   cpu_about_pct       ... during the about screen's eye animation
#   cpu_stroke_x_pct    the X server's share of the stroke: its CPU during
#                       cpu_stroke_pct less its CPU given the same stroke
#                       once the program has ended (the input alone)
#   vmhwm_kib           peak resident memory (VmHWM of /proc/PID/status)
#   latency_press_*     host button press -> the painted pixel on the screen
#   latency_move_*      host pointer motion with the button held -> the
#                       painted pixel at the new place
#
# CPU shares are user + system time of all the program's threads from
# /proc/PID/stat over SECONDS each.  Latencies are taken from outside: the
# input event is made with XTest and flushed to the server (time 0), then the
# screen pixel where the brush lands is read back from the server in a tight
# loop until it changes; each figure is the median and the worst of several
# trials.  This includes the X server's and SDL's share of the way (the
# window's own view of it would need a timestamp hook in the backend).
#
# With RESULTS_FILE the figures are also written there as KEY=VALUE lines.
# BENCH_WINDOW_ARGS adds options for the program (e.g. "--scale 2").
# Exit status: 0 measured, 2 could not measure.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/bench-xvfb.sh"
bench_args "$@"
program="$build/editor/tintorvanel"
tvpics="$build/tools/tvpics"
bench_need bench-window "$program" "$tvpics"
bench_xvfb bench-window 1280x1024x24
"$tvpics" --out "$tmp" >/dev/null || { echo "bench-window: tvpics failed" >&2; exit 2; }

python3 - "$program" "$tmp" "$seconds" "$results" "$xvfb_pid" <<'PYTHON'
import ctypes, ctypes.util, math, os, random, statistics, subprocess, sys, time

program, workdir, seconds, results = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
xserver = int(sys.argv[5])

# --- X11 and XTest through ctypes ---------------------------------------------------
x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]

x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
x11.XSetErrorHandler.restype = ctypes.c_void_p
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte

ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ERROR_HANDLER(lambda d, e: 0)   # a window that went away is not fatal
x11.XSetErrorHandler(ignore_errors)

dpy = x11.XOpenDisplay(None)
if not dpy:
    sys.exit("bench-window: cannot open the X display")
root = x11.XDefaultRootWindow(dpy)
ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2

def grab(x, y, w, h):
    """Pixels of the root window as bytes (B, G, R, X each), or None."""
    img = x11.XGetImage(dpy, root, x, y, w, h, ALL_PLANES, Z_PIXMAP)
    if not img:
        return None
    im = img.contents
    data = ctypes.string_at(im.data, im.bytes_per_line * im.height) if im.bits_per_pixel == 32 else None
    x11.XFree(im.data)
    x11.XFree(img)
    return data

def pixel(x, y):
    d = grab(x, y, 1, 1)
    return None if d is None else d[:3]

def log(*a):
    print("bench-window:", *a, flush=True)

figures = {}

# --- start-up ---------------------------------------------------------------------------
t0 = time.monotonic()
prog = subprocess.Popen([program] + os.environ.get("BENCH_WINDOW_ARGS", "").split(), cwd=workdir, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def find_window():
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tintorvanel$"],
                       capture_output=True, text=True)
    ids = r.stdout.split()
    return int(ids[0]) if ids else None

win = None
while time.monotonic() - t0 < 20 and prog.poll() is None:
    win = find_window()
    if win:
        break
    time.sleep(0.002)
if not win:
    prog.kill()
    sys.exit("bench-window: the window did not appear")
t_window = time.monotonic()

def window_origin():
    rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    x11.XTranslateCoordinates(dpy, win, root, 0, 0, ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(child))
    return rx.value, ry.value

r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(win)], capture_output=True, text=True)
geo = dict(l.split("=", 1) for l in r.stdout.split() if "=" in l)
ww, wh = int(geo.get("WIDTH", 960)), int(geo.get("HEIGHT", 720))
ox, oy = window_origin()

# The title is up when a good share of a band across the window's middle is
# not black (the program starts in a black text screen).
def title_shown():
    band = grab(ox, oy + wh // 2 - 40, ww, 80)
    if not band:
        return False
    lit = sum(1 for i in range(0, len(band), 16) if band[i] | band[i + 1] | band[i + 2])
    return lit > len(band) // 16 // 5

while time.monotonic() - t0 < 20 and not title_shown():
    time.sleep(0.001)
t_title = time.monotonic()
figures["startup_window_ms"] = (t_window - t0) * 1000
figures["startup_title_ms"] = (t_title - t0) * 1000
log("window mapped %.0f ms, title shown %.0f ms after exec" % (figures["startup_window_ms"], figures["startup_title_ms"]))

# --- helpers ------------------------------------------------------------------------------
hz = os.sysconf("SC_CLK_TCK")

def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])   # utime, stime

# Window position of the centre of mode 13h screen pixel (px, py): the picture
# fills the 4:3 viewport of the window.
vw, vh = (wh * 4 / 3, wh) if ww * 3 > wh * 4 else (ww, ww * 3 / 4)
vx, vy = (ww - vw) / 2, (wh - vh) / 2

def at(px, py):
    return int(ox + vx + (px + 0.5) * vw / 320), int(oy + vy + (py + 0.5) * vh / 200)

def move(px, py):
    x, y = at(px, py)
    xtst.XTestFakeMotionEvent(dpy, -1, x, y, 0)
    x11.XFlush(dpy)

def button(down):
    xtst.XTestFakeButtonEvent(dpy, 1, 1 if down else 0, 0)
    x11.XFlush(dpy)

def key(keysym):
    code = x11.XKeysymToKeycode(dpy, keysym)
    xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
    xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
    x11.XFlush(dpy)

xshare = {}

def measure(label, action=None, pid=None):
    """Share of one core the program (or process `pid`) takes over `seconds`,
    while `action(t)` runs if given; the X server's share of the same time
    goes to xshare[label]."""
    pid = pid or prog.pid
    a, xa = cpu_ticks(pid), cpu_ticks(xserver)
    start = time.monotonic()
    while True:
        t = time.monotonic() - start
        if t >= seconds:
            break
        if action:
            action(t)
            time.sleep(1 / 60)
        else:
            time.sleep(min(0.1, seconds - t))
    b, xb = cpu_ticks(pid), cpu_ticks(xserver)
    took = time.monotonic() - start
    pct = 100.0 * (b - a) / hz / took
    xshare[label] = 100.0 * (xb - xa) / hz / took
    log("%s: %.1f%% of one core over %.0f s (the X server %.1f%%)" % (label, pct, seconds, xshare[label]))
    return pct

XK_space, XK_2, XK_F10 = 0x20, 0x32, 0xFFC7

# --- the editor screen ---------------------------------------------------------------------
x11.XSync(dpy, 0)
move(160, 120)
time.sleep(0.5)
key(XK_2)                      # leaves the title; the medium brush
time.sleep(2.0)                # menu, sprites, pointer
figures["cpu_idle_pct"] = measure("idle editor")

# A stroke: left button held, 60 moves a second round a circle in the canvas.
move(160, 118 + 40)
time.sleep(0.1)
button(True)
def stroke(t):
    a = t * 2 * math.pi / 2.0
    move(int(160 + 70 * math.cos(a)), int(118 + 40 * math.sin(a)))
figures["cpu_stroke_pct"] = measure("painting a stroke", stroke)
# The same stroke with F10's GIF recording on and off in turn, twice each
# (the first "off" is the figure above).
off, on = [figures["cpu_stroke_pct"]], []
for i in range(2):
    key(XK_F10)
    time.sleep(0.2)
    on.append(measure("painting a stroke, recording", stroke))
    key(XK_F10)
    time.sleep(0.2)
    if i == 0:
        off.append(measure("painting a stroke, not recording", stroke))
figures["cpu_stroke_rec_pct"] = sum(on) / len(on)
figures["cpu_stroke_norec_pct"] = sum(off) / len(off)
log("recording adds %.1f%% of a core to a stroke" % (figures["cpu_stroke_rec_pct"] - figures["cpu_stroke_norec_pct"]))
button(False)
time.sleep(0.2)

# --- latency ----------------------------------------------------------------------------------
# The medium brush paints columns x-2..x-1 of rows y-2..y-1 in the left colour
# (0, black) on the white canvas; the pointer's arrow starts at (x, y), so the
# pixel (x-1, y-1) is never under it.
def wait_change(px, py, before, limit=0.5):
    x, y = at(px, py)
    t_end = time.monotonic() + limit
    while time.monotonic() < t_end:
        p = pixel(x, y)
        if p is not None and p != before:
            return time.monotonic()
    return None

# Each trial waits a random part of a frame more, so that the events fall at
# every phase of the display's frames rather than locking to them.
random.seed(7)
def settle(base):
    time.sleep(base + random.uniform(0, 1 / 70))

press, motion = [], []
spots = [(60 + (i % 10) * 22, 60 + (i // 10) * 50) for i in range(20)]
for (sx, sy) in spots:
    move(sx, sy)
    settle(0.12)                          # the button may change again after two frames
    before = pixel(*at(sx - 1, sy - 1))
    t = time.monotonic()
    button(True)
    seen = wait_change(sx - 1, sy - 1, before)
    if seen:
        press.append((seen - t) * 1000)
    # With the button held: a move 6 pixels to the right paints there.
    settle(0.05)
    nx = sx + 6
    before = pixel(*at(nx - 1, sy - 1))
    t = time.monotonic()
    move(nx, sy)
    seen = wait_change(nx - 1, sy - 1, before)
    if seen:
        motion.append((seen - t) * 1000)
    time.sleep(0.03)
    button(False)
    time.sleep(0.12)

for name, v in (("press", press), ("move", motion)):
    if v:
        figures["latency_%s_median_ms" % name] = statistics.median(v)
        figures["latency_%s_max_ms" % name] = max(v)
        figures["latency_%s_trials" % name] = len(v)
        log("latency %s -> pixel: median %.1f ms, worst %.1f ms over %d trials (%d missed)"
            % (name, statistics.median(v), max(v), len(v), len(spots) - len(v)))
    else:
        log("latency %s: the painted pixel never showed" % name)

# --- the about screen ----------------------------------------------------------------------------
move(12, 7)                    # the about icon, top left of the menu bar
time.sleep(0.3)
button(True)
time.sleep(0.2)
button(False)
time.sleep(1.0)
figures["cpu_about_pct"] = measure("about screen")

with open("/proc/%d/status" % prog.pid) as f:
    for line in f:
        if line.startswith("VmHWM:"):
            figures["vmhwm_kib"] = int(line.split()[1])
log("peak resident memory %d KiB" % figures.get("vmhwm_kib", -1))

key(XK_space)
try:
    prog.wait(timeout=10)
except subprocess.TimeoutExpired:
    prog.kill()
    prog.wait()
    log("the program did not end after the about screen; stopped it")

# The X server given the same stroke with no window of ours on the screen:
# what its share of the stroke above costs it for the input alone.
button(True)
measure("the X server alone, given the stroke", stroke, pid=xserver)
button(False)
figures["cpu_stroke_x_pct"] = max(0.0, xshare["painting a stroke"] - xshare["the X server alone, given the stroke"])
log("the X server's share of the stroke: %.1f%% of a core" % figures["cpu_stroke_x_pct"])

if results:
    with open(results, "w") as f:
        for k, v in figures.items():
            f.write("%s=%s\n" % (k, ("%.3f" % v) if isinstance(v, float) else v))
PYTHON
