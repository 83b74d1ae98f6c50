// The tutorial's page started in headless Chromium: the page folder served
// as any static server serves it; the program must write its help line,
// its snake must go right from where it starts and turn down when the Down
// arrow is pressed on the page.
//
//   node tutorial-page.mjs WWW_DIR
//
// WWW_DIR holds first.html and the files beside it (build-web/www of the
// tutorial's folder).  Exits non-zero when the page does not.
import fs from 'node:fs';
import path from 'node:path';
import { Screen, Server, W, launch, textShown, wait, waitFor } from './lib.mjs';

const [www] = process.argv.slice(2);
if (!www) {
  console.error('usage: tutorial-page.mjs WWW_DIR');
  process.exit(2);
}
if (!fs.existsSync(path.join(www, 'first.html'))) {
  console.log(`FAIL no first.html in ${www}`);
  process.exit(1);
}

// Pixels not black in the rectangle (x1, y1)-(x2, y2), inclusive.
function drawn(pixels, x1, y1, x2, y2) {
  let n = 0;
  for (let y = y1; y <= y2; y++) for (let x = x1; x <= x2; x++) n += pixels[y * W + x] !== 0;
  return n;
}

async function check(browser, url) {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(url);
    if (!(await waitFor(page, "typeof Module !== 'undefined' && Module.calledRun", 20))) return 'the program did not start';
    const s = new Screen(page);
    if (!(await wait(async () => textShown(await s.pixels(), 8, 4, 'Arrows steer, Esc quits'), 20))) return 'no help line';
    if (!(await wait(async () => drawn(await s.pixels(), 160, 100, 200, 101) > 40, 20))) return 'no snake going right';
    // Nothing below the snake's row until Down turns it.
    if (drawn(await s.pixels(), 0, 110, W - 1, 199)) return 'pixels below the snake before it was steered';
    await s.key('ArrowDown');
    if (!(await wait(async () => drawn(await s.pixels(), 0, 110, W - 1, 199) > 10, 20))) return 'the Down arrow did not turn the snake';
    return null;
  } finally {
    await context.close();
  }
}

const server = await new Server(www).start();
const browser = await launch();
let why;
try {
  why = await check(browser, server.url('first.html'));
} finally {
  await browser.close();
  await server.stop();
}
console.log(why ? `FAIL first.html: ${why}` : 'ok   first.html started, wrote its help line, and its snake turned down on the Down arrow');
process.exit(why ? 1 : 0);
