// The game's frame rate in headless Chromium on each device: the page's animation frames per
// second (the game draws one per frame) over 5 s after 2 s of warm-up, in fresh pages, runs
// alternating between the devices (and the builds). Prints each run and the median with the
// range.
//
//   node bench/web/framerate.mjs [runs] [--headroom] [--builds DIR,DIR...]
//
// (after tools/web/build.sh; 5 runs unless given; the switches are described in options.mjs)
import { framesDuring, launch, openPage, serve, waitForLine } from '../../tests/web/browser.js';
import { median, options } from './options.mjs';

const { runs, builds, flags } = options(process.argv.slice(2), 5);
const servers = await Promise.all(builds.map((dir) => serve(dir)));
const browser = await launch(flags);
const rates = new Map();
try {
  for (let run = 0; run < runs; ++run) {
    for (const [b, server] of servers.entries()) {
      for (const device of ['reference', 'opengl']) {
        const key = builds.length > 1 ? `${builds[b]} ${device}` : device;
        const page = await openPage(browser);
        await page.goto(`${server.url}/game/game.html?device=${device}`);
        await waitForLine(page, /device, 800 x 600/);
        await page.waitForTimeout(2000);
        const fps = await framesDuring(page, 5000);
        if (!rates.has(key)) rates.set(key, []);
        rates.get(key).push(fps);
        console.log(`run ${run + 1}: ${key} ${fps.toFixed(1)} frames per second`);
        await page.close();
      }
    }
  }
} finally {
  await browser.close();
  await Promise.all(servers.map((s) => s.close()));
}
for (const [key, list] of rates)
  console.log(`${key}: median ${median(list)} frames per second over ${list.length} runs`);
