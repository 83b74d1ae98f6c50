// What the page tests and the browser benchmarks share: a static file
// server, Debian's Chromium started through playwright-core, the screen of
// a page (input in screen pixels, its <canvas> read back), and the pictures
// and the ROM font the checks compare the screen with.
//
// Pixels are numbers 0xRRGGBB, a screen a Uint32Array of 320 x 200 of them,
// row by row.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';

export const W = 320;
export const H = 200;
export const CANVAS_TOP = 36;
export const SOURCE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export class Failure extends Error {}

export function check(cond, what) {
  if (!cond) throw new Failure(what);
}

/** Polls `cond` (a function, async or not) every 50 ms until it is truthy
 * or `timeout` seconds have passed; returns its last value. */
export async function wait(cond, timeout = 10) {
  const end = performance.now() + timeout * 1000;
  while (performance.now() < end) {
    const v = await cond();
    if (v) return v;
    await sleep(50);
  }
  return cond();
}

/** Polls a page expression (a promise's value when it gives one) every
 * 20 ms until it is truthy or `timeout` seconds have passed; returns its
 * last value. */
export async function waitFor(page, expression, timeout = 10) {
  const end = performance.now() + timeout * 1000;
  for (;;) {
    // A navigation under way destroys the document asked: not yet.
    const v = await page.evaluate(expression).catch((e) => {
      if (performance.now() > end) throw e;
      return undefined;
    });
    if (v || performance.now() > end) return v;
    await sleep(20);
  }
}

export const rgb = (r, g, b) => (r << 16) | (g << 8) | b;

// --- pictures -----------------------------------------------------------------------

/** A PCX file's palette as the screen shows it (6 bits a primary widened
 * to 8): 256 pixels. */
export function readPalette(file) {
  const data = fs.readFileSync(file);
  const pal = data.subarray(data.length - 768);
  const wide = (v) => ((v >> 2) << 2) | ((v >> 2) >> 4);
  return Array.from({ length: 256 }, (_, i) => rgb(wide(pal[3 * i]), wide(pal[3 * i + 1]), wide(pal[3 * i + 2])));
}

/** A 320 x 200 PCX picture as the screen shows it. */
export function readPcx(file) {
  const data = fs.readFileSync(file);
  const palette = readPalette(file);
  const out = new Uint32Array(W * H);
  let n = 0;
  let i = 128;
  while (n < W * H && i < data.length - 768) {
    const b = data[i++];
    if (b >= 0xc0) {
      const v = palette[data[i++]];
      for (let k = 0; k < (b & 0x3f) && n < W * H; k++) out[n++] = v;
    } else {
      out[n++] = palette[b];
    }
  }
  return out;
}

export function pictures(build, ...names) {
  const out = {};
  for (const n of names) out[n] = readPcx(path.join(build, 'pictures', n + '.pcx'));
  return out;
}

/** The machine's 8 x 8 ROM font: 8 rows a character, bit 7 leftmost. */
function readFont() {
  const text = fs.readFileSync(path.join(SOURCE, 'vpc', 'src', 'machine', 'font.cpp'), 'utf8');
  return [...text.matchAll(/R\("([.X]{8})"\)/g)].map((m) => parseInt(m[1].replace(/X/g, '1').replace(/\./g, '0'), 2));
}
const FONT = readFont();

/** Whether `text` is written at screen pixel (x, y) in one colour that
 * hardly any other pixel of its cells has (it may be written over a
 * picture). */
export function textShown(pixels, x, y, text) {
  const lit = [];
  const unlit = [];
  for (let i = 0; i < text.length; i++) {
    for (let row = 0; row < 8; row++) {
      const bits = FONT[text.charCodeAt(i) * 8 + row];
      for (let col = 0; col < 8; col++) {
        const p = pixels[(y + row) * W + x + i * 8 + col];
        (bits & (0x80 >> col) ? lit : unlit).push(p);
      }
    }
  }
  if (!lit.length) return false;
  const fg = lit[0];
  return lit.every((p) => p === fg) && unlit.filter((p) => p !== fg).length >= 0.95 * unlit.length;
}

/** The share of pixels equal in two screens, over region(x, y) if given. */
export function share(a, b, region) {
  let same = 0;
  let total = 0;
  const n = Math.min(a.length, b.length);
  for (let k = 0; k < n; k++) {
    if (region && !region(k % W, Math.floor(k / W))) continue;
    total++;
    if (a[k] === b[k]) same++;
  }
  return total ? same / total : 0;
}

export const canvasRows = (x, y) => y >= CANVAS_TOP;

/** The share of the points of a path where the brush (4 x 4, its corner at
 * the point) left `colour`. */
export function paintedShare(pixels, pts, colour) {
  const hit = ([x, y]) => {
    for (let dx = 0; dx < 4; dx++) for (let dy = 0; dy < 4; dy++) if (pixels[(y - dy) * W + (x - dx)] === colour) return true;
    return false;
  };
  return pts.filter(hit).length / pts.length;
}

// CRC-32 as PNG chunks carry it (node's zlib has none before node 20).
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(kind, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(kind, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

/** A PNG file claiming w x h whose data holds the given rows (Buffers of
 * one row each, unfiltered): fewer rows than h make a file cut short. */
export function makePng(w, h, rows, { colourType = 2, interlace = 0, depth = 8 } = {}) {
  const raw = Buffer.concat(rows.flatMap((r) => [Buffer.from([0]), r]));
  const hdr = Buffer.alloc(13);
  hdr.writeUInt32BE(w, 0);
  hdr.writeUInt32BE(h, 4);
  hdr.set([depth, colourType, 0, 0, interlace], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', hdr),
    pngChunk('IDAT', zlib.deflateSync(raw, { level: 9 })),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

/** A picture file (PNG, GIF...) decoded by the browser of `page`, colours
 * untouched: {w, h, px} with px one pixel a number, row by row. */
export async function decodeImage(page, bytes) {
  const r = await page.evaluate(async (b64) => {
    const raw = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bmp = await createImageBitmap(new Blob([raw]), { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const c = document.createElement('canvas');
    c.width = bmp.width;
    c.height = bmp.height;
    const x = c.getContext('2d');
    x.drawImage(bmp, 0, 0);
    const d = x.getImageData(0, 0, bmp.width, bmp.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
    return { w: bmp.width, h: bmp.height, px: btoa(s) };
  }, Buffer.from(bytes).toString('base64'));
  return { w: r.w, h: r.h, px: rgbaToPixels(Buffer.from(r.px, 'base64'), r.w * r.h) };
}

function rgbaToPixels(d, n) {
  const out = new Uint32Array(n);
  for (let k = 0; k < n; k++) out[k] = rgb(d[4 * k], d[4 * k + 1], d[4 * k + 2]);
  return out;
}

// --- serving and the browser -------------------------------------------------------------

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.json': 'application/json', '.webmanifest': 'application/manifest+json',
  '.png': 'image/png', '.gif': 'image/gif', '.svg': 'image/svg+xml', '.ico': 'image/vnd.microsoft.icon',
  '.txt': 'text/plain', '.map': 'application/json',
};

/** A plain static file server on 127.0.0.1 and a free port: no special
 * response headers, as any static host would serve the pages. */
export class Server {
  constructor(folder) {
    this.folder = path.resolve(folder);
  }

  async start() {
    this.httpd = http.createServer((req, res) => {
      let name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      let file = path.join(this.folder, path.normalize(name));
      if (!file.startsWith(this.folder)) {
        res.writeHead(403).end();
        return;
      }
      try {
        if (fs.statSync(file).isDirectory()) {
          if (!name.endsWith('/')) {
            res.writeHead(301, { Location: name + '/' }).end();
            return;
          }
          file = path.join(file, 'index.html');
        }
        const body = fs.readFileSync(file);
        res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
          'Content-Length': body.length });
        res.end(req.method === 'HEAD' ? undefined : body);
      } catch {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      }
    });
    await new Promise((r) => this.httpd.listen(0, '127.0.0.1', r));
    this.port = this.httpd.address().port;
    return this;
  }

  url(name = '') {
    return `http://127.0.0.1:${this.port}/${name}`;
  }

  /** Stops serving: the network is cut for the pages. */
  async stop() {
    if (!this.httpd) return;
    const h = this.httpd;
    this.httpd = null;
    h.closeAllConnections();
    await new Promise((r) => h.close(r));
  }
}

export function chromiumPath() {
  if (process.env.TV_CHROMIUM) return process.env.TV_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    for (const dir of (process.env.PATH || '').split(':')) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error('Chromium is not installed (Debian package chromium)');
}

const ARGS = ['--disable-gpu', '--disable-quic', '--mute-audio', '--window-size=1200,800'];

/** Headless Chromium (the system's, no browser download). */
export async function launch() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    chromiumSandbox: false,
    args: ARGS,
  });
}

/** Headless Chromium on a profile of its own that lies on a disk of its own
 * of `mb` MiB (a tmpfs in a mount namespace of the browser's own; needs
 * root, unshare and mount): {context, fillDisk(), close()}. */
export async function launchOnSmallDisk(mb) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tv-chromium-'));
  const profile = path.join(work, 'profile');
  fs.mkdirSync(profile);
  const pidFile = path.join(work, 'pid');
  const wrapper = path.join(work, 'chromium');
  // unshare and sh exec in place: the pid written is the browser's.
  fs.writeFileSync(wrapper, `#!/bin/sh
echo $$ > '${pidFile}'
exec unshare --mount --propagation private sh -c 'mount -t tmpfs -o size="$0"m tmpfs "$1" && shift && exec "$@"' \\
  ${mb} '${profile}' '${chromiumPath()}' "$@"
`, { mode: 0o755 });
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: wrapper, headless: true, chromiumSandbox: false, args: ARGS,
  });
  const pid = fs.readFileSync(pidFile, 'utf8').trim();
  return {
    context,
    /** Fills the profile's disk (as the browser sees it) to the last byte. */
    fillDisk() {
      const filler = `/proc/${pid}/root${profile}/filler`;
      const fd = fs.openSync(filler, 'a');
      const block = Buffer.alloc(1 << 20);
      try {
        for (;;) fs.writeSync(fd, block);
      } catch {
        // ENOSPC: full.
      } finally {
        fs.closeSync(fd);
      }
    },
    async close() {
      await context.close();
      fs.rmSync(work, { recursive: true, force: true });
    },
  };
}

export function canUnshare() {
  if (process.getuid() !== 0) return false;
  try {
    execFileSync('sh', ['-c', 'command -v unshare'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

// --- a page and its screen -------------------------------------------------------------------

/** The page and its screen: input in screen pixels, pixels read back. */
export class Screen {
  constructor(page) {
    this.page = page;
    this.size = null;
  }

  rect() {
    return this.page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return [r.left, r.top, r.width, r.height];
    });
  }

  /** The canvas, one pixel a number; its size in this.size. */
  async pixels() {
    const [w, h, b64] = await this.page.evaluate(() => {
      const c = document.getElementById('screen');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let s = '';
      for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
      return [c.width, c.height, btoa(s)];
    });
    this.size = [w, h];
    return rgbaToPixels(Buffer.from(b64, 'base64'), w * h);
  }

  /** Viewport coordinates of the middle of screen pixel (px, py). */
  async at(px, py) {
    const [left, top, w, h] = await this.rect();
    return [left + ((px + 0.5) * w) / W, top + ((py + 0.5) * h) / H];
  }

  /** The pointer to screen pixel (px, py), with the buttons as they are. */
  async move(px, py) {
    const [x, y] = await this.at(px, py);
    await this.page.mouse.move(x, y);
  }

  async press(button = 'left') {
    await this.page.mouse.down({ button });
  }

  async release(button = 'left') {
    await this.page.mouse.up({ button });
  }

  async click(px, py, button = 'left') {
    await this.move(px, py);
    await sleep(50);
    await this.press(button);
    await sleep(80);
    await this.release(button);
    await sleep(80);
  }

  /** A stroke with the left button held along `pts`, `gap` ms a move. */
  async stroke(pts, gap = 20) {
    await this.move(...pts[0]);
    await sleep(50);
    await this.press();
    for (const p of pts) {
      await this.move(...p);
      await sleep(gap);
    }
    await this.release();
  }

  /** A key pressed and let go; `code` a key's code ("KeyX", "Enter",
   * "Space", "F12", "ArrowRight"...). */
  async key(code) {
    await this.page.keyboard.down(code);
    await sleep(30);
    await this.page.keyboard.up(code);
    await sleep(30);
  }

  async type(text) {
    for (const ch of text) {
      if (/[0-9]/.test(ch)) await this.key('Digit' + ch);
      else if (/[a-zA-Z]/.test(ch)) await this.key('Key' + ch.toUpperCase());
      else throw new Error('cannot type ' + ch);
    }
  }

  enter() {
    return this.key('Enter');
  }

  text(selector) {
    return this.page.evaluate((s) => document.querySelector(s).textContent, selector);
  }
}

/** The page on a touch screen: real touch events, as a phone sends them. */
export class Touch extends Screen {
  constructor(page, cdp) {
    super(page);
    this.cdp = cdp;
  }

  /** A touch event: kind touchStart, touchMove, touchEnd or touchCancel;
   * points [[x, y]] or [[x, y, id]] in CSS pixels of the viewport (the
   * fingers down after the event). */
  touch(kind, points) {
    const touchPoints = points.map((p) => ({ x: p[0], y: p[1], id: p[2] || 0, radiusX: 4, radiusY: 4, force: 1 }));
    return this.cdp.send('Input.dispatchTouchEvent', { type: kind, touchPoints });
  }

  async tapAt(x, y) {
    await this.touch('touchStart', [[x, y]]);
    await sleep(80);
    await this.touch('touchEnd', []);
    await sleep(80);
  }

  async tap(px, py) {
    await this.tapAt(...(await this.at(px, py)));
  }

  async tapElement(selector) {
    const r = await this.page.evaluate((sel) => {
      const e = document.querySelector(sel);
      if (!e) return null;
      e.scrollIntoView({ block: 'nearest' });
      const b = e.getBoundingClientRect();
      return [b.left + b.width / 2, b.top + b.height / 2];
    }, selector);
    check(r, `no ${selector} on the page`);
    await this.tapAt(...r);
  }

  /** A tap on the key bar's key that sends `name`. */
  key(name) {
    return this.tapElement(`#keys [data-key="${name}"]`);
  }

  /** A finger along `path` (screen pixels); with `secondAt`, a second finger
   * is put down there once `switchAfter` points are painted and held to
   * the end. */
  async stroke(pts, secondAt = null, switchAfter = null) {
    const at = [];
    for (const p of pts) at.push(await this.at(...p));
    await this.touch('touchStart', [[...at[0], 1]]);
    await sleep(50);
    let other = [];
    for (let i = 0; i < at.length; i++) {
      if (secondAt && i === switchAfter) {
        other = [[...(await this.at(...secondAt)), 2]];
        await this.touch('touchStart', [[...at[i], 1], ...other]);
        await sleep(120);
      }
      await this.touch('touchMove', [[...at[i], 1], ...other]);
      await sleep(25);
    }
    if (other.length) {
      await this.touch('touchEnd', [[...at[at.length - 1], 1]]);
      await sleep(80);
    }
    await this.touch('touchEnd', []);
    await sleep(150);
  }
}

/** A new tab of a phone of width x height CSS pixels (a touch screen, laid
 * out as mobile browsers do) in a context of its own. */
export async function phonePage(browser, width, height) {
  const context = await browser.newContext({
    viewport: { width, height }, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
  });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  // Fingers enough for a stroke with a second one held down.
  await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  return new Touch(page, cdp);
}
