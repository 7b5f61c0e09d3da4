// The web build in headless Chromium: the game's page on each device (the floor, the monsters,
// the pointer and the read-out; a held arrow key scrolls the world; Escape ends it; no errors on
// the console), and the seeded scene on the reference device pixel for pixel as the desktop
// draws it (tests/golden/game, the frames of tests/game/form_test.cpp). Each page is served two
// ways: plain, where it runs on one thread and says so, and cross-origin isolated, where it runs
// its threaded build and the reference device draws on every core (three at most).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  artifacts, decode, endWithEscape, faults, launch, openPage, repo, serve, shoot, waitForLine, web,
} from './browser.js';

const servers = {};
let browser;

before(async () => {
  assert.ok(fs.existsSync(path.join(web, 'game/game.html')),
            `${web}/game/game.html is missing: build it with tools/web/build.sh`);
  assert.ok(fs.existsSync(path.join(web, 'threads/game/game.js')),
            `${web}/threads/game/game.js is missing: build it with tools/web/build.sh`);
  servers.plain = await serve(web);
  servers.isolated = await serve(web, { isolated: true });
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await Promise.all(Object.values(servers).map((s) => s.close()));
});

// Opens `address` served `how` (plain or isolated) and waits for the device's start line; checks
// that the reference device draws on the threads that serving allows: one, and the page says
// why, when plain; one per core (at most three: the page's two workers and its main thread) when
// isolated.
async function start(page, how, address, device) {
  await page.goto(`${servers[how].url}/${address}`);
  const line = await waitForLine(page, deviceLine[device]);
  const alone = page.log.some((l) => /not cross-origin isolated/.test(l.text));
  if (how === 'plain') {
    assert.ok(alone, 'the page did not say it runs on one thread');
    if (device === 'reference') assert.match(line, /drawing on 1 thread$/);
  } else {
    assert.ok(!alone, 'the isolated page ran on one thread');
    const cores = await page.evaluate(() => navigator.hardwareConcurrency);
    const threads = Math.min(Math.max(cores, 1), 3);
    assert.match(line, new RegExp(`drawing on ${threads} thread${threads > 1 ? 's' : ''}$`));
  }
}

const brightness = ([r, g, b]) => r + g + b;
const isWhite = (p) => brightness(p) > 600;

// Pixels of `img` in [x0, x1) x [y0, y1) for which `test` holds.
function count(img, x0, x1, y0, y1, test) {
  let n = 0;
  for (let y = y0; y < y1; ++y)
    for (let x = x0; x < x1; ++x) n += test(img.at(x, y)) ? 1 : 0;
  return n;
}

// How far the picture moved between two shots, found by matching the floor (which stands still
// in the world) over a grid across the screen, as the desktop's end-to-end test does.
function shift(a, b) {
  let best = Infinity;
  let found = [0, 0];
  for (let dy = -12; dy <= 12; dy += 2) {
    for (let dx = -300; dx <= 300; dx += 2) {
      let sum = 0;
      let n = 0;
      for (let y = 70; y < 530; y += 9) {
        for (let x = 10; x < 790; x += 9) {
          const bx = x + dx;
          const by = y + dy;
          if (bx < 0 || bx >= b.width || by < 0 || by >= b.height) continue;
          sum += Math.abs(brightness(a.at(x, y)) - brightness(b.at(bx, by)));
          ++n;
        }
      }
      if (n > 2000 && sum / n < best) {
        best = sum / n;
        found = [dx, dy];
      }
    }
  }
  return found;
}

const deviceLine = {
  reference: /reference device, 800 x 600, windowed/,
  opengl: /OpenGL device, 800 x 600, windowed/,
};

// The OpenGL device draws through the browser's WebGL whichever build runs: served plain only.
const gamePages = [['reference', 'plain'], ['opengl', 'plain'], ['reference', 'isolated']];
for (const [device, how] of gamePages) {
  const name = `${device}-${how}`;
  describe(`the game's page on the ${device} device, served ${how}`, () => {
    test('shows the floor, monsters, pointer and read-out, scrolls, and ends', async () => {
      const page = await openPage(browser);
      try {
        await start(page, how, `game/game.html?device=${device}`, device);
        const canvas = page.locator('#canvas');
        const box = await canvas.boundingBox();
        assert.equal(Math.round(box.width), 800);
        assert.equal(Math.round(box.height), 600);
        // The pointer over the bottom right corner, out of the way; the read-out needs a second
        // of frames before it shows a rate.
        await page.mouse.move(box.x + 799, box.y + 599);
        await page.waitForTimeout(2500);

        const first = await shoot(page, `${name}-start`);
        assert.equal(first.width, 800);
        assert.equal(first.height, 600);
        // The floor covers the screen: most pixels lit, many of them grass green.
        const lit = count(first, 0, 800, 0, 600, (p) => brightness(p) > 60);
        const green = count(first, 0, 800, 0, 600, ([r, g, b]) => g > r + 20 && g > b + 20);
        assert.ok(lit > 800 * 600 * 0.9, `only ${lit} pixels lit`);
        assert.ok(green > 800 * 600 / 4, `only ${green} green pixels`);
        // The read-out "FPS: " at (40, 40) and a rate that is not 0: a second digit, or a first
        // one that is not a 0 (a 0 has white in both side columns of its cell at mid height).
        assert.ok(count(first, 40, 80, 40, 56, isWhite) > 20, 'no "FPS: " label');
        const twoDigits = count(first, 88, 96, 40, 56, isWhite) > 3;
        assert.ok(twoDigits || count(first, 80, 88, 40, 56, isWhite) > 3, 'no frame rate');
        assert.ok(count(first, 240, 540, 540, 556, isWhite) > 150, 'no help line');

        // The monsters walk and animate while the floor stands still.
        await page.waitForTimeout(700);
        const later = await shoot(page, `${name}-later`);
        let moved = 0;
        for (let y = 70; y < 530; ++y)
          for (let x = 0; x < 800; ++x)
            moved += brightness(first.at(x, y)) !== brightness(later.at(x, y)) ? 1 : 0;
        assert.ok(moved > 1000, `only ${moved} pixels changed: the monsters stand still`);

        // The pointer follows the mouse: a white glove with its fingertip at the mouse, there in
        // one shot and gone in the other. A white ghost walking at one of the two places hides
        // the difference, so up to three pairs of places are tried.
        const glove = (img, x, y) => count(img, x, x + 28, y, y + 26, isWhite);
        const pairs = [
          [[600, 150], [150, 400]], [[400, 100], [700, 450]], [[250, 250], [550, 350]],
        ];
        let followed = '';
        for (const [k, [[ax, ay], [bx, by]]] of pairs.entries()) {
          await page.mouse.move(box.x + ax, box.y + ay);
          await page.waitForTimeout(400);
          const atA = await shoot(page, `${name}-pointer-${k}a`);
          await page.mouse.move(box.x + bx, box.y + by);
          await page.waitForTimeout(400);
          const atB = await shoot(page, `${name}-pointer-${k}b`);
          const a = glove(atA, ax, ay) - glove(atB, ax, ay);
          const b = glove(atB, bx, by) - glove(atA, bx, by);
          followed += ` (${ax}, ${ay}): ${a}, (${bx}, ${by}): ${b};`;
          if (a > 100 && b > 100) break;
          if (k === pairs.length - 1) assert.fail(`no pointer where the mouse was:${followed}`);
        }
        await page.mouse.move(box.x + 799, box.y + 599);

        // A held right arrow scrolls the world right: the floor moves left on the screen.
        const before = await shoot(page, `${name}-before-scroll`);
        await page.keyboard.down('ArrowRight');
        await page.waitForTimeout(1500);
        await page.keyboard.up('ArrowRight');
        await page.waitForTimeout(300);
        const scrolled = await shoot(page, `${name}-scrolled`);
        const [dx, dy] = shift(before, scrolled);
        assert.ok(dx < -10, `the view did not scroll right (dx ${dx})`);
        assert.ok(Math.abs(dy) <= 6, `the view moved vertically (dy ${dy})`);

        // Releasing Escape ends the program; the page says so.
        await endWithEscape(page);
        assert.deepEqual(faults(page), []);
      } finally {
        fs.mkdirSync(artifacts, { recursive: true });
        fs.writeFileSync(path.join(artifacts, `${name}-console.txt`),
                         page.log.map((l) => `${l.type}: ${l.text}\n`).join(''));
        await page.close();
      }
    });
  });
}

describe('the seeded scene on the reference device', () => {
  for (const [frames, how] of [[1, 'plain'], [21, 'plain'], [1, 'isolated'], [21, 'isolated']]) {
    test(`frame ${frames}, served ${how}, matches the desktop's golden frame`, async () => {
      const page = await openPage(browser);
      try {
        await start(page, how, `game/seeded_scene.html?device=reference&frames=${frames}`,
                    'reference');
        await waitForLine(page, new RegExp(`seeded scene: ${frames} frames drawn`));
        const shot = await shoot(page, `seeded-${how}-frame${frames}`);
        const goldenFile = path.join(repo, `tests/golden/game/frame${frames}.png`);
        const golden = decode(fs.readFileSync(goldenFile));
        assert.equal(shot.width, golden.width);
        assert.equal(shot.height, golden.height);
        let differ = 0;
        let firstAt = null;
        for (let y = 0; y < golden.height; ++y) {
          for (let x = 0; x < golden.width; ++x) {
            if (shot.at(x, y).join() !== golden.at(x, y).join()) {
              ++differ;
              firstAt ??= `(${x}, ${y}): ${shot.at(x, y)} instead of ${golden.at(x, y)}`;
            }
          }
        }
        assert.equal(differ, 0, `${differ} pixels differ, the first at ${firstAt}`);
        assert.deepEqual(faults(page), []);
      } finally {
        await page.close();
      }
    });
  }
});
