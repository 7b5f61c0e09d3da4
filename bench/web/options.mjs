// What the browser benchmarks share: their command line and the builds they compare.
//
//   [runs] [--headroom] [--builds DIR,DIR...] [--serving plain|isolated|both]
//
// --headroom: Chromium without its compositor on the processor (no GPU here) and without the
// 60-a-second cap, so that a page shows how fast the engine itself can go, as users with a GPU
// would see it. --builds: browser builds (tools/web/build.sh folders) to compare, alternating
// between them in every run; the build of ZARVO_WEB_DIR or build-web by default. --serving: the
// pages served plain (one thread), cross-origin isolated (the threaded build: the reference
// device draws on every core), or both in turn; isolated by default, as tools/web/serve.py
// serves them.
import path from 'node:path';
import { launch, openPage, serve, waitForLine, web } from '../../tests/web/browser.js';

export function options(argv, defaultRuns) {
  let runs = defaultRuns;
  let headroom = false;
  let builds = [web];
  let servings = ['isolated'];
  for (let k = 0; k < argv.length; ++k) {
    if (argv[k] === '--headroom') headroom = true;
    else if (argv[k] === '--builds') builds = argv[++k].split(',').map((d) => path.resolve(d));
    else if (argv[k] === '--serving') {
      const how = argv[++k];
      if (!['plain', 'isolated', 'both'].includes(how)) throw new Error(`unknown serving ${how}`);
      servings = how === 'both' ? ['plain', 'isolated'] : [how];
    }
    else if (/^\d+$/.test(argv[k])) runs = Number(argv[k]);
    else throw new Error(`unknown argument ${argv[k]}`);
  }
  const flags = headroom ? ['--disable-gpu-compositing', '--disable-frame-rate-limit'] : [];
  return { runs, headroom, builds, servings, flags };
}

// The median of `list` with its range, as "median (low-high)".
export function median(list, digits = 1) {
  const sorted = [...list].sort((a, b) => a - b);
  const mid = sorted[Math.floor(sorted.length / 2)];
  return `${mid.toFixed(digits)} (${sorted[0].toFixed(digits)}-` +
         `${sorted[sorted.length - 1].toFixed(digits)})`;
}

// Opens the game's page (with `query` added to its address) on each device in a fresh page,
// alternating between the devices, the builds and the servings, `runs` times; `measure(page, key,
// run)` runs once the page has said which device it drew with (`key` names the device, and the
// build and serving when there are several).
export async function eachGamePage({ runs, builds, servings, flags }, query, measure) {
  const servers = [];
  for (const dir of builds) {
    for (const how of servings) {
      const names = [builds.length > 1 ? dir : '', servings.length > 1 ? how : ''];
      const server = await serve(dir, { isolated: how === 'isolated' });
      servers.push({ name: names.filter((n) => n).join(' '), server });
    }
  }
  const browser = await launch(flags);
  try {
    for (let run = 0; run < runs; ++run) {
      for (const { name, server } of servers) {
        for (const device of ['reference', 'opengl']) {
          const key = name ? `${name} ${device}` : device;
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
    await Promise.all(servers.map((s) => s.server.close()));
  }
}
