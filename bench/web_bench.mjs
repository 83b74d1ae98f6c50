// Whole-page figures of the web build in headless Chromium, as KEY=VALUE
// lines for bench/report.py:
//
//   node bench/web_bench.mjs BUILD_WEB_DIR OUT.txt [--seconds S] [--loads N] [--trials N]
//
// (its node modules from tests/web/install.sh).
//
// - cpu_menu_pct: the browser's CPU (all its processes, from /proc) while the
//   editor waits at its menu, in % of one core, the least of three windows of
//   S seconds in a row (as are all the CPU figures);
// - cpu_stroke_pct: the same while a stroke is painted (the pointer moved with
//   the left button held, 60 moves a second);
// - cpu_static_pct, cpu_stroke_static_pct: the same browser showing a static
//   page, waiting and given the same stroke, for reference;
// - cpu_stroke_canvas_pct: the same browser on a minimal page of a 320 x 200
//   canvas where the editor's screen lies, painting the same stroke (one
//   listener, one putImageData a move): what a canvas that changes at every
//   move costs the browser, for reference;
// - load_title_ms / load_title_cold_ms: from the start of navigation to the
//   title picture's first frame on the canvas, median of N reloads from a local
//   server (the browser's cache warm) and the first load of a fresh profile;
// - load_offline_ms: the same for a reload with the network cut (the server
//   stopped, the page offline), served by the page's service worker, median
//   of N reloads;
// - latency_touch_press_*, latency_touch_move_*: on a phone-sized page with
//   touch, from the touch event (a finger put down, or moved while down; the
//   event's time stamp) to the first frame drawn on the canvas that shows the
//   brush there: median and worst of the trials, in ms;
//   latency_touch_dispatch_*: the browser's own share of it, from the event's
//   time stamp to the page's first listener; latency_touch_*_page_max_ms the
//   worst of the rest, the page's own share;
// - size_editor_kib, size_demo_kib, size_all_kib: the pages' files (the
//   editor's: everything its service worker keeps);
//   size_editor_gz_kib, size_demo_gz_kib: the same files as the project's
//   server sends them to a browser that takes gzip (a file's .gz copy, made
//   by the build, where it has one);
// - sound_latency_page_median_ms, sound_latency_page_max_ms, sound_latency_page_trials:
//   on the demo page's sound-card screen, S pressed 20 times: the delay from
//   the DSP command that starts the chime (its first sample on the machine's
//   clock) to the moment Web Audio is to start sounding it, as the page sets
//   its buffers (Module.onSoundScheduled);
//   sound_latency_page_resumed_*: the same, S pressed 8 times 3 s apart, so
//   that the page has suspended its silent AudioContext before each;
// - sound_latency_page_speaker_*, sound_latency_page_fm_*,
//   sound_latency_page_effect_*: the same on the page of
//   bench/sound_latency.cpp (BUILD_WEB_DIR/www-bench/sound-latency.html,
//   SOURCE=speaker, fm or effect in its address), 20 trials each, from
//   dos::sound, from a key-on of the FM chip, or from play_sound
//   (gamelib/sound.h, the card's output running all along) to the first loud
//   sample after 20 ms of quiet, after the key that lets the page sound.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import {
  Screen, Server, launch, phonePage, readPcx, share, sleep, textShown, wait, waitFor,
} from '../tests/web/lib.mjs';

const { positionals, values } = parseArgs({
  allowPositionals: true,
  options: { seconds: { type: 'string', default: '10' }, loads: { type: 'string', default: '7' },
    trials: { type: 'string', default: '20' } },
});
const [build, out] = positionals;
if (!build || !out) {
  console.error('usage: web_bench.mjs BUILD_WEB_DIR OUT.txt [--seconds S] [--loads N] [--trials N]');
  process.exit(2);
}
const SECONDS = Number(values.seconds);
const LOADS = Number(values.loads);
const TRIALS = Number(values.trials);
const WWW = path.join(build, 'www');
const HZ = 100; // the kernel's clock ticks of /proc/PID/stat (USER_HZ)
const STARTED = "typeof Module !== 'undefined' && Module.calledRun";

const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

/** The browser's processes: every descendant of this one. */
function browserPids() {
  const parent = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      parent.set(Number(d), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone
    }
  }
  const pids = new Set([process.pid]);
  for (let changed = true; changed;) {
    changed = false;
    for (const [pid, ppid] of parent) {
      if (!pids.has(pid) && pids.has(ppid)) {
        pids.add(pid);
        changed = true;
      }
    }
  }
  pids.delete(process.pid);
  return pids;
}

function cpuSeconds(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      total += Number(f[11]) + Number(f[12]); // utime, stime
    } catch {
      // gone
    }
  }
  return total / HZ;
}

async function cpuWindow(seconds, action) {
  const c0 = cpuSeconds(browserPids());
  const t0 = performance.now();
  if (action) await action(t0 + seconds * 1000);
  else await sleep(seconds * 1000);
  return (100 * (cpuSeconds(browserPids()) - c0)) / ((performance.now() - t0) / 1000);
}

/** The browser's CPU over `seconds`, in % of a core: the least of `windows`
 * windows in a row (what else runs on a shared machine only ever adds to it). */
async function cpuPct(seconds, action, windows = 3) {
  let least = Infinity;
  for (let i = 0; i < windows; i++) least = Math.min(least, await cpuWindow(seconds, action));
  return least;
}

// Recorded by the page itself: the time of the first frame that shows the
// title picture (a few of its pixels, checked at every putImageData).
const PROBE = (probe) => `
(() => {
  const probe = ${JSON.stringify(probe)};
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
`;

// The page marks the time of each touch event (the event's own time stamp)
// and of the first frame drawn after it that shows `window.want` painted.
const TOUCH_PROBE = `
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
`;

/** A stroke: back and forth across the canvas with the left button held,
 * 60 moves a second, until the time `until`. */
const strokeOn = (screen) => async (until) => {
  await screen.move(40, 60);
  await screen.press();
  for (let i = 0; performance.now() < until; i++) {
    await screen.move(40 + ((i * 3) % 240), 60 + (Math.floor(i / 80) % 120));
    await sleep(1000 / 60);
  }
  await screen.release();
};

// Where the editor's screen lies on the default 1200 x 800 page: its
// stroke's place for the static page and the canvas page.
const STROKE_RECT = [6, 0, 950, 713];

// The least a page that paints the stroke can do: a 320 x 200 canvas where
// the editor's screen lies, one listener, and at each move with the button
// held a 3 x 3 dot drawn into its picture and the part that changed (from
// the last dot to this one) put on the canvas.
const CANVAS_PAGE = `
(() => {
  const [left, top, w, h] = ${JSON.stringify(STROKE_RECT)};
  document.body.style.margin = '0';
  const c = document.createElement('canvas');
  c.width = 320; c.height = 200;
  c.style.cssText = \`position:absolute; left:\${left}px; top:\${top}px; width:\${w}px; height:\${h}px;\` +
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
`;

/** A screen whose place is fixed: moves placed without asking the page
 * (asking it at every move would charge it an evaluation, a message to its
 * renderer and back, that a static page is spared). */
function fixedScreen(page, rect) {
  const s = new Screen(page);
  s.rect = async () => rect;
  return s;
}

/** Touch to painted pixel on a 390 x 844 page: a finger put down at a new
 * place, and a finger moved while down, `trials` times each. */
async function touchLatency(browser, server, figures, trials) {
  const s = await phonePage(browser, 390, 844);
  const page = s.page;
  await page.addInitScript(TOUCH_PROBE);
  await page.goto(server.url('index.html'));
  if (!(await waitFor(page, STARTED, 20))) return;
  await sleep(500);
  await page.evaluate("Module.pressKey('Space', true); Module.pressKey('Space', false)");
  await sleep(1000);
  // The brush colour: the strip's colour at (216, 2), picked by a tap.
  const colour = (await s.pixels())[2 * 320 + 216];
  await s.tap(216, 2);
  await sleep(400);
  const got = { press: [], move: [] };
  const given = []; // from the event to the page's listener: the browser's own share
  const own = { press: [], move: [] }; // from the page's listener to the painted frame
  for (let i = 0; i < trials; i++) {
    for (const kind of ['press', 'move']) {
      const px = 30 + ((i * 13) % 260);
      const py = 50 + ((i * 7) % 70) + (kind === 'move' ? 70 : 0);
      await page.evaluate('window.paintedAt = undefined; window.want = null; true');
      if (kind === 'move') {
        await s.touch('touchStart', [await s.at(px - 20, py)]);
        await sleep(150);
      }
      // The brush paints just above and left of the pointer.
      await page.evaluate(`window.want = [${px - 2}, ${py - 2}, ${colour >> 16}, ${(colour >> 8) & 255}, ${colour & 255}]; true`);
      await s.touch(kind === 'press' ? 'touchStart' : 'touchMove', [await s.at(px, py)]);
      const v = await waitFor(page, 'window.paintedAt !== undefined && [window.paintedAt - window.touchedAt, ' +
        'window.handledAt - window.touchedAt]', 2);
      if (v) {
        got[kind].push(v[0]);
        given.push(v[1]);
        own[kind].push(v[0] - v[1]);
      }
      await sleep(100);
      await s.touch('touchEnd', []);
      await sleep(150);
    }
  }
  if (given.length) {
    figures.latency_touch_dispatch_median_ms = median(given);
    figures.latency_touch_dispatch_max_ms = Math.max(...given);
  }
  for (const [kind, v] of Object.entries(got)) {
    if (!v.length) continue;
    figures[`latency_touch_${kind}_median_ms`] = median(v);
    figures[`latency_touch_${kind}_max_ms`] = Math.max(...v);
    figures[`latency_touch_${kind}_trials`] = v.length;
    figures[`latency_touch_${kind}_page_max_ms`] = Math.max(...own[kind]);
  }
  await page.context().close();
}

const soundRecorder = "window.latencies = []; Module.onSoundScheduled = (played, starts, y, first) =>" +
  ' { if (first) window.latencies.push(starts - played); }; true';

function latencyFigures(figures, key, lat) {
  if (!lat.length) return;
  figures[key + '_median_ms'] = median(lat);
  figures[key + '_max_ms'] = Math.max(...lat);
  figures[key + '_trials'] = lat.length;
}

async function run(browser, server, figures) {
  const newPage = async () => (await browser.newContext({ viewport: { width: 1200, height: 800 } })).newPage();

  // The same browser showing a static page of the same server, before any
  // page of ours has run in it: what the browser costs by itself, waiting
  // and given the same stroke (where the editor's screen lies).
  let page = await newPage();
  await page.goto(server.url('page.css'));
  await sleep(1000);
  figures.cpu_static_pct = await cpuPct(SECONDS);
  figures.cpu_stroke_static_pct = await cpuPct(SECONDS, strokeOn(fixedScreen(page, STROKE_RECT)));
  await page.context().close();

  // The minimal canvas page given the same stroke: what the browser
  // charges for a canvas that changes at every move.
  page = await newPage();
  await page.goto(server.url('page.css'));
  await page.evaluate("document.documentElement.innerHTML = '<head></head><body></body>'; true");
  await page.evaluate(CANVAS_PAGE);
  const canvas = fixedScreen(page, STROKE_RECT);
  await strokeOn(canvas)(performance.now() + 3000); // a tab's first seconds cost more than its later ones
  figures.cpu_stroke_canvas_pct = await cpuPct(SECONDS, strokeOn(canvas));
  const painted = await page.evaluate(() => {
    const d = document.querySelector('canvas').getContext('2d').getImageData(0, 0, 320, 200).data;
    let n = 0;
    for (let k = 0; k < d.length; k += 4) n += d[k] === 0;
    return n;
  });
  if (!painted) throw new Error('the canvas page painted nothing');
  await page.context().close();

  const title = readPcx(path.join(build, 'pictures', 'TNTitle.pcx'));
  // Pixels spread over the picture, away from the program's own text.
  const probe = [];
  for (let k = 0; k < 320 * 170; k += 320 * 17 + 29) probe.push([k, title[k] >> 16, (title[k] >> 8) & 255, title[k] & 255]);
  page = await newPage();
  await page.addInitScript(PROBE(probe));
  let s = new Screen(page);
  let loads = [];
  for (let i = 0; i <= LOADS; i++) {
    if (i === 0) await page.goto(server.url('index.html'));
    else await page.reload();
    const v = await waitFor(page, 'window.titleShownAt', 20);
    if (!v) throw new Error('the title never appeared');
    if (i) loads.push(v);
    else figures.load_title_cold_ms = v;
    await sleep(300);
  }
  figures.load_title_ms = median(loads);

  // The editor at its menu, waiting.
  await s.key('KeyX');
  const menu = readPcx(path.join(build, 'pictures', 'menu.pcx'));
  if (!(await wait(async () => share(await s.pixels(), menu) > 0.95))) throw new Error('the menu did not appear');
  await s.move(160, 120);
  await sleep(1000);
  figures.cpu_menu_pct = await cpuPct(SECONDS);
  // The stroke's moves are placed by where the screen lies, asked once, as
  // the static page's are by STROKE_RECT.
  figures.cpu_stroke_pct = await cpuPct(SECONDS, strokeOn(fixedScreen(page, await s.rect())));
  await page.context().close();

  // The demo's sound-card screen: S replays the chime, and the page says
  // when each run's first buffer is to sound.
  page = await newPage();
  await page.goto(server.url('demo.html'));
  s = new Screen(page);
  await waitFor(page, STARTED, 20);
  await page.evaluate(soundRecorder);
  for (let i = 0; i < 60; i++) {
    const shot = await s.pixels();
    if (textShown(shot, 120, 2, 'SOUND CARD')) break;
    if (textShown(shot, 72, 2, 'KEYBOARD AND JOYSTICKS')) await s.enter();
    else await s.key('Space');
    await sleep(400);
  }
  await sleep(1000);
  await page.evaluate('window.latencies = []; true');
  for (let i = 0; i < 20; i++) {
    await s.key('KeyS');
    await sleep(450 + (i % 7) * 3);
  }
  latencyFigures(figures, 'sound_latency_page', await page.evaluate('window.latencies'));
  // After silence long enough for the page to suspend its AudioContext:
  // each run waits for the context to resume.
  await page.evaluate('window.latencies = []; true');
  for (let i = 0; i < 8; i++) {
    await sleep(3000);
    await s.key('KeyS');
  }
  await sleep(500);
  latencyFigures(figures, 'sound_latency_page_resumed', await page.evaluate('window.latencies'));
  await page.context().close();

  // The speaker's and the FM chip's sound on the latency program's page.
  const benchWww = path.join(build, 'www-bench');
  if (fs.existsSync(path.join(benchWww, 'sound-latency.html'))) {
    const benchServer = await new Server(benchWww).start();
    try {
      for (const src of ['speaker', 'fm', 'effect']) {
        page = await newPage();
        await page.goto(benchServer.url(`sound-latency.html?SOURCE=${src}&TRIALS=20`));
        s = new Screen(page);
        await waitFor(page, STARTED, 20);
        // For effect the card's output runs all along: each loud sample after
        // 20 ms of quiet is an onset, heard when its buffer starts plus its
        // place in it; each is paired with the play_sound moment before it
        // (the program keeps those in window.effectStarts).
        await page.evaluate(src !== 'effect' ? soundRecorder :
          'window.onsets = []; window.quiet = 0; Module.onSoundScheduled = ' +
          '(played, starts, y, first) => { const rate = Module.audioContext.sampleRate;' +
          ' for (let i = 0; i < y.length; i++) { if (Math.abs(y[i]) < 1024 / 32768) {' +
          ' window.quiet++; continue; } if (window.quiet >= rate / 50)' +
          ' window.onsets.push(starts + i * 1000 / rate); window.quiet = 0; } };' +
          ' window.latencies = []; true');
        await sleep(500);
        await s.key('Space');
        const latencies = src !== 'effect' ? 'window.latencies' :
          '(() => { const s = window.effectStarts || [], o = window.onsets, r = [];' +
          ' for (const t of s) { const a = o.find(x => x >= t); if (a !== undefined) r.push(a - t); } return r; })()';
        // The page wakes an idle screen's program every eighth frame only,
        // so the trials take a second or two each.
        const lat = await waitFor(page, `(${latencies}).length >= 20 && ${latencies}`, 90);
        latencyFigures(figures, 'sound_latency_page_' + src, lat || (await page.evaluate(latencies)));
        await page.context().close();
      }
    } finally {
      await benchServer.stop();
    }
  }

  await touchLatency(browser, server, figures, TRIALS);

  // Offline: the service worker, installed by the first visit, serves the
  // page with the server stopped.
  page = await newPage();
  await page.addInitScript(PROBE(probe));
  await page.goto(server.url('index.html'));
  const ready = await waitFor(page, 'navigator.serviceWorker.ready.then(r => !!r.active && caches.keys()).then(k => ' +
    "k.some(n => n.startsWith('tintorvanel:index:')))", 20);
  if (!ready) throw new Error('the service worker did not install');
  await server.stop();
  await page.context().setOffline(true);
  loads = [];
  for (let i = 0; i < LOADS; i++) {
    await page.reload();
    const v = await waitFor(page, 'window.titleShownAt', 20);
    if (!v || !(await page.evaluate('!!navigator.serviceWorker.controller'))) throw new Error('the page did not start offline');
    loads.push(v);
    await sleep(300);
  }
  figures.load_offline_ms = median(loads);
  await page.context().close();
}

const figures = {};
const size = (names) => names.reduce((a, n) => {
  const f = path.join(WWW, n);
  return a + (fs.existsSync(f) && fs.statSync(f).isFile() ? fs.statSync(f).size : 0);
}, 0);
const shared = ['page.js', 'page.css'];
const app = (name) => ['.html', '.js', '.wasm', '.data', '.webmanifest', '-sw.js', '-icon-0.png', '-icon-1.png'].map((x) => name + x);
figures.size_editor_kib = size([...app('index'), ...shared]) / 1024;
figures.size_demo_kib = size([...app('demo'), ...shared]) / 1024;
figures.size_all_kib = size(fs.readdirSync(WWW)) / 1024;
// As the project's server sends them to a browser that takes gzip: a
// file's .gz copy (made by the build) where it has one.
const sent = (names) => names.reduce((a, n) => a + size([fs.existsSync(path.join(WWW, n + '.gz')) ? n + '.gz' : n]), 0);
figures.size_editor_gz_kib = sent([...app('index'), ...shared]) / 1024;
figures.size_demo_gz_kib = sent([...app('demo'), ...shared]) / 1024;

const browser = await launch();
const server = await new Server(WWW).start();
try {
  await run(browser, server, figures);
} catch (e) {
  console.error('web_bench: ' + e.message);
  process.exitCode = 1;
} finally {
  await server.stop();
  await browser.close();
}
if (!process.exitCode) {
  const lines = Object.entries(figures).map(([k, v]) => `${k}=${v.toFixed(3)}`);
  fs.writeFileSync(out, lines.join('\n') + '\n');
  console.log(lines.join(os.EOL));
}
