// Where the game's frame goes in headless Chromium on each device, from the engine's own frame
// report (?frame_report=1: a console line every 2 s): the program's scene (its sprite work and
// draw calls), the device's drawing, the present (to the canvas), the rest of the program's
// step, and the time between steps (the browser's turn: its compositor, waiting for the next
// animation frame). Fresh pages, runs alternating between the devices (and the builds and
// servings); the lines of the first 2 s are left out. Prints the medians over all lines with
// their ranges.
//
//   node bench/web/frametime.mjs [runs] [--headroom] [--builds DIR,DIR...] [--serving HOW]
//
// (after tools/web/build.sh; 3 runs of 8 s unless given; the switches are in options.mjs)
import { eachGamePage, median, options } from './options.mjs';

const fields = ['frames a second', 'per frame', 'scene', 'drawing', 'present',
                'the rest of the step', 'between steps'];
const pattern = new RegExp('frame report: ([\\d.]+) frames a second; per frame ([\\d.]+) ms: ' +
                           'scene ([-\\d.]+), drawing ([-\\d.]+), present ([-\\d.]+), the rest ' +
                           'of the step ([-\\d.]+), between steps ([-\\d.]+)');
const found = new Map();
await eachGamePage(options(process.argv.slice(2), 3), '&frame_report=1', async (page, key, run) => {
  await page.waitForTimeout(10000);
  const lines = page.log.map((l) => pattern.exec(l.text)).filter(Boolean).slice(1);
  if (!found.has(key)) found.set(key, fields.map(() => []));
  for (const m of lines) fields.forEach((_, k) => found.get(key)[k].push(Number(m[k + 1])));
  console.log(`run ${run + 1}: ${key}: ${lines.length} reports, ` +
              `${lines.map((m) => m[1]).join(', ')} frames a second`);
});
for (const [key, lists] of found) {
  console.log(`${key}: ${lists[0].length} reports, medians (ranges), ms per frame:`);
  fields.forEach((name, k) => console.log(`  ${name}: ${median(lists[k], 2)}`));
}
