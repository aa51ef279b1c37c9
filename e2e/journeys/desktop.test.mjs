// The app on the desktop: the global shortcuts pressed on the keyboard, the system screen's live
// figures, and the tray icon as a panel sees it (its menu worked over D-Bus), down to closing the
// window into the tray and quitting from the menu.
import { spawnSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { launch } from '../lib/app.mjs';
import { startDesktopStub } from '../lib/desktop.mjs';
import { holdKeys, shortcutPresses, tapKeys } from '../lib/keys.mjs';
import { ui } from '../lib/ui.mjs';
import { until } from '../lib/wait.mjs';

let app;
let u;
let stub;
let quit = false;
const created = [];

const ok = (cmd, args) => u.invokeOk(cmd, args);
const layout = () => stub.layout();
const click = (label) => stub.click(label);
const mainVisible = () => stub.ask('visible Quillo', 'visible');

// Today's first open task, which a started Jolt must be on (a Jolt counts down from an estimate).
async function freshTodayTask(title) {
  for (const t of await ok('list_tasks', { filter: { date: 'today' } })) {
    if (t.status === 'todo' || t.status === 'in_progress') await ok('update_task', { id: t.id, patch: { status: 'skipped' } });
  }
  const inbox = (await ok('list_projects', { includeArchived: false })).find((p) => p.name === 'Inbox');
  const task = await ok('create_task', { input: { project_id: inbox.id, title, estimated_minutes: 25, scheduled_for_date: 'today' } });
  created.push(task.id);
  return task;
}

async function endJolt() {
  await ok('stop_timer');
  await ok('exit_compact_mode');
}

before(async () => {
  stub = startDesktopStub();
  await stub.next('ready');
  app = await launch({ keepLog: true });
  u = ui(app);
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main] [data-screen]');
  // The keys are grabbed once the window has painted its first screen.
  await until('the global shortcuts', () => app.log().includes('shortcuts registered'));
});

after(async () => {
  if (!quit) {
    for (const id of created) await app?.invoke('delete_task', { id });
    await app?.close();
  } else {
    await app?.close().catch(() => {});
  }
  stub?.child.kill();
});

describe('global shortcuts', () => {
  test('Super+Shift+B starts a Jolt on the first open task of Today', async () => {
    const task = await freshTodayTask('Shortcut-started outline');
    const pressed = spawnSync('xdotool', ['key', 'super+shift+b']);
    assert.equal(pressed.status, 0, String(pressed.stderr));
    const session = await until('the Jolt', async () => {
      const s = await ok('get_current_session');
      return s && s.task_id === task.id ? s : null;
    });
    assert.equal(session.mode, 'count_up');
    await endJolt();
  });

  test('Super+Shift+N opens quick capture', async () => {
    assert.equal(spawnSync('xdotool', ['key', 'super+shift+n']).status, 0);
    await u.waitUntil(`return !!document.querySelector('[role=dialog]');`, [], { what: 'the quick-capture dialog' });
    await u.press('\uE00C');
  });

  // Held through the keyboard's auto-repeat, then pressed once more: the app acts for the hold and
  // for the press, and for nothing the repeats in between sent it.
  async function holdThenPress(keys, grab, event) {
    const heard = await app.hear(event);
    const before = shortcutPresses(app, grab).length;
    const held = await holdKeys(keys, 5);
    const again = await tapKeys(keys);
    await until('the second press acted on', () => shortcutPresses(app, grab).includes(again.down));
    assert.deepEqual(shortcutPresses(app, grab).slice(before), [held.down, again.down], `repeats at ${held.repeats}`);
    await until(`two "${event}"`, async () => (await heard()).length >= 2);
    await app.settle();
    assert.equal((await heard()).length, 2);
  }

  test('Super+Shift+B held down starts one Jolt, and a second press acts again', async () => {
    const task = await freshTodayTask('Held-key outline');
    try {
      await holdThenPress('super+shift+b', '<Shift><Super>b', 'tray:start_blitz');
      // The page starts the Jolt once it has read Today's list, after the event.
      await until('the Jolt', async () => (await ok('get_current_session'))?.task_id === task.id);
    } finally {
      await endJolt();
    }
  });

  test('Super+Shift+N held down opens quick capture once, and a second press acts again', async () => {
    try {
      await holdThenPress('super+shift+n', '<Shift><Super>n', 'quick:capture');
      await u.waitUntil(`return document.querySelectorAll('[role=dialog]').length === 1;`, [], { what: 'one quick-capture dialog' });
    } finally {
      // Closed in any case: the tests after need the screens, not the dialog.
      await u.press('\uE00C');
    }
  });
});

describe('system screen', () => {
  test('shows figures that change between polls', async () => {
    await u.navigate('system');
    await u.find('[data-screen=system] [data-card=CPU]');
    await u.clickText('[data-screen=system] button', '1s');
    const figures = () =>
      app.session.execute(`return document.querySelector('[data-screen=system] .grid')?.innerText ?? null;`);
    const first = await until('the figures', figures);
    assert.match(first, /Overall\s*\n?\s*\d+%/);
    assert.match(first, /RAM\s*\n?\s*\d+% · /);
    await until('a new reading', async () => {
      const now = await figures();
      return now && now !== first;
    }, 20000);
    await app.screenshot('system-screen');
    await u.navigate('coffee');
    await u.find('[data-screen=coffee] [data-card=jiggler]');
    await app.screenshot('coffee-screen');
    await u.navigate('dashboard');
  });
});

describe('tray', () => {
  test('the icon is on the bus with its menu of figures and actions', async () => {
    const registered = await stub.next('registered');
    assert.ok(registered.registered.service);
    const item = await stub.ask('item', 'item');
    assert.equal(item.id, 'co.vem.corvel');
    assert.equal(item.status, 'Active');
    assert.equal(item.icon, 'co.vem.corvel-tray-symbolic');
    assert.ok(item.menu);

    const entries = await layout();
    assert.deepEqual(
      entries.map((e) => (e.type === 'separator' ? '---' : e.label.trimEnd())),
      ['CPU …', 'RAM …', 'Disk …', 'Top: …', '---', 'Open Quillo', 'Start Jolt', 'Pause / Resume current task', '---', 'Quit Quillo'],
    );
    assert.deepEqual(entries.slice(0, 4).map((e) => e.enabled), [false, false, false, false]);
    assert.deepEqual(entries.slice(5).filter((e) => e.type !== 'separator').map((e) => e.enabled), [true, true, true, true]);
    // A panel that lays the menu out as it opens, before the first figures, has room for the widest.
    const width = (text) => stub.ask(`width ${JSON.stringify(text)}`, 'width');
    const widest = await width('Disk 0000 MB / 0000 MB (000%)');
    for (const e of entries.slice(0, 4)) assert.ok((await width(e.label)) >= widest, `"${e.label}"`);
  });

  // As xfce4-panel does, the stand-in panel keeps the width it laid out as the menu opened.
  test('opening the menu fills in the figures, each in the width the menu opened with', async () => {
    await stub.ask('open', 'done');
    const filled = await until('the figures', async () => {
      const entries = await layout();
      return /^CPU \d+%$/.test(entries[0].label.trimEnd()) ? entries : null;
    });
    assert.match(filled[1].label.trimEnd(), /^RAM .+ \/ .+ \(\d+%\)$/);
    assert.match(filled[2].label.trimEnd(), /^Disk /);
    assert.match(filled[3].label.trimEnd(), /^Top: \u2068.*\u2069 \d+%$/);
    assert.deepEqual((await stub.ask('laidout', 'laidout')).cut, []);
    await stub.ask('close', 'done');
  });

  test('Start Jolt and Pause / Resume work the running Jolt', async () => {
    const task = await freshTodayTask('Tray-started outline');
    await click('Start Jolt');
    await until('the Jolt', async () => (await ok('get_current_session'))?.task_id === task.id);
    await click('Pause / Resume current task');
    await until('the pause', async () => (await ok('get_current_session'))?.paused === true);
    await click('Pause / Resume current task');
    await until('the resume', async () => (await ok('get_current_session'))?.paused === false);
    await endJolt();
  });

  test('closing the window hides it into the tray, and Open brings it back', async () => {
    assert.equal(await mainVisible(), true);
    await stub.ask('wmclose Quillo', 'done');
    await until('the window to hide', async () => (await mainVisible()) === false);
    assert.equal(await stub.ask('alive', 'alive'), true);
    await click('Open Quillo');
    await until('the window to come back', mainVisible);
  });

  test('Quit ends the program', async () => {
    for (const id of created.splice(0)) await ok('delete_task', { id });
    await click('Quit Quillo');
    quit = true;
    await until('the program to end', async () => (await stub.ask('alive', 'alive')) === false);
  });
});
