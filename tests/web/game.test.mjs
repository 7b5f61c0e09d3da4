// The web build in headless Chromium: the game's page on each device (the floor, the monsters,
// the pointer and the read-out; a held arrow key scrolls the world; Escape ends it; no errors on
// the console), and the seeded scene on the reference device pixel for pixel as the desktop
// draws it (tests/golden/game, the frames of tests/game/form_test.cpp).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  artifacts, decode, endWithEscape, faults, launch, openPage, repo, serve, shoot, waitForLine, web,
} from './browser.js';

let server;
let browser;

before(async () => {
  assert.ok(fs.existsSync(path.join(web, 'game/game.html')),
            `${web}/game/game.html is missing: build it with tools/web/build.sh`);
  server = await serve(web);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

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

for (const device of ['reference', 'opengl']) {
  describe(`the game's page on the ${device} device`, () => {
    test('shows the floor, monsters, pointer and read-out, scrolls, and ends', async () => {
      const page = await openPage(browser);
      try {
        await page.goto(`${server.url}/game/game.html?device=${device}`);
        await waitForLine(page, deviceLine[device]);
        const canvas = page.locator('#canvas');
        const box = await canvas.boundingBox();
        assert.equal(Math.round(box.width), 800);
        assert.equal(Math.round(box.height), 600);
        // The pointer over the bottom right corner, out of the way; the read-out needs a second
        // of frames before it shows a rate.
        await page.mouse.move(box.x + 799, box.y + 599);
        await page.waitForTimeout(2500);

        const first = await shoot(page, `${device}-start`);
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
        const later = await shoot(page, `${device}-later`);
        let moved = 0;
        for (let y = 70; y < 530; ++y)
          for (let x = 0; x < 800; ++x)
            moved += brightness(first.at(x, y)) !== brightness(later.at(x, y)) ? 1 : 0;
        assert.ok(moved > 1000, `only ${moved} pixels changed: the monsters stand still`);

        // The pointer follows the mouse: a white glove with its fingertip at the mouse.
        const glove = (img, x, y) => count(img, x, x + 28, y, y + 26, isWhite);
        await page.mouse.move(box.x + 600, box.y + 150);
        await page.waitForTimeout(400);
        const atA = await shoot(page, `${device}-pointer-a`);
        await page.mouse.move(box.x + 150, box.y + 400);
        await page.waitForTimeout(400);
        const atB = await shoot(page, `${device}-pointer-b`);
        assert.ok(glove(atA, 600, 150) - glove(atB, 600, 150) > 100, 'no pointer at (600, 150)');
        assert.ok(glove(atB, 150, 400) - glove(atA, 150, 400) > 100, 'no pointer at (150, 400)');
        await page.mouse.move(box.x + 799, box.y + 599);

        // A held right arrow scrolls the world right: the floor moves left on the screen.
        const before = await shoot(page, `${device}-before-scroll`);
        await page.keyboard.down('ArrowRight');
        await page.waitForTimeout(1500);
        await page.keyboard.up('ArrowRight');
        await page.waitForTimeout(300);
        const scrolled = await shoot(page, `${device}-scrolled`);
        const [dx, dy] = shift(before, scrolled);
        assert.ok(dx < -10, `the view did not scroll right (dx ${dx})`);
        assert.ok(Math.abs(dy) <= 6, `the view moved vertically (dy ${dy})`);

        // Releasing Escape ends the program; the page says so.
        await endWithEscape(page);
        assert.deepEqual(faults(page), []);
      } finally {
        fs.mkdirSync(artifacts, { recursive: true });
        fs.writeFileSync(path.join(artifacts, `${device}-console.txt`),
                         page.log.map((l) => `${l.type}: ${l.text}\n`).join(''));
        await page.close();
      }
    });
  });
}

describe('the seeded scene on the reference device', () => {
  for (const frames of [1, 21]) {
    test(`frame ${frames} matches the desktop's golden frame`, async () => {
      const page = await openPage(browser);
      try {
        await page.goto(`${server.url}/game/seeded_scene.html?device=reference&frames=${frames}`);
        await waitForLine(page, new RegExp(`seeded scene: ${frames} frames drawn`));
        const shot = await shoot(page, `seeded-frame${frames}`);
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
