// Copying text anywhere on the desktop opens the capture popover with it, once per new text;
// text the app copied itself never does.
import { spawnSync } from 'node:child_process';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { launch } from '../lib/app.mjs';
import { until } from '../lib/wait.mjs';

let app;
/** The payloads of "capture:open" heard so far. */
let opened;
const have = (program) => spawnSync('which', [program]).status === 0;

before(async () => {
  app = await launch({ keepLog: true });
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main] [data-screen]');
  opened = await app.hear('capture:open');
});

after(async () => {
  await app?.close();
});

const ok = (cmd, args) => app.ok(cmd, args);
const copy = (text) => {
  const r = spawnSync('xclip', ['-selection', 'clipboard'], { input: text, stdio: ['pipe', 'ignore', 'ignore'] });
  assert.equal(r.status, 0);
};
// Copies `text` and stays until the app's watcher has read it `reads` times: the sign that it has
// looked at the text (it reads the clipboard once each time it changes hands).
const copyReadBy = (text, reads) => {
  const r = spawnSync('xclip', ['-selection', 'clipboard', '-quiet', '-loops', String(reads)], {
    input: text,
    stdio: ['pipe', 'ignore', 'ignore'],
    timeout: 15000,
  });
  assert.equal(r.status, 0, `the watcher read ${JSON.stringify(text)} ${reads} times (${r.error ?? r.signal ?? r.status})`);
};
// Turns the watcher's switch and waits for the pass that sees it, by the line it logs.
const switchLines = (on) => app.log().split(`capture watcher: setting state enabled=${on}`).length - 1;
const watcherPass = async (on) => {
  const seen = switchLines(on);
  await ok('update_settings', { patch: { 'capture.auto_on_copy': String(on) } });
  await until(`the watcher's pass with its switch ${on ? 'on' : 'off'}`, () => switchLines(on) > seen);
};
const popoverVisible = () => app.invoke('plugin:window|is_visible', { label: 'capture' }).then((r) => r.ok);

test('a new copy opens the popover with the trimmed text, and the same text copied again does not', { skip: !have('xclip') }, async () => {
  copy('  Buy stamps for the letters \n');
  const first = await until('capture:open', async () => ((await opened()).length ? await opened() : null));
  assert.deepEqual(first, ['Buy stamps for the letters']);
  await until('the popover', popoverVisible);

  await ok('hide_capture');
  await until('the popover to hide', async () => !(await popoverVisible()));
  copyReadBy('  Buy stamps for the letters \n', 1);
  assert.equal((await opened()).length, 1);

  // A popover for the text read again would have come before this one.
  copy('Return the library books');
  await until('the second text', async () => (await opened()).length >= 2);
  assert.deepEqual(await opened(), ['Buy stamps for the letters', 'Return the library books']);
  await ok('hide_capture');
});

test('text the app copied itself does not open the popover', { skip: !have('xclip') }, async () => {
  const before = (await opened()).length;
  // A page may copy only on the user's click: a button of the test's own, clicked through the driver.
  await app.session.execute(
    `const b = document.createElement('button');
     b.id = 'test-copy';
     b.textContent = 'copy';
     b.style.cssText = 'position:fixed;top:0;left:0;z-index:99999';
     b.onclick = () => navigator.clipboard.writeText('Copied inside the app').then(() => (b.dataset.done = 'yes'), (e) => (b.dataset.done = String(e)));
     document.body.appendChild(b);`,
  );
  const button = await app.session.findElement('#test-copy');
  await app.session.cmd('POST', `/element/${button}/click`, {});
  const written = await until('the copy', () => app.session.execute(`return document.querySelector('#test-copy').dataset.done;`));
  assert.equal(written, 'yes');
  const pasted = spawnSync('xclip', ['-selection', 'clipboard', '-o'], { encoding: 'utf8' });
  assert.equal(pasted.stdout, 'Copied inside the app');
  // The app reads its own clipboard without a request another program could count. The watcher
  // says in its log when it finds its switch turned, at the start of a pass and before it reads:
  // off then on, and the pass that says "on" reads the app's text (the clipboard changed hands
  // since its last read); off again, and that pass has ended, popover and all.
  for (const on of [false, true, false]) await watcherPass(on);
  assert.equal((await opened()).length, before);
  await watcherPass(true);
  await app.session.execute(`document.querySelector('#test-copy').remove();`);
  // The next outside copy still does, and a popover for the app's own text would have come before.
  copy('From another program');
  await until('the outside copy', async () => (await opened()).length >= before + 1);
  assert.deepEqual((await opened()).slice(before), ['From another program']);
  await ok('hide_capture');
});
