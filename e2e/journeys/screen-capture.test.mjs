// The screen as a PNG, and the result window opened with a skill's answer.
import { inflateSync } from 'node:zlib';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { launch } from '../lib/app.mjs';
import { until } from '../lib/wait.mjs';

let app;

before(async () => {
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main] [data-screen]');
});

after(async () => {
  await app?.close();
});

const ok = (cmd, args) => app.ok(cmd, args);

// Width, height and the inflated pixel rows of an 8-bit RGB PNG.
function decodePng(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
  let at = 8;
  let width = 0, height = 0;
  const idat = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('ascii', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      assert.equal(data[8], 8);
      assert.equal(data[9], 2); // RGB
    }
    if (type === 'IDAT') idat.push(data);
    at += 12 + length;
  }
  return { width, height, rows: inflateSync(Buffer.concat(idat)) };
}

test('capture_screen answers a PNG of the whole screen', async () => {
  const displays = await ok('list_displays');
  assert.ok(displays.length >= 1);
  const shot = await ok('capture_screen', {});
  assert.equal(shot.mime_type, 'image/png');
  const png = decodePng(Buffer.from(shot.data, 'base64'));
  assert.equal(png.width, shot.width);
  assert.equal(png.height, shot.height);
  assert.equal(shot.width, displays[0].width);
  assert.equal(shot.height, displays[0].height);
  // One filter byte and three bytes a pixel per row.
  assert.equal(png.rows.length, png.height * (1 + 3 * png.width));
  const bad = await app.invoke('capture_screen', { displayIndex: displays.length });
  assert.equal(bad.err.kind, 'bad_input');
});

test('show_result opens the result window and hands it the answer', async () => {
  await app.session.execute(
    `window.__results = [];
     window.__QUILLO_IPC__.listen('result:open', (e) => window.__results.push(e.payload));`,
  );
  await ok('show_result', { source: 'the text', result: '**answer**', label: 'Summarize' });
  const visible = () => app.invoke('plugin:window|is_visible', { label: 'result' }).then((r) => r.ok);
  await until('the result window', visible);
  const results = await app.session.execute('return window.__results;');
  assert.deepEqual(results, [{ label: 'Summarize', result: '**answer**', source: 'the text' }]);
  await ok('hide_result');
  await until('the result window to hide', async () => !(await visible()));
});
