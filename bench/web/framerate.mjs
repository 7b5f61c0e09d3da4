// The game's frame rate in headless Chromium on each device: the page's animation frames per
// second (the game draws one per frame) over 5 s after 2 s of warm-up, in fresh pages, runs
// alternating between the devices. Prints each run and the median with the range.
//
//   node bench/web/framerate.mjs [runs]      (after tools/web/build.sh; 5 runs unless given)
import {
  framesDuring, launch, openPage, serve, waitForLine, web,
} from '../../tests/web/browser.js';

const runs = Number(process.argv[2] || 5);
const server = await serve(web);
const browser = await launch();
const rates = { reference: [], opengl: [] };
try {
  for (let run = 0; run < runs; ++run) {
    for (const device of Object.keys(rates)) {
      const page = await openPage(browser);
      await page.goto(`${server.url}/game/game.html?device=${device}`);
      await waitForLine(page, /device, 800 x 600/);
      await page.waitForTimeout(2000);
      const fps = await framesDuring(page, 5000);
      rates[device].push(fps);
      console.log(`run ${run + 1}: ${device} ${fps.toFixed(1)} frames per second`);
      await page.close();
    }
  }
} finally {
  await browser.close();
  await server.close();
}
for (const [device, list] of Object.entries(rates)) {
  const sorted = [...list].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const range = `${sorted[0].toFixed(1)}-${sorted[sorted.length - 1].toFixed(1)}`;
  console.log(`${device}: median ${median.toFixed(1)} (${range}) frames per second ` +
              `over ${list.length} runs`);
}
