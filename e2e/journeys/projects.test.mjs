// A project worked on as a person does: a card dragged across its board onto Today, a task's bar
// on the timeline, the reports of where a Jolt's focus went, and the report exported as a PDF.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { launch } from '../lib/app.mjs';
import { appNow, dayText, today } from '../lib/days.mjs';
import { KEY, ui } from '../lib/ui.mjs';

let app;
let u;
let project;
let joltTask;

const card = (title) => `[data-testid=board-card][data-title="${title}"]`;
const inColumn = (key, title) => `[data-column=${key}] ${card(title)}`;

/** Shows a screen and waits until it has faded in, as a person waits to see it. */
const show = (kind, path) => u.show(kind, path);

async function openBoard() {
  await show('project', `project/${project.id}`);
  await u.find('[data-testid=project-board]');
}

async function taskById(id) {
  return (await u.invokeOk('list_tasks', { filter: { id, include_archived: true } }))[0];
}

before(async () => {
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  // The screens' first-visit tours would stand over what the journeys look at.
  await app.session.execute(`localStorage.setItem('tutorial.seen.v1', JSON.stringify({ today: true, reports: true }));`);
  project = await u.invokeOk('create_project', { input: { name: 'Garden shed', color: '#14B8A6' } });
  await u.invokeOk('create_task', { input: { project_id: project.id, title: 'Order the timber' } });
  // A Jolt runs while the other journeys go on; its focus minute shows in the reports at the end.
  joltTask = await u.invokeOk('create_task', { input: { project_id: project.id, title: 'Measure the footing', estimated_minutes: 30 } });
  await u.invokeOk('start_blitz', { taskId: joltTask.id, mode: 'count_up' });
  // Projects made behind the page's back show after a reload, as after a restart.
  await app.session.reload();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
});
after(async () => {
  await app?.close();
});

describe('a project', { concurrency: false }, () => {
  test('a card dragged from Backlog to Today is scheduled today and shows on the Today screen', async () => {
    await openBoard();
    await u.find(inColumn('backlog', 'Order the timber'));
    assert.equal(
      await app.session.execute(`return document.querySelector('[data-testid=project-summary]').textContent;`),
      'This project has 2 pending tasks, Est: 30m',
    );
    await u.drag(inColumn('backlog', 'Order the timber'), '[data-column=today] [data-testid=column-cards]', {
      over: /"Order the timber" is over position \d+ of Today\./,
    });
    await u.find(inColumn('today', 'Order the timber'));
    // The board shows the card in its new column before the back end has stored the move.
    const stored = async () => (await u.invokeOk('list_tasks', { filter: { project_id: project.id } })).find((t) => t.title === 'Order the timber');
    let moved = await stored();
    for (const end = Date.now() + 5000; moved.scheduled_for_date !== today() && Date.now() < end; moved = await stored())
      await new Promise((r) => setTimeout(r, 80));
    assert.equal(moved.scheduled_for_date, today());
    assert.equal(moved.status, 'todo');

    await show('today');
    await u.find('[data-testid=task-row][data-title="Order the timber"]');
  });

  test('a task scheduled on the 3rd and due on the 5th draws a three-day bar on the timeline', async () => {
    const now = appNow();
    const third = new Date(now.getFullYear(), now.getMonth(), 3);
    const fifth = new Date(now.getFullYear(), now.getMonth(), 5, 17, 0);
    const t = await u.invokeOk('create_task', {
      input: {
        project_id: project.id,
        title: 'Pour the slab',
        scheduled_for_date: dayText(third),
        deadline_at: fifth.toISOString().replace('.000Z', '+00:00'),
      },
    });
    await openBoard();
    await u.clickText('[role=tab]', 'Gantt');
    const bar = `[data-testid=gantt-bar][data-task-id="${t.id}"]`;
    await u.find(bar);
    const { width, title, label } = await app.session.execute(
      `const b = document.querySelector(arguments[0]);
       return { width: b.getBoundingClientRect().width, title: b.title, label: b.textContent };`,
      bar,
    );
    assert.equal(width, 104);
    assert.equal(label, 'Pour the slab');
    const month = third.toLocaleString('en-US', { month: 'short' });
    assert.equal(title, `\u2068Pour the slab\u2069 · ${month} 3 → ${month} 5`);
    // The bar starts on the 3rd's column.
    const offset = await app.session.execute(
      `const days = [...document.querySelectorAll('[data-testid=gantt-day]')];
       const i = days.findIndex((d) => /\\D3$/.test(d.textContent));
       const b = document.querySelector(arguments[0]);
       return b.getBoundingClientRect().left - days[i].getBoundingClientRect().left;`,
      bar,
    );
    assert.equal(offset, 0);
  });

  test("the Notes tab shows and edits only this project's notes", async () => {
    await app.session.execute(
      `const seen = JSON.parse(localStorage.getItem('tutorial.seen.v1') ?? '{}');
       localStorage.setItem('tutorial.seen.v1', JSON.stringify({ ...seen, notes: true }));`,
    );
    const other = await u.invokeOk('create_project', { input: { name: 'Kitchen', color: '#F59E0B' } });
    const elsewhere = await u.invokeOk('create_note', { input: { project_id: other.id, title: 'Tile samples', content: 'grey or white' } });
    const loose = await u.invokeOk('create_note', { input: { project_id: null, title: 'Loose thought', content: '' } });
    const ours = await u.invokeOk('create_note', { input: { project_id: project.id, title: 'Shed plan', content: 'Two windows' } });

    await show('project', `project/${project.id}`);
    await u.clickText('[role=tab]', 'Notes');
    await u.find(`[data-testid=project-notes] [data-note="${ours.id}"]`);
    const listed = () => app.session.execute(`return [...document.querySelectorAll('[data-testid=project-notes] [data-note]')].map((e) => e.dataset.note);`);
    assert.deepEqual(await listed(), [ours.id]);

    // A new note made here belongs to the project and is saved as it is typed.
    await u.click('[data-testid=project-notes] button[aria-label="New note"]');
    await u.clickText('[role=menuitem]', 'Blank note');
    await u.waitUntil(`return document.querySelector('input[aria-label="Note title"]')?.value === '';`, [], { what: 'a blank note' });
    await u.type('input[aria-label="Note title"]', 'Roof felt');
    await u.type('[data-testid=project-notes] .cm-content', 'Buy two rolls');
    let made;
    const end = Date.now() + 15000;
    for (;;) {
      made = (await u.invokeOk('list_notes', { projectId: project.id, scope: null })).find((n) => n.title === 'Roof felt');
      if (made?.content.includes('Buy two rolls')) break;
      assert.ok(Date.now() < end, 'the new note was not saved');
      await sleep(200);
    }
    assert.equal(made.project_id, project.id);
    await u.find(`[data-testid=project-notes] [data-note="${made.id}"]`);
    assert.deepEqual((await listed()).sort(), [ours.id, made.id].sort());

    // The other project's note and the note without a project stay where they are.
    assert.equal((await u.invokeOk('list_notes', { projectId: other.id, scope: null })).length, 1);
    for (const n of [elsewhere, loose, ours, made]) await u.invokeOk('delete_note', { id: n.id });
    await u.invokeOk('delete_project', { id: other.id });
  });

  test("the project form rings the project's colour so that it stands out in both themes", async () => {
    // How far each swatch's ring stands out from the dialog's ground (the contrast of its most
    // distinct shadow colour; 1 where it has none).
    const rings = () =>
      app.session.execute(
        `const channels = (c) => (c.match(/[\\d.]+/g) ?? []).slice(0, 3).map((v) => Number(v) / (c.startsWith('color(') ? 1 : 255));
         const luminance = ([r, g, b]) => {
           const lin = (v) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
           return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
         };
         const ratio = (a, b) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
         const group = document.querySelector('[data-testid=project-actions]').closest('[role=dialog]').querySelector('[role=radiogroup]');
         let ground = null;
         for (let e = group; e && !ground; e = e.parentElement) {
           const c = getComputedStyle(e).backgroundColor;
           if (!/rgba\\(.*,\\s*0\\)$|transparent/.test(c)) ground = luminance(channels(c));
         }
         return [...group.querySelectorAll('[role=radio]')].map((r) => {
           const colours = (getComputedStyle(r).boxShadow.match(/(rgba?|color)\\([^)]*\\)/g) ?? []).filter((c) => !/rgba\\(.*,\\s*0\\)$/.test(c));
           return { chosen: r.getAttribute('aria-checked') === 'true', colour: r.getAttribute('aria-label'),
                    ring: Math.max(1, ...colours.map((c) => ratio(ground, luminance(channels(c))))) };
         });`,
      );
    try {
      for (const mode of ['light', 'dark']) {
        await u.invokeOk('update_settings', { patch: { 'theme.mode': mode } });
        await app.session.execute(`localStorage.setItem('theme.mode', arguments[0]);`, mode);
        await app.session.reload();
        await app.session.waitForElement('[data-screen]');
        await show('dashboard');
        await u.click(`button[aria-label="Options of ${project.name}"]`);
        await u.find('[data-testid=project-actions]');
        await u.still('the project form to be still');
        const swatches = await rings();
        const chosen = swatches.filter((s) => s.chosen);
        // Each swatch is heard by its colour's name: the project's #14B8A6 is "Teal".
        assert.deepEqual(chosen.map((s) => s.colour), ['Teal']);
        // A mark that is not text reads at 3:1 against what is around it.
        assert.ok(chosen[0].ring >= 3, `the chosen colour's ring in ${mode}: ${JSON.stringify(chosen[0])}`);
        assert.deepEqual(swatches.filter((s) => !s.chosen && s.ring > 1.5), [], `only the chosen colour is ringed in ${mode}`);
        await u.press(KEY.Escape);
        await u.waitUntil(`return !document.querySelector('[data-testid=project-actions]');`, [], { what: 'the project form closed' });
      }
    } finally {
      await u.invokeOk('update_settings', { patch: { 'theme.mode': 'dark' } });
      await app.session.execute(`localStorage.setItem('theme.mode', 'dark');`);
    }
  });

  test('the reports show the focus minutes of the Jolt', async () => {
    // A minute passes at once, and the Jolt counts it.
    app.skipTimerMinute();
    const until = Date.now() + 60000;
    while ((await u.invokeOk('get_current_session'))?.elapsed_seconds < 62) {
      assert.ok(Date.now() < until, 'the Jolt did not reach a minute');
      await sleep(100);
    }
    // Stopped from the session bar, as a person stops it.
    await u.click('[data-testid=session-bar] button[aria-label="Stop session"]');
    await u.waitUntil(`return document.querySelector('[data-testid=session-bar] button') === null;`, [], { what: 'the session bar to go' });
    assert.equal(await u.invokeOk('get_current_session'), null);
    await show('reports');
    await u.waitUntil(`return document.querySelector('[data-testid=stats-tiles]') !== null;`, [], { what: 'the stats tiles' });
    // Today's cell of the focus history, and the project's share of the time by list.
    const cell = await u.waitUntil(
      `const t = [...document.querySelectorAll('[data-testid=heatmap] title')].map((e) => e.textContent).find((x) => x.startsWith(args[0]));
       return t ?? null;`,
      [`${today()}: `],
      { what: "today's focus cell" },
    );
    const minutes = Number(/: (\d+) min$/.exec(cell)[1]);
    assert.ok(minutes >= 1, cell);
    // The charts come a render after the tiles, the project's name once the projects are read.
    const share = await u.waitUntil(
      `return [...document.querySelectorAll('[data-testid=donut] [data-testid=donut-segment] title')].map((e) => e.textContent).find((x) => x.startsWith('Garden shed: ')) ?? null;`,
      [],
      { what: "the project's share of the donut" },
    );
    assert.equal(share, 'Garden shed: 100%');
    const donut = await app.session.execute(`return document.querySelector('[data-testid=donut]').textContent;`);
    assert.match(donut, /Garden shed100%/);
    const stats = await u.invokeOk('get_daily_stats', { date: null });
    assert.equal(minutes, stats.focus_minutes);
  });

  test('Export PDF writes a PDF to the download folder whose first page shows the report', async () => {
    await u.clickText('button', 'Export PDF');
    const path = await u.waitUntil(
      `const t = [...document.querySelectorAll('[data-testid=toast]')].find((e) => e.textContent.startsWith('PDF saved'));
       return t ? t.querySelector('.text-xs').textContent : null;`,
      [],
      { what: 'the saved toast', timeoutMs: 60000 },
    );
    assert.equal(basename(path), `Quillo Stats and trends ${today()}.pdf`);
    assert.match(path, /\/Downloads\//);
    assert.ok(existsSync(path));
    assert.equal(readFileSync(path).subarray(0, 5).toString(), '%PDF-');

    const out = mkdtempSync(join(tmpdir(), 'quillo-pdf-'));
    try {
      execFileSync('pdftoppm', ['-f', '1', '-l', '1', '-r', '40', '-png', path, join(out, 'page')]);
      const png = join(out, 'page-1.png');
      assert.ok(statSync(png).size > 1000, 'the first page rendered');
      const text = execFileSync('pdftotext', ['-f', '1', '-l', '1', path, '-']).toString();
      assert.match(text, /Stats & trends/);
      assert.doesNotMatch(text, /Export PDF/);
    } finally {
      rmSync(out, { recursive: true, force: true });
    }

    // A second export keeps the first; the button is back once the first is done.
    await u.waitUntil(`return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Export PDF' && !b.disabled);`, [], {
      what: 'the Export PDF button back',
    });
    await u.clickText('button', 'Export PDF');
    const second = await u.waitUntil(
      `const t = [...document.querySelectorAll('[data-testid=toast]')].find((e) => e.textContent.startsWith('PDF saved') && e.textContent.includes('(1)'));
       return t ? t.querySelector('.text-xs').textContent : null;`,
      [],
      { what: 'the second saved toast', timeoutMs: 60000 },
    );
    assert.equal(basename(second), `Quillo Stats and trends ${today()} (1).pdf`);
    assert.ok(existsSync(path));
  });
});
