// A DOS program built from its own source as a page (tintorvanel-cc --web)
// in headless Chromium: tests/dos/retrace, built against an installed web
// build of Tintorvanel, must draw its bands on the page's canvas, keep the
// PC's pace (its frames in 36 ticks near the display's 70 a second, far from
// the free pace of some 900) and end with status 0.
//
//   node dos-page.mjs TINTORVANEL_CC WEB_PREFIX
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Failure, SOURCE, Screen, Server, check, launch, waitFor } from './lib.mjs';

const [tvcc, prefix] = process.argv.slice(2).map((p) => p && path.resolve(p));
if (!tvcc || !prefix) {
  console.error('usage: dos-page.mjs TINTORVANEL_CC WEB_PREFIX');
  process.exit(2);
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tv-dos-page-'));
let status = 0;
try {
  const src = path.join(tmp, 'src');
  fs.cpSync(path.join(SOURCE, 'tests', 'dos', 'retrace'), src, { recursive: true });
  const www = path.join(tmp, 'www');
  const r = spawnSync(tvcc, ['RETRACE.C', 'PORTS.CPP', '-o', 'retrace', '--web', www, '--web-package', prefix],
    { cwd: src, encoding: 'utf8' });
  if (r.status !== 0) {
    console.log((r.stdout || '').slice(-3000), (r.stderr || '').slice(-3000));
    throw new Failure('the page was not built');
  }
  for (const f of ['retrace.html', 'retrace.js', 'retrace.wasm']) check(fs.existsSync(path.join(www, f)), `the page folder lacks ${f}`);
  const server = await new Server(www).start();
  const browser = await launch();
  try {
    const page = await (await browser.newContext({ viewport: { width: 1200, height: 800 } })).newPage();
    const lines = [];
    page.on('console', (m) => lines.push(m.text()));
    await page.goto(server.url('retrace.html'));
    check(await waitFor(page, "typeof Module !== 'undefined' && Module.calledRun", 20), 'retrace.html did not start');
    check((await waitFor(page, 'document.body.dataset.exitStatus', 30)) === '0', 'the program did not end with status 0');
    const text = lines.join('\n');
    const frames = lines.filter((l) => l.startsWith('frames ')).map((l) => parseInt(l.split(/\s+/)[1], 10));
    check(frames.length, 'the program printed no frame count: ' + text);
    // 36 ticks are 1.977 s: 138.6 frames at the display's rate; a page that
    // falls behind draws fewer, never more.
    check(frames[0] >= 100 && frames[0] <= 141, `${frames[0]} frames in 36 ticks, not the PC's 70 a second`);
    const colours = new Set(await new Screen(page).pixels()).size;
    check(colours > 16, `the canvas has ${colours} colours: no bands`);
    console.log(`ok   retrace page: ${frames[0]} frames in 36 ticks, ${colours} colours`);
  } finally {
    await browser.close();
    await server.stop();
  }
} catch (e) {
  if (!(e instanceof Failure)) throw e;
  console.log(`FAIL ${e.message}`);
  status = 1;
} finally {
  fs.rmSync(tmp, { recursive: true, force: true });
}
if (!status) console.log('dos page: 1 passed, 0 failed');
process.exit(status);
