#!/usr/bin/env python3
"""Turns one run of tv_bench (JSON) and of scripts/bench-window.sh (KEY=VALUE)
into the markdown table of docs/benchmarks.md.

Every figure of tv_bench is a pair of benchmarks, BM_<figure>_ours and
BM_<figure>_ref, run in the same process with their repetitions randomly
interleaved; each side's time is the fastest of its repetitions (the one
least disturbed by whatever else the machine was doing).  The ratio is the
reference's time divided by ours: above 1 we are faster.

    report.py --bench BENCH.json [--window WINDOW.txt] [--placement PLACE.txt]
              [--gifs GIFS.txt] [--build BUILD_DIR] --out FILE.md
"""
import argparse
import datetime
import json
import os
import platform
import re
import statistics
import subprocess
import sys

# figure key, what is measured, the reference, the target ratio (ref / ours)
SPEED = [
    ("scanout_13h", "Scan-out of one 320×200 mode 13h frame (`vpc::scan_out`)",
     "`SDL_BlitSurface` INDEX8 → ARGB8888, same palette", 1.0),
    ("scanout_modez", "Scan-out of one 320×400 mode Z frame",
     "`SDL_BlitSurface` INDEX8 → ARGB8888, 320×400", 1.0),
    ("pcx_photo", "`PCX_load`, photo-like 320×200 picture",
     "SDL2_image `IMG_LoadPCX_RW`, same file", 1.5),
    ("pcx_flat", "`PCX_load`, flat 320×200 picture",
     "SDL2_image `IMG_LoadPCX_RW`, same file", 1.5),
    ("block_fill_screen", "`fill_screen` (64,000 bytes)", "`memset` 64,000 bytes", 0.5),
    ("block_fill_screen_asm", "`fill_screen_asm` (32,000 words)", "`memset` 64,000 bytes", 0.5),
    ("block_pcx_show", "`PCX_show_buffer` (64,000 bytes)", "`memcpy` 64,000 bytes", 0.5),
    ("block_fill_db", "`fill_DB` (200 rows)", "`memset` 64,000 bytes", 0.5),
    ("block_fill_db_asm", "`fill_DB_asm` (200 rows)", "`memset` 64,000 bytes", 0.5),
    ("block_bitmap_put", "`bitmap_put` opaque, 180×180 bitmap to the screen",
     "180 row `memcpy`s of 180 bytes", 0.5),
    ("block_copy_near", "`far_memcpy` 60,000 bytes to 16 bytes above, one block",
     "`memcpy` 60,000 bytes", 0.5),
    ("png_claim", "PNG read as `png2pcx` reads, 69 bytes claiming 16384×16384 (refused from its header)",
     "the same read of a real 320×200 PNG", 1.0),
    ("png_tall", "PNG read as `png2nsi` reads (top-left 320×164), a file claiming 16384×16384 "
     "with 200 rows of data", "libpng's simplified API decoding just those 164 rows (a whole "
     "16384×164 PNG)", 0.5),
]
# figure key, what is measured, the reference, the limit in KiB for ours
MEMORY = [
    ("png_claim", "Peak memory of that `png2pcx` read of the 69-byte claim", "the real 320×200 PNG", 8192),
    ("png_tall", "Peak memory of that `png2nsi` read of the 16384×16384 claim",
     "the simplified API's whole 16384×164 PNG", 8192),
]
PIXEL = [
    ("pixel_put_pixel", "`put_pixel`, 4,096 scattered points"),
    ("pixel_bline", "`bline`, 64 lines between scattered points"),
    ("pixel_draw_sprite", "`draw_sprite` 16×16 (disc, colour 0 around), 64 places"),
    ("pixel_blit_string", "`blit_string`, 40 characters, opaque"),
    ("pixel_write_pixel_z", "`write_pixel_z`, 4,096 scattered points"),
]
PIXEL_TARGET = 1 / 3
HEADLESS = [
    ("headless_vsync", "Headless session: `wait_for_vsync`/`kbhit` loop, 60 virtual s"),
    ("headless_editor", "Headless session: the editor idling, 60 virtual s"),
    ("headless_title", "Headless session: the editor at its title picture, waiting for a key, 60 virtual s"),
    ("headless_timer1000", "Headless session: the timer at 1,000 Hz (channel 0 at 1,193), 08h hooked by a handler "
     "that counts and chains to the BIOS's every 55th call, the main loop waiting for the retrace, 60 virtual s"),
]
HEADLESS_TARGET = 1000.0
# Ten seconds of painting handed back and forth with the caller every frame:
# ten times the 300 virtual s per s such a session ran at while a session's
# program had a thread of its own.
PAINT_TARGET = 3000.0
# The documentation GIFs that scripts/make-doc-gifs.sh makes.
DOC_GIFS = ["editor", "demo-transitions", "demo-polygons", "demo-sprites"]
# bench/web_routines.cpp: key, figure, unit (ns a call, or ns a pixel)
WASM = [
    ("scanout_ns", "WebAssembly vs native: scan-out of a 320×200 mode 13h frame", "call"),
    ("pcx_load_ns", "WebAssembly vs native: `PCX_load`, photo-like 320×200 picture", "call"),
    ("bline_ns_per_px", "WebAssembly vs native: `bline`, 64 lines between scattered points", "px"),
    ("fill_screen_ns", "WebAssembly vs native: `fill_screen` (64,000 bytes)", "call"),
]
WASM_TARGET = 0.5

# Why a figure falls short, shown only when it does.
CAUSES = {
    "wasm_pcx_load_ns": "`PCX_load` decodes from a buffer of its own (blocks of 8 KiB from `fread`); "
                        "profiled under node, the file system's share is under 1%. The photo-like "
                        "picture is mostly short runs (every pixel value from 192 up is coded as one): "
                        "runs of up to 16 pixels are one store of fixed size, since a `memset` of "
                        "variable length becomes WebAssembly's `memory.fill`, which V8 runs far more "
                        "slowly than a few stores. What is left is V8's code for the literal pixels' loop.",
    "wasm_bline_ns_per_px": "`bline` stores into plain memory through its host bytes, with no call in "
                            "the loop that could suspend, so Asyncify leaves it alone; what is left is "
                            "V8's code for the walk, which varies with the machine's load.",
    "web_cpu_menu_pct": "The editor waits for every retrace; once its screen has stood still for half a second "
                        "(no input, no change) the page wakes it every eighth frame only (input at once), about 9 "
                        "times a second; the page's own JavaScript and WebAssembly then take about 0.4% of a core (profiled). "
                        "The key that leaves the title makes the page's AudioContext, which browsers allow only at a "
                        "key, tap or click; a running context costs Chromium's audio service about 4% of a core even "
                        "when silent, so the page suspends it after 2 s without sound and resumes it for the next "
                        "(a few milliseconds). What is left is headless Chromium's cost of a timer wake-up across its "
                        "processes, and it varies between runs on this shared machine.",
    "web_cpu_stroke_pct": "Every frame of a stroke changes, so the page draws 30 to 40 times a second (only the "
                          "rectangle that changed, some 6,000 pixels) and the program wakes at every retrace, about 70 "
                          "times a second. The static page changes nothing, so Chromium makes no frames for it; any "
                          "page whose canvas changes at every move pays for a frame each time, and headless Chromium "
                          "without a GPU composites them in software. The minimal canvas page below (one listener, one "
                          "putImageData of the part that changed a move, nothing else) shows what that costs by "
                          "itself, measured in the same run: it adds more than the target allows, so the target asks "
                          "for less than a canvas that changes at every move costs this browser. Ours costs about what "
                          "that minimal page costs (0–5% of a core more in the runs so far; the rest is the Asyncify "
                          "rewind and unwind of each retrace wait and the program's pass, about 2.5% of a core of "
                          "JavaScript and WebAssembly, traced, no routine above 0.5%). Tried and measured, none paying:"
                          " presenting at the display's frames (requestAnimationFrame; Chromium runs 60 main frames a "
                          "second during the stroke on either page), halving the program's wake-ups, a low-latency "
                          "(desynchronized) 2D canvas and an ImageBitmap renderer (both cost the minimal page more "
                          "than putImageData). The stroke's moves are placed by where the screen lies, asked of the "
                          "page once (asked at every move, each move cost the page a DevTools round trip the static "
                          "page was spared). The window's figure counts its X server's share of the stroke, as the "
                          "browser's counts its own compositor.",
    "headless_timer1000": "A minute at 1,000 Hz is 60,000 interrupts, each a scheduler event of the timer, the "
                          "service's walk to it and the handler's call with its port write to 20h (a safe point), "
                          "every 55th the BIOS's handler too: about 0.9 µs an interrupt, which alone is 55 ms of "
                          "the minute (about 1,090 virtual s per s on a quiet machine). The figure is the fastest "
                          "of its repetitions, so it falls below the target when the machine is busy for all of them.",
    "fm_record": "Ours runs the same emulator for the same samples, plus the machine's minute (its frames, the "
                 "timer's 6,000 interrupts and the handler's port writes), the mixer's hold to 48 kHz and the WAV "
                 "file; on a quiet machine that is 751 ms against the emulator's 719 ms (0.96). The emulator is "
                 "most of both, so a busy spell met by one side's repetitions and not the other's moves the ratio.",
    "sound_latency_effect": "A sound started with `play_sound` is mixed at once into what the card is about to "
                            "play (0.7 ms after the call on the machine's clock); the rest is the window's lead, "
                            "22 ms for a run that starts from silence and 18 ms for silence within a run (the "
                            "card's output runs all along), and a period of the device (4 ms, a quarter more at the "
                            "pace SDL's dummy driver takes it on a busy machine), so a late wake of SDL's audio "
                            "thread is enough to pass the goal.",
    "sound_latency_page_effect": "A sound started with `play_sound` is mixed at once into what the card is about "
                                 "to play; the page schedules the card's output that runs all along right after "
                                 "what it scheduled before, so what the Web Audio clock and the machine's have "
                                 "drifted apart since the run began is added to its lead.",
    "sound_latency_page_fm": "The delays fall at about 22 ms for most trials, and in some runs one trial in five "
                             "comes at 36.5 ms (a display frame more), with a few at 12.5 ms; the speaker's page "
                             "has shown the same in other runs, the card's never: the page schedules some runs' "
                             "first buffer a frame later; why is not yet found.",
    "sound_latency_page_speaker": "As for the FM chip's page: most trials about 22 ms, and in some runs one in five "
                                  "a display frame later (36.5 ms), the two sources trading places from run to run; "
                                  "why the page schedules those first buffers a frame later is not yet found.",
    "scanout_13h": "GCC's vectoriser turns the one-line palette loop of `scan_out` "
                   "(`out[i] = pal[mem[i]]`) into SSE2 code that unpacks the indices into vector "
                   "registers and takes them out again one by one, which is slower than scalar code "
                   "(at -O2 it stays scalar and is close to SDL). Fix in `vpc/src/machine/scanout.cpp`: read 8 "
                   "indices as one 64-bit word and do 8 table look-ups from it (SDL's own blitter is "
                   "unrolled the same way); a prototype of that loop (tried while investigating) "
                   "ran a 320×200 frame in about 20 µs, ahead of SDL's 22 µs.",
    "scanout_modez": "The mode 13h scan-out's loop over twice the pixels, read from the planes. In quiet runs "
                     "it takes 32–37 µs against SDL's 42–45 µs. This shared machine's CPUs switch between fast "
                     "and slow spells of seconds (the same frame then takes twice as long on either side), and "
                     "each side's figure is its fastest repetition, so a run in which ours never met a fast "
                     "spell and SDL's did shows it below 1.",
    "wasm_scanout_ns": "The WebAssembly scan-out takes 41–43 µs a frame from run to run; the native side, run "
                       "in turn, takes 17–27 µs, as this shared machine's CPUs switch between fast and slow "
                       "spells of seconds, so the ratio moves between about 0.4 and 0.65 with the spell the "
                       "native runs meet.",
    "block_bitmap_put": "One `far_memcpy` call per row: segment checks, the wrap arithmetic and the "
                        "call cost about as much as copying 180 bytes.",
    "pixel_put_pixel": "One call per pixel and two dependent loads (the window's segment, then its "
                       "host base) before the store; the reference loop is inline. Only a `put_pixel` "
                       "the compiler can inline (in the header) would close the gap.",
    "pixel_draw_sprite": "Every pixel goes through two far references, and because a byte store may "
                         "alias anything the compiler reloads `video_buffer`, the frame's segment and both "
                         "segments' host bases for every pixel. Fix in `gamelib/src/sprite.cpp`: take "
                         "`segment()->rd` / `->wr` once per call and run the rows on those host bases "
                         "with 16-bit wrapped offsets (the far-pointer path only when a segment has no "
                         "direct access).",
    "pixel_bline": "Each step goes through a far reference (segment, host base, null test).",
    "pixel_blit_string": "Each pixel goes through a far reference (segment, host base, null test).",
    "pixel_write_pixel_z": "Each pixel is a real sequencer write (`outpw` to 3C4h: index and map mask) "
                           "followed by a store; the reference is one store into a host array. With one "
                           "plane enabled the unchained window writes straight into that plane's bytes "
                           "(a direct base with a stride of 4, set by the map-mask write's own short "
                           "path), so what is left is the emulated port write itself and the store's "
                           "wait for the write base that port write has just set. The port write goes "
                           "through the machine's port bus (the table of which device answers each port, "
                           "and the VGA's own word handler, a plain function): about 1 ns a pixel more "
                           "than when the facade decoded the VGA's ports itself and link-time "
                           "optimisation could fold the handler into the loop (1.88× in one run of both "
                           "builds, 4.35 against 8.17 µs for the 4,096 points); every other figure of the "
                           "table stayed within noise of that build.",
    "cpu_record": "F10 records at the monitor's 4:3 by default: each frame's changed part is found on the "
                  "frame as given, scaled to 640×480 and coded by trying several ways of it (opaque, transparent "
                  "runs, global or local colours) to keep the smallest, so that the GIFs come out no larger than "
                  "gifsicle -O3 makes them. At the raw 320×200 (`--capture raw`) recording adds 1.1–1.7% of a core; "
                  "the trials of the 4:3 coder are what is left above the goal.",
    "cpu_stroke_pct": "Every frame of a stroke changes, so the window presents 70 frames a second; under "
                      "Xvfb the accelerated renderer is Mesa's llvmpipe (a software rasteriser on 15 "
                      "threads), and the two-pass scaling (nearest to an integer multiple, then linear "
                      "to the window) plus the copy of each 960×720 frame to the X server cost most of a "
                      "core. Tried while investigating: with SDL's software renderer and "
                      "`SDL_FRAMEBUFFER_ACCELERATION=0` the same stroke took about 21% at scale 3 and "
                      "about 6% at scale 1. Fix in "
                      "`vpc/src/backends/window/display.cpp`: when the GL renderer is a software one (llvmpipe, softpipe, "
                      "swrast), use the software renderer on the window surface, and present only the "
                      "rows that changed.",
    "latency_touch": "The page's own share (from its listener to the painted frame) is judged: Chromium hands "
                     "touch moves to the page aligned to its own display frames, up to a frame or more after the "
                     "event's time stamp.",
    "latency": "Measured from outside: XTest event flushed to the server, then the screen pixel read "
               "back from the server in a loop. The program sees an event at its next retrace (0 to "
               "14.3 ms), paints, and the painted frame is presented at the retrace after (14.3 ms), "
               "plus the render and the copy to the X server (llvmpipe under Xvfb). The worst case of "
               "that chain is just above two frames.",
}


def load_bench(path):
    with open(path) as f:
        data = json.load(f)
    best = {}
    times = {}
    counters = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"]).split("/")[0]
        m = re.match(r"BM_(.+)_(ours|ref)$", name)
        if not m:
            continue
        unit = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        t = b["real_time"] * unit
        key = (m.group(1), m.group(2))
        if key not in best or t < best[key]:
            best[key] = t
        times.setdefault(key, []).append(t)
        for c in ("px", "virtual_s", "frames", "peak_kib", "ref_peak_kib", "gif_bytes", "gif_frames", "raw_bytes"):
            if c in b:
                counters[(m.group(1), c)] = b[c]
    errors = sorted({b["name"] + ": " + b.get("error_message", "")
                     for b in data.get("benchmarks", []) if b.get("error_occurred")})
    median = {k: statistics.median(v) for k, v in times.items()}
    return data.get("context", {}), best, median, counters, errors


def load_window(path):
    figures = {}
    if path and os.path.exists(path):
        with open(path) as f:
            for line in f:
                if "=" in line:
                    k, v = line.strip().split("=", 1)
                    try:
                        figures[k] = float(v)
                    except ValueError:
                        pass
    return figures


def load_best(path):
    """KEY=VALUE lines of several runs: the smallest value of each key."""
    best = {}
    if path and os.path.exists(path):
        with open(path) as f:
            for line in f:
                if "=" in line:
                    k, v = line.strip().split("=", 1)
                    try:
                        best[k] = min(best.get(k, float("inf")), float(v))
                    except ValueError:
                        pass
    return best


def fmt_time(ns):
    if ns >= 1e6:
        return "%.3g ms" % (ns / 1e6)
    if ns >= 1e3:
        return "%.3g µs" % (ns / 1e3)
    return "%.3g ns" % ns


def machine():
    info = {}
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    info["cpu"] = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    info["cores"] = str(os.cpu_count())
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemTotal:"):
                    info["memory"] = "%.1f GiB" % (int(line.split()[1]) / 1024 / 1024)
    except OSError:
        pass
    info["kernel"] = platform.system() + " " + platform.release()
    info["date"] = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    return info


def compiler(build):
    if not build:
        return None
    cache = os.path.join(build, "CMakeCache.txt")
    try:
        with open(cache) as f:
            text = f.read()
    except OSError:
        return None
    cxx = re.search(r"^CMAKE_CXX_COMPILER:\w+=(.*)$", text, re.M)
    bt = re.search(r"^CMAKE_BUILD_TYPE:\w+=(.*)$", text, re.M)
    version = ""
    if cxx:
        try:
            version = subprocess.run([cxx.group(1), "--version"], capture_output=True,
                                     text=True).stdout.splitlines()[0]
        except (OSError, IndexError):
            version = cxx.group(1)
    return "%s, CMake build type %s" % (version, bt.group(1) if bt else "?")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bench", required=True)
    ap.add_argument("--window")
    ap.add_argument("--web")
    ap.add_argument("--sound")
    ap.add_argument("--routines-native")
    ap.add_argument("--routines-wasm")
    ap.add_argument("--placement")
    ap.add_argument("--gifs")
    ap.add_argument("--dos")
    ap.add_argument("--build")
    ap.add_argument("--out", required=True)
    ap.add_argument("--note", action="append", default=[])
    a = ap.parse_args()

    context, best, median, counters, errors = load_bench(a.bench)
    win = load_window(a.window)
    web = load_window(a.web)
    snd = load_window(a.sound)
    nat, wasm = load_best(a.routines_native), load_best(a.routines_wasm)
    place, gifs = load_best(a.placement), load_window(a.gifs)
    dos = load_window(a.dos)
    rows = []       # figure, ours, reference, ratio, target, met
    missed = []

    def add(key, figure, ours, ref, ratio, target, ok):
        met = "—" if ok is None else ("yes" if ok else "**no**")
        if ok is False:
            missed.append(key)
        rows.append((figure, ours, ref, ratio, target, met))

    for key, figure, reference, target in SPEED:
        o, r = best.get((key, "ours")), best.get((key, "ref"))
        if o is None or r is None:
            add(key, figure, "not measured", reference, "—", "≥ %.1f" % target, None)
            continue
        ratio = r / o
        add(key, figure, fmt_time(o), "%s: %s" % (reference, fmt_time(r)), "%.2f" % ratio,
            "≥ %.1f" % target, ratio >= target)

    for key, figure, reference, limit in MEMORY:
        o, r = counters.get((key, "peak_kib")), counters.get((key, "ref_peak_kib"))
        if o is None or r is None or o < 0 or r < 0:
            add(key + "_memory", figure, "not measured", reference, "—", "≤ %d KiB" % limit, None)
            continue
        add(key + "_memory", figure, "%.0f KiB" % o, "%s: %.0f KiB" % (reference, r),
            "%.2f" % (r / o) if o > 0 else "—", "≤ %d KiB" % limit, o <= limit)

    for key, figure in PIXEL:
        o, r = best.get((key, "ours")), best.get((key, "ref"))
        px = counters.get((key, "px"))
        if o is None or r is None or not px:
            add(key, figure, "not measured", "plain loop", "—", "≥ 0.33", None)
            continue
        ratio = r / o
        add(key, figure, "%.2f ns/px" % (o / px), "plain loop on a host array: %.2f ns/px" % (r / px),
            "%.2f" % ratio, "≥ 0.33 (within 3×)", ratio >= PIXEL_TARGET)

    for key, figure in HEADLESS:
        o = best.get((key, "ours"))
        vs = counters.get((key, "virtual_s"))
        if o is None or not vs:
            add(key, figure, "not measured", "real time", "—", "≥ 1000", None)
            continue
        speed = vs / (o / 1e9)
        frames = counters.get((key, "frames"))
        per_frame = ", %.3f µs per virtual frame" % (o / 1e3 / frames) if frames else ""
        add(key, figure, "%.0f virtual s per s (%s for %g s%s)" % (speed, fmt_time(o), vs, per_frame),
            "real time: 1 virtual s per s", "%.0f" % speed, "≥ 1000", speed >= HEADLESS_TARGET)

    # Painting sessions: on one CPU, on four, four processes at once.
    t1, t4, tp = (best.get((k, "ours")) for k in ("headless_paint", "headless_paint4", "headless_paint_procs"))
    vs = counters.get(("headless_paint", "virtual_s")) or counters.get(("headless_paint4", "virtual_s"))
    figure = ("Headless session: ten seconds of painting, the caller moving the pointer every frame "
              "(a hand-off a frame), on one CPU")
    if t1 is None or not vs:
        add("headless_paint", figure, "not measured", "real time", "—", "≥ %d" % PAINT_TARGET, None)
    else:
        speed = vs / (t1 / 1e9)
        add("headless_paint", figure, "%.0f virtual s per s (%s for %.0f s)" % (speed, fmt_time(t1), vs),
            "real time: 1 virtual s per s", "%.0f" % speed, "≥ %d" % PAINT_TARGET, speed >= PAINT_TARGET)
    # One CPU against four: the medians of their repetitions, interleaved,
    # on the same CPUs.  This machine's CPUs switch between a fast and a slow
    # state for seconds at a time, so the fastest of each side is whichever
    # happened to meet a fast spell; the medians compare like with like.
    m1, m4 = median.get(("headless_paint", "ours")), median.get(("headless_paint4", "ours"))
    figure = ("Headless session: the same painting on four CPUs (the median of its repetitions, interleaved "
              "with those on one CPU, each on the next of the same four CPUs)")
    if m1 is None or m4 is None or not vs:
        add("headless_paint4", figure, "not measured", "the same on one CPU", "—", "≥ 0.95", None)
    else:
        add("headless_paint4", figure, "%.0f virtual s per s (%s)" % (vs / (m4 / 1e9), fmt_time(m4)),
            "the same on one CPU, median: %.0f virtual s per s (%s)" % (vs / (m1 / 1e9), fmt_time(m1)),
            "%.2f" % (m1 / m4), "≥ 0.95 (no slower)", m1 / m4 >= 0.95)
    ts = best.get(("headless_paint_procs", "ref"))
    figure = ("Headless sessions: four painting at once in four processes, one on each of four CPUs, "
              "the slowest")
    if tp is None or ts is None or not vs:
        add("headless_paint_procs", figure, "not measured", "the same four one after another", "—", "≥ 0.9", None)
    else:
        add("headless_paint_procs", figure, "%.0f virtual s per s (%s)" % (vs / (tp / 1e9), fmt_time(tp)),
            "the same four one after another, each alone on its CPU, the slowest: %.0f virtual s per s (%s)"
            % (vs / (ts / 1e9), fmt_time(ts)), "%.2f" % (ts / tp), "≥ 0.9 (each as fast as alone)",
            ts / tp >= 0.9)

    # PCX_load built twice, placed two ways.
    p64, p32 = place.get("align64_us"), place.get("align32_us")
    figure = ("`PCX_load`, photo-like 320×200 picture, the decoder built twice: functions aligned to "
              "64 bytes / to 32 bytes")
    if p64 is None or p32 is None:
        add("pcx_placement", figure, "not measured", "—", "—", "≤ 1.2", None)
    else:
        where = ""
        if place.get("align64_offset") is not None and place.get("align32_offset") is not None:
            where = " (`PCX_load` at byte %d / %d of its 64-byte line)" % (place["align64_offset"], place["align32_offset"])
        add("pcx_placement", figure, "%.1f µs / %.1f µs%s" % (p64, p32, where), "—",
            "%.2f" % (max(p64, p32) / min(p64, p32)), "≤ 1.2 (slower / faster)", max(p64, p32) / min(p64, p32) <= 1.2)

    # The documentation GIFs against gifsicle -O3 of each.
    for name in DOC_GIFS:
        o, r = gifs.get(name + "_ours"), gifs.get(name + "_gifsicle")
        figure = "Documentation GIF `%s.gif` (%s)" % (name, "%d frames" % gifs[name + "_frames"]
                                                      if gifs.get(name + "_frames") else "scripts/make-doc-gifs.sh")
        if o is None or r is None:
            add("doc_gif", figure, "not measured", "`gifsicle -O3` of it", "—", "≥ 1.0", None)
            continue
        add("doc_gif", figure, "%.1f KB" % (o / 1000), "`gifsicle -O3` of it: %.1f KB" % (r / 1000),
            "%.3f" % (r / o), "≥ 1.0 (no larger)", o <= r)

    # Recordings.
    o, r = best.get(("gif_encode", "ours")), best.get(("gif_encode", "ref"))
    figure = "GIF recording headless: one 320×200 frame with a 16×16 sprite moved (`GifRecorder::add`)"
    if o is None or r is None:
        add("gif_encode", figure, "not measured", "—", "—", "≥ 2,000 frames/s", None)
    else:
        add("gif_encode", figure, "%.0f frames/s (%s a frame)" % (1e9 / o, fmt_time(o)),
            "a PNG screenshot of the same frame (`save_png`): %s" % fmt_time(r), "%.1f" % (r / o),
            "≥ 2,000 frames/s", 1e9 / o >= 2000)
    o, r = best.get(("gif_monitor", "ours")), best.get(("gif_monitor", "ref"))
    figure = "GIF recording at the monitor's 4:3 (F10's default): that frame scaled to 640×480 and added"
    if o is None or r is None:
        add("gif_monitor", figure, "not measured", "—", "—", "≥ 2,000 frames/s", None)
    else:
        add("gif_monitor", figure, "%.0f frames/s (%s a frame)" % (1e9 / o, fmt_time(o)),
            "the raw recording of the same frames: %s" % fmt_time(r), "%.2f" % (r / o),
            "≥ 2,000 frames/s", 1e9 / o >= 2000)
    gb, gf, raw = (counters.get(("gif_session", c)) for c in ("gif_bytes", "gif_frames", "raw_bytes"))
    figure = "GIF of a scripted 10-second painting session, pointer included (`recordp`)"
    if not gb:
        add("gif_session", figure, "not measured", "—", "—", "< 200 KB", None)
    else:
        add("gif_session", figure, "%.0f KB (%d frames)" % (gb / 1000, gf or 0),
            "the same frames as bare 320×200 bytes: %.0f KB" % ((raw or 0) / 1000),
            "%.0f" % ((raw or 0) / gb), "< 200 KB", gb < 200000)
    g43 = counters.get(("gif_session43", "gif_bytes"))
    figure = "The same session recorded at 4:3 (`recordp FILE 4:3`, 640×480)"
    if not g43 or not gb:
        add("gif_session43", figure, "not measured", "—", "—", "—", None)
    else:
        add("gif_session43", figure, "%.0f KB" % (g43 / 1000), "the raw recording: %.0f KB" % (gb / 1000),
            "%.2f" % (gb / g43), "—", None)

    # A DOS program built from its source, against the same source built for
    # DOS and run by an emulator (scripts/bench-dos.sh).
    o, r = dos.get("native_s_per_screen"), dos.get("dosbox_s_per_screen")
    figure = ("DOS program built from its source (bench/dos/mandel.c, fixed point, 48 iterations): one "
              "320 × 200 Mandelbrot screen, built by `tintorvanel-cc` and run headless")
    reference = "the same source by `bcc -Md` as a .COM under DOSBox at its default cycles"
    if o is None or r is None or o <= 0:
        add("dos_mandel", figure, "not measured", reference, "—", "≥ 10", None)
    else:
        add("dos_mandel", figure, fmt_time(o * 1e9), "%s: %.1f s" % (reference, r),
            "%.0f" % (r / o), "≥ 10", r / o >= 10)

    # Sound recorded headless.
    o, r = best.get(("sound_record", "ours")), best.get(("sound_record", "ref"))
    figure = ("Headless: a minute of sound (auto-initialised DMA at 11,111 Hz, the halves refilled by the "
              "interrupt handler) recorded as a WAV file (`Session::record_wav`, `record FILE.wav`)")
    if o is None or r is None:
        add("sound_record", figure, "not measured", "—", "—", "< 50 ms", None)
    else:
        add("sound_record", figure, fmt_time(o), "the same minute, not recorded: %s" % fmt_time(r),
            "%.2f" % (r / o), "< 50 ms", o < 50e6)

    # FM music recorded headless, against the chip's emulator by itself.
    o, r = best.get(("fm_record", "ours")), best.get(("fm_record", "ref"))
    figure = ("Headless: a minute of FM music (nine two-operator channels, notes changed every 250 ms by the "
              "timer's 08h handler writing 388h/389h) recorded as a WAV file, the mix (`Session::record_wav`)")
    target = "≥ 0.83 (at most 1.2× the reference's time)"
    if o is None or r is None:
        add("fm_record", figure, "not measured", "Nuked OPL3 alone", "—", target, None)
    else:
        add("fm_record", figure, fmt_time(o), "Nuked OPL3 itself (`OPL3_Reset`, `OPL3_WriteReg`, `OPL3_Generate` "
            "at 49,716 Hz) making the same minute from the same writes in a plain loop: %s" % fmt_time(r),
            "%.2f" % (r / o), target, r / o >= 1 / 1.2)

    # The library's tune recorded headless, against AdPlug's player on the emulator by itself.
    o, r = best.get(("music_record", "ours")), best.get(("music_record", "ref"))
    figure = ("Headless: a minute of the library's tune (tune.imf, `music_start` + `music_loop(1)`: AdPlug's "
              "IMF player stepped by the timer routine, writing 388h/389h) recorded as a WAV file, the mix "
              "(`Session::record_wav`)")
    if o is None or r is None:
        add("music_record", figure, "not measured", "AdPlug's player on Nuked OPL3 alone", "—", target, None)
    else:
        add("music_record", figure, fmt_time(o), "libadplug's own player (`CAdPlug::factory`) stepping a `Copl` "
            "that feeds Nuked OPL3 directly at 49,716 Hz, the same file and minute, in a plain loop: %s"
            % fmt_time(r), "%.2f" % (r / o), target, r / o >= 1 / 1.2)

    def wrow(key, figure, fmt, target, limit, ref=None):
        v = win.get(key)
        if v is None:
            add(key, figure, "not measured", "—", "—", target or "—", None)
            return
        add(key, figure, fmt % v, ref or "—", "—", target or "—", None if limit is None else v <= limit)

    # A window's CPU with something on, set against the same with it off,
    # measured in turn: the target is on what it adds.
    def adds_row(key, figure, on, off, what, limit):
        target = "adds ≤ %g%% of a core" % limit
        if on is None or off is None:
            add(key, figure, "not measured", "—", "—", target, None)
            return
        add(key, figure, "%.1f%% of a core (adds %.1f%%)" % (on, on - off),
            "%s (measured in turn): %.1f%%" % (what, off), "—", target, on - off <= limit)

    wrow("cpu_idle_pct", "Window (Xvfb): CPU while the editor idles", "%.1f%% of a core", "≤ 3%", 3.0)
    x = win.get("cpu_stroke_x_pct")
    wrow("cpu_stroke_pct", "Window (Xvfb): CPU while a stroke is painted", "%.1f%% of a core", "≤ 10%", 10.0,
         None if x is None else "the X server's share for it (beyond the same stroke with no window), same "
         "time: %.1f%%" % x)
    wrow("cpu_about_pct", "Window (Xvfb): CPU during the about screen's animation", "%.1f%% of a core",
         "≤ 3%", 3.0)
    adds_row("cpu_record", "Window (Xvfb): CPU while a stroke is painted, F10's GIF recording on",
             win.get("cpu_stroke_rec_pct"), win.get("cpu_stroke_norec_pct"), "the same stroke, not recording", 2.0)
    adds_row("cpu_sound", "Window (Xvfb, SDL's dummy audio): CPU at the demo's sound-card screen with its chime "
             "looping (L)", snd.get("cpu_sound_loop_pct"), snd.get("cpu_sound_silent_pct"), "the same screen silent",
             1.0)
    adds_row("cpu_fm", "Window (Xvfb, SDL's dummy audio): CPU of a program playing FM music (`tv_sound_latency "
             "--play fm`: nine two-operator channels, notes changed every 250 ms from the timer's handler at 100 Hz)",
             snd.get("cpu_fm_play_pct"), snd.get("cpu_fm_silent_pct"),
             "the same program silent (`--play silent`, the same timer and retrace loop)", 2.0)
    adds_row("cpu_music", "Window (Xvfb, SDL's dummy audio): CPU of a program playing the library's tune and two "
             "sound effects (`tv_sound_latency --play music`: `music_start` + `music_loop(1)`, two effects looping "
             "on two voices of gamelib/sound.h at 22,222 Hz)",
             snd.get("cpu_music_play_pct"), snd.get("cpu_music_silent_pct"),
             "the same program silent (`--play silent`)", 2.0)
    for key, src, figure in (
            ("sound_latency", snd, "Window (Xvfb): delay, DSP command → its first sample leaving the window's "
                                   "sound queue (at the latest)"),
            ("sound_latency_speaker", snd, "Window (Xvfb): delay, the speaker's tone started (`dos::sound`) → "
                                           "its first sample leaving the window's sound queue (at the latest)"),
            ("sound_latency_fm", snd, "Window (Xvfb): delay, an FM key-on (B0h) → its first sample leaving the "
                                      "window's sound queue (at the latest)"),
            ("sound_latency_effect", snd, "Window (Xvfb): delay, `play_sound` of a short sound (gamelib/sound.h "
                                          "open, its output running) → its first sample leaving the window's sound "
                                          "queue (at the latest)"),
            ("sound_latency_page", web, "Browser (headless Chromium): delay, DSP command → its first sample "
                                        "sounding in Web Audio"),
            ("sound_latency_page_resumed", web, "Browser (headless Chromium): the same after 3 s of silence, "
                                                "the AudioContext resumed first"),
            ("sound_latency_page_speaker", web, "Browser (headless Chromium): delay, the speaker's tone started "
                                                "(`dos::sound`) → its first sample sounding in Web Audio "
                                                "(`sound-latency.html?SOURCE=speaker`)"),
            ("sound_latency_page_fm", web, "Browser (headless Chromium): delay, an FM key-on → its first sample "
                                           "sounding in Web Audio (`sound-latency.html?SOURCE=fm`)"),
            ("sound_latency_page_effect", web, "Browser (headless Chromium): delay, `play_sound` of a short sound "
                                               "(gamelib/sound.h open, its output running) → its first sample "
                                               "sounding in Web Audio (`sound-latency.html?SOURCE=effect`)")):
        med, worst, n = src.get(key + "_median_ms"), src.get(key + "_max_ms"), src.get(key + "_trials")
        if med is None:
            add(key, figure, "not measured", "—", "—", "≤ 2 frames (28.5 ms), worst case", None)
        else:
            ours = "median %.1f ms, worst %.1f ms (%d trials)" % (med, worst, n)
            mix, queue = src.get(key + "_mix_max_ms"), src.get(key + "_queue_max_ms")
            if mix is not None and queue is not None:
                ours += ("; of it, `play_sound` → the sound's first sample on the machine's clock at worst %.1f ms, "
                         "that sample → leaving the queue at worst %.1f ms" % (mix, queue))
            add(key, figure, ours, "—", "—", "≤ 2 frames (28.5 ms), worst case", worst <= 28.5)
    wrow("vmhwm_kib", "Window (Xvfb): peak resident memory (VmHWM)", "%.0f KiB", None, None)
    wrow("startup_window_ms", "Window (Xvfb): start-up, exec → window mapped", "%.0f ms", None, None)
    wrow("startup_title_ms", "Window (Xvfb): start-up, exec → title picture on screen", "%.0f ms", None, None)
    for kind, label in (("press", "button press"), ("move", "pointer motion, button held")):
        med, worst = win.get("latency_%s_median_ms" % kind), win.get("latency_%s_max_ms" % kind)
        n = win.get("latency_%s_trials" % kind)
        figure = "Window (Xvfb): latency, %s → painted pixel on screen" % label
        if med is None:
            add("latency", figure, "not measured", "—", "—", "≤ 2 frames (28.5 ms)", None)
        else:
            add("latency", figure, "median %.1f ms, worst %.1f ms (%d trials)" % (med, worst, n), "—", "—",
                "≤ 2 frames (28.5 ms), worst case", worst <= 28.5)

    for key, figure, unit in WASM:
        o, r = wasm.get(key), nat.get(key)
        if o is None or r is None:
            add("wasm_" + key, figure, "not measured", "native build", "—", "≥ 0.5", None)
            continue
        ratio = r / o
        shown = (lambda v: "%.2f ns/px" % v) if unit == "px" else fmt_time
        add("wasm_" + key, figure, "%s (WebAssembly, node)" % shown(o), "native build: %s" % shown(r),
            "%.2f" % ratio, "≥ 0.5", ratio >= WASM_TARGET)

    def brow(key, figure, fmt, target, limit, ref=None):
        v = web.get(key)
        if v is None:
            add(key, figure, "not measured", "—", "—", target or "—", None)
            return
        add(key, figure, fmt % v, ref or "—", "—", target or "—", None if limit is None else v <= limit)

    # What a page costs the browser is its figure less the same browser's on
    # a static page given the same input, measured in the same run: headless
    # Chromium's own timers, processes and input handling are not the
    # program's.  A stroke's is set against the window's for the same stroke.
    for key, ref_key, figure, what in (
            ("cpu_menu_pct", "cpu_static_pct", "Browser (headless Chromium): CPU while the editor waits at its menu",
             "the same browser on a static page"),
            ("cpu_stroke_pct", "cpu_stroke_static_pct", "Browser (headless Chromium): CPU while a stroke is painted",
             "the same browser on a static page given the same stroke")):
        v, ref = web.get(key), web.get(ref_key)
        # The browser's figure counts all its processes, its display
        # compositor among them, so the window's counts its X server's share
        # of the stroke too.
        win_stroke = win.get("cpu_stroke_pct")
        if win_stroke is not None:
            win_stroke += win.get("cpu_stroke_x_pct", 0.0)
        if key == "cpu_menu_pct":
            target, limit = "adds ≤ 1% of a core", 1.0
        else:
            target = "adds ≤ 3× the window's stroke with its X server's share"
            limit = 3.0 * win_stroke if win_stroke is not None else None
            if win_stroke is not None:
                target += " (%.1f%%)" % limit
        if v is None or ref is None:
            add("web_" + key, figure, "not measured", what, "—", target, None)
            continue
        add("web_" + key, figure, "%.1f%% of a core (adds %.1f%%)" % (v, v - ref),
            "%s, same run: %.1f%% of a core" % (what, ref), "—", target,
            None if limit is None else v - ref <= limit)
    v, ref = web.get("cpu_stroke_canvas_pct"), web.get("cpu_stroke_static_pct")
    figure = ("Browser (headless Chromium): CPU of a minimal canvas page painting the same stroke (a 320×200 "
              "canvas where the editor's screen lies, one listener, one putImageData a move), for reference")
    if v is None or ref is None:
        add("web_cpu_stroke_canvas", figure, "not measured", "—", "—", "—", None)
    else:
        add("web_cpu_stroke_canvas", figure, "%.1f%% of a core (adds %.1f%%)" % (v, v - ref),
            "the same browser on a static page given the same stroke, same run: %.1f%% of a core" % ref,
            "—", "—", None)
    for kind, label in (("press", "a finger put down"), ("move", "a finger moved")):
        med, worst = web.get("latency_touch_%s_median_ms" % kind), web.get("latency_touch_%s_max_ms" % kind)
        own, n = web.get("latency_touch_%s_page_max_ms" % kind), web.get("latency_touch_%s_trials" % kind)
        dmed, dmax = web.get("latency_touch_dispatch_median_ms"), web.get("latency_touch_dispatch_max_ms")
        figure = "Browser: latency on a 390×844 touch page, %s → painted pixel on the canvas" % label
        if med is None or own is None:
            add("latency_touch", figure, "not measured", "—", "—", "≤ 2 frames (28.5 ms) once the page has it", None)
            continue
        add("latency_touch", figure,
            "median %.1f ms, worst %.1f ms from the touch event; the page's own share at worst %.1f ms (%d trials)"
            % (med, worst, own, n),
            "the browser's delivery of the touch to the page: median %.1f ms, worst %.1f ms" % (dmed or 0, dmax or 0),
            "—", "≤ 2 frames (28.5 ms) once the page has it", own <= 28.5)
    brow("load_title_ms", "Browser: page load → title picture on the canvas, local server (median of 7 reloads)",
         "%.0f ms", "< 1 s", 1000.0)
    brow("load_title_cold_ms", "Browser: the same, first load of a fresh profile", "%.0f ms", "< 1 s", 1000.0)
    brow("load_offline_ms", "Browser: reload offline (server stopped) from the service worker → title on the "
         "canvas (median of 7)", "%.0f ms", "< 300 ms", 300.0)
    brow("size_editor_kib", "Web: the editor page's files (html, js, wasm, pictures, page script and style, "
         "manifest, icons, service worker)",
         "%.0f KiB", "< 1.5 MB", 1536.0)
    brow("size_demo_kib", "Web: the demo page's files", "%.0f KiB", "< 1.5 MB", 1536.0)
    for key, whole, label in (("size_editor_gz_kib", "size_editor_kib", "editor"),
                              ("size_demo_gz_kib", "size_demo_kib", "demo")):
        v, ref = web.get(key), web.get(whole)
        figure = ("Web: the %s page's files as `scripts/serve-web.py` sends them to a browser that takes gzip "
                  "(the build's .gz copies)" % label)
        if v is None or ref is None:
            add(key, figure, "not measured", "—", "—", "—", None)
        else:
            add(key, figure, "%.0f KiB" % v, "the same files uncompressed: %.0f KiB" % ref, "%.2f" % (ref / v),
                "—", None)
    brow("size_all_kib", "Web: the whole built folder (both pages)", "%.0f KiB", None, None)

    m = machine()
    out = []
    out.append("# Benchmarks\n")
    out.append("Written by `./run-benchmarks` (do not edit by hand). Every speed figure is measured in one "
               "run of `tv_bench`, side by side with its reference, each side's time the fastest of its "
               "randomly interleaved repetitions. **Ratio** is the reference's time divided by ours (above "
               "1: we are faster; for the headless sessions, virtual seconds per real second). The window "
               "figures come from `scripts/bench-window.sh`, the editor in a real SDL2 window under Xvfb, and "
               "the sound figures of the window from `scripts/bench-sound.sh` (the demo and "
               "`bench/sound_latency.cpp` with SDL's dummy audio driver); a window's CPU is its own process's, "
               "with its X server's share of a stroke shown beside it. "
               "The browser figures come from `bench/web_bench.mjs`, the web pages in headless Chromium "
               "(CPU of all its processes from /proc, each figure the least of three 10-second windows; a "
               "page's CPU is shown beside the same browser's on a static page, measured in the same run, and its target is judged on the difference, what "
               "the page adds); the WebAssembly figures from `bench/web_routines.cpp`, "
               "the same source built natively and for node with the pages' flags, run in turn, each "
               "side's best of three runs (ratio: native time divided by WebAssembly time). The painting "
               "sessions run on the four least busy CPUs of the machine, picked once, each figure the fastest "
               "of 15 repetitions (one CPU against four: their medians); the two builds of `PCX_load` (`bench/pcx_placement.cpp`) run in turn, each "
               "one's best of three runs; the documentation GIFs are made by `scripts/make-doc-gifs.sh` "
               "from the build measured and compared with Debian's `gifsicle -O3` of each, in the same "
               "run.\n")
    out.append("## Machine\n")
    out.append("| | |\n| --- | --- |")
    out.append("| CPU | %s |" % m.get("cpu", "?"))
    out.append("| Cores | %s |" % m.get("cores", "?"))
    out.append("| Memory | %s |" % m.get("memory", "?"))
    out.append("| Kernel | %s |" % m.get("kernel", "?"))
    out.append("| Date | %s |" % m.get("date", "?"))
    c = compiler(a.build)
    if c:
        out.append("| Compiler | %s |" % c)
    if context.get("load_avg"):
        out.append("| Load average at the start | %s |" % ", ".join("%.2f" % x for x in context["load_avg"]))
    out.append("")
    out.append("## Figures\n")
    out.append("| Figure | Ours | Reference | Ratio | Target | Met? |")
    out.append("| --- | --- | --- | --- | --- | --- |")
    for r in rows:
        out.append("| " + " | ".join(r) + " |")
    out.append("")
    if errors:
        out.append("## Benchmarks that could not run\n")
        for e in errors:
            out.append("- " + e)
        out.append("")
    notes = []
    for key in dict.fromkeys(missed):
        if key in CAUSES:
            notes.append("- **%s**: %s" % (key, CAUSES[key]))
    if notes:
        out.append("## Targets missed, and why\n")
        out.extend(notes)
        out.append("")
    if a.note:
        out.append("## Notes\n")
        out.extend("- " + n for n in a.note)
        out.append("")
    text = "\n".join(out)
    with open(a.out, "w") as f:
        f.write(text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
