// The game's frame rate in headless Chromium on each device: the page's animation frames per
// second (the game draws one per frame) over 5 s after 2 s of warm-up, in fresh pages, runs
// alternating between the devices (and the builds). Prints each run and the median with the
// range.
//
//   node bench/web/framerate.mjs [runs] [--headroom] [--builds DIR,DIR...] [--serving HOW]
//
// (after tools/web/build.sh; 5 runs unless given; the switches are described in options.mjs)
import { framesDuring } from '../../tests/web/browser.js';
import { eachGamePage, median, options } from './options.mjs';

const rates = new Map();
await eachGamePage(options(process.argv.slice(2), 5), '', async (page, key, run) => {
  await page.waitForTimeout(2000);
  const fps = await framesDuring(page, 5000);
  if (!rates.has(key)) rates.set(key, []);
  rates.get(key).push(fps);
  console.log(`run ${run + 1}: ${key} ${fps.toFixed(1)} frames per second`);
});
for (const [key, list] of rates)
  console.log(`${key}: median ${median(list)} frames per second over ${list.length} runs`);
