// What the browser benchmarks share: their command line and the builds they compare.
//
//   [runs] [--headroom] [--builds DIR,DIR...]
//
// --headroom: Chromium without its compositor on the processor (no GPU here) and without the
// 60-a-second cap, so that a page shows how fast the engine itself can go, as users with a GPU
// would see it. --builds: browser builds (tools/web/build.sh folders) to compare, alternating
// between them in every run; the build of ZARVO_WEB_DIR or build-web by default.
import path from 'node:path';
import { launch, openPage, serve, waitForLine, web } from '../../tests/web/browser.js';

export function options(argv, defaultRuns) {
  let runs = defaultRuns;
  let headroom = false;
  let builds = [web];
  for (let k = 0; k < argv.length; ++k) {
    if (argv[k] === '--headroom') headroom = true;
    else if (argv[k] === '--builds') builds = argv[++k].split(',').map((d) => path.resolve(d));
    else if (/^\d+$/.test(argv[k])) runs = Number(argv[k]);
    else throw new Error(`unknown argument ${argv[k]}`);
  }
  const flags = headroom ? ['--disable-gpu-compositing', '--disable-frame-rate-limit'] : [];
  return { runs, headroom, builds, flags };
}

// The median of `list` with its range, as "median (low-high)".
export function median(list, digits = 1) {
  const sorted = [...list].sort((a, b) => a - b);
  const mid = sorted[Math.floor(sorted.length / 2)];
  return `${mid.toFixed(digits)} (${sorted[0].toFixed(digits)}-` +
         `${sorted[sorted.length - 1].toFixed(digits)})`;
}

// Opens the game's page (with `query` added to its address) on each device in a fresh page,
// alternating between the devices and the builds, `runs` times; `measure(page, key, run)` runs once
// the page has said which device it drew with (`key` names the device, and the build when there
// are several).
export async function eachGamePage({ runs, builds, flags }, query, measure) {
  const servers = await Promise.all(builds.map((dir) => serve(dir)));
  const browser = await launch(flags);
  try {
    for (let run = 0; run < runs; ++run) {
      for (const [b, server] of servers.entries()) {
        for (const device of ['reference', 'opengl']) {
          const key = builds.length > 1 ? `${builds[b]} ${device}` : device;
          const page = await openPage(browser);
          await page.goto(`${server.url}/game/game.html?device=${device}${query}`);
          await waitForLine(page, /device, 800 x 600/);
          await measure(page, key, run);
          await page.close();
        }
      }
    }
  } finally {
    await browser.close();
    await Promise.all(servers.map((s) => s.close()));
  }
}
