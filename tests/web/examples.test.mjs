// The examples (examples/, built unchanged as pages) in headless Chromium on each device: each
// starts at its size, draws its scene, hears the keyboard (input shows a held key) and ends with
// Escape, with nothing wrong on the console.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  artifacts, endWithEscape, faults, launch, openPage, serve, shoot, waitForLine, web,
} from './browser.js';

let server;
let browser;

before(async () => {
  assert.ok(fs.existsSync(path.join(web, 'examples/hello.html')),
            `${web}/examples/hello.html is missing: build it with tools/web/build.sh`);
  server = await serve(web);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const examples = {
  hello: '640 x 480',
  sprites: '800 x 600',
  text: '640 x 480',
  input: '640 x 400',
  stored_form: '640 x 480',
  coins: '640 x 480',
};
const deviceName = { reference: 'reference', opengl: 'OpenGL' };
const brightness = ([r, g, b]) => r + g + b;

// Pixels of the picture whose colour differs from the top left corner's (the background).
function drawn(img) {
  const background = img.at(0, 0).join();
  let n = 0;
  for (let y = 0; y < img.height; ++y)
    for (let x = 0; x < img.width; ++x) n += img.at(x, y).join() !== background ? 1 : 0;
  return n;
}

for (const [example, size] of Object.entries(examples)) {
  describe(`the ${example} example's page`, () => {
    for (const device of ['reference', 'opengl']) {
      test(`runs on the ${device} device`, async () => {
        const page = await openPage(browser);
        try {
          await page.goto(`${server.url}/examples/${example}.html?device=${device}`);
          await waitForLine(page, new RegExp(`${deviceName[device]} device, ${size}, windowed`));
          await page.waitForTimeout(1500);
          const shot = await shoot(page, `${example}-${device}`);
          assert.equal(`${shot.width} x ${shot.height}`, size);
          const n = drawn(shot);
          assert.ok(n > shot.width * shot.height / 100, `only ${n} pixels drawn`);
          if (example === 'input') {
            // The keyboard's "Up" slot lights up while the up arrow is held.
            const lit = (img) => {
              let sum = 0;
              for (let y = 50; y < 68; ++y)
                for (let x = 18; x < 46; ++x) sum += brightness(img.at(x, y));
              return sum;
            };
            await page.keyboard.down('ArrowUp');
            await page.waitForTimeout(400);
            const held = await shoot(page, `${example}-${device}-up`);
            await page.keyboard.up('ArrowUp');
            assert.ok(lit(held) > lit(shot) * 1.3, 'the held up arrow does not show');
          }
          await endWithEscape(page);
          assert.deepEqual(faults(page), []);
        } finally {
          fs.mkdirSync(artifacts, { recursive: true });
          fs.writeFileSync(path.join(artifacts, `${example}-${device}-console.txt`),
                           page.log.map((l) => `${l.type}: ${l.text}\n`).join(''));
          await page.close();
        }
      });
    }
  });
}
