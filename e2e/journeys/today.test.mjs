// The day plan as a person uses it: the Today list, the task drawer, snoozing, sub-tasks,
// pinning, drag to reorder, the projects dashboard, and how fast a big list appears.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { launch } from '../lib/app.mjs';
import { appNow, dayText, daysFromNow, today } from '../lib/days.mjs';
import { KEY, ui } from '../lib/ui.mjs';

const screensDir = process.env.QUILLO_SCREENS_DIR ?? '';

let app;
let u;
let inbox;
let client;


const row = (title) => `[data-testid=task-row][data-title="${title}"]`;

async function reloadPage() {
  await app.session.reload();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
}

/** Shows a screen and waits until it has faded in, as a person waits to see it. */
const show = (kind, path) => u.show(kind, path);

const openToday = () => show('today');

/**
 * Picks a project filter once the last drop has settled. The drag library swallows clicks for
 * a moment after a drop, longer on a busy machine, so a click that changed nothing is repeated.
 */
async function filterBy(name, rows) {
  await u.waitUntil(`return document.querySelector('[data-testid=task-list]')?.dataset.pending === undefined;`, [], { what: 'the drop settled' });
  const shows = `return document.querySelectorAll('[data-testid=task-list] > [data-index] > [data-testid=task-row]').length === args[0];`;
  for (let attempt = 1; ; attempt++) {
    await u.clickText('[aria-label="Filter by project"] button', name);
    try {
      await u.waitUntil(shows, [rows], { timeoutMs: 3000, what: `${rows} rows with the filter ${name}` });
      return;
    } catch (e) {
      if (attempt === 3) throw e;
    }
  }
}

async function task(id) {
  const all = await u.invokeOk('list_tasks', { filter: { include_archived: true } });
  return all.find((t) => t.id === id);
}

async function taskByTitle(title) {
  const all = await u.invokeOk('list_tasks', { filter: { include_archived: true } });
  return all.find((t) => t.title === title);
}

async function saveScreen(name) {
  // Screens fade in when shown, and hovered rows change their colours.
  await u.still(`the page to be still for ${name}`);
  const file = await app.screenshot(name);
  if (screensDir) {
    mkdirSync(screensDir, { recursive: true });
    copyFileSync(file, join(screensDir, `${name}.png`));
  }
}

before(async () => {
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  [inbox] = await u.invokeOk('list_projects', { includeArchived: false });
  client = await u.invokeOk('create_project', { input: { name: 'Client work' } });
  // Projects made behind the page's back show after a reload, as after a restart.
  await reloadPage();
});
after(async () => {
  await app?.close();
});

// One journey after another: they share the window.
describe('the day plan', { concurrency: false }, () => {
  describe('Today', () => {
    test('the tutorial opens once on the first visit', async () => {
      await openToday();
      await u.find('[data-testid=tutorial]');
      for (let i = 0; i < 4; i++) await u.clickText('[data-testid=tutorial] button', 'Next');
      await u.clickText('[data-testid=tutorial] button', 'Got it');
      await u.waitUntil(`return document.querySelector('[data-testid=tutorial]') === null;`);
      assert.equal(await app.session.execute(`return localStorage.getItem('tutorial.seen.v1');`), '{"today":true}');

      await show('dashboard');
      await openToday();
      // The tutorial opens 350 ms after its screen: a timer of that length set in the page after the
      // screen showed fires after the tutorial's, and a frame later it would be drawn.
      await app.session.executeAsync('const done = arguments[0]; setTimeout(() => requestAnimationFrame(() => done()), 350);');
      assert.equal(await app.session.execute(`return document.querySelector('[data-testid=tutorial]') === null;`), true);
    });

    test('add a task, set its estimate and deadline in the drawer, then snooze it out of today', async () => {
      await openToday();
      await u.type('[data-testid=inline-adder] input', 'Write the quarterly report');
      await u.press(KEY.Enter);
      await u.find(row('Write the quarterly report'));
      const added = await taskByTitle('Write the quarterly report');
      assert.equal(added.scheduled_for_date, today());

      await u.click(`${row('Write the quarterly report')} [data-testid=task-title]`);
      await u.find('[data-testid=task-detail]');
      await u.type('[data-testid=task-detail] input[aria-label="Estimate (min)"]', '45', { clear: true });

      // Deadline: five days ahead, at the picker's default time of 12:00.
      const due = daysFromNow(5);
      await u.clickText('[data-testid=task-detail] button', 'Pick date & time');
      if (due.getMonth() !== appNow().getMonth()) await u.click('button[aria-label^="Go to the Next Month"]');
      await u.click(`td[data-day="${dayText(due)}"] button`);
      await u.press(KEY.Escape);
      await u.waitUntil(`return document.querySelector('td[data-day]') === null;`);
      await u.clickText('[data-testid=task-detail] button', 'Save');
      await u.waitUntil(`return document.querySelector('[data-testid=task-detail]') === null;`);

      const saved = await task(added.id);
      assert.equal(saved.estimated_minutes, 45);
      const deadline = new Date(saved.deadline_at);
      assert.match(saved.deadline_at, /\+00:00$/);
      assert.equal(dayText(deadline), dayText(due));
      assert.equal(deadline.getHours(), 12);
      await u.waitUntil(`return document.querySelector(args[0])?.textContent.includes('45m');`, [row('Write the quarterly report')]);

      // Snooze from the row's menu: type the day in words, preview it, press Enter.
      await u.hover(row('Write the quarterly report'));
      await u.click(`${row('Write the quarterly report')} button[aria-label^=More]`);
      await u.clickText('[role=menuitem]', 'Snooze…');
      await u.find('[data-testid=snooze-popover] input');
      await u.type('[data-testid=snooze-popover] input', 'in 3 days', { clear: true });
      const preview = await app.session.execute(`return document.querySelector('[data-testid=snooze-preview]').textContent;`);
      assert.match(preview, /^→ \w{3}, \w{3} \d{1,2}$/);
      await u.press(KEY.Enter);
      await u.waitUntil(`return document.querySelector(args[0]) === null;`, [row('Write the quarterly report')]);
      assert.equal((await task(added.id)).scheduled_for_date, dayText(daysFromNow(3)));
    });

    test('a misspelt day cannot be snoozed to', async () => {
      const t = await u.invokeOk('create_task', { input: { project_id: inbox.id, title: 'Renew passport', scheduled_for_date: 'today' } });
      await openToday();
      await u.hover(row('Renew passport'));
      await u.click(`${row('Renew passport')} button[aria-label^=More]`);
      await u.clickText('[role=menuitem]', 'Snooze…');
      await u.type('[data-testid=snooze-popover] input', 'tomorow', { clear: true });
      assert.equal(await app.session.execute(`return document.querySelector('[data-testid=snooze-preview]').textContent.trim();`), 'no date matched');
      assert.equal(
        await app.session.execute(`return [...document.querySelectorAll('[data-testid=snooze-popover] button')].find((b) => b.textContent === 'Snooze').disabled;`),
        true,
      );
      await u.press(KEY.Enter);
      await u.press(KEY.Escape);
      await u.waitUntil(`return document.querySelector('[data-testid=snooze-popover]') === null;`);
      assert.equal((await task(t.id)).scheduled_for_date, today());
      await u.invokeOk('delete_task', { id: t.id });
    });

    test('sub-tasks added in the drawer show as a count on the row', async () => {
      await u.invokeOk('create_task', { input: { project_id: inbox.id, title: 'Plan the offsite', scheduled_for_date: 'today' } });
      await openToday();
      await u.click(`${row('Plan the offsite')} [data-testid=task-title]`);
      for (const title of ['Book a venue', 'Send the invites']) {
        await u.type('[data-testid=task-detail] input[aria-label="Add subtask"]', title);
        await u.press(KEY.Enter);
        await u.waitUntil(`return [...document.querySelectorAll('[data-testid=subtasks] li')].some((li) => li.textContent.includes(args[0]));`, [title]);
      }
      await u.click('[data-testid=subtasks] li button[aria-label="Mark done"]');
      await u.waitUntil(`return document.querySelector('[data-testid=subtasks] li button[aria-label=Done]') !== null;`);
      await u.press(KEY.Escape);
      await u.waitUntil(`return document.querySelector('[data-testid=task-detail]') === null;`);

      await u.waitUntil(`return document.querySelector(args[0] + ' [data-testid=child-count]')?.textContent === '1/2';`, [row('Plan the offsite')]);
      await u.click(`${row('Plan the offsite')} button[aria-label^="Expand the sub-tasks"]`);
      await u.waitUntil(`return document.querySelectorAll('[data-testid=subtask-list] [data-testid=task-row]').length === 2;`);
      // Sub-tasks are not rows of the day list itself.
      assert.equal((await u.rowTitles()).filter((t) => t === 'Book a venue').length, 0);
    });

    test('a pinned task goes to the top', async () => {
      await u.invokeOk('create_task', { input: { project_id: inbox.id, title: 'Call the bank', scheduled_for_date: 'today' } });
      await openToday();
      await u.find(row('Call the bank'));
      assert.notEqual((await u.rowTitles())[0], 'Call the bank');
      await u.hover(row('Call the bank'));
      await u.click(`${row('Call the bank')} button[title^=Pin]`);
      await u.waitUntil(`return document.querySelector('[data-testid=task-list] [data-testid=task-row] [data-testid=task-title]')?.textContent === 'Call the bank';`);
      assert.ok(await app.session.execute(`return document.querySelector(arguments[0]) !== null;`, `${row('Call the bank')} button[title^=Unpin]`));
      await u.click(`${row('Call the bank')} button[title^=Unpin]`);
      await u.waitUntil(`return document.querySelector('[data-testid=task-list] [data-testid=task-row] [data-testid=task-title]')?.textContent !== 'Call the bank';`);
    });

    test('dragging a row reorders the day, also in a filtered list, and the order survives a reload', async () => {
      // A day of its own for this test: everything else moves to tomorrow.
      for (const t of await u.invokeOk('list_tasks', { filter: { date: 'today' } })) {
        await u.invokeOk('update_task', { id: t.id, patch: { scheduled_for_date: dayText(daysFromNow(1)) } });
      }
      const names = ['Alpha', 'Bravo', 'Charlie', 'Delta', 'Echo'];
      for (const [i, title] of names.entries()) {
        await u.invokeOk('create_task', { input: { project_id: i % 2 ? client.id : inbox.id, title, scheduled_for_date: 'today' } });
      }
      // A sub-task of Alpha sits in the same day list without being a row.
      const alpha = await taskByTitle('Alpha');
      await u.invokeOk('create_task', { input: { project_id: inbox.id, title: 'Alpha step', parent_task_id: alpha.id, scheduled_for_date: 'today' } });
      await openToday();
      await u.waitUntil(`return document.querySelectorAll('[data-testid=task-list] > [data-index] > [data-testid=task-row]').length === 5;`);
      assert.deepEqual(await u.rowTitles(), names);

      // Echo onto Alpha (upwards) by pointer.
      await u.hover(row('Echo'));
      await u.drag(`${row('Echo')} [data-testid=drag-handle]`, row('Alpha'), { dy: -10, over: '"Echo" is over position 1 of Today.' });
      await u.waitUntil(`return document.querySelector('[data-testid=task-list] [data-testid=task-row]')?.dataset.title === 'Echo';`, [], { what: 'Echo first after the drag' });
      const afterDrag = ['Echo', 'Alpha', 'Bravo', 'Charlie', 'Delta'];
      await u.waitUntil(`return JSON.stringify([...document.querySelectorAll('[data-testid=task-list] > [data-index] > [data-testid=task-row]')].map((r) => r.dataset.title)) === args[0];`, [JSON.stringify(afterDrag)]);

      // Only Inbox rows shown (Echo, Alpha, Charlie): Alpha below Charlie.
      await filterBy('Inbox', 3);
      await u.hover(row('Alpha'));
      await u.drag(`${row('Alpha')} [data-testid=drag-handle]`, row('Charlie'), { dy: 10, over: '"Alpha" is over position 3 of Today.' });
      await u.waitUntil(`return JSON.stringify([...document.querySelectorAll('[data-testid=task-list] > [data-index] > [data-testid=task-row]')].map((r) => r.dataset.title)) === args[0];`, [
        JSON.stringify(['Echo', 'Charlie', 'Alpha']),
      ]);
      await filterBy('All', 5);
      const expected = ['Echo', 'Bravo', 'Charlie', 'Alpha', 'Delta'];
      await u.waitUntil(`return JSON.stringify([...document.querySelectorAll('[data-testid=task-list] > [data-index] > [data-testid=task-row]')].map((r) => r.dataset.title)) === args[0];`, [JSON.stringify(expected)]);

      await reloadPage();
      await openToday();
      await u.waitUntil(`return document.querySelectorAll('[data-testid=task-list] > [data-index] > [data-testid=task-row]').length === 5;`);
      assert.deepEqual(await u.rowTitles(), expected);
    });
  });

  describe('projects dashboard', () => {
    test('shows each project with its pending count and moves a task onto another card', async () => {
      const t = await u.invokeOk('create_task', { input: { project_id: inbox.id, title: 'Move me across', scheduled_for_date: null } });
      await show('dashboard');
      const card = (id) => `[data-testid=project-card][data-project-id="${id}"]`;
      await u.find(card(client.id));
      const pendingOf = async (id) => {
        const all = await u.invokeOk('list_tasks', { filter: { include_archived: false } });
        return all.filter((x) => x.project_id === id && x.status !== 'done' && x.status !== 'archived').length;
      };
      const label = (n) => `${n} pending task${n === 1 ? '' : 's'}`;
      const inboxBefore = await pendingOf(inbox.id);
      const clientBefore = await pendingOf(client.id);
      await u.waitUntil(`return document.querySelector(args[0] + ' [data-testid=pending-count]')?.textContent === args[1];`, [card(inbox.id), label(inboxBefore)]);
      const countOn = (id) => app.session.execute(`return document.querySelector(arguments[0]).textContent;`, `${card(id)} [data-testid=pending-count]`);
      assert.equal(await countOn(client.id), label(clientBefore));

      // The card lists four tasks; make sure ours is among them by putting it first.
      await u.invokeOk('reorder_task', { id: t.id, newPosition: 0, scheduledForDate: null });
      await u.find(`[data-testid=project-task][data-task-id="${t.id}"]`);
      await u.drag(`[data-testid=project-task][data-task-id="${t.id}"]`, card(client.id), { over: '"Move me across" is over Client work.' });
      await u.waitUntil(`return document.querySelector(args[0] + ' [data-testid=pending-count]')?.textContent === args[1];`, [card(client.id), label(clientBefore + 1)]);
      assert.equal((await task(t.id)).project_id, client.id);
      assert.equal(await countOn(inbox.id), label(inboxBefore - 1));
    });
  });

  describe('a full day', () => {
    test('screenshots of Today with about thirty tasks and of the dashboard', async () => {
      const design = await u.invokeOk('create_project', { input: { name: 'Design system', color: '#EC4899' } });
      const home = await u.invokeOk('create_project', { input: { name: 'Home', color: '#F59E0B' } });
      await reloadPage();
      for (const t of await u.invokeOk('list_tasks', { filter: { date: 'today' } })) await u.invokeOk('delete_task', { id: t.id });
      const titles = [
        'Review pull requests #code', 'Prepare the sprint demo', 'Reply to the client brief #client', 'Fix the login redirect bug #code',
        'Draft the newsletter', 'Update the roadmap slides', 'Book dentist appointment #home', 'Pay the electricity bill #home',
        'Sketch the onboarding flow #design', 'Tokens for dark mode #design', 'Interview candidate', 'Write unit tests for billing #code',
        'Call the accountant', 'Clean up the backlog', 'Plan the team offsite', 'Read the research paper',
        'Refactor the settings page #code', 'Send invoice to Acme #client', 'Water the plants #home', 'Icon audit #design',
        'One-on-one notes', 'Groceries for the weekend #home', 'Benchmark the search query #code', 'Review the contract #client',
        'Color contrast check #design', 'Morning run', 'Back up the laptop', 'Renew the domain', 'Prepare quarterly goals', 'Tidy the desk',
      ];
      const projectsCycle = [inbox, client, design, home];
      const created = [];
      for (const [i, title] of titles.entries()) {
        const input = {
          project_id: projectsCycle[i % 4].id,
          title,
          scheduled_for_date: 'today',
          priority: (i % 4) + 1,
          estimated_minutes: [15, 30, 45, 60, 90, null][i % 6],
          deadline_at: i % 7 === 3 ? `${dayText(daysFromNow(i % 2 ? -1 : 2))}T15:30:00+00:00` : null,
          notes: i % 5 === 0 ? 'Some context for this task, with enough words to show in the tooltip.' : null,
        };
        created.push(await u.invokeOk('create_task', { input }));
      }
      await u.invokeOk('pin_task', { id: created[5].id, pinned: true });
      await u.invokeOk('complete_task', { id: created[2].id });
      for (const s of ['Outline', 'Rehearse']) {
        await u.invokeOk('create_task', { input: { project_id: inbox.id, title: s, parent_task_id: created[1].id, scheduled_for_date: 'today' } });
      }
      await openToday();
      await u.waitUntil(`return document.querySelector('[data-testid=task-list]')?.dataset.count === '30' &&
        document.querySelectorAll('[data-testid=task-list] > [data-index] > [data-testid=task-row]').length >= 10;`);
      await app.session.execute(`document.querySelector('main')?.scrollTo(0, 0);`);
      // What the picture shows: a screenful of rows, one under the other without overlapping,
      // their titles legible; the completed task marked done.
      const drawn = await app.session.execute(
        `const rows = [...document.querySelectorAll('[data-testid=task-list] > [data-index] > [data-testid=task-row]')]
           .map((r) => ({ title: r.dataset.title, box: r.getBoundingClientRect() }))
           .filter((r) => r.box.bottom > 0 && r.box.top < innerHeight)
           .sort((a, b) => a.box.top - b.box.top);
         return { titles: rows.map((r) => r.title), apart: rows.every((r, i) => i === 0 || r.box.top >= rows[i - 1].box.bottom - 0.5) };`,
      );
      assert.ok(drawn.titles.length >= 6, JSON.stringify(drawn));
      assert.ok(drawn.apart, 'rows do not overlap');
      for (const t of drawn.titles) assert.ok(titles.includes(t) || ['Outline', 'Rehearse'].includes(t), t);
      await u.find(`${row('Reply to the client brief #client')} button[aria-label$="not done"]`);
      const rowText = await u.legibility(`${row(drawn.titles[0])} [data-testid=task-title]`);
      assert.ok(rowText.contrast >= 4.5, `task titles legible: ${JSON.stringify(rowText)}`);
      await saveScreen('today-30-tasks');
      // Hovered, a row shows its drag handle.
      await u.hover(row('Review pull requests #code'));
      await u.waitUntil(`return getComputedStyle(document.querySelector(args[0])).opacity === '1';`, [`${row('Review pull requests #code')} [data-testid=drag-handle]`], {
        what: 'the hovered row\'s drag handle',
      });
      await saveScreen('today-30-tasks-hover');

      await show('dashboard');
      await u.waitUntil(
        `const names = [...document.querySelectorAll('[data-testid=project-name]')].map((e) => e.textContent);
         return ['Design system', 'Home'].every((n) => names.includes(n));`,
      );
      // Every project has its card, its name legible.
      const cards = await app.session.execute(`return [...document.querySelectorAll('[data-testid=project-card] [data-testid=project-name]')].map((e) => e.textContent);`);
      for (const name of ['Inbox', 'Client work', 'Design system', 'Home']) assert.ok(cards.includes(name), JSON.stringify(cards));
      const cardText = await u.legibility('[data-testid=project-card] [data-testid=project-name]');
      assert.ok(cardText.contrast >= 4.5, `project names legible: ${JSON.stringify(cardText)}`);
      await saveScreen('dashboard');
    });

    test('Today with 2,000 tasks in the database: time from navigation to the rendered list', async () => {
      const existing = (await u.invokeOk('list_tasks', { filter: {} })).length;
      const projects = await u.invokeOk('list_projects', { includeArchived: false });
      // Fill the database up to 2,000 tasks: 300 more today, the rest spread over other days.
      await app.session.setTimeouts({ script: 300000 });
      const added = await app.session.executeAsync(
        `const [projects, total, todayCount, done] = arguments;
         const ipc = window.__QUILLO_IPC__;
         const two = (n) => String(n).padStart(2, '0');
         const day = (n) => { const d = new Date(); d.setDate(d.getDate() + n); return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()); };
         const inputs = [];
         for (let i = 0; i < total; i++) {
           inputs.push({ project_id: projects[i % projects.length], title: 'Generated task ' + i + (i % 9 === 0 ? ' #bulk' : ''),
             scheduled_for_date: i < todayCount ? 'today' : (i % 5 === 0 ? null : day(1 + (i % 30))),
             estimated_minutes: i % 3 === 0 ? 25 : null, priority: 1 + (i % 4) });
         }
         (async () => {
           for (let i = 0; i < inputs.length; i += 50) {
             await Promise.all(inputs.slice(i, i + 50).map((input) => ipc.invoke('create_task', { input })));
           }
           done(inputs.length);
         })().catch((e) => done(String(e)));`,
        projects.map((p) => p.id),
        2000 - existing,
        300,
      );
      await app.session.setTimeouts({ script: 60000 });
      assert.equal(added, 2000 - existing);
      const todayCount = (await u.invokeOk('list_tasks', { filter: { date: 'today' } })).length;

      const measure = (path, expected) =>
        app.session.executeAsync(
          `const [path, expected, done] = arguments;
           const t0 = performance.now();
           let first = null;
           window.dispatchEvent(new CustomEvent('quillo:nav', { detail: { path } }));
           const painted = (f) => requestAnimationFrame(() => requestAnimationFrame(f));
           const check = () => {
             const list = document.querySelector('[data-testid=task-list]');
             const n = list ? list.querySelectorAll(':scope > [data-index] > [data-testid=task-row]').length : 0;
             // The frame that holds the first screenful is painted right after this callback;
             // the rest of the list is mounted as it scrolls into view.
             if (first === null && n >= Math.min(expected, 12) && list.dataset.count === String(expected)) {
               first = performance.now() - t0;
               painted(() => done([first, performance.now() - t0, n]));
             } else requestAnimationFrame(check);
           };
           check();`,
          path,
          expected,
        );
      const timed = async (path, expected) => {
        const runs = [];
        for (let i = 0; i < 3; i++) {
          await show('dashboard');
          await app.settle();
          runs.push((await measure(path, expected)).map(Math.round));
        }
        return runs;
      };
      const report = (label, count, runs) =>
        console.log(
          `today-load: ${label}, ${count} rows of 2000 tasks in the database: navigation to the frame with the first screenful ` +
            `${runs.map((r) => r[0]).join(' / ')} ms, painted ${runs.map((r) => r[1]).join(' / ')} ms, rows mounted ${runs.map((r) => r[2]).join(' / ')}`,
        );
      const todayRuns = await timed('today', todayCount);
      report('Today', todayCount, todayRuns);
      // Upcoming holds the open tasks of every day.
      const allCount = (await u.invokeOk('list_tasks', { filter: { pending: true } })).length;
      const upcomingRuns = await timed('upcoming', allCount);
      report('Upcoming', allCount, upcomingRuns);
      // A generous bound: it catches a list that hangs, not a slow machine.
      assert.ok(Math.min(...todayRuns.map((r) => r[1])) < 10000);
      // Only the rows near the screen are mounted.
      assert.ok(Math.max(...upcomingRuns.map((r) => r[2])) < 100);

      // The keyboard reaches the whole list: arrows step, End and Home jump to rows not mounted.
      const focusedRowIs = (index, what) =>
        u.waitUntil(
          `const row = document.activeElement?.closest('[data-testid=task-list] > [data-index]');
           return row !== null && row !== undefined && Number(row.dataset.index) === args[0];`,
          [index],
          { what },
        );
      await app.session.execute(`document.querySelector('[data-testid=task-list] > [data-index="0"] [data-row-focus]').focus();`);
      await u.press(KEY.Down);
      await focusedRowIs(1, 'the second row focused');
      await u.press('\uE010'); // End
      await focusedRowIs(allCount - 1, 'the last row focused');
      await u.press('\uE011'); // Home
      await focusedRowIs(0, 'the first row focused');
    });
  });
});
