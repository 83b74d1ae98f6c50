// The speed at which headless Chromium plays a GIF of an arrow moving right
// one pixel a frame, from screenshots of the arrow's row taken one after
// the other: prints the speed and exits non-zero when it is not the
// display's 70.086 pixels a second within 6%.
//
//   node gif-speed.mjs FOLDER     (FOLDER/index.html shows the GIF)
import { Server, decodeImage, launch } from './lib.mjs';

const DISPLAY = 70.086;
const folder = process.argv[2];
const server = await new Server(folder).start();
const browser = await launch();
let failure = null;
try {
  const page = await (await browser.newContext({ viewport: { width: 400, height: 300 } })).newPage();
  await page.goto(server.url('index.html'));
  await page.waitForFunction(() => document.images.length > 0 && document.images[0].complete, null, { timeout: 20_000 });
  // Row 123 of the page, three rows below the arrow's tip: its first
  // black pixel is the arrow's, black on the editor's white canvas.
  const shots = [];
  const end = performance.now() + 3600;
  while (performance.now() < end) {
    const t0 = performance.now();
    const png = await page.screenshot({ clip: { x: 0, y: 123, width: 320, height: 1 }, scale: 'css' });
    shots.push([(t0 + performance.now()) / 2000, png]);
  }
  const samples = [];
  for (const [t, png] of shots) {
    const { px } = await decodeImage(page, png);
    const x = px.findIndex((p) => (p >> 16) < 40 && ((p >> 8) & 255) < 40 && (p & 255) < 40);
    samples.push([t, x]);
  }
  // The moving part: from the first sample past its start to the last
  // before its end; the speed there by least squares, in pixels a second.
  const moving = samples.filter(([, x]) => x >= 25 && x <= 290);
  if (moving.length < 20) {
    failure = `the arrow was seen moving in ${moving.length} samples only: ${JSON.stringify(samples.slice(0, 10))}`;
  } else {
    const n = moving.length;
    const mt = moving.reduce((a, [t]) => a + t, 0) / n;
    const mx = moving.reduce((a, [, x]) => a + x, 0) / n;
    const speed = moving.reduce((a, [t, x]) => a + (t - mt) * (x - mx), 0) / moving.reduce((a, [t]) => a + (t - mt) ** 2, 0);
    console.log(`arrow speed in the browser: ${speed.toFixed(1)} pixels a second over ` +
      `${(moving[n - 1][0] - moving[0][0]).toFixed(1)} s (${n} samples); the display's: 70.1`);
    if (Math.abs(speed - DISPLAY) > 0.06 * DISPLAY) failure = `the GIF plays at ${Math.round((100 * speed) / DISPLAY)}% of the true speed`;
  }
} finally {
  await browser.close();
  await server.stop();
}
if (failure) {
  console.error(failure);
  process.exit(1);
}
