// A shipped game's page in headless Chromium: the page folder served as
// any static server serves it, and the one self-contained .html opened from
// the disk with nothing beside it; each must show the game's greeting, read
// from its data file through vpc::data_path, on the screen's canvas, and a
// key bar without the tools the game does not ask for.
//
//   node ship-page.mjs WWW_DIR NAME TEXT
//
// WWW_DIR holds NAME.html with its files and NAME-single.html; TEXT is the
// line the game draws at (8, 8).  Exits non-zero when either does not.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Screen, Server, launch, textShown, wait, waitFor } from './lib.mjs';

const [www, name, text] = process.argv.slice(2);
if (!www || !name || !text) {
  console.error('usage: ship-page.mjs WWW_DIR NAME TEXT');
  process.exit(2);
}

async function shows(browser, url) {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(url);
    if (!(await waitFor(page, "typeof Module !== 'undefined' && Module.calledRun", 20))) return `${url}: the program did not start`;
    const s = new Screen(page);
    if (!(await wait(async () => textShown(await s.pixels(), 8, 8, text), 20))) {
      return `${url}: the greeting '${text}' is not on the screen`;
    }
    // A game that asks for no key bar tools gets none: only its keys.
    const tools = await page.evaluate(() => ['touch-right', 'type-button'].filter((id) => !document.getElementById(id).hidden));
    if (tools.length) return `${url}: the key bar shows ${tools}, which the game did not ask for`;
    return null;
  } finally {
    await context.close();
  }
}

// The one file alone in a folder of its own: nothing else to load.
const lone = fs.mkdtempSync(path.join(os.tmpdir(), 'tv-single-'));
fs.copyFileSync(path.join(www, name + '-single.html'), path.join(lone, name + '-single.html'));
const server = await new Server(www).start();
const browser = await launch();
const failures = [];
try {
  for (const url of [server.url(name + '.html'), 'file://' + path.join(lone, name + '-single.html')]) {
    const why = await shows(browser, url);
    console.log(why ? `FAIL ${why}` : `ok   ${url.split('/').pop()} shows its data file's greeting`);
    if (why) failures.push(why);
  }
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(lone, { recursive: true, force: true });
}
process.exit(failures.length ? 1 : 0);
