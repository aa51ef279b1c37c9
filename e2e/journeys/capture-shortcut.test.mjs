// The capture-selection shortcut: nothing is grabbed until the user sets one; once set, pressing
// it on the keyboard opens the capture popover with what the clipboard holds.
import { spawnSync } from 'node:child_process';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { launch } from '../lib/app.mjs';
import { holdKeys, shortcutPresses, tapKeys } from '../lib/keys.mjs';
import { until } from '../lib/wait.mjs';

let app;
/** The payloads of "capture:open" heard so far. */
let opened;
const have = (program) => spawnSync('which', [program]).status === 0;

before(async () => {
  app = await launch({ keepLog: true });
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main] [data-screen]');
  // The popover is opened by the key alone here, not by the copy.
  await ok('update_settings', { patch: { 'capture.auto_on_copy': 'false' } });
  opened = await app.hear('capture:open');
});

after(async () => {
  await app?.close();
});

const ok = (cmd, args) => app.ok(cmd, args);

test('the shortcut is stored as set and a bad one is refused', async () => {
  assert.equal(await ok('get_capture_shortcut'), 'CmdOrCtrl+Shift+C');
  await ok('set_capture_shortcut', { accelerator: ' Ctrl+Alt+K ' });
  assert.equal(await ok('get_capture_shortcut'), 'Ctrl+Alt+K');
  const bad = await app.invoke('set_capture_shortcut', { accelerator: 'Ctrl++' });
  assert.equal(bad.err.kind, 'bad_input');
  assert.equal(await ok('get_capture_shortcut'), 'Ctrl+Alt+K');
  await ok('set_capture_shortcut', { accelerator: 'Ctrl+Alt+K' });
});

test('pressing the shortcut opens the popover with the clipboard text', { skip: !have('xdotool') || !have('xclip') }, async () => {
  const copy = spawnSync('xclip', ['-selection', 'clipboard'], { input: '  Call the plumber  ', stdio: ['pipe', 'ignore', 'ignore'] });
  assert.equal(copy.status, 0);
  const press = () => {
    const pressed = spawnSync('xdotool', ['key', 'ctrl+alt+k']);
    assert.equal(pressed.status, 0, String(pressed.stderr));
    return Date.now();
  };
  // With a dozen files running side by side a press can go unheard: it is pressed again while
  // nothing has come for a few seconds.
  let pressedAt = press();
  const texts = await until('capture:open', async () => {
    const o = await opened();
    if (o.length) return o;
    if (Date.now() - pressedAt > 4000) pressedAt = press();
    return null;
  });
  assert.equal(texts[0], 'Call the plumber');
  await ok('hide_capture');
});

test('holding the shortcut down opens the popover once, and a second press opens it again', async () => {
  const grab = '<Control><Alt>k';
  const shown = (await opened()).length;
  const pressed = shortcutPresses(app, grab).length;
  const held = await holdKeys('ctrl+alt+k', 5);
  const again = await tapKeys('ctrl+alt+k');
  await until('the second press acted on', () => shortcutPresses(app, grab).includes(again.down));
  assert.deepEqual(shortcutPresses(app, grab).slice(pressed), [held.down, again.down], `repeats at ${held.repeats}`);
  await until('two more "capture:open"', async () => (await opened()).length >= shown + 2);
  await app.settle();
  assert.equal((await opened()).length, shown + 2);
  await ok('hide_capture');
});
