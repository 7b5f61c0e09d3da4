// Sound in the browser build, in headless Chromium allowed to start a page's sound without a key
// or click: the game's page runs its audio (the page's line says so), the meadow comes out of it
// and a monster calls when the pointer sweeps over them; the sound example's chime rings on
// Space. What the pages put out is measured in the audio callback of SDL's Web Audio node.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { artifacts, faults, launch, openPage, serve, waitForLine, web } from './browser.js';

let server;
let isolated;
let browser;

before(async () => {
  assert.ok(fs.existsSync(path.join(web, 'game/game.html')),
            `${web}/game/game.html is missing: build it with tools/web/build.sh`);
  server = await serve(web);
  isolated = await serve(web, { isolated: true });
  browser = await launch(['--autoplay-policy=no-user-gesture-required']);
});

after(async () => {
  await browser?.close();
  await server?.close();
  await isolated?.close();
});

// Waits until the page's audio runs, then keeps the loudest sample of each pass of the mixer in
// window.zarvoPeaks (SDL's node fills its output buffer in onaudioprocess; this wraps it).
async function listen(page) {
  await page.waitForFunction(() => {
    const audio = window.Module?.SDL2?.audio;
    return Module.SDL2?.audioContext?.state === 'running' && audio?.scriptProcessorNode;
  }, null, { timeout: 30000 });
  await page.evaluate(() => {
    window.zarvoPeaks = [];
    const node = Module.SDL2.audio.scriptProcessorNode;
    const mix = node.onaudioprocess;
    node.onaudioprocess = (e) => {
      mix(e);
      let peak = 0;
      for (let c = 0; c < e.outputBuffer.numberOfChannels; ++c)
        for (const v of e.outputBuffer.getChannelData(c)) peak = Math.max(peak, Math.abs(v));
      window.zarvoPeaks.push(peak);
    };
  });
}

// The passes' loudest samples since the last call.
async function peaksSince(page) {
  return page.evaluate(() => window.zarvoPeaks.splice(0));
}

// The loudest sample since the last call.
async function peakSince(page) {
  return Math.max(0, ...await peaksSince(page));
}

// The passes' loudest samples since the last call, at quantile `q`: the median (0.5) is what
// sounds throughout, where a short loud sound (a slime's bounce) makes only a pass or two loud;
// a lower quantile holds even when loud sounds fill most of the time.
async function typicalSince(page, q = 0.5) {
  const peaks = (await peaksSince(page)).sort((a, b) => a - b);
  return peaks.length ? peaks[Math.min(Math.floor(peaks.length * q), peaks.length - 1)] : 0;
}

function keepConsole(page, name) {
  fs.mkdirSync(artifacts, { recursive: true });
  fs.writeFileSync(path.join(artifacts, `${name}-console.txt`),
                   page.log.map((l) => `${l.type}: ${l.text}\n`).join(''));
}

describe('sound in the browser', () => {
  // Served isolated the page runs its threaded build, whose libraries are built apart.
  for (const how of ['plain', 'isolated']) {
    test(`the game's page, served ${how}, plays the meadow and the monsters' calls`, async () => {
      const page = await openPage(browser);
      try {
        const address = `${(how === 'plain' ? server : isolated).url}/game/game.html`;
        await page.goto(`${address}?device=reference`);
        await waitForLine(page, /reference device, 800 x 600, windowed/);
        const box = await page.locator('#canvas').boundingBox();
        await page.mouse.move(box.x + 799, box.y + 599);
        await listen(page);
        await page.waitForFunction(
            () => document.getElementById('sound').textContent === 'Sound on.', null,
            { timeout: 5000 });
        // The meadow, faded in over two seconds: quiet, never silent (taken by its quieter
        // passes: monsters walking under the pointer in the corner may call meanwhile).
        await page.waitForTimeout(3000);
        await peakSince(page);
        await page.waitForTimeout(1500);
        const meadow = await typicalSince(page, 0.2);
        assert.ok(meadow > 0.01, `the meadow's quieter passes peak at ${meadow}`);
        assert.ok(meadow < 0.25, `the meadow's quieter passes peak at ${meadow}`);
        // The pointer over the whole screen: the monsters it touches call out, far louder.
        for (let y = 60; y < 600; y += 60)
          for (let x = 40; x < 800; x += 80) {
            await page.mouse.move(box.x + x, box.y + y);
            await page.waitForTimeout(40);
          }
        await page.waitForTimeout(800);
        const calls = await peakSince(page);
        assert.ok(calls > 0.3, `the loudest sample while the pointer swept is ${calls}`);
        assert.deepEqual(faults(page), []);
      } finally {
        keepConsole(page, `sound-game-${how}`);
        await page.close();
      }
    });
  }

  test('the sound example rings its chime on Space', async () => {
    const page = await openPage(browser);
    try {
      await page.goto(`${server.url}/examples/sound.html?device=reference`);
      await waitForLine(page, /reference device, 640 x 480, windowed/);
      await listen(page);
      await page.waitForTimeout(2000);
      const music = await typicalSince(page);
      assert.ok(music > 0.01, `the music's typical pass peaks at ${music}`);
      await page.keyboard.press('Space');
      await page.waitForTimeout(800);
      const chime = await typicalSince(page);
      assert.ok(chime > music + 0.1,
                `with the chime the typical pass peaks at ${chime}, with the music alone ${music}`);
      assert.deepEqual(faults(page), []);
    } finally {
      keepConsole(page, 'sound-example');
      await page.close();
    }
  });

  test('a page with sound says when it starts', () => {
    for (const page of ['game/game.html', 'examples/sound.html', 'examples/coins.html']) {
      const html = fs.readFileSync(path.join(web, page), 'utf8');
      assert.match(html, /<div id="sound">Sound starts with the first key or click on the page\.<\/div>/);
    }
    const quiet = fs.readFileSync(path.join(web, 'examples/hello.html'), 'utf8');
    assert.match(quiet, /<div id="sound"><\/div>/);
  });
});
