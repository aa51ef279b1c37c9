// Jolts as a person runs them: started by the page's answer to the tray's start event, watched in
// the compact view and the session bar, paused and resumed, carried over a restart, stopped into
// the day's statistics; and the window's trip to compact mode and back.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { launch } from '../lib/app.mjs';
import { ui } from '../lib/ui.mjs';
import { until } from '../lib/wait.mjs';

let app;
let taskId;
const TITLE = 'Outline the Jolt checklist';

const find = (xpath) =>
  app.session.cmd('POST', '/element', { using: 'xpath', value: xpath }).then((v) => Object.values(v)[0]);
const waitX = (xpath, timeoutMs) =>
  until(xpath, () => find(xpath).catch((e) => (e.error === 'no such element' ? null : Promise.reject(e))), timeoutMs);
// An element removed while it is being found reads as stale: look again.
const gone = (xpath) =>
  until(`${xpath} to go`, () =>
    find(xpath).then(
      () => false,
      (e) => (e.error === 'no such element' ? true : e.error === 'stale element reference' ? false : Promise.reject(e)),
    ),
  );
// The session bar re-renders every tick, so a found element can go stale before the click lands.
const click = async (xpath) => {
  for (let attempt = 0; ; attempt++) {
    try {
      return await app.session.cmd('POST', `/element/${await waitX(xpath)}/click`, {});
    } catch (e) {
      if (e.error !== 'stale element reference' || attempt >= 20) throw e;
    }
  }
};
const button = (label) => `//button[normalize-space(.)='${label}' or @aria-label='${label}']`;
const inBar = (label) => `//*[@data-testid='session-bar']${button(label)}`;
const textOf = (css) =>
  app.session.execute(`const e = document.querySelector(arguments[0]); return e ? e.innerText : null;`, css);
const windowMode = () =>
  app.session.execute(`const e = document.querySelector('[data-window-mode]'); return e && e.getAttribute('data-window-mode');`);
const ok = (cmd, args) => app.ok(cmd, args);
const rect = () => app.session.windowRect();

// The clock in the session bar: its last text run that looks like m:ss.
const barClock = () =>
  app.session.execute(`
    const bar = document.querySelector('[data-testid=session-bar]');
    const spans = bar ? [...bar.querySelectorAll('span')].filter((s) => /^\\d+:\\d\\d(:\\d\\d)?$/.test(s.innerText)) : [];
    return spans.length ? spans[spans.length - 1].innerText : null;`);
const clockChanges = async (read, what) => {
  const first = await until(`${what} to show`, read);
  return until(`${what} to tick`, async () => {
    const now = await read();
    return now && now !== first ? now : null;
  });
};

async function start() {
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main] [data-screen]');
}

before(start);
after(async () => {
  await app?.close();
});

describe('compact mode', () => {
  test('entering and leaving puts the window back where and as big as it was', async () => {
    await app.session.cmd('POST', '/window/rect', { x: 140, y: 70, width: 1180, height: 760 });
    const normal = await until('the window to settle', async () => {
      const r = await rect();
      return r.width === 1180 && r.x === 140 ? r : null;
    });
    for (let round = 0; round < 2; round++) {
      await ok('enter_compact_mode');
      const compact = await until('the compact column', async () => {
        const r = await rect();
        return r.width === 320 && r.height === 720 ? r : null;
      });
      assert.deepEqual({ x: compact.x, y: compact.y }, { x: 24, y: 60 });
      await waitX(`//*[@data-testid='mini-view']`);
      assert.equal(await ok('get_window_mode'), 'compact');

      await click(button('Home'));
      // The size and the place come back as two steps of the window system: wait for both.
      const back = await until('the normal window', async () => {
        const r = await rect();
        return r.width !== 320 && (r.x !== compact.x || r.y !== compact.y) ? r : null;
      });
      assert.deepEqual(back, normal, `round ${round + 1}`);
      await until('the normal layout', async () => (await windowMode()) === 'normal');
      assert.equal(await ok('get_window_mode'), 'normal');
    }
    const settings = await ok('get_settings');
    assert.deepEqual(
      ['window.normal_x', 'window.normal_y', 'window.normal_w', 'window.normal_h'].map((k) => settings[k]),
      ['140', '70', '1180', '760'],
    );
  });
});

describe('a Jolt', () => {
  test('starts on today\'s task when the page hears "tray:start_blitz", and ticks in the compact view, then in the session bar', async () => {
    const inbox = (await ok('list_projects', { includeArchived: false })).find((p) => p.name === 'Inbox');
    const task = await ok('create_task', {
      input: { project_id: inbox.id, title: TITLE, estimated_minutes: 30, scheduled_for_date: 'today' },
    });
    taskId = task.id;

    await ok('plugin:event|emit', { event: 'tray:start_blitz', payload: null });
    await until('compact mode', async () => (await windowMode()) === 'compact');
    await waitX(`//*[@data-testid='mini-active-card'][contains(., '${TITLE}')]`);
    // A count-up Jolt counts down from the task's 30-minute estimate.
    const compactClock = await clockChanges(() => textOf('[data-testid=mini-active-card] [data-testid=mini-clock]'), 'the compact clock');
    assert.match(compactClock, /^29:\d\d$/);
    const session = await ok('get_current_session');
    assert.equal(session.task_id, taskId);
    assert.equal(session.mode, 'count_up');

    await click(button('Home'));
    await waitX(`//*[@data-testid='session-bar']//*[normalize-space(.)='Jolt active']`);
    await waitX(`//*[@data-testid='session-bar']//*[normalize-space(.)='${TITLE}']`);
    assert.match(await clockChanges(barClock, 'the session bar clock'), /^29:\d\d$/);
  });

  test('pauses and resumes from the session bar', async () => {
    await click(inBar('Pause'));
    await waitX(inBar('Resume'));
    await waitX(`//*[@data-testid='session-bar']//*[normalize-space(.)='Jolt paused']`);
    assert.equal((await ok('get_current_session')).paused, true);
    // The pause counts from the first paused tick.
    const ticks = await app.hear('timer:tick');
    await until('a paused tick', async () => (await ticks()).some((t) => t.paused === true));
    const held = await barClock();
    const elapsed = (await ok('get_current_session')).elapsed_seconds;
    // A minute held: its sixty ticks come, all paused, and the clock stays.
    const heard = (await ticks()).length;
    app.skipTimerMinute();
    await until('a minute of paused ticks', async () => (await ticks()).length >= heard + 60);
    assert.ok((await ticks()).slice(heard).every((t) => t.paused === true && t.elapsed_seconds === elapsed));
    await app.settle();
    assert.equal(await barClock(), held);
    assert.equal((await ok('get_current_session')).elapsed_seconds, elapsed);

    await click(inBar('Resume'));
    await waitX(inBar('Pause'));
    await waitX(`//*[@data-testid='session-bar']//*[normalize-space(.)='Jolt active']`);
    assert.equal((await ok('get_current_session')).paused, false);
    await clockChanges(barClock, 'the resumed clock');
  });

  test('is running again after the app restarts', async () => {
    const before = await ok('get_current_session');
    await app.close();
    await start();
    // Restored before the first command is served.
    const restored = await ok('get_current_session');
    assert.equal(restored.task_id, taskId);
    assert.equal(restored.paused, false);
    assert.ok(restored.elapsed_seconds >= before.elapsed_seconds, JSON.stringify({ before, restored }));

    // The compact view lists today's tasks around the running one.
    await ok('enter_compact_mode');
    await waitX(`//*[@data-testid='mini-active-card'][contains(., '${TITLE}')]`);
    await clockChanges(() => textOf('[data-testid=mini-active-card] [data-testid=mini-clock]'), 'the restored clock');
    await click(button('Home'));
    await waitX(`//*[@data-testid='session-bar']//*[normalize-space(.)='${TITLE}']`);
  });

  test('stops into the focus minutes of the day', async () => {
    // Statistics count whole minutes: a minute passes at once, and the Jolt counts it.
    app.skipTimerMinute();
    await until('a minute of focus', async () => (await ok('get_current_session')).elapsed_seconds >= 62, 60000);
    await click(inBar('Stop session'));
    await gone(`//*[@data-testid='session-bar']//*[normalize-space(.)='Jolt active']`);
    assert.equal(await ok('get_current_session'), null);

    const stats = await ok('get_daily_stats', { date: null });
    assert.ok(stats.focus_minutes >= 1, JSON.stringify(stats));
    const task = (await ok('list_tasks', { filter: {} })).find((t) => t.id === taskId);
    assert.ok(task.actual_seconds >= 62, JSON.stringify(task));
    assert.equal(task.status, 'in_progress');
  });
});

describe('back from the compact window', () => {
  test("Today's long list fills the window again at once", async () => {
    const u = ui(app);
    await u.skipTutorials('today');
    const inbox = (await ok('list_projects', { includeArchived: false })).find((p) => p.name === 'Inbox');
    for (let i = 0; i < 40; i++) await ok('create_task', { input: { project_id: inbox.id, title: `Row ${i}`, scheduled_for_date: 'today' } });
    await u.show('today');
    await ok('enter_compact_mode');
    await waitX(`//*[@data-testid='mini-view']`);
    await click(button('Home'));
    await until('the normal layout', async () => (await windowMode()) === 'normal');
    await until('the window at its normal size', async () => (await rect()).width > 320);
    // No scroll: the rows mounted reach the bottom of the main area.
    await until('the rows to reach the bottom of the window', () =>
      app.session.execute(`
        const main = document.querySelector('main');
        const rows = [...document.querySelectorAll('[data-testid=task-list] > [data-index]')];
        const last = rows.at(-1);
        return main && last && main.scrollTop === 0 && last.getBoundingClientRect().bottom >= main.getBoundingClientRect().bottom;`),
    );
  });
});
