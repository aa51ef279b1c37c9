// A page whose web process ends takes nothing the user typed with it: the app loads the page
// again, the task drawer's edits are saved, and the quick capture's line is offered again.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';

import { launch, closeAfter } from '../lib/app.mjs';
import { KEY, ui } from '../lib/ui.mjs';
import { until } from '../lib/wait.mjs';

let app;
let u;
let seenBefore = null;
const made = [];
const suffix = Math.random().toString(36).slice(2, 7);

/** The app's web processes (the page windows share one), by their command lines. */
function webProcesses(appPid) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const ppid = Number(readFileSync(`/proc/${entry}/stat`, 'utf8').replace(/^.*\) /s, '').split(' ')[1]);
      if (ppid === appPid && readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes('WebKitWebProcess')) found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

/** Ends the pages' web processes at once, as a crash would; answers once the page is back. */
async function crashThePage() {
  const before = webProcesses(app.pid());
  assert.ok(before.length > 0, 'the page windows have a web process');
  for (const pid of before) process.kill(pid, 'SIGKILL');
  await until('a new web process', () => webProcesses(app.pid()).some((p) => !before.includes(p)), 30000);
  // The driver gave up its session with the page; the app's window is still there.
  await app.reconnect();
  u = ui(app);
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
}

before(async () => {
  app = await launch({ keepLog: true });
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  seenBefore = await u.skipTutorials('today');
});

after(() =>
  closeAfter(app, async () => {
    if (app) {
      for (const id of made) await app.invoke('delete_task', { id });
      await u.restoreTutorials(seenBefore);
    }
  }),
);

describe('a page that goes away', { concurrency: false }, () => {
  test("the drawer's typed edits are saved once the page is back, and the end is logged", async () => {
    const projects = await u.invokeOk('list_projects', { includeArchived: false });
    const t = await u.invokeOk('create_task', { input: { project_id: projects[0].id, title: `Crash ${suffix}`, scheduled_for_date: 'today' } });
    made.push(t.id);
    await u.show('today');
    const row = `[data-testid=task-row][data-title="Crash ${suffix}"]`;
    await u.click(`${row} [data-testid=task-title]`);
    await u.find('[data-testid=task-detail]');
    await u.type('[data-testid=task-detail] input[aria-label="Title"]', ' kept');
    // Not saved while the drawer is open.
    assert.equal((await u.invokeOk('list_tasks', { filter: { id: t.id } }))[0].title, `Crash ${suffix}`);

    await crashThePage();
    await until('the edits saved by the page loaded again', async () => (await app.invoke('list_tasks', { filter: { id: t.id } })).ok?.[0]?.title === `Crash ${suffix} kept`, 30000);
    assert.match(app.log(), /web process ended; reloading/);
  });

  test('a quick capture line comes back in the dialog', async () => {
    await u.show('today');
    await u.invokeOk('plugin:event|emit', { event: 'quick:capture', payload: null });
    const field = 'input[placeholder="Type a task and press Enter…"]';
    await u.type(field, `Call back ${suffix}`);
    await crashThePage();
    await u.invokeOk('plugin:event|emit', { event: 'quick:capture', payload: null });
    await u.waitUntil(`return document.querySelector(args[0])?.value === args[1];`, [field, `Call back ${suffix}`], {
      what: 'the line typed before the page went away',
    });
    await u.press(KEY.Escape);
  });
});
