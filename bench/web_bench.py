#!/usr/bin/env python3
"""Whole-page figures of the web build in headless Chromium, as KEY=VALUE
lines for bench/report.py:

    web_bench.py BUILD_WEB_DIR OUT.txt [--seconds S] [--loads N]

- cpu_menu_pct: the browser's CPU (all its processes, from /proc) while the
  editor waits at its menu, in % of one core, the least of three windows of
  S seconds in a row (as are all the CPU figures);
- cpu_stroke_pct: the same while a stroke is painted (the pointer moved with
  the left button held, 60 moves a second);
- cpu_static_pct, cpu_stroke_static_pct: the same browser showing a static
  page, waiting and given the same stroke, for reference;
- cpu_stroke_canvas_pct: the same browser on a minimal page of a 320 x 200
  canvas where the editor's screen lies, painting the same stroke (one
  listener, one putImageData a move): what a canvas that changes at every
  move costs the browser, for reference;
- load_title_ms / load_title_cold_ms: from the start of navigation to the
  title picture's first frame on the canvas, median of N reloads from a local
  server (the browser's cache warm) and the first load of a fresh profile;
- load_offline_ms: the same for a reload with the network cut (the server
  stopped, the page offline), served by the page's service worker, median
  of N reloads;
- latency_touch_press_*, latency_touch_move_*: on a phone-sized page with
  touch, from the touch event (a finger put down, or moved while down; the
  event's time stamp) to the first frame drawn on the canvas that shows the
  brush there: median and worst of the trials, in ms;
  latency_touch_dispatch_*: the browser's own share of it, from the event's
  time stamp to the page's first listener; latency_touch_*_page_max_ms the
  worst of the rest, the page's own share;
- size_editor_kib, size_demo_kib, size_all_kib: the pages' files (the
  editor's: everything its service worker keeps);
- sound_latency_page_median_ms, sound_latency_page_max_ms, sound_latency_page_trials:
  on the demo page's sound-card screen, S pressed 20 times: the delay from
  the DSP command that starts the chime (its first sample on the machine's
  clock) to the moment Web Audio is to start sounding it, as the page sets
  its buffers (Module.onSoundScheduled);
  sound_latency_page_resumed_*: the same, S pressed 8 times 3 s apart, so
  that the page has suspended its silent AudioContext before each;
- sound_latency_page_speaker_*, sound_latency_page_fm_*: the same on the page
  of bench/sound_latency.cpp (BUILD_WEB_DIR/www-bench/sound-latency.html,
  SOURCE=speaker or fm in its address), 20 trials each, from dos::sound and
  from a key-on of the FM chip, after the key that lets the page sound;
  sound_latency_page_effect_*: the same page with SOURCE=effect, from
  play_sound (gamelib/sound.h open, the card's output running all along) to
  the moment Web Audio is to sound the first loud sample after 20 ms of
  quiet, found in the buffers the page schedules.
"""
import argparse
import json
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from cdp import Browser, Server  # noqa: E402
from test_pages import Screen, read_pcx, share, text_shown  # noqa: E402

HZ = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])   # utime, stime
        except (OSError, IndexError, ValueError):
            pass
    return total / HZ


def cpu_pct(browser, seconds, action=None, windows=3):
    """The browser's CPU over `seconds`, in % of a core: the least of
    `windows` windows in a row (what else runs on a shared machine only ever
    adds to it)."""
    return min(cpu_window(browser, seconds, action) for _ in range(windows))


def cpu_window(browser, seconds, action=None):
    pids = browser.pids()
    c0, t0 = cpu_seconds(pids), time.monotonic()
    if action:
        action(t0 + seconds)
    else:
        time.sleep(seconds)
    pids = browser.pids()
    return 100.0 * (cpu_seconds(pids) - c0) / (time.monotonic() - t0)


# Recorded by the page itself: the time of the first frame that shows the
# title picture (a few of its pixels, checked at every putImageData).
PROBE = """
(() => {
  const probe = %s;
  const real = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(img, ...rest) {
    real.call(this, img, ...rest);
    if (window.titleShownAt === undefined && img.width === 320) {
      const d = img.data;
      if (probe.every(([k, r, g, b]) => d[k * 4] === r && d[k * 4 + 1] === g && d[k * 4 + 2] === b))
        window.titleShownAt = performance.now();
    }
  };
})();
"""


# The page marks the time of each touch event (the event's own time stamp)
# and of the first frame drawn after it that shows `window.want` painted.
TOUCH_PROBE = """
(() => {
  window.want = null;
  const at = e => { window.touchedAt = e.timeStamp; window.handledAt = performance.now(); };
  addEventListener('pointerdown', at, true);
  addEventListener('pointermove', at, true);
  const real = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(img, ...rest) {
    real.call(this, img, ...rest);
    const w = window.want;
    if (w && window.paintedAt === undefined && img.width === 320) {
      const k = (w[1] * 320 + w[0]) * 4, d = img.data;
      if (d[k] === w[2] && d[k + 1] === w[3] && d[k + 2] === w[4]) window.paintedAt = performance.now();
    }
  };
})();
"""


# A stroke: back and forth across the canvas with the left button held.
def stroke_on(screen):
    def stroke(until):
        screen.mouse("mousePressed", 40, 60, "left", 1)
        i = 0
        while time.monotonic() < until:
            x = 40 + (i * 3) % 240
            screen.move(x, 60 + (i // 80) % 120, held=True)
            i += 1
            time.sleep(1 / 60)
        screen.mouse("mouseReleased", 40, 60, "left", 0)
    return stroke


# Where the editor's screen lies on the default 1200 x 800 page: its
# stroke's place for the static page and the canvas page.
STROKE_RECT = [6, 0, 950, 713]

# The least a page that paints the stroke can do: a 320 x 200 canvas where
# the editor's screen lies, one listener, and at each move with the button
# held a 3 x 3 dot drawn into its picture and the part that changed (from
# the last dot to this one) put on the canvas.
CANVAS_PAGE = """
(() => {
  const [left, top, w, h] = %s;
  document.body.style.margin = '0';
  const c = document.createElement('canvas');
  c.width = 320; c.height = 200;
  c.style.cssText = `position:absolute; left:${left}px; top:${top}px; width:${w}px; height:${h}px;` +
                    ' image-rendering:pixelated; background:#000';
  document.body.appendChild(c);
  const ctx = c.getContext('2d', {alpha: false});
  const img = ctx.createImageData(320, 200);
  img.data.fill(255);
  ctx.putImageData(img, 0, 0);
  let last = null;
  c.addEventListener('pointermove', e => {
    if (!(e.buttons & 1)) { last = null; return; }
    const x = Math.min(318, Math.max(1, Math.floor((e.clientX - left) * 320 / w)));
    const y = Math.min(198, Math.max(1, Math.floor((e.clientY - top) * 200 / h)));
    for (let j = y - 1; j <= y + 1; j++)
      for (let i = x - 1; i <= x + 1; i++) img.data.fill(0, (j * 320 + i) * 4, (j * 320 + i) * 4 + 3);
    const [px, py] = last || [x, y];
    const x0 = Math.min(px, x) - 1, y0 = Math.min(py, y) - 1;
    ctx.putImageData(img, 0, 0, x0, y0, Math.abs(px - x) + 3, Math.abs(py - y) + 3);
    last = [x, y];
  });
  return true;
})()
"""


def touch_latency(browser, server, figures, trials):
    """Touch to painted pixel on a 390 x 844 page: a finger put down at a new
    place, and a finger moved while down, `trials` times each."""
    page = browser.new_page()
    page.emulate_touch(390, 844)
    page.call("Page.addScriptToEvaluateOnNewDocument", source=TOUCH_PROBE)
    page.navigate(server.url("index.html"))
    s = Screen(page)
    if not page.wait_for("typeof Module !== 'undefined' && Module.calledRun", 20):
        return
    time.sleep(0.5)
    page.eval("Module.pressKey('Space', true); Module.pressKey('Space', false)")
    time.sleep(1.0)
    # The brush colour: the strip's colour at (216, 2), picked by a tap.
    colour = s.pixels()[2 * 320 + 216]
    x, y = s.at(216, 2)
    page.touch("touchStart", [(x, y)])
    time.sleep(0.1)
    page.touch("touchEnd", [])
    time.sleep(0.5)
    out = {"press": [], "move": []}
    given = []   # from the event to the page's listener: the browser's own share
    own = {"press": [], "move": []}   # from the page's listener to the painted frame
    for i in range(trials):
        for kind in ("press", "move"):
            px, py = 30 + (i * 13) % 260, 50 + (i * 7) % 70 + (70 if kind == "move" else 0)
            page.eval("window.paintedAt = undefined; window.want = null; true")
            if kind == "move":
                page.touch("touchStart", [s.at(px - 20, py)])
                time.sleep(0.15)
            # The brush paints just above and left of the pointer.
            page.eval(f"window.want = [{px - 2}, {py - 2}, {colour[0]}, {colour[1]}, {colour[2]}]; true")
            page.touch("touchStart" if kind == "press" else "touchMove", [s.at(px, py)])
            v = page.wait_for("window.paintedAt !== undefined && [window.paintedAt - window.touchedAt, "
                              "window.handledAt - window.touchedAt]", 2)
            if v:
                out[kind].append(v[0])
                given.append(v[1])
                own[kind].append(v[0] - v[1])
            time.sleep(0.1)
            page.touch("touchEnd", [])
            time.sleep(0.15)
    if given:
        figures["latency_touch_dispatch_median_ms"] = statistics.median(given)
        figures["latency_touch_dispatch_max_ms"] = max(given)
    for kind, v in out.items():
        if v:
            figures[f"latency_touch_{kind}_median_ms"] = statistics.median(v)
            figures[f"latency_touch_{kind}_max_ms"] = max(v)
            figures[f"latency_touch_{kind}_trials"] = len(v)
            figures[f"latency_touch_{kind}_page_max_ms"] = max(own[kind])
    page.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("out")
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--loads", type=int, default=7)
    ap.add_argument("--trials", type=int, default=20)
    a = ap.parse_args()
    www = os.path.join(a.build, "www")
    figures = {}

    def size(names):
        return sum(os.path.getsize(os.path.join(www, n)) for n in names if os.path.exists(os.path.join(www, n)))
    shared = ["page.js", "page.css"]

    def app(name):
        return [name + x for x in (".html", ".js", ".wasm", ".data", ".webmanifest", "-sw.js", "-icon-0.png",
                                   "-icon-1.png")]
    editor = app("index") + shared
    demo = app("demo") + shared
    figures["size_editor_kib"] = size(editor) / 1024
    figures["size_demo_kib"] = size(demo) / 1024
    figures["size_all_kib"] = size(os.listdir(www)) / 1024

    title = read_pcx(os.path.join(a.build, "pictures", "TNTitle.pcx"))
    # Pixels spread over the picture, away from the program's own text.
    probe = [[k] + list(title[k]) for k in range(0, 320 * 170, 320 * 17 + 29)]
    with Browser() as browser, Server(www) as server:
        # The same browser showing a static page of the same server, before
        # any page of ours has run in it: what the browser costs by itself,
        # waiting and given the same stroke (where the editor's screen lies).
        page = browser.new_page()
        page.navigate(server.url("page.css"))
        time.sleep(1.0)
        figures["cpu_static_pct"] = cpu_pct(browser, a.seconds)
        still = Screen(page)
        still.rect = lambda: STROKE_RECT
        figures["cpu_stroke_static_pct"] = cpu_pct(browser, a.seconds, stroke_on(still))
        page.close()

        # The minimal canvas page given the same stroke: what the browser
        # charges for a canvas that changes at every move.
        page = browser.new_page()
        page.navigate(server.url("page.css"))
        page.eval("document.documentElement.innerHTML = '<head></head><body></body>'; true")
        page.eval(CANVAS_PAGE % json.dumps(STROKE_RECT))
        canvas = Screen(page)
        canvas.rect = lambda: STROKE_RECT
        stroke_on(canvas)(time.monotonic() + 3.0)   # a tab's first seconds cost more than its later ones
        figures["cpu_stroke_canvas_pct"] = cpu_pct(browser, a.seconds, stroke_on(canvas))
        painted = page.eval("(() => { const c = document.querySelector('canvas');"
                            " const d = c.getContext('2d').getImageData(0, 0, 320, 200).data;"
                            " let n = 0; for (let k = 0; k < d.length; k += 4) n += d[k] === 0; return n; })()")
        if not painted:
            print("web_bench: the canvas page painted nothing", file=sys.stderr)
            return 1
        page.close()

        page = browser.new_page()
        page.call("Page.addScriptToEvaluateOnNewDocument", source=PROBE % json.dumps(probe))
        s = Screen(page)
        loads = []
        for i in range(a.loads + 1):
            if i == 0:
                page.navigate(server.url("index.html"))
            else:
                page.reload()
            v = page.wait_for("window.titleShownAt", 20)
            if not v:
                print("web_bench: the title never appeared", file=sys.stderr)
                return 1
            (loads.append(v) if i else figures.__setitem__("load_title_cold_ms", v))
            time.sleep(0.3)
        figures["load_title_ms"] = statistics.median(loads)

        # The editor at its menu, waiting.
        s.key("KeyX", "x", "x", 88)
        ok = s.wait(lambda: share(s.pixels(), read_pcx(os.path.join(a.build, "pictures", "menu.pcx"))) > 0.95)
        if not ok:
            print("web_bench: the menu did not appear", file=sys.stderr)
            return 1
        s.move(160, 120)
        time.sleep(1.0)
        figures["cpu_menu_pct"] = cpu_pct(browser, a.seconds)

        # The stroke's moves are placed by where the screen lies, asked once,
        # as the static page's are by STROKE_RECT: asking the page at every
        # move would charge it a DevTools evaluation (a message to its
        # renderer and back) for each move that the static page is spared.
        place = s.rect()
        s.rect = lambda: place
        figures["cpu_stroke_pct"] = cpu_pct(browser, a.seconds, stroke_on(s))
        page.close()

        # The demo's sound-card screen: S replays the chime, and the page
        # says when each run's first buffer is to sound.
        page = browser.new_page()
        page.navigate(server.url("demo.html"))
        s = Screen(page)
        page.wait_for("typeof Module !== 'undefined' && Module.calledRun", 20)
        page.eval("window.latencies = []; Module.onSoundScheduled = (played, starts, y, first) =>"
                  " { if (first) window.latencies.push(starts - played); }; true")
        for _ in range(60):
            shot = s.pixels()
            if text_shown(shot, 120, 2, "SOUND CARD"):
                break
            if text_shown(shot, 72, 2, "KEYBOARD AND JOYSTICKS"):
                s.enter()
            else:
                s.key("Space", " ", " ", 32)
            time.sleep(0.4)
        time.sleep(1.0)
        page.eval("window.latencies = []; true")
        for i in range(20):
            s.key("KeyS", "s", "s", 83)
            time.sleep(0.45 + (i % 7) * 0.003)
        lat = page.eval("window.latencies")
        if lat:
            figures["sound_latency_page_median_ms"] = statistics.median(lat)
            figures["sound_latency_page_max_ms"] = max(lat)
            figures["sound_latency_page_trials"] = len(lat)
        # After silence long enough for the page to suspend its AudioContext:
        # each run waits for the context to resume.
        page.eval("window.latencies = []; true")
        for i in range(8):
            time.sleep(3.0)
            s.key("KeyS", "s", "s", 83)
        time.sleep(0.5)
        lat = page.eval("window.latencies")
        if lat:
            figures["sound_latency_page_resumed_median_ms"] = statistics.median(lat)
            figures["sound_latency_page_resumed_max_ms"] = max(lat)
            figures["sound_latency_page_resumed_trials"] = len(lat)
        page.close()

        # The speaker's and the FM chip's sound on the latency program's page.
        bench_www = os.path.join(a.build, "www-bench")
        if os.path.exists(os.path.join(bench_www, "sound-latency.html")):
            with Server(bench_www) as bench_server:
                for src in ("speaker", "fm", "effect"):
                    page = browser.new_page()
                    page.navigate(bench_server.url("sound-latency.html?SOURCE=%s&TRIALS=20" % src))
                    s = Screen(page)
                    page.wait_for("typeof Module !== 'undefined' && Module.calledRun", 20)
                    if src == "effect":
                        # The card's output runs all along: each loud sample
                        # after 20 ms of quiet is an onset, heard when its
                        # buffer starts plus its place in it; each is paired
                        # with the play_sound moment before it.
                        page.eval("window.onsets = []; window.quiet = 0; Module.onSoundScheduled = "
                                  "(played, starts, y, first) => { const rate = Module.audioContext.sampleRate;"
                                  " for (let i = 0; i < y.length; i++) { if (Math.abs(y[i]) < 1024 / 32768) {"
                                  " window.quiet++; continue; } if (window.quiet >= rate / 50)"
                                  " window.onsets.push(starts + i * 1000 / rate); window.quiet = 0; } };"
                                  " window.latencies = []; true")
                    else:
                        page.eval("window.latencies = []; Module.onSoundScheduled = (played, starts, y, first) =>"
                                  " { if (first) window.latencies.push(starts - played); }; true")
                    time.sleep(0.5)
                    s.key("Space", " ", " ", 32)
                    # The page wakes an idle screen's program every eighth frame
                    # only, so the trials take a second or two each.
                    lat = []
                    for _ in range(900):
                        time.sleep(0.1)
                        if src == "effect":
                            lat = page.eval("(() => { const s = window.effectStarts || [], o = window.onsets, r = [];"
                                            " for (const t of s) { const a = o.find(x => x >= t);"
                                            " if (a !== undefined) r.push(a - t); } return r; })()")
                        else:
                            lat = page.eval("window.latencies")
                        if len(lat) >= 20:
                            break
                    if lat:
                        key = "sound_latency_page_" + src
                        figures[key + "_median_ms"] = statistics.median(lat)
                        figures[key + "_max_ms"] = max(lat)
                        figures[key + "_trials"] = len(lat)
                    page.close()

        touch_latency(browser, server, figures, a.trials)

        # Offline: the service worker, installed by the first visit, serves
        # the page with the server stopped.
        page = browser.new_page()
        page.call("Page.addScriptToEvaluateOnNewDocument", source=PROBE % json.dumps(probe))
        page.navigate(server.url("index.html"))
        ready = page.wait_for("navigator.serviceWorker.ready.then(r => !!r.active && caches.keys()).then(k => "
                              "k.some(n => n.startsWith('tintorvanel:index:')))", 20, await_promise=True)
        if not ready:
            print("web_bench: the service worker did not install", file=sys.stderr)
            return 1
        server.stop()
        page.call("Network.enable")
        page.call("Network.emulateNetworkConditions", offline=True, latency=0, downloadThroughput=-1,
                  uploadThroughput=-1)
        loads = []
        for i in range(a.loads):
            page.reload()
            v = page.wait_for("window.titleShownAt", 20)
            if not v or not page.eval("!!navigator.serviceWorker.controller"):
                print("web_bench: the page did not start offline", file=sys.stderr)
                return 1
            loads.append(v)
            time.sleep(0.3)
        figures["load_offline_ms"] = statistics.median(loads)
        page.close()

    with open(a.out, "w") as f:
        for k, v in figures.items():
            f.write(f"{k}={v:.3f}\n")
    for k, v in figures.items():
        print(f"{k}={v:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
