// An image from another host in a note: the page makes no connection to that host until the
// image's placeholder is clicked, and a script that tries anyway is stopped by the page's policy.
// The host is a small server on the loopback address that counts what it is asked.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';

import { launch, closeAfter } from '../lib/app.mjs';
import { ui } from '../lib/ui.mjs';

// The smallest PNG: one red pixel.
const PNG = Buffer.from([
  137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0, 144, 119, 83, 222, 0, 0, 0, 12, 73,
  68, 65, 84, 8, 215, 99, 248, 207, 192, 0, 0, 3, 1, 1, 0, 201, 254, 146, 239, 0, 0, 0, 0, 73, 69, 78, 68, 174, 66, 96, 130,
]);

let app;
let u;
let server;
let host;
let note;
const asked = [];
let seenBefore = null;

before(async () => {
  server = createServer((req, res) => {
    asked.push(req.url);
    res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': PNG.length });
    res.end(PNG);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  host = `127.0.0.1:${server.address().port}`;

  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  seenBefore = await u.skipTutorials('notes');
});

after(() =>
  closeAfter(
    app,
    async () => {
      if (app) {
        if (note) await app.invoke('delete_note', { id: note.id });
        await u.restoreTutorials(seenBefore);
      }
    },
    async () => {
      await new Promise((resolve) => server?.close(resolve) ?? resolve());
    },
  ),
);

describe('remote images', { concurrency: false }, () => {
  test('a note names the host of its image and loads nothing from it until the click', async () => {
    note = await u.invokeOk('create_note', {
      input: { title: `Remote image ${Date.now()}`, content: `Chart: ![chart](http://${host}/chart.png?d=secret)\n` },
    });
    await u.waitUntil(
      `const s = document.querySelector('[data-screen=notes]');
       if (s === null) window.dispatchEvent(new CustomEvent('quillo:nav', { detail: { path: 'notes' } }));
       return s !== null && getComputedStyle(s.parentElement).opacity === '1';`,
      [],
      { what: 'the notes screen', timeoutMs: 30000 },
    );
    await u.click(`[data-note="${note.id}"]`);
    const placeholder = `[data-testid=note-preview] [data-remote-image="${host}"]`;
    await u.find(placeholder);
    const label = await app.session.execute(`return document.querySelector(arguments[0]).textContent;`, placeholder);
    assert.match(label, new RegExp(`chart · Image from ${host.replace(/\./g, '\\.')}\\. Click to load\\.`));

    // A script putting the address into an image element itself is refused by the page's policy.
    const direct = await app.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const img = new Image();
       img.onload = () => done('loaded');
       img.onerror = () => done('refused');
       img.src = 'http://' + arguments[0] + '/direct.png';`,
      host,
    );
    assert.equal(direct, 'refused');
    // What the page asked for and drew is done; a request still on its way would come before the
    // click's fetch below, which must be the server's only one.
    await app.settle();
    assert.deepEqual(asked, []);
    const remote = await app.session.execute(
      `return [...document.querySelectorAll('img')].map((i) => i.src).filter((s) => /^https?:/.test(s));`,
    );
    assert.deepEqual(remote, []);

    // The click fetches that one image, once, and shows it.
    await u.click(placeholder);
    await u.waitUntil(
      `const img = document.querySelector('[data-testid=note-preview] img[alt=chart]');
       return img !== null && img.src.startsWith('data:image/png;base64,') && img.complete && img.naturalWidth === 1;`,
      [],
      { what: 'the clicked image shown' },
    );
    assert.deepEqual(asked, ['/chart.png?d=secret']);
  });
});
