// What a person makes or does shows where they can see it, and nothing floats over what they
// reach for: the boards and the timeline keep clear of the Ask AI button, and so does every
// screen's end at 100 % and 200 % text; toasts keep clear of the footer's New task button and of
// a row just made; a task, rule, habit, note or project card just made is brought into view and
// marked; completing a task says so, with Undo; the notes graph lays its notes out inside its pane.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { launch } from '../lib/app.mjs';
import { dayText, daysFromNow, today } from '../lib/days.mjs';
import { KEY, ui } from '../lib/ui.mjs';

let app;
let u;
let orchard;
const shot = [];
/** Today's 200 rows, and the day they were made for. */
let longList = { day: null, ids: [] };

/** Calls one command many times in the page at once; answers the results in order. */
const many = (cmd, argsList) =>
  app.session.executeAsync(
    `const [cmd, list, done] = arguments;
     Promise.all(list.map((a) => window.__QUILLO_IPC__.invoke(cmd, a))).then((r) => done({ ok: r }), (e) => done({ err: String(e?.message ?? e) }));`,
    cmd,
    argsList,
  ).then((r) => {
    if (r.err) throw new Error(`${cmd}: ${r.err}`);
    return r.ok;
  });

/** The boxes, in the window, of the elements matching `css` that a person can see (not clipped away by their scroller). */
const BOXES = `
  const seen = (el) => {
    let r = el.getBoundingClientRect();
    for (let p = el.parentElement; p; p = p.parentElement) {
      const o = getComputedStyle(p);
      if (!/(auto|scroll|hidden)/.test(o.overflow + o.overflowX + o.overflowY)) continue;
      const c = p.getBoundingClientRect();
      r = { left: Math.max(r.left, c.left), top: Math.max(r.top, c.top), right: Math.min(r.right, c.right), bottom: Math.min(r.bottom, c.bottom) };
      if (r.right <= r.left || r.bottom <= r.top) return null;
    }
    return r;
  };
  const boxes = (css) => [...document.querySelectorAll(css)].map(seen).filter(Boolean);
  const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;`;

/** How many of the elements matching `css`, where they can be seen, stand under the Ask AI button. */
const underAskAi = (css) =>
  app.session.execute(
    `${BOXES}
     const ask = document.querySelector('[data-testid=ask-ai]').getBoundingClientRect();
     return boxes(arguments[0]).filter((b) => meets(b, ask)).length;`,
    css,
  );

/** Whether the element matching a selector is wholly inside the screen's scroll area (a function's text, for the page). */
const inViewBody = `(css) => {
  const el = document.querySelector(css);
  if (!el) return false;
  const r = el.getBoundingClientRect();
  const m = document.querySelector('main').getBoundingClientRect();
  return r.top >= m.top && r.bottom <= m.bottom && r.height > 0;
}`;
const inView = (css) => app.session.execute(`return (${inViewBody})(arguments[0]);`, css);

/**
 * Waits for the toast whose text holds `words` to stand still (at full opacity, where it was at the
 * look before); answers whether it stands over the footer's New task button or the Ask AI button
 * (and, given `rowCss`, over that row).
 * Only the toast is waited on: it is gone a few seconds later, and other marks may still be playing.
 */
async function toastOverControls(words, rowCss = null) {
  return u.waitUntil(
    `${BOXES}
     const el = [...document.querySelectorAll('[data-testid=toast]')].find((t) => t.textContent.includes(args[0]));
     if (!el || getComputedStyle(el).opacity !== '1') return null;
     const toast = el.getBoundingClientRect();
     const at = [toast.left, toast.top, toast.right, toast.bottom].join(',');
     const before = el.dataset.seenAt;
     el.dataset.seenAt = at;
     if (before !== at) return null;
     const newTask = [...document.querySelectorAll('footer button')].find((b) => b.textContent.trim() === 'New task').getBoundingClientRect();
     const ask = document.querySelector('[data-testid=ask-ai]')?.getBoundingClientRect();
     const over = { newTask: meets(toast, newTask), askAi: ask ? meets(toast, ask) : false };
     if (args[1] !== null) over.row = boxes(args[1]).some((b) => meets(toast, b));
     return over;`,
    [words, rowCss],
    { what: `the toast "${words}" in place` },
  );
}

/** Waits for the row (of those matching `css`) that holds `text`; checks that it is marked as new; answers a selector of it. */
async function markedRow(css, text) {
  const row = await u.waitUntil(
    `const r = [...document.querySelectorAll(args[0])].find((e) => e.textContent.includes(args[1]));
     return r ? args[0] + '[data-row-id="' + r.dataset.rowId + '"]' : null;`,
    [css, text],
    { what: `the new row "${text}" listed` },
  );
  const marked = await app.session.execute(`return document.getElementById('new-row-mark')?.textContent.includes(document.querySelector(arguments[0]).dataset.rowId) ?? false;`, row);
  assert.equal(marked, true, `"${text}" is marked as new`);
  return row;
}

before(async () => {
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  await u.skipTutorials('today', 'recurring', 'board', 'project', 'reports', 'habits', 'notes', 'planner', 'dashboard', 'inbox', 'skills', 'system', 'coffee', 'settings', 'keychain');
  orchard = await u.invokeOk('create_project', { input: { name: 'Orchard', color: '#22C55E' } });
  const others = await many(
    'create_project',
    ['Cellar', 'Hives', 'Pond'].map((name) => ({ input: { name, color: '#3B82F6' } })),
  );
  const t = today();
  // Every column of the boards runs past the window's bottom.
  const tasks = [];
  for (let i = 0; i < 14; i++) {
    tasks.push({ input: { project_id: orchard.id, title: `Prune row ${i}`, scheduled_for_date: t } });
    tasks.push({ input: { project_id: orchard.id, title: `Graft ${i}` } });
    tasks.push({ input: { project_id: orchard.id, title: `Pick ${i}`, scheduled_for_date: dayText(daysFromNow(1 + (i % 5))) } });
    for (const p of others) tasks.push({ input: { project_id: p.id, title: `${p.name} job ${i}`, scheduled_for_date: t } });
  }
  const made = await many('create_task', tasks);
  const done = made.filter((m) => m.title.startsWith('Pick')).slice(0, 10);
  await many('complete_task', done.map((m) => ({ id: m.id })));
  // Undated tasks enough to fill many lines of chips under the timeline.
  await many('create_task', Array.from({ length: 66 }, (_, i) => ({ input: { project_id: orchard.id, title: `Undated chore number ${i}` } })));
  await app.session.reload();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
});
after(async () => {
  await app?.close();
});

describe('in view and clear of the controls', { concurrency: false }, () => {
  test('no board card, timeline row or chip stands under the Ask AI button, at either end of the board and of its columns', async () => {
    const scrollAll = (css, to) =>
      app.session.execute(
        `for (const el of document.querySelectorAll(arguments[0])) { el.scrollTop = arguments[1] ? el.scrollHeight : 0; el.scrollLeft = arguments[1] ? el.scrollWidth : 0; }`,
        css,
        to,
      );
    await u.show('board');
    await u.find('[data-testid=all-projects-board] [data-testid=board-card]');
    for (const end of [false, true]) {
      await scrollAll('[data-testid=all-projects-board]', end);
      await scrollAll('[data-testid=column-cards]', end);
      await u.still();
      assert.equal(await underAskAi('[data-testid=board-card]'), 0, `all projects, scrolled to the ${end ? 'end' : 'start'}`);
      // A long column keeps its cards whole: squeezed into its scroller, they were cut to a line.
      const squeezed = await app.session.execute(
        `return [...document.querySelectorAll('[data-testid=all-projects-board] [data-testid=board-card]')].filter((c) => c.getBoundingClientRect().height < 40).length;`,
      );
      assert.equal(squeezed, 0, `cards cut short, scrolled to the ${end ? 'end' : 'start'}`);
    }

    await u.show('project', `project/${orchard.id}`);
    await u.find('[data-column=done] [data-testid=board-card]');
    for (const end of [false, true]) {
      await scrollAll('[data-testid=project-board]', end);
      await scrollAll('[data-testid=project-board] [data-testid=column-cards]', end);
      await u.still();
      assert.equal(await underAskAi('[data-testid=board-card]'), 0, `the project board, scrolled to the ${end ? 'end' : 'start'}`);
    }

    await u.clickText('[role=tab]', 'Gantt');
    await u.find('[data-testid=gantt-unscheduled]');
    await u.still();
    const room = await app.session.execute(
      `const chart = document.querySelector('[data-testid=gantt-chart]').getBoundingClientRect();
       const rows = [...document.querySelectorAll('[data-testid=gantt-label]')].filter((r) => {
         const b = r.getBoundingClientRect();
         return b.top >= chart.top && b.bottom <= chart.bottom;
       }).length;
       return { rows, chips: document.querySelector('[data-testid=gantt-unscheduled]').getBoundingClientRect().height };`,
    );
    // 28 dated tasks: the chart shows many of them; the 66 chips take a few lines and scroll.
    assert.ok(room.rows >= 7, JSON.stringify(room));
    assert.ok(room.chips < 160, JSON.stringify(room));
    for (const end of [false, true]) {
      await scrollAll('[data-testid=gantt-unscheduled] .overflow-y-auto, [data-testid=gantt-chart]', end);
      await u.still();
      assert.equal(await underAskAi('[data-testid=gantt-unscheduled] button, [data-testid=gantt-bar], [data-testid=gantt-label]'), 0);
    }
  });

  test('a rule made at the end of 52 is brought into view and marked; its toast stands clear of the controls; an empty time reads as none', async () => {
    await many(
      'create_recurring_rule',
      Array.from({ length: 52 }, (_, i) => ({
        input: { project_id: orchard.id, title_template: `Chore ${String(i).padStart(2, '0')}`, freq: 'daily' },
      })),
    );
    await u.show('recurring');
    await u.find('[data-testid=rule-row]');
    await u.click('[data-testid=new-rule]');
    await u.find('[data-testid=rule-dialog]');
    const time = await app.session.execute(
      `const t = document.getElementById('rule-time'); return [t.type, t.value, t.placeholder];`,
    );
    assert.deepEqual(time, ['text', '', 'No time (HH:MM)']);
    // With a dialog open the toasts stand where two of them cover none of its controls.
    await u.still();
    const covered = await app.session.execute(
      `${BOXES}
       const el = document.querySelector('[role=region][aria-label=Notifications]');
       const stack = el.getBoundingClientRect();
       // The stack grows down from its top, or up from its foot.
       const two = getComputedStyle(el).bottom === 'auto'
         ? { left: stack.left, right: stack.right, top: stack.top, bottom: stack.top + 2 * 80 }
         : { left: stack.left, right: stack.right, top: stack.bottom - 2 * 80, bottom: stack.bottom };
       const dialog = document.querySelector('[data-testid=rule-dialog]');
       return [...dialog.querySelectorAll('button, input')].filter((c) => meets(two, c.getBoundingClientRect())).map((c) => c.textContent || c.id);`,
    );
    assert.deepEqual(covered, []);
    await u.type('#rule-title', 'Zest the lemons');
    await u.click('[data-testid=rule-dialog] button[type=submit]');
    const row = '[data-testid=rule-row][data-title="Zest the lemons"]';
    await u.waitUntil(`return !!document.querySelector(args[0]);`, [row], { what: 'the new rule listed' });
    const marked = await app.session.execute(
      `const row = document.querySelector(arguments[0]).closest('[data-row-id]');
       return document.getElementById('new-row-mark')?.textContent.includes(row.dataset.rowId) && row.getAnimations().some((a) => a.animationName === 'new-row');`,
      row,
    );
    assert.equal(marked, true, 'the new rule is marked');
    assert.deepEqual(await toastOverControls('Rule created', row), { newTask: false, askAi: false, row: false });
    await u.waitUntil(`return !document.getElementById('new-row-mark');`, [], { what: 'the mark to pass' });
    assert.equal(await inView(row), true, 'the new rule in view');
    // The last rows' buttons stand clear of the Ask AI button.
    await app.session.execute(`document.querySelector('main').scrollTop = document.querySelector('main').scrollHeight;`);
    await u.still();
    assert.equal(await underAskAi('[data-testid=rule-row] button'), 0);
  });

  test('the reports, scrolled to their end, keep their cards and the Export PDF button clear of the Ask AI button', async () => {
    await u.show('reports');
    // The charts come a render after the figures, the histories once read: the page's end with them.
    await u.drawn('the reports drawn');
    await u.find('[data-screen=reports] [data-testid=daily-bars]');
    await app.session.execute(`document.querySelector('main').scrollTop = document.querySelector('main').scrollHeight;`);
    await u.still();
    assert.equal(await underAskAi('[data-screen=reports] button, [data-screen=reports] [data-testid=donut-share]'), 0);
    // Whatever the page's height, nothing of it reaches the button's column.
    const past = await app.session.execute(
      `const ask = document.querySelector('[data-testid=ask-ai]').getBoundingClientRect();
       return [...document.querySelectorAll('[data-screen=reports] > *, [data-screen=reports] button')]
         .filter((e) => e.getBoundingClientRect().width > 0 && e.getBoundingClientRect().right > ask.left)
         .map((e) => e.textContent.trim().slice(0, 40));`,
    );
    assert.deepEqual(past, []);
  });

  test("a task from the footer's New task lands far down Today's 200 rows in view, marked; completing one says so and Undo reopens it", async () => {
    const t = today();
    const beds = await many('create_task', Array.from({ length: 200 }, (_, i) => ({ input: { project_id: orchard.id, title: `Water bed ${i}`, scheduled_for_date: t } })));
    longList = { day: t, ids: beds.map((b) => b.id) };
    await u.show('today');
    await u.find('[data-testid=task-row]');
    await u.clickText('footer button', 'New task');
    await u.type('input[placeholder="Task title"]', 'Mend the fence');
    await u.press(KEY.Enter);
    const row = '[data-testid=task-row][data-title="Mend the fence"]';
    await u.waitUntil(`return !!document.querySelector(args[0]);`, [row], { what: 'the new row mounted' });
    assert.equal(
      await app.session.execute(`return document.getElementById('new-row-mark')?.textContent.includes(document.querySelector(arguments[0]).dataset.taskId);`, row),
      true,
    );
    assert.deepEqual(await toastOverControls('Mend the fence', row), { newTask: false, askAi: false, row: false });
    assert.equal(await inView(row), true, 'the new row in view');
    const index = await app.session.execute(`return Number(document.querySelector(arguments[0]).closest('[data-index]').dataset.index);`, row);
    assert.ok(index >= 200, `the new row is at ${index}`);
    // Held as new and as focused, it is mounted once.
    assert.equal(await app.session.execute(`return document.querySelectorAll(arguments[0]).length;`, row), 1);

    await app.session.execute(`document.querySelector('main').scrollTop = 0;`);
    const title = await u.waitUntil(`return document.querySelector('[data-testid=task-list] > [data-index="0"] [data-testid=task-row]')?.dataset.title;`);
    const first = `[data-testid=task-row][data-title="${title}"]`;
    await u.click(`${first} button[aria-label^=Mark][aria-label$="done"]:not([aria-label$="not done"])`);
    assert.deepEqual(await toastOverControls('Task completed'), { newTask: false, askAi: false });
    const watered = await app.session.execute(`return document.querySelector(arguments[0]).dataset.taskId;`, first);
    assert.equal((await u.invokeOk('list_tasks', { filter: { id: watered } }))[0].status, 'done');
    await app.session.execute(
      `[...document.querySelectorAll('[data-testid=toast]')].find((t) => t.textContent.includes('Task completed')).querySelector('button:not([aria-label])').click();`,
    );
    await u.waitUntil(`return document.querySelector(args[0] + ' button[aria-label^=Mark][aria-label$="done"]:not([aria-label$="not done"])') !== null;`, [first], { what: 'the task open again' });
    assert.equal((await u.invokeOk('list_tasks', { filter: { id: watered } }))[0].status, 'todo');
  });

  test('a habit made at the end of 30 is brought into view and marked, and its toast stands clear of it', async () => {
    await many('create_habit', Array.from({ length: 30 }, (_, i) => ({ input: { name: `Stretch ${String(i).padStart(2, '0')}`, color: '#22C55E', frequency: 'daily' } })));
    await u.show('habits');
    await u.find('[data-testid=habit-list] [data-row-id]');
    await u.click('[data-testid=new-habit]');
    await u.type('#habit-name', 'Water the ferns');
    await u.click('[data-testid=new-habit-dialog] button[type=submit]');
    const row = await markedRow('[data-testid=habit-list] [data-row-id]', 'Water the ferns');
    await u.waitUntil(`return document.querySelector(args[0]) && (${inViewBody})(args[0]);`, [row], { what: 'the new habit in view' });
    assert.deepEqual(await toastOverControls('Habit created', row), { newTask: false, askAi: false, row: false });
    shot.push(await app.screenshot('in-view-new-habit'));
  });

  test('a note made in a long list is brought into view and marked; a new project card on the start screen too', async () => {
    // Notes with tags, for the chips of the notes screen below.
    await many('create_note', Array.from({ length: 60 }, (_, i) => ({ input: { project_id: null, title: `Tagged ${i}`, content: `#orchard #tag${i % 9} words` } })));
    await u.show('notes');
    await u.find('[data-testid=notes-tree-scroll]');
    await u.click('button[aria-label="New note"]');
    await u.clickText('[role=menuitem]', 'Blank note');
    const mark = await u.waitUntil(`return /data-row-id="n:/.test(document.getElementById('new-row-mark')?.textContent ?? '') && document.getElementById('new-row-mark').textContent;`, [], {
      what: 'the new note marked',
    });
    const key = /data-row-id="([^"]+)"/.exec(mark)[1];
    const noteRow = `[data-testid=notes-tree-scroll] [data-row-id="${key}"]`;
    await u.find(noteRow);
    assert.equal(
      await app.session.execute(
        `const r = document.querySelector(arguments[0]).getBoundingClientRect(); const s = document.querySelector('[data-testid=notes-tree-scroll]').getBoundingClientRect();
         return r.top >= s.top && r.bottom <= s.bottom;`,
        noteRow,
      ),
      true,
      'the new note in view',
    );

    await u.waitUntil(`return !document.getElementById('new-row-mark');`, [], { what: 'the mark to pass' });
    await u.show('dashboard');
    await u.find('[data-testid=project-card]');
    await app.session.execute(`document.querySelector('main').scrollTop = 0;`);
    await u.clickText('nav button, aside button', 'Create new project');
    await u.find('#project-name');
    await u.type('#project-name', 'Quince grove');
    await u.press(KEY.Enter);
    const card = await markedRow('[data-testid=project-card]', 'Quince grove');
    await u.waitUntil(`return !document.getElementById('new-row-mark');`, [], { what: 'the mark to pass' });
    assert.equal(await inView(card), true, 'the new card in view');
  });

  test('at 100 % and 200 % text, no screen scrolled to its end has a row, cell, control or scroll bar under the Ask AI button', async () => {
    const covered = [];
    for (const percent of [100, 200]) {
      await u.invokeOk('set_page_zoom', { percent });
      for (const kind of ['dashboard', 'today', 'upcoming', 'board', 'planner', 'habits', 'notes', 'recurring', 'reports', 'inbox', 'skills', 'system', 'coffee', 'settings', 'keychain']) {
        await u.show(kind);
        await u.drawn(`${kind} drawn`);
        const found = await app.session.execute(
          `${BOXES}
           for (const el of document.querySelectorAll('main, main *')) {
             const o = getComputedStyle(el);
             if (/(auto|scroll)/.test(o.overflowY) && el.scrollHeight > el.clientHeight) el.scrollTop = el.scrollHeight;
             if (/(auto|scroll)/.test(o.overflowX) && el.scrollWidth > el.clientWidth) el.scrollLeft = el.scrollWidth;
           }
           return true;`,
        );
        assert.ok(found);
        await u.still();
        const under = await app.session.execute(
          `${BOXES}
           const ask = document.querySelector('[data-testid=ask-ai]');
           if (!ask) return [];
           const a = ask.getBoundingClientRect();
           const what = 'button, a[href], input, select, textarea, [role=listitem], [role=row], [role=gridcell], [role=cell], [data-row], [data-row-id], [data-testid=board-card], [data-testid$=-cell], [data-testid*=chip], [data-testid*=streak]';
           const named = (e) => (e.dataset.testid ?? e.getAttribute('role') ?? e.tagName.toLowerCase()) + ' ' + (e.textContent || e.getAttribute('aria-label') || '').trim().slice(0, 30);
           const hits = [...document.querySelectorAll('main ' + what.split(', ').join(', main '))].filter((e) => { const b = seen(e); return b && meets(b, a); }).map(named);
           // Scroll bars: the strip along the right edge of every box that scrolls up and down.
           for (const el of document.querySelectorAll('main, main *')) {
             const o = getComputedStyle(el);
             if (!/(auto|scroll)/.test(o.overflowY) || el.scrollHeight <= el.clientHeight) continue;
             const r = el.getBoundingClientRect();
             const bar = { left: r.left + el.clientLeft + el.clientWidth, right: r.right, top: r.top, bottom: r.bottom };
             if (bar.right - bar.left > 0 && meets(bar, a)) hits.push('scroll bar of ' + named(el));
           }
           return hits;`,
        );
        if (under.length > 0) covered.push(`${kind} at ${percent} %: ${under.join(' | ')}`);
        if (kind === 'planner' || kind === 'habits' || kind === 'notes') shot.push(await app.screenshot(`in-view-ask-ai-${kind}-${percent}`));
      }
    }
    await u.invokeOk('set_page_zoom', { percent: 100 });
    assert.deepEqual(covered, []);
  });

  test('the notes graph of all notes lays its nodes out inside its pane, spread over it', async () => {
    // 160 notes, each linking to a few others: the graph shows the 150 most linked.
    const notes = Array.from({ length: 160 }, (_, i) => ({
      input: { project_id: null, title: `Grove note ${i}`, content: `See [[Grove note ${(i * 7) % 160}]] and [[Grove note ${(i * 13 + 5) % 160}]] and [[Grove note ${i % 12}]].` },
    }));
    await many('create_note', notes);
    await u.show('notes');
    await u.find('[data-testid=notes-tree-scroll]');
    await app.session.execute(`document.querySelector('[data-testid=notes-tree-scroll] [data-note]')?.click();`);
    await u.click('button[title="Toggle graph"]');
    await u.clickText('[role=group][aria-label="Graph of"] button', 'All notes');
    const graph = await u.waitUntil(
      `const c = document.querySelector('[data-testid=notes-graph][data-settled][data-outside]');
       return c && Number(c.dataset.notes) >= 150 ? { outside: Number(c.dataset.outside), border: Number(c.dataset.border), notes: Number(c.dataset.notes) } : null;`,
      [],
      { what: 'the graph of all notes settled', timeoutMs: 60000 },
    );
    assert.equal(graph.outside, 0, JSON.stringify(graph));
    // A pile along the borders would put far more than a quarter there.
    assert.ok(graph.border <= 0.25 * graph.notes, JSON.stringify(graph));
    assert.equal(await underAskAi('[data-testid=notes-graph]'), 0, 'the drawing ends short of the Ask AI button');
    shot.push(await app.screenshot('in-view-notes-graph'));
    await u.click('button[title="Toggle graph"]');
  });

  test("with a row near Today's top focused by its check box, the long list still scrolls to its end", async () => {
    // A run that crossed midnight since the long list was made: it is moved to the new day.
    if (longList.day !== today()) {
      await many('update_task', longList.ids.map((id) => ({ id, patch: { scheduled_for_date: today() } })));
      longList.day = today();
    }
    await u.show('today');
    await app.session.execute(`document.querySelector('main').scrollTop = 0;`);
    // The first open row among the top few (which rows are done depends on the day the run is on).
    const title = await u.waitUntil(
      `return [...document.querySelectorAll('[data-testid=task-list] > [data-index]')]
         .filter((e) => Number(e.dataset.index) >= 1 && Number(e.dataset.index) <= 5)
         .map((e) => e.querySelector('[data-testid=task-row]'))
         .find((r) => r?.querySelector('button[aria-label^=Mark][aria-label$="done"]:not([aria-label$="not done"])'))?.dataset.title;`,
    );
    await u.click(`[data-testid=task-row][data-title="${title}"] button[aria-label^=Mark][aria-label$="done"]:not([aria-label$="not done"])`);
    await u.waitUntil(`return document.activeElement?.closest('[data-testid=task-row]')?.dataset.title === args[0];`, [title], { what: 'the row focused' });
    // Scrolled to the end whenever it is not there (the list grows as its pages come, and the rows
    // drawn there take their measured height), until a look finds the last row mounted at the end
    // without a scroll of its own: a list pulled back from its end never gets there.
    const end = await u.waitUntil(
      `const m = document.querySelector('main');
       if (m.scrollTop + m.clientHeight < m.scrollHeight - 1) {
         m.scrollTop = m.scrollHeight;
         return null;
       }
       const list = document.querySelector('[data-testid=task-list]');
       const last = list.querySelector(':scope > [data-index="' + (Number(list.dataset.count) - 1) + '"]');
       return last ? { top: m.scrollTop, focused: document.activeElement?.closest('[data-testid=task-row]')?.dataset.title } : null;`,
      [],
      { what: 'the list scrolled to its last row', timeoutMs: 30000 },
    );
    assert.ok(end.top > 10000, `scrolled to ${end.top}`);
    assert.equal(end.focused, title, 'the focus stays on the row');
  });
});
