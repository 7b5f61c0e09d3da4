// What the browser tests and the frame-rate measure share: a static server for the pages, Debian's
// Chromium headless with WebGL2 on ANGLE's SwiftShader, pages whose console is kept, and PNG
// pictures as arrays of pixels.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '../..');
// The browser build (tools/web/build.sh): the game's pages in game/, the examples' in examples/.
export const web = path.resolve(process.env.ZARVO_WEB_DIR || path.join(repo, 'build-web'));
export const artifacts =
  path.resolve(process.env.ZARVO_WEB_ARTIFACTS || path.join(web, 'test-output'));

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

// Serves `folder` on a free port of 127.0.0.1; resolves to { url, close }. `isolated`: every
// answer carries the two headers that make a page cross-origin isolated (as tools/web/serve.py
// sends them), so that its threaded build runs.
export function serve(folder, { isolated = false } = {}) {
  const headers = isolated ? {
    'Cross-Origin-Opener-Policy': 'same-origin',
    'Cross-Origin-Embedder-Policy': 'require-corp',
  } : {};
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(folder, path.normalize(name));
    if (!file.startsWith(folder + path.sep) || !fs.existsSync(file) ||
        !fs.statSync(file).isFile()) {
      res.writeHead(404, headers).end();
      return;
    }
    res.writeHead(200, {
      'Content-Type': types[path.extname(file)] || 'application/octet-stream', ...headers,
    });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

// Headless Chromium as root: no sandbox, WebGL2 through ANGLE on SwiftShader, nothing fetched
// from outside, a fresh profile (playwright makes one per launch); `extra` arguments after these.
export function launch(extra = []) {
  return chromium.launch({
    executablePath: process.env.ZARVO_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run', '--disable-quic', '--disable-background-timer-throttling',
      '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows',
      ...extra,
    ],
  });
}

// A page of `browser` at 1000 x 700 whose console lines and uncaught errors are kept in
// page.log ({ type, text }).
export async function openPage(browser) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  page.log = [];
  page.on('console', (m) => page.log.push({ type: m.type(), text: m.text() }));
  page.on('pageerror', (e) => page.log.push({ type: 'pageerror', text: String(e) }));
  return page;
}

// Waits until the page's console has a line matching `pattern`; returns the line.
export async function waitForLine(page, pattern, timeout = 60000) {
  const end = Date.now() + timeout;
  for (;;) {
    const line = page.log.find((l) => pattern.test(l.text));
    if (line) return line.text;
    const failed = page.log.find((l) => l.type === 'pageerror' || l.type === 'error');
    if (failed) throw new Error(`the page failed: ${failed.text}`);
    if (Date.now() > end) {
      throw new Error(`no console line matching ${pattern} in ${timeout} ms; the console:\n` +
                      page.log.map((l) => `  ${l.type}: ${l.text}`).join('\n'));
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

// The page's animation frames during `ms` milliseconds: the game draws one per frame.
export function framesDuring(page, ms) {
  return page.evaluate((ms) => new Promise((resolve) => {
    let n = 0;
    const start = performance.now();
    const tick = (t) => {
      if (t - start >= ms) resolve(n * 1000 / (t - start));
      else {
        ++n;
        requestAnimationFrame(tick);
      }
    };
    requestAnimationFrame(tick);
  }), ms);
}

// The canvas as it shows, as { width, height, at(x, y) -> [r, g, b] }; also saved as NAME.png
// in the artifacts folder.
export async function shoot(page, name) {
  const png = await page.locator('#canvas').screenshot();
  fs.mkdirSync(artifacts, { recursive: true });
  fs.writeFileSync(path.join(artifacts, `${name}.png`), png);
  return decode(png);
}

export function decode(bytes) {
  const img = PNG.sync.read(bytes);
  return {
    width: img.width,
    height: img.height,
    at(x, y) {
      const i = (y * img.width + x) * 4;
      return [img.data[i], img.data[i + 1], img.data[i + 2]];
    },
  };
}

// Console lines that report a fault: errors, uncaught exceptions, failed loads.
export function faults(page) {
  return page.log.filter((l) => l.type === 'error' || l.type === 'pageerror' ||
                                /abort|exception|failed/i.test(l.text));
}

// Releases Escape on the page and waits until the program has ended (the page says so).
export async function endWithEscape(page) {
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => /has ended/.test(document.getElementById('status').textContent),
                             null, { timeout: 10000 });
}
