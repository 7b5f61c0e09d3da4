// What the browser benchmarks share: their command line and the builds they compare.
//
//   [runs] [--headroom] [--builds DIR,DIR...]
//
// --headroom: Chromium without its compositor on the processor (no GPU here) and without the
// 60-a-second cap, so that a page shows how fast the engine itself can go, as users with a GPU
// would see it. --builds: browser builds (tools/web/build.sh folders) to compare, alternating
// between them in every run; the build of ZARVO_WEB_DIR or build-web by default.
import path from 'node:path';
import { web } from '../../tests/web/browser.js';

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
