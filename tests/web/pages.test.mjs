// The web pages in headless Chromium, driven as a person would: real key,
// mouse and touch events on the page, results read back from the screen's
// <canvas> pixels.
//
//   TV_WEB_BUILD=BUILD_WEB_DIR [TV_SHOTS=DIR] node --test pages.test.mjs
//
// BUILD_WEB_DIR is an emscripten build as scripts/build-web.sh makes it (www/
// with the pages and www/examples/ with the gallery, pictures/ with the
// pictures the editor page carries).  TV_SHOTS keeps screenshots of the
// pages along the way.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { after, before, test } from 'node:test';
import {
  CANVAS_TOP, H, Screen, Server, SOURCE, W, canUnshare, canvasRows, check, decodeImage, launch,
  launchOnSmallDisk, makePng, paintedShare, phonePage, pictures, readPalette, rgb, share, sleep,
  textShown, wait, waitFor,
} from './lib.mjs';

const BUILD = process.env.TV_WEB_BUILD;
if (!BUILD) throw new Error('TV_WEB_BUILD names no web build folder');
const WWW = path.join(BUILD, 'www');
const SHOTS = process.env.TV_SHOTS;
if (SHOTS) fs.mkdirSync(SHOTS, { recursive: true });
const STARTED = "typeof Module !== 'undefined' && Module.calledRun";
const EXITED = 'document.body.dataset.exitStatus';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

/** A test of the pages served from a server of its own (an origin of its
 * own, so nothing stored by another test is seen). */
function pageTest(name, fn) {
  test(name, { timeout: 240_000 }, async (t) => {
    const server = await new Server(WWW).start();
    const contexts = [];
    const newContext = async (options = {}) => {
      const c = await browser.newContext({ viewport: { width: 1200, height: 800 }, ...options });
      contexts.push(c);
      return c;
    };
    try {
      await fn({ server, newContext, t });
    } finally {
      for (const c of contexts) await c.close();
      await server.stop();
    }
  });
}

const shot = async (page, name) => {
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, name) });
};

// Which events the page listens for on its window.
const LISTENED = `window.listened = [];
const realAdd = EventTarget.prototype.addEventListener;
EventTarget.prototype.addEventListener = function(type, ...rest) {
  if (this === window) window.listened.push(type);
  return realAdd.call(this, type, ...rest);
};`;

/** A page's screen in a new tab, with what the page writes to the console
 * (s.console) and the addresses it asked for and did not get (s.missing). */
async function openPage(context, url) {
  const page = await context.newPage();
  await page.addInitScript(LISTENED);
  const s = new Screen(page);
  s.consoleLines = [];
  s.missing = [];
  page.on('console', (m) => s.consoleLines.push(m.text()));
  page.on('response', (r) => {
    if (r.status() >= 400) s.missing.push(r.url());
  });
  s.console = () => s.consoleLines.join('\n');
  await page.goto(url);
  check(await waitFor(page, STARTED, 20), url + ' did not start');
  return s;
}

/** The key bar's keys as label=key. */
const keyBar = (page) =>
  page.evaluate(() => [...document.querySelectorAll('#keys .key')].map((b) => b.textContent + '=' + b.dataset.key));

const listedNames = (page) =>
  page.evaluate(() => [...document.querySelectorAll('#file-list .name')].map((e) => e.textContent));

/** The tab brought to the front and given the focus.  The client counts
 * every tab as focused (no focus moves between them by themselves), so the
 * window's focus event a browser sends a tab that comes to the front is
 * sent here. */
async function giveFocus(s) {
  await s.page.bringToFront();
  await s.page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));
}

const stored = (page) => page.evaluate(() => Module.storage.list().join(','));

/** The colour well (x0..x0+6, y 3..11) all of colour `c`. */
async function wellShows(s, x0, c) {
  const px = await s.pixels();
  for (let x = x0; x < x0 + 7; x++) for (let y = 3; y < 12; y++) if (px[y * W + x] !== c) return false;
  return true;
}

/** The editor's save (icon at x 236) or load (x 268) prompt, a name typed
 * and Enter. */
async function prompt(s, iconX, letter, name) {
  await s.click(iconX, 10);
  check(await wait(async () => textShown(await s.pixels(), 8, 16, letter + ':')), `the ${letter}: prompt did not appear`);
  await s.type(name);
  await s.enter();
  await s.move(300, 2);
}

const saveAs = (s, name) => prompt(s, 236, 'S', name);
const load = (s, name) => prompt(s, 268, 'L', name);

/** Clicks a canvas's PNG download and returns the picture the page made:
 * its size, its pixels and the file's bytes. */
async function downloadPng(page, name) {
  await page.evaluate(() => {
    window.downloads = [];
    Module.download = (blob, n) => window.downloads.push({ blob, n });
  });
  await page.evaluate((n) => {
    [...document.querySelectorAll('#file-list li')].find((li) => li.querySelector('.name').textContent === n)
      .querySelectorAll('button')[1].click();
  }, name);
  check(await waitFor(page, 'window.downloads.length', 5), 'the PNG download gave no file');
  const r = await page.evaluate(async () => {
    const d = window.downloads[0];
    const raw = new Uint8Array(await d.blob.arrayBuffer());
    let s = '';
    for (let i = 0; i < raw.length; i += 8192) s += String.fromCharCode.apply(null, raw.subarray(i, i + 8192));
    return { name: d.n, raw: btoa(s) };
  });
  check(r.name === name.slice(0, -4) + '.png', `the PNG download is named ${r.name}`);
  const bytes = Buffer.from(r.raw, 'base64');
  return { ...(await decodeImage(page, bytes)), bytes };
}

/** Answers the page's form for an upload, as a person would: waits for
 * it, types `name` into its name field and picks `mode` ("fit" or "crop")
 * when given, and presses Keep.  Returns the name the form offered. */
async function keepUpload(page, { name = null, mode = null } = {}) {
  check(await waitFor(page, "!document.getElementById('keep').hidden", 10), "the upload's form did not appear");
  const offered = await page.evaluate(() => document.getElementById('keep-name').value);
  if (name !== null) await page.fill('#keep-name', name);
  if (mode !== null) {
    check(await page.evaluate(() => !document.getElementById('keep-modes').hidden), 'the form offers no fit or crop');
    await page.check(`input[name=keep-mode][value=${mode}]`);
  }
  await page.click('#keep-ok');
  return offered;
}

const formShown = (page) => page.evaluate(() => !document.getElementById('keep').hidden);
const cancelForm = (page) => page.click('#keep-cancel');

/** F12's screenshot, downloaded: its name and its picture. */
async function f12Screenshot(s) {
  const download = s.page.waitForEvent('download', { timeout: 10_000 });
  await s.key('F12');
  const d = await download.catch(() => null);
  check(d, 'F12 downloaded no screenshot');
  const bytes = fs.readFileSync(await d.path());
  return { name: d.suggestedFilename(), ...(await decodeImage(s.page, bytes)) };
}

// --- the editor ------------------------------------------------------------------------------
pageTest('editor', async ({ server, newContext }) => {
  const { TNTitle: title, menu } = pictures(BUILD, 'TNTitle', 'menu');
  const s = await openPage(await newContext(), server.url('index.html'));
  const page = s.page;
  // The title picture on the canvas (the program writes "Press Any Key"
  // over a few of its pixels).
  check(await wait(async () => share(await s.pixels(), title) > 0.97), 'the title picture is not on the screen');
  await shot(page, 'web-title.png');

  // F12 downloads a screenshot and the program never sees it: the title,
  // which gives way to any key, stays.
  let sc = await f12Screenshot(s);
  check(sc.name === 'tintorvanel-0001.png', `F12's screenshot is named ${sc.name}`);
  await sleep(300);
  check(share(await s.pixels(), title) > 0.97, 'F12 reached the program');
  // It shows the screen as the monitor does: 640 x 480, capture pixel
  // (X, Y) the frame's pixel (X * 320 / 640, Y * 200 / 480).
  const frame = await s.pixels();
  check(sc.w === 640 && sc.h === 480, `the screenshot is ${sc.w} x ${sc.h}, not the monitor's 640 x 480`);
  let sharp = true;
  for (let y = 0; y < sc.h && sharp; y += 3) {
    if (Math.floor((y * 200) / 480) >= 175) continue;
    for (let x = 0; x < sc.w; x += 2) {
      if (sc.px[y * sc.w + x] !== frame[Math.floor((y * 200) / 480) * W + Math.floor((x * 320) / 640)]) {
        sharp = false;
        break;
      }
    }
  }
  check(sharp, "the screenshot's pixels are not the frame's, sharply scaled");

  // The page's status tells where the keyboard goes.
  const status = () => s.text('#status');
  await page.evaluate(() => document.getElementById('screen').focus());
  check(await wait(async () => (await status()).includes('keyboard goes to the program')),
    'the status does not say that the keyboard goes to the program: ' + (await status()));
  await page.evaluate(() => document.getElementById('upload').focus());
  check(await wait(async () => (await status()).includes('Click the screen')),
    'with the focus in the upload field the status does not ask for a click on the screen');
  await page.evaluate(() => document.getElementById('screen').focus());

  // A key reaches the program: the title gives way to the menu picture.
  await s.key('KeyX');
  check(await wait(async () => share(await s.pixels(), menu) > 0.95), 'the menu bar did not follow a key');

  // A left click on the palette strip picks the colour under the pointer
  // into colour well 1 (x 64..70, y 3..11).
  const [px, py] = [95 + 3 * 40 + 1, 2];
  const before = await s.pixels();
  const colour = before[py * W + px];
  check(colour !== before[120 * W + 160], 'the strip colour chosen is the canvas colour');
  await s.click(px, py);
  await s.move(300, 2);
  check(await wait(() => wellShows(s, 64, colour)), `colour well 1 does not show the picked colour ${colour.toString(16)}`);

  // A stroke with the left button held paints that colour along its way.
  const way = Array.from({ length: 40 }, (_, i) => [60 + 5 * i, 80 + 2 * i]);
  await s.stroke(way);
  await s.move(300, 2);
  await sleep(200);
  const hits = paintedShare(await s.pixels(), way, colour);
  check(hits >= 0.9, `the stroke painted ${Math.round(hits * way.length)} of ${way.length} points of its way`);
  await shot(page, 'web-stroke.png');

  // Saving under a typed name keeps the canvas across a reload of the page.
  const listed = async (name) => (await listedNames(page)).includes(name);
  await saveAs(s, 'webt1');
  check(await wait(() => listed('webt1.NSI')), 'the saved canvas is not in the list beside the screen');
  const saved = await s.pixels();

  async function restart() {
    await page.reload();
    check(await waitFor(page, STARTED, 20), 'the page did not start again');
    check(await wait(async () => share(await s.pixels(), title) > 0.97), 'no title picture after the reload');
    await s.key('KeyX');
    check(await wait(async () => share(await s.pixels(), menu) > 0.95), 'no menu bar after the reload');
  }

  // The page with an option in its address: F12 keeps the frame's own size.
  await page.goto(server.url('index.html?capture=raw'));
  check(await waitFor(page, STARTED, 20), 'the page did not start again');
  check(await wait(async () => share(await s.pixels(), title) > 0.97), 'no title picture after the reload');
  sc = await f12Screenshot(s);
  check(sc.name === 'tintorvanel-0001.png', `F12's screenshot is named ${sc.name}`);
  check(sc.w === 320 && sc.h === 200, "with capture=raw the screenshot is not the frame's 320 x 200");
  await s.key('KeyX');
  check(await wait(async () => share(await s.pixels(), menu) > 0.95), 'no menu bar after the reload');
  check(share(await s.pixels(), saved, canvasRows) < 1.0, 'the canvas was not cleared by the reload');
  await load(s, 'webt1');
  const ok = await wait(async () => share(await s.pixels(), saved, canvasRows) === 1.0);
  if (!ok) await shot(page, 'web-load-failed.png');
  check(ok, 'loading the saved name did not bring the canvas back');
  check(await listed('webt1.NSI'), 'the canvas list lost the canvas after the reload');

  // A save the browser's storage refuses shows the program's own message
  // and keeps the canvas saved before under that name.  The storage
  // refuses as a full one does: the write's transaction is aborted.
  // (DevTools' quota override is not enforced for IndexedDB writes.)
  await page.evaluate(() => {
    IDBObjectStore.prototype.realPut = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (...a) {
      const r = this.realPut(...a);
      this.transaction.abort();
      return r;
    };
  });
  await s.stroke(Array.from({ length: 30 }, (_, i) => [40 + 8 * i, 150]));
  await sleep(100);
  check(share(await s.pixels(), saved, canvasRows) < 1.0, 'the second stroke changed nothing');
  await saveAs(s, 'webt1');
  check(await wait(async () => textShown(await s.pixels(), 8, 16, 'Save failed!'), 5),
    'a refused save did not show "Save failed!"');
  check(await listed('webt1.NSI'), 'a refused save took the canvas out of the list');
  await restart();
  await load(s, 'webt1');
  check(await wait(async () => share(await s.pixels(), saved, canvasRows) === 1.0),
    'a refused save lost the canvas saved before it');

  // Beside the screen: an uploaded canvas file is found by the editor's
  // load; its PNG download shows what the load shows; that PNG uploaded
  // again (as png2nsi converts it) loads the same canvas.
  const palette = readPalette(path.join(BUILD, 'pictures', 'eyes.pcx'));
  const pattern = Buffer.from(Array.from({ length: 320 * 164 }, (_, k) => (k * 7 + Math.floor(k / 164)) & 0xff));
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tv-web-'));
  try {
    const up = (name) => page.setInputFiles('#upload', path.join(work, name));
    fs.writeFileSync(path.join(work, 'up1.NSI'), pattern);
    await up('up1.NSI');
    check(await wait(() => listed('up1.NSI')), 'the uploaded canvas is not in the list');
    await load(s, 'up1');
    // A canvas file is column by column: 164 bytes a column.
    const showsPattern = async () => {
      const p = await s.pixels();
      for (let k = 0; k < pattern.length; k++) {
        if (p[(CANVAS_TOP + (k % 164)) * W + Math.floor(k / 164)] !== palette[pattern[k]]) return false;
      }
      return true;
    };
    check(await wait(showsPattern), 'loading the uploaded canvas does not show its colours');
    const shown = await s.pixels();
    const png = await downloadPng(page, 'up1.NSI');
    check(png.w === 320 && png.h === 164, `the PNG download is ${png.w} x ${png.h}, not 320 x 164`);
    let same = true;
    for (let y = CANVAS_TOP; y < H && same; y++) {
      for (let x = 0; x < W; x++) if (png.px[(y - CANVAS_TOP) * W + x] !== shown[y * W + x]) same = false;
    }
    check(same, 'the PNG download does not show what loading the canvas shows');
    fs.writeFileSync(path.join(work, 'up2.png'), png.bytes);
    await up('up2.png');
    check(await wait(() => listed('up2.NSI')), 'the uploaded PNG is not in the list as up2.NSI');
    await load(s, 'up2');
    check(await wait(async () => share(await s.pixels(), shown, canvasRows) > 0.99),
      'the PNG uploaded again does not load as the canvas it shows');
    // A file name the editor could not type gives a canvas name from its
    // first 8 characters the editor takes, in a field to change; a name
    // typed there that the editor could not type is refused with a
    // message, and the form stays until it is cancelled: nothing stored.
    fs.writeFileSync(path.join(work, 'too-long-name.NSI'), pattern);
    await up('too-long-name.NSI');
    const message = () => s.text('#files-message');
    const offered = await keepUpload(page, { name: 'too-long' });
    check(offered === 'toolongn', `the form offered the name ${offered} for too-long-name.NSI`);
    check(await wait(async () => (await message()).includes('not uploaded')),
      'a name the editor cannot type was not refused with a message');
    check(await formShown(page), 'the form went away after a name it refused');
    await cancelForm(page);
    check(await wait(async () => !(await formShown(page))), 'Cancel did not close the form');
    check((await stored(page)) === 'up1.NSI,up2.NSI,webt1.NSI', 'a refused upload changed the stored canvases');

    // The message of a refused upload stands until something works: a
    // canvas loaded by the editor.
    await load(s, 'up1');
    check(await wait(showsPattern), 'the uploaded canvas did not load again');
    check(await wait(async () => !(await message())), "the refused upload's message stays after a canvas loaded");

    // Files judged before they are read: a canvas file's size, a PNG's
    // header.  A PNG claiming 16384 x 16384 with only the 200 rows that
    // matter is taken as its top left; a large interlaced one and a 2 GiB
    // canvas file are refused with their reasons.  (Pictures larger than
    // the canvas are cropped here: the form asks.)
    const colours = (x, y) => palette[(Math.floor(x / 7) + Math.floor(y / 5)) % 256];
    const rows = [];
    for (let y = 0; y < 164; y++) {
      const r = Buffer.alloc(3 * 16384);
      for (let x = 0; x < 320; x++) r.set([colours(x, y) >> 16, (colours(x, y) >> 8) & 255, colours(x, y) & 255], 3 * x);
      rows.push(r);
    }
    for (let y = 164; y < 200; y++) rows.push(Buffer.alloc(3 * 16384)); // the rows a screen's picture would have
    const cases = [
      ['big.png', makePng(16384, 16384, rows), 'is saved as big.NSI'],
      ['lace.png', makePng(4096, 2048, Array(4).fill(Buffer.alloc(4096 * 3)), { interlace: 1 }), 'interlaced'],
      ['huge.NSI', null, 'It has 2,147,483,648 bytes'],
    ];
    for (const [name, data, said] of cases) {
      const file = path.join(work, name);
      if (data) fs.writeFileSync(file, data);
      else fs.truncateSync((fs.closeSync(fs.openSync(file, 'w')), file), 2 ** 31);
      await page.evaluate(() => {
        document.getElementById('files-message').textContent = '';
      });
      await up(name);
      if (name.endsWith('.png')) await keepUpload(page, { mode: 'crop' });
      check(await wait(async () => (await message()).includes(said)), `${name}: the page said ${await message()}, not ${said}`);
      if (await formShown(page)) await cancelForm(page);
    }
    check((await stored(page)) === 'big.NSI,up1.NSI,up2.NSI,webt1.NSI', 'the refused uploads changed the stored canvases');
    await load(s, 'big');
    const showsBig = async () => {
      const p = await s.pixels();
      let n = 0;
      let right = 0;
      for (let y = 0; y < 164; y += 3) {
        for (let x = 0; x < 320; x += 3, n++) if (p[(CANVAS_TOP + y) * W + x] === colours(x, y)) right++;
      }
      return right >= 0.99 * n;
    };
    check(await wait(showsBig), 'the canvas of the PNG claiming 16384 x 16384 does not show its top left');
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }

  // q shows the exit screen, a key ends the program (the display back in
  // text mode), and the page reports exit status 0.
  await s.key('KeyQ');
  check(await wait(async () => textShown(await s.pixels(), 35, 190, 'Press Any Key to Continue!')),
    'q did not show the exit screen');
  await shot(page, 'web-exit.png');
  await s.key('Space');
  check((await waitFor(page, EXITED, 10)) === '0', 'the page did not report exit status 0');
  const end = await s.pixels();
  check(s.size[0] === 640 && s.size[1] === 200, 'the display is not back in text mode');
  check(end.length > 0, 'no text screen at the end');
  check(await wait(async () => (await s.pixels()).every((p) => p === 0)),
    'the text screen behind the end is not all black (the pointer left drawn?)');
  check(await page.evaluate("!document.getElementById('ended').hidden"), 'the page does not offer to start again');
  // The editor never reads the game port: the page never listened for
  // gamepads (which starts the browser's polling of them).
  check(await page.evaluate("window.listened.indexOf('gamepadconnected') < 0"), "the editor's page listened for gamepads");
  check(!s.missing.length, `the page asked for files that are not there: ${s.missing}`);
  check(await page.evaluate("fetch(document.querySelector('link[rel=icon]').href).then(r => r.ok && " +
    "r.headers.get('content-type') === 'image/png')"), 'the page has no icon');
});

// --- on a phone: touch, the key bar, the device's keyboard, offline ---------------------------

/** Nothing of the page overlaps the screen, which is as large as fits at
 * 4:3 and sharp; the key bar is below it (portrait) or beside it
 * (landscape); no button is smaller than 44 CSS pixels; nothing needs
 * zooming or scrolling sideways. */
async function checkLayout(page, portrait) {
  const r = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const cr = c.getBoundingClientRect();
    const skip = new Set();
    for (let e = c; e; e = e.parentElement) skip.add(e);
    const over = [];
    const small = [];
    for (const e of document.querySelectorAll('body *')) {
      if (skip.has(e) || e.closest('#ended') || e.tagName === 'SCRIPT') continue;
      const st = getComputedStyle(e);
      if (st.display === 'none' || st.visibility === 'hidden' || st.opacity === '0') continue;
      const b = e.getBoundingClientRect();
      if (b.width <= 0 || b.height <= 0) continue;
      const ix = Math.min(b.right, cr.right) - Math.max(b.left, cr.left);
      const iy = Math.min(b.bottom, cr.bottom) - Math.max(b.top, cr.top);
      if (ix > 0.5 && iy > 0.5) over.push(e.tagName + '#' + e.id + '.' + e.className);
      if ((e.tagName === 'BUTTON' || e.type === 'file') && (b.width < 44 || b.height < 44)) {
        small.push((e.id || e.textContent) + ' ' + Math.round(b.width) + 'x' + Math.round(b.height));
      }
    }
    const kb = document.getElementById('keybar').getBoundingClientRect();
    return {
      canvas: [cr.left, cr.top, cr.width, cr.height], over, small, keybar: [kb.left, kb.top, kb.width, kb.height],
      vw: document.documentElement.clientWidth, vh: innerHeight, scrollW: document.documentElement.scrollWidth,
      sharp: getComputedStyle(c).imageRendering,
    };
  });
  const [left, top, w, h] = r.canvas;
  const [kl, kt, kw, kh] = r.keybar;
  check(!r.over.length, `these overlap the screen: ${r.over}`);
  check(!r.small.length, `buttons smaller than 44 CSS pixels: ${r.small}`);
  check(r.scrollW <= r.vw, `the page is ${r.scrollW} wide in a ${r.vw} viewport`);
  check(Math.abs(w * 3 - h * 4) <= 4, `the screen is ${w} x ${h}, not 4:3`);
  check(r.sharp === 'pixelated', 'the screen is not scaled sharply');
  check(left >= 0 && top >= 0 && left + w <= r.vw && top + h <= r.vh, 'the screen is not all in view');
  check(kw > 0 && kh > 0, 'no key bar on a touch screen');
  if (portrait) {
    check(w >= r.vw - 1, `the screen is ${w} wide in a ${r.vw} viewport`);
    check(kt >= top + h - 0.5 && kt + kh <= r.vh, 'the key bar is not below the screen, in view');
  } else {
    check(h >= r.vh - 1 || w >= r.vw - kw - 1, `the screen (${w} x ${h}) is smaller than the room`);
    check(kl >= left + w - 0.5 && kl + kw <= r.vw, 'the key bar is not beside the screen');
  }
}

async function startOnPhone(server, name, [width, height] = [390, 844]) {
  const s = await phonePage(browser, width, height);
  await s.page.goto(server.url(name));
  check(await waitFor(s.page, STARTED, 20), name + ' did not start');
  return s;
}

/** Served by the page's service worker with the network cut: the server
 * stopped and the browser offline, the page reloaded. */
async function reloadOffline(s, server) {
  await server.stop();
  await s.page.context().setOffline(true);
  await s.page.reload();
}

pageTest('touch', async ({ server }) => {
  const { TNTitle: title, menu } = pictures(BUILD, 'TNTitle', 'menu');
  // Landscape first: the portrait run ends with the server stopped.
  for (const size of [[844, 390], [390, 844]]) {
    const portrait = size[1] > size[0];
    const s = await startOnPhone(server, 'index.html', size);
    const page = s.page;
    try {
      check(await wait(async () => share(await s.pixels(), title) > 0.97), 'the title picture is not on the screen');
      await checkLayout(page, portrait);
      await shot(page, `web-touch-${size[0]}x${size[1]}.png`);
      // Only keys the editor takes, and the two that act at once on the
      // whole canvas or the program (C clears, Q quits) at the end, away
      // from Enter.
      const bar = await keyBar(page);
      check(!bar.includes('Esc=Esc') && bar.slice(-2).join() === 'C=c,Q=q' && bar.includes('Enter=Enter'),
        `the editor's key bar is ${bar}`);

      // The key bar's first key passes the title.
      await s.key('Space');
      check(await wait(async () => share(await s.pixels(), menu) > 0.95), 'a tap on the key bar did not pass the title');

      // A tap on the strip picks its colour into colour well 1.
      const [px, py] = [95 + 3 * 40 + 1, 2];
      const colour = (await s.pixels())[py * W + px];
      await s.tap(px, py);
      check(await wait(() => wellShows(s, 64, colour)), `a tap on the strip did not pick its colour ${colour.toString(16)}`);

      // A finger stroke paints it.
      let way = Array.from({ length: 30 }, (_, i) => [40 + 6 * i, 70 + i]);
      await s.stroke(way);
      check(paintedShare(await s.pixels(), way, colour) >= 0.9, 'a finger stroke did not paint its way');
      if (!portrait) {
        check((await page.evaluate('document.documentElement.scrollTop')) === 0, 'the stroke scrolled the page');
        continue;
      }

      // The right button: with the toggle, a tap on the strip picks the
      // right colour and a stroke paints it; so does a stroke once a second
      // finger is held down.
      const rightPx = 95 + 3 * 20 + 1;
      let now = await s.pixels();
      const right = now[py * W + rightPx];
      check(right !== colour && right !== now[150 * W + 300], 'the right colour chosen is already on the canvas');
      await s.tapElement('#touch-right');
      check((await page.evaluate("document.getElementById('touch-right').getAttribute('aria-pressed')")) === 'true',
        'the right-button toggle does not show that it is on');
      await s.tap(rightPx, py);
      check(await wait(() => wellShows(s, 77, right)), 'with the toggle on, a tap on the strip did not pick colour well 2');
      way = Array.from({ length: 30 }, (_, i) => [40 + 6 * i, 110 + i]);
      await s.stroke(way);
      check(paintedShare(await s.pixels(), way, right) >= 0.9, 'with the toggle on, a stroke did not paint the right colour');
      await s.tapElement('#touch-right');
      way = Array.from({ length: 40 }, (_, i) => [40 + 6 * i, 150]);
      await s.stroke(way, [300, 190], 10);
      now = await s.pixels();
      check(paintedShare(now, way.slice(0, 8), colour) >= 0.9, 'a stroke with one finger did not paint the left colour');
      check(paintedShare(now, way.slice(14), right) >= 0.9,
        'with a second finger down, the stroke did not paint the right colour');
      await s.tap(300, 18); // the pointer off the canvas, on no zone of the menu bar
      await sleep(100);
      const painted = await s.pixels();
      await shot(page, 'web-touch-painted.png');

      // A name typed on the device's keyboard (text inserted into the
      // focused field, as an on-screen keyboard does) saves the canvas.
      const touchPrompt = async (iconX, letter, name) => {
        await s.tap(iconX, 10);
        check(await wait(async () => textShown(await s.pixels(), 8, 16, letter + ':')), `the ${letter}: prompt did not appear`);
        await s.tapElement('#type-button');
        check(await waitFor(page, "document.activeElement === document.getElementById('typing')", 3),
          "Keyboard did not bring up the device's keyboard (its text field has no focus)");
        await page.keyboard.insertText(name);
        check(await wait(async () => textShown(await s.pixels(), 24, 16, name)), `the name typed, ${name}, is not in the prompt`);
        await s.key('Enter');
        await s.tapElement('#type-button');
      };
      await touchPrompt(236, 'S', 'touch1');
      check(await wait(async () => (await stored(page)).split(',').includes('touch1.NSI')), 'the typed name saved nothing');
      check(await wait(async () => share(await s.pixels(), painted, canvasRows) === 1.0), 'the save changed the canvas');

      // Offline: the service worker holds the page's files, one build's.
      check(await waitFor(page, '(async () => { const r = await navigator.serviceWorker.ready; return !!r.active; })()', 10),
        'no service worker');
      check(await waitFor(page, "caches.keys().then(k => k.filter(n => n.startsWith('tintorvanel:index:')).length === 1)", 10),
        "the service worker's cache is missing or not one");
      await reloadOffline(s, server);
      check(await waitFor(page, STARTED, 20), 'the page did not start offline');
      check(await wait(async () => share(await s.pixels(), title) > 0.97), 'offline, the title picture is not on the screen');
      check(await page.evaluate('!!navigator.serviceWorker.controller'), 'offline, the page was not served by its worker');
      await s.key('Space');
      check(await wait(async () => share(await s.pixels(), menu) > 0.95), 'offline, the key bar did not pass the title');
      await touchPrompt(268, 'L', 'touch1');
      check(await wait(async () => share(await s.pixels(), painted, canvasRows) === 1.0), 'offline, the saved canvas did not load');
    } finally {
      await page.context().close();
    }
  }
});

// --- a new build of an installed page ------------------------------------------------------------
// A page visited once keeps its build's files; a new build of it (here a
// changed page.css and its service worker written again, as the build
// writes it) replaces that cache whole on the next visit.
pageTest('update', async ({ newContext }) => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tv-web-update-'));
  const www = path.join(work, 'www');
  fs.cpSync(WWW, www, { recursive: true });
  const srv = await new Server(www).start();
  try {
    const page = await (await newContext()).newPage();
    await page.goto(srv.url('index.html'));
    const old = await waitFor(page, 'navigator.serviceWorker.ready.then(() => caches.keys()).then(k => ' +
      "k.filter(n => n.startsWith('tintorvanel:index:')).join())", 20);
    check(old && !old.includes(','), `the first visit left the caches ${old}`);
    fs.appendFileSync(path.join(www, 'page.css'), '/* a new build */\n');
    const icons = ['tintorvanel-192.png', 'tintorvanel-512.png'].map((n) => path.join(BUILD, 'pictures', n)).join('|');
    execFileSync('cmake', ['-DWWW=' + www, '-DNAME=index', '-DTITLE=Tintorvanel', '-DICONS=' + icons, '-DSCOPE=./',
      '-DSW_TEMPLATE=' + path.join(SOURCE, 'web', 'sw.js'), '-P', path.join(SOURCE, 'cmake', 'web-app.cmake')],
    { stdio: 'inherit' });
    await page.reload();
    check(await waitFor(page, STARTED, 20), 'the page did not start');
    const fresh = await waitFor(page, "caches.keys().then(k => { const c = k.filter(n => n.startsWith('tintorvanel:index:'));" +
      ` return c.length === 1 && c[0] !== ${JSON.stringify(old)} && c[0]; })`, 20);
    check(fresh, `the new build did not replace the cache ${old}`);
    await srv.stop();
    await page.reload();
    check(await waitFor(page, STARTED, 20), 'the page did not start offline');
    check(await page.evaluate("fetch('page.css').then(r => r.text()).then(t => t.includes('a new build'))"),
      "offline, the page is not the new build's");
  } finally {
    await srv.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// --- storage: another tab's saves, a full disk ----------------------------------------------
// Two tabs of the editor in a browser whose profile is on a small disk of
// its own: a tab sees the other's save when it gets the focus; with the
// disk full a save is refused and not listed, and a reload lists the
// canvases the storage holds and says it is full.
pageTest('storage', async ({ server, t }) => {
  if (!canUnshare()) {
    t.skip("a disk of the profile's own needs root (unshare, mount)");
    return;
  }
  const { menu } = pictures(BUILD, 'menu');
  const b = await launchOnSmallDisk(96);
  try {
    const tabs = [];
    for (let i = 0; i < 2; i++) {
      const s = await openPage(b.context, server.url('index.html'));
      await giveFocus(s);
      check(await wait(() => s.page.evaluate("!!(Module.storage && Module.storage.state === 'ok')")), 'no storage');
      await s.key('KeyX');
      check(await wait(async () => share(await s.pixels(), menu) > 0.95), 'the menu bar did not follow a key');
      tabs.push(s);
    }
    const [one, two] = tabs;
    const paint = async (s, y) => {
      await s.move(40, y);
      await s.press();
      for (let i = 0; i < 20; i++) {
        await s.move(40 + 10 * i, y);
        await sleep(20);
      }
      await s.move(240, y);
      await s.release();
      await s.move(300, 2);
      await sleep(200);
    };
    const listed = async (s) => (await listedNames(s.page)).join(',');
    const said = (s) => s.text('#files-message');

    await giveFocus(one);
    await paint(one, 80);
    await saveAs(one, 'tab1');
    check(await wait(async () => (await listed(one)) === 'tab1.NSI'), 'the save is not listed in its own tab');
    const saved = await one.pixels();
    check((await listed(two)) === '', 'the other tab lists a save before it gets the focus');
    await giveFocus(two);
    check(await wait(async () => (await listed(two)) === 'tab1.NSI', 5),
      'the other tab does not list the save once it has the focus');
    await load(two, 'tab1');
    check(await wait(async () => share(await two.pixels(), saved, canvasRows) === 1.0), 'the other tab cannot load the save');

    b.fillDisk();
    await paint(two, 150);
    await saveAs(two, 'full1');
    check(await wait(async () => textShown(await two.pixels(), 8, 16, 'Save failed!'), 5), 'a save to a full disk did not fail');
    check(await wait(async () => (await said(two)).includes('full')), `the page does not say the storage is full: ${await said(two)}`);
    check((await listed(two)) === 'tab1.NSI', `a refused save is listed: ${await listed(two)}`);
    check(!(await two.page.evaluate("Module.storage.exists('full1.NSI')")), 'a refused save can be loaded');

    await two.page.reload();
    check(await waitFor(two.page, STARTED + ' && !!Module.storage', 20), 'the page did not start again on a full disk');
    check(await wait(async () => (await listed(two)) === 'tab1.NSI'),
      `on a full disk the list shows ${await listed(two)}, not what the storage holds`);
    const words = await said(two);
    check(words.includes('full') && !words.includes('does not allow'), `on a full disk the page says ${words}`);
    await two.key('KeyX');
    check(await wait(async () => share(await two.pixels(), menu) > 0.95), 'no menu bar after the reload');
    await load(two, 'tab1');
    check(await wait(async () => share(await two.pixels(), saved, canvasRows) === 1.0), 'on a full disk a kept canvas does not load');
  } finally {
    await b.close();
  }
});

// --- the demo ---------------------------------------------------------------------------------
const RECORD_SOUNDS = `window.sounds = []; Module.onSoundScheduled = (played, starts, y, first) =>
  window.sounds.push({n: y.length, first, loud: y.reduce((a, v) => a + Math.abs(v), 0)}); true`;

pageTest('demo', async ({ server, newContext }) => {
  // The program's environment from the page's address ("+" a space): the
  // sound card where it puts it, not where it would be.
  const s = await openPage(await newContext(), server.url('demo.html?BLASTER=A240+I7+D3'));
  const page = s.page;
  await page.evaluate(RECORD_SOUNDS);
  check(await wait(async () => new Set(await s.pixels()).size > 4), "the demo's title did not appear");
  // The keys its screens ask for, the sound card's S and L among them.
  const bar = await keyBar(page);
  check(bar.includes('S=s') && bar.includes('L=l') && bar.includes('Enter=Enter') && bar.includes('Back=Backspace') &&
    bar.includes('Esc=Esc'), `the demo's key bar is ${bar}`);
  check((await s.text('#note')).includes('?BLASTER='), "the demo's page does not say how to set BLASTER");
  // Gamepads are listened for only once the program uses the game port
  // (on its input screen).
  check(await page.evaluate("window.listened.indexOf('gamepadconnected') < 0"),
    "the demo's page listened for gamepads before the program used the game port");
  // Space goes on from every screen but the input screen, which only
  // Enter leaves; keys pressed during a screen's animation wait in the
  // keyboard buffer for the screens after it.
  const seen = [];
  let padTried = false;
  let soundHeard = false;
  let musicHeard = false;
  for (let step = 0; step < 80; step++) {
    if (await page.evaluate(EXITED)) break;
    const now = await s.pixels();
    if (!seen.length || share(now, seen[seen.length - 1]) < 0.95) seen.push(now);
    if (!padTried && textShown(now, 72, 2, 'KEYBOARD AND JOYSTICKS')) {
      // A gamepad (the Gamepad API's standard mapping) drives joystick
      // 1: its panel changes once one is plugged in with the stick
      // pushed right and button A held.
      padTried = true;
      const panel = [];
      for (let k = 0; k < W * H; k++) if (Math.floor(k / W) >= 98 && k % W < 160) panel.push(k);
      await page.evaluate(() => {
        const buttons = Array.from({ length: 17 }, (_, i) => ({ pressed: i === 0, touched: i === 0, value: i === 0 ? 1 : 0 }));
        const pad = { id: 'test pad', index: 0, connected: true, mapping: 'standard',
          timestamp: performance.now(), axes: [1, 0, 0, 0], buttons };
        navigator.getGamepads = () => [pad, null, null, null];
        window.dispatchEvent(new Event('gamepadconnected'));
      });
      const panelChanged = async () => {
        const p = await s.pixels();
        return panel.filter((k) => p[k] !== now[k]).length > 50;
      };
      check(await wait(panelChanged, 3), "a gamepad did not reach joystick 1 on the demo's input screen");
      await shot(page, 'web-demo-gamepad.png');
      await s.enter();
    } else if (!soundHeard && textShown(now, 120, 2, 'SOUND CARD')) {
      // The chime reaches Web Audio, started by the keys pressed
      // before: a run of 0.36 s at the context's rate, not silence.
      soundHeard = true;
      check(await wait(() => page.evaluate('window.sounds.length > 0 && !!window.sounds[0].first'), 5),
        'no sound reached Web Audio on the sound-card screen');
      await sleep(600);
      check((await page.evaluate('Module.audioContext.state')) === 'running', 'the AudioContext is not running');
      const rate = await page.evaluate('Module.audioContext.sampleRate');
      const sounds = await page.evaluate('window.sounds');
      const n = sounds.reduce((a, x) => a + x.n, 0);
      const seconds = n / rate;
      const loud = sounds.reduce((a, x) => a + x.loud, 0) / n;
      check(seconds > 0.34 && seconds < 0.40 && loud > 0.05, `Web Audio got ${seconds.toFixed(3)} s of sound, ${loud.toFixed(3)} loud`);
      const c = s.console();
      check(c.includes('BLASTER=A240 I7 D3') && c.includes('I/O base address  240h') && c.includes('DSP version 2.01'),
        'the card is not where the page\'s address put it');
      await s.key('Space');
    } else if (!musicHeard && textShown(now, 80, 2, 'MUSIC ON THE FM CHIP')) {
      // The tune the page carries plays on the FM chip, through Web
      // Audio; Space would stop it, Enter goes on.
      musicHeard = true;
      await sleep(500);
      if (textShown(await s.pixels(), 132, 100, 'Stopped')) await s.key('Space'); // a Space waiting in the keyboard buffer stopped it
      const before = await page.evaluate('window.sounds.length');
      check(await wait(() => page.evaluate(`window.sounds.slice(${before}).some(x => x.loud > 0)`), 5),
        "the music screen's tune did not reach Web Audio");
      check(!textShown(await s.pixels(), 40, 100, 'No tune: tune.imf is not there'), "the demo's page does not carry the tune");
      await s.enter();
    } else {
      await s.key('Space');
    }
    await sleep(400);
  }
  await shot(page, 'web-demo-end.png');
  check((await waitFor(page, EXITED, 10)) === '0', 'the demo did not reach its end with exit status 0');
  check(seen.length >= 12, `the demo showed only ${seen.length} different screens`);
  check(s.console().includes('BLASTER=A240 I7 D3') && s.console().includes('detect_settings returned 1'),
    'the sound-card screen did not get BLASTER from the page\'s address');
  check(padTried, "the demo's input screen never came up");
  check(soundHeard, "the demo's sound-card screen never came up");
  check(musicHeard, "the demo's music screen never came up");
});

pageTest('demo keys', async ({ server, newContext }) => {
  // Without BLASTER in the address the program's run-time puts the card at
  // its default; the title's 8 goes straight to the sound-card screen, Esc
  // leaves the demo from there.
  const s = await openPage(await newContext(), server.url('demo.html'));
  const page = s.page;
  check(await wait(async () => new Set(await s.pixels()).size > 4), "the demo's title did not appear");
  await sleep(300);
  await s.key('Digit8');
  check(await wait(async () => textShown(await s.pixels(), 120, 2, 'SOUND CARD'), 10), '8 on the title did not go to the sound card');
  check(await wait(() => s.console().includes('DSP version'), 5), 'the sound-card screen found no card');
  const c = s.console();
  check(c.includes('BLASTER=A220 I5 D1') && c.includes('I/O base address  220h'),
    "the program did not get BLASTER=A220 I5 D1 when the page's address gave none");
  await s.key('Escape');
  check((await waitFor(page, EXITED, 10)) === '0', 'Esc did not end the demo with status 0');
});

// --- the API reference served beside the pages at /api/ ---------------------------------------
pageTest('api', async ({ server, newContext }) => {
  const page = await (await newContext()).newPage();
  await page.goto(server.url('api/'));
  check(await waitFor(page, "document.readyState === 'complete' && document.title.indexOf('Tintorvanel') >= 0 && " +
    "document.body.innerText.indexOf('API cheatsheet') >= 0", 10), '/api/ does not show the API cheatsheet');
  // The cheatsheet's line of put_pixel links to its documentation.
  check(await page.evaluate(() => {
    const a = [...document.querySelectorAll('a')].find((e) => e.textContent.trim() === 'put_pixel()');
    if (!a) return false;
    a.click();
    return true;
  }), 'the cheatsheet has no link for put_pixel()');
  check(await waitFor(page, "location.pathname.indexOf('graph1') >= 0 && document.readyState === 'complete' && " +
    "document.body.innerText.indexOf('Writes one pixel of the mode 13h screen') >= 0", 10),
  'the link of put_pixel() does not lead to its documentation in graph1.h');
  await shot(page, 'web-api.png');
});

// --- the gallery of examples, built with emcmake against the installed library -------------
// The examples: a program NAME/NAME.cpp, or a DOS program's source
// (dos_NAME/*.C), which tintorvanel-cc makes a page of.
const dosExampleNames = () => fs.readdirSync(path.join(SOURCE, 'examples'))
  .filter((d) => d.startsWith('dos_') && fs.readdirSync(path.join(SOURCE, 'examples', d)).some((f) => f.endsWith('.C'))).sort();
const exampleNames = () => fs.readdirSync(path.join(SOURCE, 'examples'))
  .filter((d) => fs.existsSync(path.join(SOURCE, 'examples', d, d + '.cpp'))).concat(dosExampleNames()).sort();

pageTest('gallery', async ({ server, newContext }) => {
  const page = await (await newContext()).newPage();
  // The editor's and the demo's pages link to each other and to the gallery.
  for (const [name, wants] of [['index.html', ['demo.html', 'examples/index.html']],
    ['demo.html', ['index.html', 'examples/index.html']]]) {
    await page.goto(server.url(name));
    check(await waitFor(page, "document.readyState === 'complete'", 20), `${name} did not load`);
    const links = await page.evaluate(() => [...document.querySelectorAll('#links a')].map((a) => a.getAttribute('href')));
    check(wants.every((w) => links.includes(w)), `${name} links to ${links}, not to ${wants}`);
  }

  // Every example is in the gallery, with its picture.
  await page.goto(server.url('examples/index.html'));
  check(await waitFor(page, "document.readyState === 'complete' && document.querySelectorAll('#examples img').length", 20),
    'the gallery did not load');
  const listed = await page.evaluate(() => [...document.querySelectorAll('#examples li')].map((li) => li.id));
  check([...listed].sort().join() === exampleNames().join(), `the gallery lists ${listed}, not ${exampleNames()}`);
  check(await waitFor(page, "[...document.querySelectorAll('#examples img')].every(i => i.complete && i.naturalWidth >= 320)" +
    ` && document.querySelectorAll('#examples img').length === ${listed.length}`, 10), 'a picture of the gallery did not load');
  check((await page.evaluate("document.querySelector('#sprites_walk a').getAttribute('href')")) === 'sprites_walk.html',
    "the walker's picture does not open its page");
  await shot(page, 'web-gallery.png');

  // Its picture opens the walker running: the title picture is its
  // backdrop, the walker stands on it, and the arrow keys walk it.
  await page.evaluate(() => document.querySelector('#sprites_walk img').click());
  check(await waitFor(page, "location.pathname.endsWith('/examples/sprites_walk.html')", 10),
    "the walker's picture did not open its page");
  check(await waitFor(page, STARTED, 20), "the walker's page did not start");
  check((await page.evaluate('document.title')) === 'sprites_walk', "the page's title is not the program's name");
  check((await page.evaluate("document.querySelector('#side h1').textContent")) === 'sprites_walk',
    "the page's heading is not the program's name");
  const s = new Screen(page);
  const { TNTitle: title } = pictures(BUILD, 'TNTitle');
  const shirt = rgb(85, 85, 255);
  const walkerAt = async (x) => {
    const p = await s.pixels();
    let n = 0;
    for (let y = 157; y < 162; y++) for (let xx = x + 4; xx < x + 12; xx++) n += p[y * W + xx] === shirt;
    return n === 40;
  };
  check(await wait(async () => share(await s.pixels(), title, (x, y) => y < 150) > 0.99),
    "the walker's backdrop is not the title picture");
  check(await wait(() => walkerAt(152)), 'the walker is not at (152, 150)');
  await s.key('ArrowRight');
  check(await wait(async () => !(await walkerAt(152))), 'the walker did not walk at the right arrow');
  await s.key('Space');
  await sleep(300);
  const p = await s.pixels();
  const xs = [];
  for (let y = 157; y < 162; y++) for (let x = 0; x < W; x++) if (p[y * W + x] === shirt) xs.push(x);
  check(xs.length && Math.min(...xs) > 156, 'the walker did not go right');
  await shot(page, 'web-walker.png');
  check(await page.evaluate("[...document.querySelectorAll('#links a')].some(a => a.getAttribute('href') === 'index.html')"),
    "the walker's page does not link back to the gallery");
  await s.key('Escape');
  check((await waitFor(page, EXITED, 10)) === '0', 'the walker did not end with status 0');
});

// --- the gallery's DOS programs, pages made by tintorvanel-cc from their source -------------
pageTest('gallery DOS programs', async ({ server, newContext }) => {
  check(dosExampleNames().join() === 'dos_game,dos_modex,dos_palette', `the DOS examples are ${dosExampleNames()}`);
  const blue = rgb(0, 0, 170);
  const basket = rgb(255, 85, 85);
  const cases = [
    // The tunnel drawn: its bottom row in many colours, and the colours
    // turning after it while the pixels stay.
    { name: 'dos_palette', end: 'Space', drawn: (p) => new Set(p.slice(190 * W)).size >= 20 && new Set(p).size >= 150 },
    // A blue page with the six boxes on it, a whole frame each time.
    { name: 'dos_modex', end: 'Escape', drawn: (p) => p.filter((c) => c === blue).length >= 50000 && new Set(p).size >= 7 },
    // The basket at the start, in the score line's screen.
    { name: 'dos_game', end: 'Escape', drawn: (p) => { for (let x = 144; x < 176; x++) if (p[185 * W + x] !== basket) return false; return true; } },
  ];
  for (const c of cases) {
    const s = await openPage(await newContext(), server.url(`examples/${c.name}.html`));
    check(await wait(async () => c.drawn(await s.pixels()), 20), `${c.name}'s page did not draw its screen`);
    if (c.name === 'dos_palette') {
      const first = await s.pixels();
      check(await wait(async () => {
        const now = await s.pixels();
        let moved = 0;
        for (let i = 0; i < now.length; i++) moved += now[i] !== first[i];
        return moved > now.length / 2;
      }), "dos_palette's colours did not turn");
    }
    await shot(s.page, `web-${c.name}.png`);
    const links = await s.page.evaluate(() => [...document.querySelectorAll('#links a')].map((a) => a.getAttribute('href')));
    check(['index.html', '../index.html', '../demo.html'].every((l) => links.includes(l)),
      `${c.name}'s page links to ${links}, not back to the gallery, the editor and the demo`);
    await s.key(c.end);
    check((await waitFor(s.page, EXITED, 10)) === '0', `${c.name} did not end with status 0 at ${c.end}`);
    check(!s.missing.length, `${c.name}'s page lacks ${s.missing}`);
  }
});

// --- a program of one's own: the mouse example of the gallery -------------------------------
/** Whether sprites_mouse's 16 x 16 ball is at (mx, my): most of its middle
 * differs from the picture under it. */
async function ballShown(s, title, mx, my) {
  const p = await s.pixels();
  let n = 0;
  for (let x = mx + 3; x < mx + 13; x++) for (let y = my + 3; y < my + 13; y++) n += p[y * W + x] !== title[y * W + x];
  return n >= 0.75 * 100;
}

pageTest('example', async ({ server, newContext }) => {
  const { TNTitle: title } = pictures(BUILD, 'TNTitle');
  const s = await openPage(await newContext(), server.url('examples/sprites_mouse.html'));
  // Its picture (carried by the page), with the ball over it.
  check(await wait(async () => share(await s.pixels(), title) > 0.9), "the example's picture is not on the screen");
  await s.move(40, 60);
  check(await wait(() => ballShown(s, title, 40, 60)), 'the ball did not follow the mouse to (40, 60)');
  await s.move(200, 120);
  check(await wait(() => ballShown(s, title, 200, 120)), 'the ball did not follow the mouse to (200, 120)');
  check(!(await ballShown(s, title, 40, 60)), 'the ball left a copy behind at (40, 60)');
  await shot(s.page, 'web-example.png');
  await s.key('KeyQ');
  check((await waitFor(s.page, EXITED, 10)) === '0', 'the example did not end with status 0');
});

pageTest('example on a phone', async ({ server }) => {
  const pics = pictures(BUILD, 'TNTitle', 'menu', 'eyes');

  // The page's default keys for an example that names none; its note is
  // the "Keys:" line of the example's opening comment.
  let s = await startOnPhone(server, 'examples/poly_rotate.html');
  let bar = await keyBar(s.page);
  check(bar.join() === ['Esc=Esc', 'Enter=Enter', 'Space=Space', '\u2191=Up', '\u2193=Down', '\u2190=Left', '\u2192=Right'].join(),
    `poly_rotate's key bar is ${bar}`);
  const note = await s.text('#note');
  check(note === 'Keys: Left and Right turn by 15 degrees, Up and Down scale, Space spins, Esc quits.',
    `poly_rotate's note is ${note}`);
  await s.key('Esc');
  check((await waitFor(s.page, EXITED, 10)) === '0', 'Esc on the key bar did not end poly_rotate');
  await s.page.context().close();

  // sprites_mouse: a finger moves the ball; its own key Q ends it.
  const title = pics.TNTitle;
  s = await startOnPhone(server, 'examples/sprites_mouse.html');
  check(await wait(async () => share(await s.pixels(), title) > 0.9), "sprites_mouse's picture is not on the screen");
  bar = await keyBar(s.page);
  check(bar.join() === 'Esc=Esc,Q=q', `sprites_mouse's key bar is ${bar}`);
  await checkLayout(s.page, true);
  for (const at of [[60, 40], [200, 120]]) {
    await s.touch('touchStart', [await s.at(...at)]);
    await sleep(50);
    await s.touch('touchMove', [await s.at(at[0] + 1, at[1])]);
    await sleep(50);
    await s.touch('touchMove', [await s.at(...at)]);
    check(await wait(() => ballShown(s, title, ...at)), `the ball did not follow the finger to ${at}`);
    await s.touch('touchEnd', []);
    await sleep(100);
  }
  check(!(await ballShown(s, title, 60, 40)), 'the ball left a copy behind at (60, 40)');
  await s.key('q');
  check((await waitFor(s.page, EXITED, 10)) === '0', 'Q on the key bar did not end sprites_mouse');
  await s.page.context().close();

  // pcx_show: its keys 1, 2, 3 show the pictures; installable, and it
  // starts offline from its own service worker.
  s = await startOnPhone(server, 'examples/pcx_show.html');
  const page = s.page;
  try {
    bar = await keyBar(page);
    check(bar.join() === 'Esc=Esc,1=1,2=2,3=3,M=m', `pcx_show's key bar is ${bar}`);
    check(await wait(async () => share(await s.pixels(), pics.TNTitle) > 0.97), "pcx_show's first picture is not on the screen");
    for (const [key, pic] of [['2', 'menu'], ['3', 'eyes'], ['1', 'TNTitle']]) {
      await s.key(key);
      check(await wait(async () => share(await s.pixels(), pics[pic]) > 0.97), `the key bar's ${key} did not show ${pic}.pcx`);
    }
    await shot(page, 'web-example-phone.png');
    const manifest = await page.evaluate("fetch(document.querySelector('link[rel=manifest]').href).then(r => r.json())");
    check(manifest.start_url === './pcx_show.html' && manifest.scope === './pcx_show.html' && manifest.name === 'pcx_show' &&
      manifest.icons.length === 2, `pcx_show's manifest: ${JSON.stringify(manifest)}`);
    check(await waitFor(page, "navigator.serviceWorker.ready.then(r => !!r.active && r.scope.endsWith('/examples/pcx_show.html'))", 10),
      'pcx_show has no service worker of its own');
    check(await waitFor(page, "caches.keys().then(k => k.filter(n => n.startsWith('tintorvanel:pcx_show:')).length === 1)", 10),
      "pcx_show's worker has not one cache");
    await reloadOffline(s, server);
    check(await waitFor(page, STARTED, 20), 'pcx_show did not start offline');
    check(await page.evaluate('!!navigator.serviceWorker.controller'), 'offline, pcx_show was not served by its worker');
    check(await wait(async () => share(await s.pixels(), pics.TNTitle) > 0.97), "offline, pcx_show's picture is not on the screen");
    await s.key('3');
    check(await wait(async () => share(await s.pixels(), pics.eyes) > 0.97), "offline, the key bar's 3 did not show eyes.pcx");
  } finally {
    await page.context().close();
  }
});

// --- the sound_dma example's page: the sample by DMA into Web Audio ------------------------------
pageTest('sound example', async ({ server, newContext }) => {
  const s = await openPage(await newContext(), server.url('examples/sound_dma.html'));
  const page = s.page;
  await page.evaluate(`window.sounds = []; Module.onSoundScheduled = (played, starts, y, first) =>
    window.sounds.push({n: y.length, loud: y.reduce((a, v) => a + Math.abs(v), 0),
                        last: y.reduce((a, v, i) => Math.abs(v) > 1 / 256 ? i : a, -1)}); true`);
  // n: every sample scheduled; heard: from the sound's first buffer to its
  // last sample that is not silence (the sample whole: the silence after it,
  // the rest of its last half, the page may shorten when it is late).
  const total = async () => {
    const sounds = await page.evaluate('window.sounds');
    const n = sounds.reduce((a, x) => a + x.n, 0);
    let last = -1;
    sounds.forEach((x, i) => { if (x.last >= 0) last = i; });
    const heard = last < 0 ? 0 : sounds.slice(0, last).reduce((a, x) => a + x.n, 0) + sounds[last].last + 1;
    return { n, heard, loud: sounds.reduce((a, x) => a + x.loud, 0) / n };
  };
  // It plays the sample at once, unheard: the page may not sound before a
  // key.  Space (which also starts the page's sound) plays it again.
  check(await wait(async () => textShown(await s.pixels(), 8, 190, 'Space plays it again, Q quits.')), 'the example did not start');
  await sleep(1200);
  check((await page.evaluate('window.sounds.length')) === 0, 'sound reached Web Audio before a key was pressed');
  await s.key('Space');
  check(await wait(() => page.evaluate('window.sounds.length > 0')), 'Space played nothing into Web Audio');
  await sleep(1500);
  check((await page.evaluate('Module.audioContext.state')) === 'running', 'the AudioContext is not running');
  const rate = await page.evaluate('Module.audioContext.sampleRate');
  // The sample's 9,997 samples at 11,111 Hz, within the last half's padding,
  // and no more than the five halves of 2,048 samples the card plays.
  let got = await total();
  check(Math.abs(got.heard / rate - 9997 / 11111) < 0.01, `Web Audio got ${(got.heard / rate).toFixed(3)} s of sound`);
  check(got.n / rate <= (5 * 2048) / 11111 + 0.01, 'Web Audio got more than the five halves');
  check(got.loud > 0.05, 'Web Audio got silence');
  // Silent for a while, the context is suspended (a running one costs the
  // browser even when silent); the next sound resumes it and arrives whole.
  check(await waitFor(page, "Module.audioContext.state === 'suspended'", 5), 'the silent AudioContext kept running');
  await page.evaluate('window.sounds = []; true');
  await s.key('Space');
  check(await wait(() => page.evaluate('window.sounds.length > 0')), 'Space after a silence played nothing');
  await sleep(1500);
  check((await page.evaluate('Module.audioContext.state')) === 'running', 'the AudioContext did not resume');
  got = await total();
  check(Math.abs(got.heard / rate - 9997 / 11111) < 0.01, `after a silence Web Audio got ${(got.heard / rate).toFixed(3)} s of sound`);
  await shot(page, 'web-sound-example.png');
  await s.key('KeyQ');
  check((await waitFor(page, EXITED, 10)) === '0', 'the example did not end with status 0');
});

// --- on a phone: zooming the screen, taps as a key ---------------------------------------------
/** Two fingers put down together side by side around (cx, cy) (CSS pixels
 * of the viewport), moved from d0 to d1 apart, lifted. */
async function pinch(t, cx, cy, d0, d1, steps = 10) {
  const at = (d) => [[cx - d / 2, cy, 1], [cx + d / 2, cy, 2]];
  await t.touch('touchStart', at(d0));
  await sleep(30);
  for (let i = 1; i <= steps; i++) {
    await t.touch('touchMove', at(d0 + ((d1 - d0) * i) / steps));
    await sleep(20);
  }
  await t.touch('touchEnd', []);
  await sleep(50);
}

/** Two fingers 40 CSS pixels apart put down around (x, y) and moved
 * together by (dx, dy). */
async function twoFingerDrag(t, x, y, dx, dy, steps = 8) {
  const at = (f) => [[x + dx * f - 20, y + dy * f, 1], [x + dx * f + 20, y + dy * f, 2]];
  await t.touch('touchStart', at(0));
  await sleep(30);
  for (let i = 1; i <= steps; i++) {
    await t.touch('touchMove', at(i / steps));
    await sleep(20);
  }
  await t.touch('touchEnd', []);
  await sleep(50);
}

const stageRect = (page) => page.evaluate(() => {
  const r = document.getElementById('stage').getBoundingClientRect();
  return [r.left, r.top, r.width, r.height];
});
const zoomNow = (page) => page.evaluate(() => Module.zoom());

/** As a person would: pinches the screen back to its size, pinches it to
 * `zoom` and drags it with two fingers until screen pixel (px, py) is in
 * the middle of the view (or as near as the screen's edge allows).
 * Returns the zoom reached. */
async function zoomOnto(t, px, py, zoom) {
  const [left, top, w, h] = await stageRect(t.page);
  const cx = left + w / 2;
  const cy = top + h / 2;
  if ((await zoomNow(t.page)) > 1) await pinch(t, cx, cy, 300, 20);
  check((await zoomNow(t.page)) === 1, 'pinching in did not bring the screen back to its size');
  await pinch(t, cx, cy, 40, 40 * zoom);
  const reached = await zoomNow(t.page);
  for (let i = 0; i < 30; i++) {
    const [x, y] = await t.at(px, py);
    const dx = cx - x;
    const dy = cy - y;
    if (Math.abs(dx) < 4 && Math.abs(dy) < 4) break;
    const sx = Math.max(-120, Math.min(120, dx));
    const sy = Math.max(-100, Math.min(100, dy));
    await twoFingerDrag(t, cx - sx / 2, cy - sy / 2, sx, sy);
    const [nx, ny] = await t.at(px, py);
    if (Math.abs(nx - x) < 1 && Math.abs(ny - y) < 1) break; // the screen's edge
  }
  const [x, y] = await t.at(px, py);
  check(x >= left + 10 && x <= left + w - 10 && y >= top + 10 && y <= top + h - 10,
    `screen pixel (${px}, ${py}) is not in view at ${reached.toFixed(1)}x`);
  return reached;
}

// A fingertip's aim, off the point meant: a person can hit a target at will
// only where these all land on it.
const FINGER = [[-6, -6], [6, -6], [-6, 6], [6, 6], [0, 0]];

/** The device's keyboard (the key bar's Keyboard) types `text`, then Enter. */
async function typeOnPhone(t, text) {
  await t.tapElement('#type-button');
  check(await waitFor(t.page, "document.activeElement === document.getElementById('typing')", 3),
    "Keyboard did not bring up the device's keyboard");
  await t.page.keyboard.insertText(text);
  await t.key('Enter');
  await t.tapElement('#type-button');
}

pageTest('touch zoom', async ({ server }) => {
  const { menu } = pictures(BUILD, 'menu');
  const t = await startOnPhone(server, 'index.html');
  const page = t.page;
  try {
    await t.key('Space');
    check(await wait(async () => share(await t.pixels(), menu) > 0.95), "the key bar's Start did not pass the title");
    const rect0 = await t.rect();

    // Sharp, up to 8x: the screen grows eightfold and stays pixelated; a
    // screenshot of neighbouring colours of the strip shows only them.
    const reached = await zoomOnto(t, 147, 6, 8);
    check(Math.abs(reached - 8) < 0.05, `a wide pinch zoomed to ${reached}x, not 8x`);
    const r = await t.rect();
    check(Math.abs(r[2] - rect0[2] * 8) < 2 && Math.abs(r[3] - rect0[3] * 8) < 2, `at 8x the screen is ${r[2]} x ${r[3]}`);
    check((await page.evaluate(() => getComputedStyle(document.getElementById('screen')).imageRendering)) === 'pixelated',
      'the zoomed screen is not scaled sharply');
    const [x0, y0] = await t.at(145, 3);
    const [x1] = await t.at(150, 3);
    const png = await page.screenshot({ clip: { x: x0, y: y0 - 6, width: x1 - x0, height: 12 } });
    const got = new Set((await decodeImage(page, png)).px);
    const shown = await t.pixels();
    const strip = new Set();
    for (let x = 145; x <= 150; x++) strip.add(shown[3 * W + x]);
    check(strip.size >= 2 && got.size === strip.size && [...got].every((c) => strip.has(c)),
      `at 8x the strip shows ${got.size} colours, not only its own ${strip.size}`);

    // The program's pointer stays on its own pixels: each of neighbouring
    // colours of the strip, 3 pixels wide, is picked by a fingertip aimed
    // at it, and the pointer's readout shows the pixel.
    for (const [px, py] of [[147, 6], [150, 6], [147, 2], [150, 2]]) {
      const colour = shown[py * W + px];
      for (const [ox, oy] of FINGER) {
        const [x, y] = await t.at(px, py);
        await t.tapAt(x + ox, y + oy);
        check(await wait(() => wellShows(t, 64, colour)),
          `at 8x a finger ${ox},${oy} CSS px off the strip's colour at (${px}, ${py}) did not pick it`);
      }
    }
    await t.tapAt(...(await t.at(150, 6)));
    check(await wait(async () => textShown(await t.pixels(), 198, 20, '(x=150, y =  6)')),
      "at 8x the program's pointer is not on the pixel tapped");

    // Every icon, hit by a fingertip at 4x.
    const stripNow = async () => {
      const px = await t.pixels();
      const out = [];
      for (let y = 0; y < 9; y++) for (let x = 95; x < 219; x++) out.push(px[y * W + x]);
      return out;
    };
    // Whether window b shows window a's strip moved left by whole 4-column
    // steps, judged on the window's left part (the pointer, left where the
    // colours were picked, is right of it).
    const shifted = (a, b) => {
      for (let k = 4; k < 48; k += 4) {
        let ok = true;
        for (let y = 0; y < 9 && ok; y++) for (let x = 0; x < 50 - k; x++) if (b[y * 124 + x] !== a[y * 124 + x + k]) ok = false;
        if (ok) return true;
      }
      return false;
    };
    const zoomedTap = async (px, py, off) => {
      await zoomOnto(t, px, py, 4);
      const [x, y] = await t.at(px, py);
      await t.tapAt(x + off[0], y + off[1]);
    };
    const before = await stripNow();
    await zoomedTap(175, 19, FINGER[3]);
    check(await wait(async () => shifted(before, await stripNow())), 'the right arrow at 4x did not scroll the strip on');
    const moved = await stripNow();
    await zoomedTap(138, 19, FINGER[0]);
    check(await wait(async () => shifted(await stripNow(), moved)), 'the left arrow at 4x did not scroll the strip back');

    await page.evaluate(() => Module.resetZoom());
    const path1 = [];
    for (let i = 0; i < 20; i++) path1.push([60 + 5 * i, 100]);
    await t.stroke(path1);
    check(share(await t.pixels(), menu, canvasRows) < 1, 'a stroke at 1x painted nothing');
    await zoomedTap(236, 10, FINGER[1]); // save
    check(await wait(async () => textShown(await t.pixels(), 8, 16, 'S:')), 'the save icon at 4x did not prompt');
    await typeOnPhone(t, 'zoomed');
    check(await wait(() => page.evaluate(() => Module.storage.list().includes('zoomed.NSI'))), 'the save at 4x saved nothing');
    const painted = await t.pixels(); // (the pointer on the save icon, off the canvas)
    await zoomedTap(40, 7, FINGER[2]); // clear
    check(await wait(async () => share(await t.pixels(), menu, canvasRows) > 0.999), 'the clear icon at 4x did not clear the canvas');
    await zoomedTap(268, 10, FINGER[4]); // load
    check(await wait(async () => textShown(await t.pixels(), 8, 16, 'L:')), 'the load icon at 4x did not prompt');
    await typeOnPhone(t, 'zoomed');
    check(await wait(async () => share(await t.pixels(), painted, canvasRows) === 1), 'the load at 4x did not load the canvas');
    await shot(page, 'web-touch-zoomed.png');
    // The about icon shows the about screen, which waits for a key and
    // reads no mouse: a tap on the screen is that key, and the editor ends.
    await zoomedTap(12, 7, FINGER[0]);
    check(await wait(async () => textShown(await t.pixels(), 35, 190, 'Press Any Key to Continue!')),
      'the about icon at 4x did not show the about screen');
    check(!(await page.evaluate(() => document.body.dataset.exitStatus)), 'the about screen ended the editor before its key');
    const [left, top, w, h] = await stageRect(page);
    await t.tapAt(left + w / 2, top + h / 2);
    check((await waitFor(page, EXITED, 10)) === '0', 'a tap on the about screen did not end the editor with status 0');
  } finally {
    await page.context().close();
  }
});

pageTest('tap key', async ({ server }) => {
  const { TNTitle: title, menu } = pictures(BUILD, 'TNTitle', 'menu');
  const watch = () => {
    window.taps = [];
    Module.onTapKey = (scan) => window.taps.push(scan);
  };
  const taps = (page) => page.evaluate(() => window.taps.join(','));
  // The editor's title waits for a key and reads no mouse: a tap on the
  // screen is Enter (scan code 1Ch) and passes it.
  let t = await startOnPhone(server, 'index.html');
  try {
    await t.page.evaluate(watch);
    check(await wait(async () => share(await t.pixels(), title) > 0.97), "the editor's title is not on the screen");
    await t.tap(160, 120);
    check(await wait(async () => share(await t.pixels(), menu) > 0.95), "a tap on the screen did not pass the editor's title");
    check((await taps(t.page)) === '28', `the tap gave the keys ${await taps(t.page)}, not Enter`);
    // The editor reads the mouse now (its readout of the pointer shows): a
    // tap is the mouse's only (a dab of the brush, up and left of the
    // pointer), never a key.
    check(await wait(async () => textShown(await t.pixels(), 198, 20, '(x=')), "the editor's pointer readout did not appear");
    await t.tap(200, 120);
    check(await wait(async () => (await t.pixels())[119 * W + 199] !== menu[119 * W + 199]), 'a tap on the canvas painted nothing');
    await t.tap(300, 150);
    check(await wait(async () => (await t.pixels())[149 * W + 299] !== menu[149 * W + 299]), 'a second tap on the canvas painted nothing');
    check((await taps(t.page)) === '28', "a tap on the editor's canvas was given as a key too");
  } finally {
    await t.page.context().close();
  }
  // The demo's title waits for a key: a tap goes on to the next screen.
  t = await startOnPhone(server, 'demo.html');
  try {
    await t.page.evaluate(watch);
    check(await wait(async () => new Set(await t.pixels()).size > 4), "the demo's title did not appear");
    const shown = await t.pixels();
    await t.tap(160, 100);
    check(await wait(async () => share(await t.pixels(), shown) < 0.9), 'a tap on the screen did not advance the demo');
    check((await taps(t.page)) === '28', `the demo's tap gave the keys ${await taps(t.page)}`);
  } finally {
    await t.page.context().close();
  }
});

// A slow phone: the page's main thread is kept busy for a while each time a
// finger is lifted (a long task, as a slow device's layout or garbage
// collection makes), on a throttled CPU, so the program's next wake-up comes
// frames late.  Every tap must still reach the editor as a press and a
// release on the pixel tapped: each picks the strip's colour under it, and a
// tap on the canvas paints there with the pointer's readout on that pixel.
pageTest('taps on a busy page', async ({ server }) => {
  const { menu } = pictures(BUILD, 'menu');
  const t = await startOnPhone(server, 'index.html');
  const page = t.page;
  try {
    await t.key('Space');
    check(await wait(async () => share(await t.pixels(), menu) > 0.95), "the key bar's Start did not pass the title");
    await page.evaluate(() => {
      window.busyMs = 0;
      window.addEventListener('pointerup', () => {
        const end = performance.now() + window.busyMs;
        while (performance.now() < end) { /* busy */ }
      });
    });
    await t.cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    // busy: ms of work after each lift; hold: ms the finger stays down (past
    // the hold-back, the press goes before the lift).
    const cases = [{ busy: 40, hold: 80 }, { busy: 90, hold: 80 }, { busy: 60, hold: 200 }];
    const shown = await t.pixels();
    let k = 0;
    for (const [n, { busy, hold }] of cases.entries()) {
      await page.evaluate((ms) => { window.busyMs = ms; }, busy);
      const tapHeld = async (px, py) => {
        await t.touch('touchStart', [await t.at(px, py)]);
        await sleep(hold);
        await t.touch('touchEnd', []);
      };
      for (let i = 0; i < 6; i++, k++) {
        const [px, py] = [96 + 3 * (k % 40), 1 + (k % 7)];
        const colour = shown[py * W + px];
        if (await wellShows(t, 64, colour)) continue;   // the colour picked already
        await tapHeld(px, py);
        check(await wait(() => wellShows(t, 64, colour)),
          `with ${busy} ms of work after a ${hold} ms tap, the strip's colour at (${px}, ${py}) was not picked`);
      }
      const [cx, cy] = [40 + 60 * n, 120];
      const before = (await t.pixels())[(cy - 1) * W + cx - 1];
      await tapHeld(cx, cy);
      check(await wait(async () => (await t.pixels())[(cy - 1) * W + cx - 1] !== before),
        `with ${busy} ms of work after a ${hold} ms tap, a tap on the canvas at (${cx}, ${cy}) painted nothing there`);
      const readout = `(x=${String(cx).padStart(3)}, y =${String(cy).padStart(3)})`;
      check(await wait(async () => textShown(await t.pixels(), 198, 20, readout)),
        `with ${busy} ms of work after a ${hold} ms tap, the pointer is not on the pixel tapped (${cx}, ${cy})`);
    }
  } finally {
    await page.context().close();
  }
});

// --- uploads as phones make them --------------------------------------------------------------
/** A PCX file's palette as stored, 8 bits a component: [r, g, b] each. */
function rawPalette(file) {
  const d = fs.readFileSync(file);
  const pal = d.subarray(d.length - 768);
  return Array.from({ length: 256 }, (_, i) => [pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]]);
}

const CRC = (() => {
  const t = new Int32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c;
  }
  return t;
})();
function chunk(kind, data) {
  const body = Buffer.concat([Buffer.from(kind, 'latin1'), data]);
  let c = -1;
  for (const b of body) c = CRC[(c ^ b) & 0xff] ^ (c >>> 8);
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE((c ^ -1) >>> 0, 8 + data.length);
  return out;
}
function png(w, h, type, idat, plte = null) {
  const hdr = Buffer.alloc(13);
  hdr.writeUInt32BE(w, 0);
  hdr.writeUInt32BE(h, 4);
  hdr[8] = 8;
  hdr[9] = type;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', hdr),
    ...(plte ? [chunk('PLTE', plte)] : []), chunk('IDAT', idat), chunk('IEND', Buffer.alloc(0))]);
}

/** The peak memory (VmHWM, bytes) of each Chromium renderer this process started. */
function rendererPeaks() {
  const parent = {};
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      parent[d] = fs.readFileSync(`/proc/${d}/stat`, 'latin1').split(') ').pop().split(' ')[1];
    } catch { /* gone */ }
  }
  const mine = (pid) => {
    for (let p = pid, n = 0; p && p !== '0' && n < 20; p = parent[p], n++) if (p === String(process.pid)) return true;
    return false;
  };
  const out = {};
  for (const pid of Object.keys(parent)) {
    try {
      if (!mine(pid) || !fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1').includes('--type=renderer')) continue;
      const m = /VmHWM:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'latin1'));
      if (m) out[pid] = Number(m[1]) * 1024;
    } catch { /* gone */ }
  }
  return out;
}

pageTest('uploads', async ({ server, newContext }) => {
  const s = await openPage(await newContext(), server.url('index.html'));
  const page = s.page;
  check(await waitFor(page, "!document.getElementById('files').hidden && !!Module.storage", 20), 'no list of canvases');
  const pal = rawPalette(path.join(BUILD, 'pictures', 'eyes.pcx'));
  const key = (c) => c.join(',');
  const indexOf = new Map();
  pal.forEach((c, i) => { if (!indexOf.has(key(c))) indexOf.set(key(c), i); });
  const distinct = [...indexOf.keys()].map((k) => k.split(',').map(Number));
  const message = () => s.text('#files-message');
  const storedBytes = async (name) => Buffer.from(await page.evaluate((n) => {
    const d = Module.storage.read(n);
    let t = '';
    for (let i = 0; i < d.length; i += 8192) t += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
    return btoa(t);
  }, name), 'base64');
  const at = (nsi, x, y) => nsi[x * 164 + y]; // the canvas file: column by column
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tv-web-'));
  const put = (name, data) => {
    const f = path.join(work, name);
    fs.writeFileSync(f, data);
    return f;
  };
  const rgbRows = (w, h, colour) => {
    const raw = Buffer.alloc(h * (1 + 3 * w));
    for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) raw.set(colour(x, y), y * (1 + 3 * w) + 1 + 3 * x);
    return zlib.deflateSync(raw);
  };
  try {
    // Names as phones make them: the first 8 characters the editor takes,
    // offered in a field that may be changed before the canvas is kept; a
    // name saved already is refused until another is given.
    const colour = (x, y) => distinct[(Math.floor(x / 8) + 3 * Math.floor(y / 8)) % distinct.length];
    const picture = png(320, 164, 2, rgbRows(320, 164, colour));
    const expect = Buffer.alloc(320 * 164);
    for (let x = 0; x < 320; x++) for (let y = 0; y < 164; y++) expect[x * 164 + y] = indexOf.get(key(colour(x, y)));
    for (const [file, offered, typed, kept] of [['Screenshot_20270103-101010.png', 'Screensh', null, 'Screensh'],
      ['IMG_20270103_094512.png', 'IMG_2027', 'phone1', 'phone1'], ['my pic.png', 'mypic', null, 'mypic']]) {
      await page.setInputFiles('#upload', put(file, picture));
      const got = await keepUpload(page, { name: typed });
      check(got === offered, `${file}: the form offered ${got}, not ${offered}`);
      check(await wait(async () => (await message()).includes(`is saved as ${kept}.NSI`)), `${file}: the page said ${await message()}`);
      check((await storedBytes(kept + '.NSI')).equals(expect), `${file}: ${kept}.NSI is not the picture's canvas`);
    }
    // A paletted picture keeps its own index where the editor's palette
    // has that very colour twice (renamed, it is still read as it is).
    const twin = pal.findIndex((c, j) => indexOf.get(key(c)) !== j);
    check(twin > 0, "the editor's palette has no colour twice");
    const rows = Buffer.alloc(164 * 321);
    for (let y = 0; y < 164; y++) rows.fill(twin, y * 321 + 1, (y + 1) * 321);
    await page.setInputFiles('#upload', put('Paletted picture.png', png(320, 164, 3, zlib.deflateSync(rows), Buffer.from(pal.flat()))));
    check((await keepUpload(page)) === 'Paletted', 'the paletted picture was not offered the name Paletted');
    check(await wait(async () => (await message()).includes('is saved as Paletted.NSI')), `the paletted picture: ${await message()}`);
    check(new Set(await storedBytes('Paletted.NSI')).size === 1 && (await storedBytes('Paletted.NSI'))[0] === twin,
      `the paletted picture lost its own index ${twin}`);
    await page.setInputFiles('#upload', put('my pic.png', picture));
    await keepUpload(page);
    check(await wait(async () => (await message()).includes('saved already')), `a name saved already was not refused: ${await message()}`);
    check(await formShown(page), 'the form went away after a name saved already');
    await keepUpload(page, { name: 'mypic2' });
    check(await wait(async () => (await message()).includes('is saved as mypic2.NSI')), `the changed name was not kept: ${await message()}`);

    // A 320 x 200 screen: cropped (the default) its rows 36..199 are the
    // canvas; fitted, the whole of it scaled to 262 x 164 in the middle, a
    // cleared canvas beside it.  Blocks of 40 x 40 pixels, each a colour.
    const block = (x, y) => distinct[((Math.floor(x / 40) + 8 * Math.floor(y / 40)) * 5) % distinct.length];
    const screen = png(320, 200, 2, rgbRows(320, 200, block));
    await page.setInputFiles('#upload', put('screen.png', screen));
    check(await waitFor(page, "!document.getElementById('keep').hidden", 10), 'a 320 x 200 picture got no form');
    const mode = await page.evaluate(() => document.querySelector('input[name=keep-mode]:checked').value);
    check(mode === 'crop', `a 320 x 200 screen is offered ${mode} first, not crop`);
    await keepUpload(page);
    check(await wait(async () => (await message()).includes('is saved as screen.NSI')), `screen.png: ${await message()}`);
    let nsi = await storedBytes('screen.NSI');
    let ok = true;
    for (let x = 0; x < 320; x += 3) for (let y = 0; y < 164; y += 3) if (at(nsi, x, y) !== indexOf.get(key(block(x, y + 36)))) ok = false;
    check(ok, 'the cropped screen is not its rows 36..199');
    await page.setInputFiles('#upload', put('screen.png', screen));
    await keepUpload(page, { name: 'screenf', mode: 'fit' });
    check(await wait(async () => (await message()).includes('is saved as screenf.NSI')), `screen.png fitted: ${await message()}`);
    nsi = await storedBytes('screenf.NSI');
    const left = (320 - 262) >> 1;
    ok = true;
    for (let y = 0; y < 164; y += 4) for (const x of [0, left - 1, left + 262, 319]) if (at(nsi, x, y) !== 15) ok = false;
    check(ok, 'the fitted screen is not padded with a cleared canvas beside it');
    let hits = 0;
    for (let bx = 0; bx < 8; bx++) {
      for (let by = 0; by < 5; by++) {
        const x = bx * 40 + 20;
        const y = by * 40 + 20;
        if (at(nsi, left + Math.round((x * 262) / 320), Math.round((y * 164) / 200)) === indexOf.get(key(block(x, y)))) hits++;
      }
    }
    check(hits === 40, `the fitted screen shows ${hits} of its 40 blocks' colours`);

    // A phone's JPEG (made by the browser, as a camera's would be), larger
    // than the canvas: fitted by default (half its size here), its colours
    // the nearest of the palette to the photo's.
    const cols = [[0xc0, 0x20, 0x20], [0x20, 0xa0, 0x40], [0x20, 0x40, 0xc0], [0xe0, 0xe0, 0x20], [255, 255, 255], [0, 0, 0],
      [0x80, 0x80, 0x80], [0xe0, 0x80, 0x20]];
    const jpeg = Buffer.from(await page.evaluate(async (cs) => {
      const c = document.createElement('canvas');
      c.width = 640;
      c.height = 328;
      const x = c.getContext('2d');
      for (let by = 0; by < 328; by += 32) {
        for (let bx = 0; bx < 640; bx += 32) {
          x.fillStyle = `rgb(${cs[(bx / 32 + (3 * by) / 32) % cs.length].join(',')})`;
          x.fillRect(bx, by, 32, 32);
        }
      }
      const blob = await new Promise((r) => c.toBlob(r, 'image/jpeg', 0.95));
      const a = new Uint8Array(await blob.arrayBuffer());
      let t = '';
      for (let i = 0; i < a.length; i += 8192) t += String.fromCharCode.apply(null, a.subarray(i, i + 8192));
      return btoa(t);
    }, cols), 'base64');
    check(jpeg[0] === 0xff && jpeg[1] === 0xd8, 'the browser made no JPEG');
    const d2 = (a, b) => (a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2 + (a[2] - b[2]) ** 2;
    const near = (index, want) => d2(pal[index], want) <= Math.min(...pal.map((p) => d2(p, want))) + 3 * 12 ** 2;
    const blocksRight = (n, size, across, down) => {
      let good = 0;
      for (let bx = 0; bx < across; bx++) {
        for (let by = 0; by < down; by++) if (near(at(n, bx * size + size / 2, by * size + size / 2), cols[(bx + 3 * by) % cols.length])) good++;
      }
      return good;
    };
    await page.setInputFiles('#upload', put('IMG_20270103_101010.jpg', jpeg));
    check(await waitFor(page, "!document.getElementById('keep').hidden", 10), 'the JPEG got no form');
    check((await page.evaluate(() => document.querySelector('input[name=keep-mode]:checked').value)) === 'fit',
      'a photo larger than the canvas is not offered fit first');
    await keepUpload(page, { name: 'photo' });
    check(await wait(async () => (await message()).includes('is saved as photo.NSI')), `the JPEG was not taken: ${await message()}`);
    let good = blocksRight(await storedBytes('photo.NSI'), 16, 20, 10);
    check(good === 200, `the fitted JPEG shows ${good} of 200 blocks in their nearest colours`);
    await page.setInputFiles('#upload', put('IMG_20270103_101010.jpg', jpeg));
    await keepUpload(page, { name: 'photoc', mode: 'crop' });
    check(await wait(async () => (await message()).includes('is saved as photoc.NSI')), `the cropped JPEG: ${await message()}`);
    good = blocksRight(await storedBytes('photoc.NSI'), 32, 10, 5);
    check(good === 50, `the cropped JPEG shows ${good} of 50 blocks in their nearest colours`);

    // Pictures of other kinds are named for what they are, whatever their
    // file's name says.
    const gif = Buffer.concat([Buffer.from('GIF89a'), Buffer.from([2, 0, 2, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0]),
      Buffer.from(',\0\0\0\0\x02\0\x02\0\0\x02\x02D\x01\0;', 'latin1')]);
    for (const file of ['anim.gif', 'photo2.png']) {
      await page.evaluate(() => { document.getElementById('files-message').textContent = ''; });
      await page.setInputFiles('#upload', put(file, gif));
      check(await wait(async () => (await message()).includes('It is a GIF picture, not a PNG')), `${file} (a GIF) got ${await message()}`);
    }

    // A PNG bomb: 16384 x 16384 pixels of nothing, 0.8 MB of file.  Scaled,
    // it would decode 768 MB: refused with the reason; cropped, only its top
    // rows are decoded, a few tens of MB at most.
    const z = zlib.createDeflate({ level: 9 });
    const parts = [];
    z.on('data', (b) => parts.push(b));
    const done = new Promise((r) => z.on('end', r));
    const rowsOf = Buffer.alloc(512 * (1 + 16384 * 3));
    for (let i = 0; i < 32; i++) z.write(rowsOf);
    z.end();
    await done;
    const bomb = put('bomb.png', png(16384, 16384, 2, Buffer.concat(parts)));
    await page.setInputFiles('#upload', bomb);
    await keepUpload(page, { mode: 'fit' });
    check(await wait(async () => (await message()).includes('more than the page allows')), `the bomb, scaled: ${await message()}`);
    check(!(await stored(page)).includes('bomb.NSI'), 'the refused bomb was stored');
    const before = rendererPeaks();
    check(Object.keys(before).length > 0, "no renderer of this browser's found");
    await page.setInputFiles('#upload', bomb);
    await keepUpload(page, { mode: 'crop' });
    check(await wait(async () => (await message()).includes('is saved as bomb.NSI'), 30), `the bomb, cropped: ${await message()}`);
    const after = rendererPeaks();
    const grew = Math.max(0, ...Object.keys(after).map((p) => after[p] - (before[p] || 0)));
    check(grew < 64 << 20, `cropping the bomb raised a renderer's peak memory by ${grew >> 20} MB`);
    const b = await storedBytes('bomb.NSI');
    check(b.every((v) => v === indexOf.get('0,0,0')), 'the cropped bomb is not its black top left');
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// --- the offline copy checked, the files served compressed ------------------------------------
test('offline repair', { timeout: 240_000 }, async () => {
  // The pages from a copy of their folder, whose files can go missing.
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tv-web-'));
  const folder = path.join(work, 'www');
  fs.cpSync(WWW, folder, { recursive: true, filter: (f) => !/[/\\](api|examples)$/.test(f) });
  const server = await new Server(folder).start();
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  try {
    const { TNTitle: title } = pictures(BUILD, 'TNTitle');
    const s = await openPage(context, server.url('index.html'));
    const page = s.page;
    check(await waitFor(page, '!!navigator.serviceWorker.controller', 10), 'the service worker does not serve the page');
    const cache = "caches.keys().then(k => caches.open(k.find(n => n.startsWith('tintorvanel:index:'))))";
    const cachedSize = (name) => page.evaluate(`${cache}.then(c => c.match(new URL('${name}', location).href))
      .then(r => r ? r.arrayBuffer().then(b => b.byteLength) : -1)`);
    const spoil = (name, body) => page.evaluate(`${cache}.then(c => ${body === null
      ? `c.delete(new URL('${name}', location).href)`
      : `c.put(new URL('${name}', location).href, new Response(${JSON.stringify(body)}))`}).then(() => true)`);

    // A damaged program in the offline copy, the server up: fetched again,
    // the page starts, and the copy is whole again.
    const wasm = fs.statSync(path.join(WWW, 'index.wasm')).size;
    check((await cachedSize('index.wasm')) === wasm, 'the offline copy does not hold index.wasm whole');
    await spoil('index.wasm', 'not a program');
    await page.reload();
    check(await waitFor(page, STARTED, 20) && await wait(async () => share(await s.pixels(), title) > 0.97),
      'with index.wasm damaged in the offline copy, the page did not start');
    check(await wait(async () => (await cachedSize('index.wasm')) === wasm), 'the damaged index.wasm was not put right');

    // A file missing from the copy and gone from the server too (then
    // stopped): the status says which and why, not "Downloading data...".
    await spoil('index.data', null);
    fs.rmSync(path.join(folder, 'index.data'));
    fs.rmSync(path.join(folder, 'index.data.gz'), { force: true });
    await server.stop();
    await page.reload();
    const said = () => page.evaluate(() => document.getElementById('status')?.textContent);
    check(await waitFor(page, "!!document.getElementById('status')?.textContent.includes('index.data is missing from the offline copy')", 20),
      `with index.data missing the status says ${await said()}`);
    check((await said()).includes('reload'), `the status does not say what to do: ${await said()}`);

    // Offline, the page itself damaged: a page that says so, not a blank one.
    await spoil('index.html', '<p>half a page');
    await page.reload();
    check(await waitFor(page, "document.body && document.body.innerText.includes('cannot start') && " +
      "document.body.innerText.includes('index.html is damaged in the offline copy')", 20),
    'with index.html damaged offline the page does not say so');
    await shot(page, 'web-offline-damaged.png');
  } finally {
    await context.close();
    await server.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('served compressed', { timeout: 240_000 }, async () => {
  const proc = spawn('python3', [path.join(SOURCE, 'scripts', 'serve-web.py'), WWW, '--port', '0'],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  try {
    const first = await new Promise((resolve) => {
      let text = '';
      proc.stdout.on('data', (b) => {
        text += b;
        if (text.includes('\n')) resolve(text);
      });
      proc.on('exit', () => resolve(text));
    });
    const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(first);
    check(m, 'serve-web.py printed no address');
    const base = `http://127.0.0.1:${m[1]}/`;
    const get = (name, accept) => new Promise((resolve, reject) => {
      http.get(base + name, { headers: accept ? { 'Accept-Encoding': accept } : {} }, (r) => {
        const parts = [];
        r.on('data', (b) => parts.push(b));
        r.on('end', () => resolve({ headers: r.headers, body: Buffer.concat(parts) }));
      }).on('error', reject);
    });
    // The gzip copy to a browser that takes gzip, the file as it is to one
    // that does not (or refuses it with q=0); both the same file.
    for (const name of ['index.wasm', 'index.js', 'index.html', 'page.js', 'index.data']) {
      const want = fs.readFileSync(path.join(WWW, name));
      for (const [accept, zipped] of [['gzip, deflate, br', true], [null, false], ['gzip;q=0, identity', false], ['br', false]]) {
        const { headers, body } = await get(name, accept);
        check((headers['content-encoding'] === 'gzip') === zipped,
          `${name} with Accept-Encoding ${accept}: Content-Encoding ${headers['content-encoding']}`);
        check((zipped ? zlib.gunzipSync(body) : body).equals(want), `${name} with ${accept} is not the file`);
        check((headers.vary || '').includes('Accept-Encoding'), `${name} is served without Vary`);
      }
    }
    check((await get('index.wasm', 'gzip')).headers['content-type'] === 'application/wasm', 'index.wasm gzipped has another type');

    // In the browser: the page comes compressed and starts.
    const { TNTitle: title } = pictures(BUILD, 'TNTitle');
    const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
    try {
      const page = await context.newPage();
      const sent = {};
      page.on('requestfinished', async (r) => {
        sent[r.url().split('/').pop()] = (await r.sizes()).responseBodySize;
      });
      await page.goto(base + 'index.html');
      const s = new Screen(page);
      check(await waitFor(page, STARTED, 20), 'the page did not start');
      check(await wait(async () => share(await s.pixels(), title) > 0.97), 'the compressed page does not show the title');
      const files = ['index.html', 'index.js', 'index.wasm', 'index.data', 'page.js', 'page.css'];
      check(await wait(() => files.every((f) => f in sent)), `the page did not load all its files: ${Object.keys(sent)}`);
      const whole = files.reduce((a, f) => a + fs.statSync(path.join(WWW, f)).size, 0);
      const moved = files.reduce((a, f) => a + sent[f], 0);
      check(moved < whole * 0.5, `the page's files took ${moved} bytes on the wire for ${whole}`);
    } finally {
      await context.close();
    }
  } finally {
    proc.kill();
  }
});

// --- the page on a phone: hints, the key bar's tools and its arrows, /api/ ----------------------
pageTest('phone page', async ({ server, newContext }) => {
  const visible = (page, sel) => page.evaluate((q) => {
    const e = document.querySelector(q);
    return !!e && getComputedStyle(e).display !== 'none' && e.getBoundingClientRect().width > 0;
  }, sel);
  // The editor asks for both tools; no word of F11 and F12 on a phone.
  let t = await startOnPhone(server, 'index.html');
  check(await visible(t.page, '#touch-right') && await visible(t.page, '#type-button'),
    "the editor's key bar lacks Right button or Keyboard");
  check(!(await visible(t.page, '#host-keys')), 'the F11/F12 hint is shown on a touch screen');
  await t.page.context().close();
  const desk = await openPage(await newContext(), server.url('index.html'));
  check(await visible(desk.page, '#host-keys'), 'the F11/F12 hint is not shown beside a keyboard');

  // The demo asks for neither; its arrows are a cross.
  for (const size of [[390, 844], [844, 390]]) {
    t = await startOnPhone(server, 'demo.html', size);
    check(!(await visible(t.page, '#touch-right')) && !(await visible(t.page, '#type-button')),
      `at ${size} the demo's key bar has Right button or Keyboard, which it does not ask for`);
    const r = await t.page.evaluate(() => Object.fromEntries(['Up', 'Down', 'Left', 'Right'].map((k) => {
      const b = document.querySelector(`#keys [data-key="${k}"]`).getBoundingClientRect();
      return [k, [b.left + b.width / 2, b.top + b.height / 2]];
    })));
    const { Up: up, Down: down, Left: lft, Right: rgt } = r;
    check(Math.abs(up[0] - down[0]) < 1 && Math.abs(lft[1] - rgt[1]) < 1 && lft[0] < up[0] && up[0] < rgt[0] &&
      Math.abs(up[0] - (lft[0] + rgt[0]) / 2) < 1 && up[1] < lft[1] && lft[1] < down[1],
    `at ${size} the arrow keys are not a cross: ${JSON.stringify(r)}`);
    await t.page.context().close();
  }

  // The API reference fits a phone.
  t = await phonePage(browser, 390, 844);
  for (const name of ['api/', 'api/graph1_8h.html', 'api/annotated.html', 'api/machine_8h.html']) {
    await t.page.goto(server.url(name));
    check(await waitFor(t.page, "document.readyState === 'complete' && document.body.innerText.length > 100", 10), `${name} did not load`);
    const w = await t.page.evaluate(() => document.documentElement.scrollWidth);
    check(w <= 390, `${name} is ${w} CSS pixels wide on a 390 pixel phone`);
  }
  await t.page.context().close();
});

// --- sound: the page's audio wakes at the card's first sign ----------------------------------
// What happens in order: the AudioContext's resumes and the program's
// console lines.
const ORDER = `window.order = [];
const realResume = AudioContext.prototype.resume;
AudioContext.prototype.resume = function() { window.order.push('resume'); return realResume.call(this); };
for (const kind of ['log', 'warn', 'error']) {
  const real = console[kind];
  console[kind] = function(...a) { window.order.push(kind + ' ' + a.join(' ')); return real.apply(this, a); };
}`;

// The demo's sound-card screen resets the card's DSP and turns its speaker
// on, prints the card's version, then plays: with the page's audio
// suspended after silence, its resume begins at the reset, before that
// line, not at the sound.
pageTest('sound wakes early', async ({ server, newContext }) => {
  const page = await (await newContext()).newPage();
  await page.addInitScript(ORDER);
  await page.goto(server.url('demo.html'));
  const s = new Screen(page);
  check(await waitFor(page, STARTED, 20), 'the demo did not start');
  check(await wait(async () => new Set(await s.pixels()).size > 4), "the demo's title did not appear");
  // On to the input screen, the one before the sound card's; silent there
  // long enough, the page suspends its audio; Enter goes on.
  for (let i = 0; i < 80; i++) {
    if (textShown(await s.pixels(), 72, 2, 'KEYBOARD AND JOYSTICKS')) break;
    await s.key('Space');
    await sleep(300);
  }
  check(textShown(await s.pixels(), 72, 2, 'KEYBOARD AND JOYSTICKS'), "the demo's input screen never came up");
  check(await waitFor(page, "!!Module.audioContext && Module.audioContext.state === 'suspended'", 10),
    "the page's audio was not suspended after silence");
  await page.evaluate(() => { window.order = []; });
  await s.enter();
  check(await wait(async () => textShown(await s.pixels(), 120, 2, 'SOUND CARD')), 'Enter did not go on to the sound-card screen');
  check(await waitFor(page, "window.order.some(x => x.includes('DSP version'))", 5), "the card's version was not printed");
  const order = await page.evaluate(() => window.order);
  const version = order.findIndex((x) => x.includes('DSP version'));
  check(order.slice(0, version).includes('resume'), `the page's audio did not begin resuming before the card was used: ${order}`);
  check(await waitFor(page, "Module.audioContext.state === 'running'", 5), "the page's audio did not resume");
});
