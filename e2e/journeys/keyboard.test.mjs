// The app by keyboard alone and as a screen reader hears it: Today, the board, the notes list,
// the planner, the palette and the compact view are walked with Tab, the arrows, Space and Enter;
// every screen's tree of roles and names is read and checked for controls inside controls and
// for controls without a name.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { launch } from '../lib/app.mjs';
import { dayText, daysFromNow, today } from '../lib/days.mjs';
import { KEY, ui } from '../lib/ui.mjs';

let app;
let u;
let home;
let work;

const KEYS = { ...KEY, Right: '\uE014', Left: '\uE012', Delete: '\uE017' };

/** What has the focus: its role, its accessible name as the page states it, and where it is. */
const focus = () =>
  app.session.execute(`
    const el = document.activeElement;
    if (!el || el === document.body) return null;
    return {
      role: el.getAttribute('role') ?? el.tagName.toLowerCase(),
      // As the name is worked out: its label, else its text, else its tooltip.
      name: (el.getAttribute('aria-label') ?? (el.textContent?.trim() || el.getAttribute('title')) ?? '').trim(),
      list: el.closest('[data-roving-list]')?.getAttribute('aria-label') ?? null,
    };`);

const focusIn = (css) => app.session.execute(`return document.activeElement?.closest(arguments[0]) !== null && document.activeElement !== document.body;`, css);

/** Presses Tab until the focus is inside `css`; answers how many presses it took. */
async function tabInto(css, max = 40) {
  for (let n = 1; n <= max; n++) {
    await u.press(KEY.Tab);
    if (await focusIn(css)) return n;
  }
  assert.fail(`${css} not reached in ${max} presses of Tab`);
}

const focusedName = (name, what = `the focus on ${name}`) =>
  u.waitUntil(
    `const el = document.activeElement;
     return el !== null && (el.getAttribute('aria-label') ?? el.textContent ?? '').trim() === args[0];`,
    [name],
    { what },
  );

/** The drag library's live line, once it says `text`. */
async function heard(pattern) {
  const lines = `return [...document.querySelectorAll('[role=status][aria-live]')].map((r) => r.textContent);`;
  try {
    await u.waitUntil(`return [...document.querySelectorAll('[role=status][aria-live]')].some((r) => new RegExp(args[0]).test(r.textContent));`, [pattern.source], {
      what: `the live line saying ${pattern}`,
      timeoutMs: 8000,
    });
  } catch (e) {
    throw new Error(`${e.message}; it says ${JSON.stringify(await app.session.execute(lines))}`);
  }
}

async function palette(text) {
  await u.chord(KEY.Control, KEY.Shift, 'p');
  await u.waitUntil(`return document.activeElement?.matches('[data-testid=command-palette] input') === true;`, [], { what: 'the palette' });
  await u.type('[data-testid=command-palette] input', text);
  await u.waitUntil(`return document.querySelector('[data-testid=command-palette] [role=option][aria-selected=true]')?.textContent.includes(args[0]) === true;`, [text], {
    what: `"${text}" highlighted`,
  });
  await u.press(KEY.Enter);
}

const shown = (kind) =>
  u.waitUntil(
    `const s = document.querySelector('[data-screen=' + args[0] + ']');
     return s !== null && document.querySelectorAll('[data-screen]').length === 1 && getComputedStyle(s.parentElement).opacity === '1';`,
    [kind],
    { what: `the ${kind} screen` },
  );

// Read in the page: every control with its role and name, the controls that hold another
// control, and those without a name. Roles and names follow the page's markup (explicit role,
// else the element's own; aria-labelledby, aria-label, a label, the text, title, placeholder).
const AUDIT = `
  const CONTROL_ROLES = new Set(['button', 'link', 'checkbox', 'radio', 'switch', 'tab', 'menuitem', 'option', 'treeitem', 'slider', 'spinbutton', 'textbox', 'combobox', 'searchbox']);
  const hidden = (el) => el.closest('[aria-hidden="true"], [hidden], [inert]') !== null || getComputedStyle(el).display === 'none' || getComputedStyle(el).visibility === 'hidden';
  const roleOf = (el) => {
    const explicit = el.getAttribute('role');
    if (explicit) return explicit.split(' ')[0];
    const tag = el.tagName.toLowerCase();
    if (tag === 'button') return 'button';
    if (tag === 'a' && el.hasAttribute('href')) return 'link';
    if (tag === 'select') return 'combobox';
    if (tag === 'textarea') return 'textbox';
    if (tag === 'input') {
      const type = (el.getAttribute('type') ?? 'text').toLowerCase();
      if (type === 'hidden') return null;
      if (type === 'checkbox') return 'checkbox';
      if (type === 'radio') return 'radio';
      if (type === 'range') return 'slider';
      if (type === 'number') return 'spinbutton';
      if (type === 'button' || type === 'submit' || type === 'reset') return 'button';
      return type === 'search' ? 'searchbox' : 'textbox';
    }
    if (el.isContentEditable && el.getAttribute('contenteditable') !== null) return 'textbox';
    return null;
  };
  const focusable = (el) => el.hasAttribute('tabindex') || roleOf(el) !== null;
  const text = (el) => {
    let out = '';
    for (const n of el.childNodes) {
      if (n.nodeType === 3) out += n.textContent;
      else if (n.nodeType === 1 && !n.closest('[aria-hidden="true"]')) {
        const role = n.getAttribute('role');
        out += ' ' + (role === 'img' ? n.getAttribute('aria-label') ?? '' : n.tagName === 'IMG' ? n.getAttribute('alt') ?? '' : text(n));
      }
    }
    return out.replace(/\\s+/g, ' ').trim();
  };
  const nameOf = (el) => {
    const by = el.getAttribute('aria-labelledby');
    if (by) return by.split(/\\s+/).map((id) => text(document.getElementById(id) ?? document.createElement('i'))).join(' ').trim();
    const label = el.getAttribute('aria-label');
    if (label && label.trim()) return label.trim();
    if (el.labels && el.labels.length > 0) return [...el.labels].map(text).join(' ').trim();
    const own = ['button', 'link', 'tab', 'option', 'menuitem', 'treeitem', 'checkbox', 'radio', 'switch'].includes(roleOf(el)) ? text(el) : '';
    return own || (el.getAttribute('title') ?? '').trim() || (el.getAttribute('placeholder') ?? '').trim();
  };
  const describe = (el) => el.outerHTML.slice(0, 160);
  const controls = [...document.querySelectorAll('body *')].filter((el) => !hidden(el) && focusable(el));
  const nested = [];
  const unnamed = [];
  for (const el of controls) {
    const role = roleOf(el);
    if (role && CONTROL_ROLES.has(role)) {
      const inner = [...el.querySelectorAll('*')].find((c) => !hidden(c) && c !== el && focusable(c));
      if (inner) nested.push(describe(el) + ' holds ' + describe(inner));
    }
    // Every control a person can reach, and every element the focus may rest on, says what it is.
    if ((role && CONTROL_ROLES.has(role)) || (el.tabIndex >= 0 && !['list', 'grid', 'group', 'tablist', 'region', 'dialog'].includes(el.getAttribute('role') ?? ''))) {
      if (!nameOf(el)) unnamed.push(describe(el));
    }
  }
  const landmarks = [...document.querySelectorAll('main, aside, footer, nav, [role=main], [role=complementary], [role=contentinfo]')].map((e) => e.tagName.toLowerCase() + ':' + (e.getAttribute('aria-label') ?? ''));
  return { count: controls.length, nested, unnamed, landmarks };
`;

before(async () => {
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  await app.session.execute(
    `localStorage.setItem('tutorial.seen.v1', JSON.stringify(
       { today: true, notes: true, recurring: true, reports: true, planner: true, habits: true, settings: true, board: true }));`,
  );
  home = await u.invokeOk('create_project', { input: { name: 'Home', color: '#22C55E' } });
  work = await u.invokeOk('create_project', { input: { name: 'Work', color: '#4F8EF7' } });
  for (const [title, project] of [
    ['Plan the move', home],
    ['Pack the books', home],
    ['Call the movers', home],
    ['Send the report', work],
  ])
    await u.invokeOk('create_task', { input: { project_id: project.id, title, scheduled_for_date: 'today', estimated_minutes: 30 } });
  await u.invokeOk('create_note', { input: { project_id: null, title: 'Moving checklist', content: 'boxes, tape' } });
  await u.invokeOk('create_note', { input: { project_id: null, title: 'Address change', content: 'bank, post' } });
  await app.session.reload();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  await shown('dashboard');
});

after(async () => {
  await app?.close();
});

describe('by keyboard alone', { concurrency: false }, () => {
  test('the skip link leads past the sidebar to the screen', async () => {
    await app.session.execute(`document.activeElement?.blur();`);
    await u.press(KEY.Tab);
    await focusedName('Skip to content');
    await u.press(KEY.Enter);
    await u.waitUntil(`return document.activeElement?.id === 'content';`, [], { what: 'the screen focused' });
    const marks = (await app.session.execute(AUDIT)).landmarks;
    for (const mark of ['nav:Sidebar', 'main:Projects', 'footer:Footer']) assert.ok(marks.includes(mark), `${mark} in ${marks}`);
  });

  test('Today: one Tab stop for the list, rows by the arrows, a move by Space and the arrows told in words, Enter opens, Delete asks', async () => {
    await palette('Go to Today');
    await shown('today');
    await app.session.execute(`document.getElementById('content').focus();`);
    const presses = await tabInto('[data-testid=task-list]');
    // The header's buttons, the project chips and the list: not a stop per row or chip.
    assert.ok(presses <= 10, `${presses} presses to the list`);
    await focusedName('Plan the move');
    await u.press(KEY.Down);
    await focusedName('Pack the books');

    await u.press(KEY.Space);
    await heard(/Picked up "Pack the books"|"Pack the books" is over/);
    await u.press(KEY.Down);
    // The drop lands where the library last measured the row to be: wait until it says so.
    await heard(/"Pack the books" is over position 3 of Today\./);
    await u.press(KEY.Space);
    await heard(/^Moved "Pack the books" to position 3 of Today\.$/);
    await u.waitUntil(`return [...document.querySelectorAll('[data-testid=task-list] [data-testid=task-title]')].map((e) => e.textContent).join('|') === args[0];`, [
      'Plan the move|Call the movers|Pack the books|Send the report',
    ], { what: 'the new order' });
    await focusedName('Pack the books', 'the focus back on the moved row');

    await u.press(KEY.Enter);
    await u.waitUntil(`return document.querySelector('[data-testid=task-detail]')?.contains(document.activeElement) === true;`, [], { what: 'the drawer focused' });
    await u.press(KEY.Escape);
    await focusedName('Pack the books', 'the focus back on the row that opened the drawer');

    await u.press(KEYS.Delete);
    await u.waitUntil(`return document.querySelector('[data-testid=delete-tasks-dialog]') !== null;`, [], { what: 'the question before deleting' });
    await u.press(KEY.Escape);
    await focusedName('Pack the books', 'the focus back on the row after the question');

    // Tab goes through the row's own buttons, then out of the list.
    await u.press(KEY.Tab);
    assert.equal((await focus()).name, 'Pin "\u2068Pack the books\u2069" to top');
    await u.press(KEY.Tab);
    assert.equal((await focus()).name, 'More for "\u2068Pack the books\u2069"');
    await u.press(KEY.Tab);
    assert.equal(await focusIn('[data-testid=task-list]'), false);
  });

  test('the board: one Tab stop, a card moved to the next project by Space, Right, Space, said in words', async () => {
    await palette('Go to Board');
    await shown('board');
    await app.session.execute(`document.getElementById('content').focus();`);
    const presses = await tabInto('[data-testid=all-projects-board]');
    assert.ok(presses <= 3, `${presses} presses to the board`);
    // The first column may be a project without cards: Right goes on to the next.
    for (let i = 0; i < 4 && (await focus()).name !== 'Plan the move'; i++) await u.press(KEYS.Right);
    await focusedName('Plan the move');
    await u.press(KEY.Space);
    await u.press(KEYS.Right);
    await heard(/"Plan the move" is over position \d+ of Work\./);
    await u.press(KEY.Space);
    await heard(/^Moved "Plan the move" to position \d+ of Work\.$/);
    await u.waitUntil(
      `return window.__QUILLO_IPC__.invoke('list_tasks', { filter: {} }).then((ts) => ts.find((t) => t.title === 'Plan the move')?.project_id === args[0]);`,
      [work.id],
      { what: 'the task moved to Work' },
    );
    const said = await app.session.execute(`return [...document.querySelectorAll('[role=status][aria-live]')].map((r) => r.textContent).join(' ');`);
    assert.doesNotMatch(said, /col:|[0-9a-f]{8}-/);
  });

  test('the notes list: Down and Space choose a note, the focus stays in the list', async () => {
    await palette('Go to Notes');
    await shown('notes');
    await app.session.execute(`document.getElementById('content').focus();`);
    await tabInto('[data-roving-list][aria-label=Notes]');
    const first = (await focus()).name;
    await u.press(KEY.Down);
    const second = (await focus()).name;
    assert.notEqual(first, second);
    await u.press(KEY.Space);
    await u.waitUntil(`return document.querySelector('[aria-label="Note title"]')?.value === args[0];`, [second], { what: `${second} open` });
    assert.equal((await focus()).name, second);
  });

  test('the planner: pick a task, choose an hour with the arrows, Enter places it', async () => {
    await palette('Go to Planner');
    await shown('planner');
    await app.session.execute(`document.getElementById('content').focus();`);
    await tabInto('[data-roving-list][aria-label="Unblocked tasks"]');
    const task = (await focus()).name;
    await u.press(KEY.Enter);
    await u.waitUntil(`return document.activeElement?.getAttribute('role') === 'gridcell';`, [], { what: 'an hour of the week focused' });
    await u.press(KEY.Down);
    const slot = await app.session.execute(`return document.activeElement.dataset.slot;`);
    await u.press(KEY.Enter);
    await u.waitUntil(`return JSON.parse(localStorage.getItem('time_blocks.v1') ?? '{}')[args[0]] !== undefined;`, [slot], { what: 'the block stored' });
    await u.waitUntil(`return document.activeElement?.getAttribute('aria-label')?.endsWith(': ' + args[0]) === true;`, [task], { what: 'the hour naming its task' });
  });

  test('the palette opens a project by its name', async () => {
    await palette('Work');
    await u.waitUntil(`return document.querySelector('[data-testid=project-board]') !== null;`, [], { what: 'the Work project' });
    await palette('Go to Archived projects');
    await shown('archived');
  });

  test('the compact view: T on a row starts a Jolt; the card shows its buttons on focus; Space pauses, N skips', async () => {
    await palette('Go to Today');
    await shown('today');
    await app.session.execute(`document.getElementById('content').focus();`);
    await tabInto('[data-testid=task-list]');
    const row = (await focus()).name;
    await u.press('t');
    await u.waitUntil(`return document.querySelector('[data-window-mode=compact] [data-testid=mini-active-card]')?.getAttribute('aria-label') === 'Running: ' + args[0];`, [row], {
      what: `the compact view running ${row}`,
    });
    await tabInto('[data-testid=mini-active-card]', 20);
    await u.waitUntil(`return [...document.querySelectorAll('[data-testid=mini-active-card] button')].some((b) => b.textContent.trim() === 'Pause');`, [], {
      what: 'the toolbar shown on focus',
    });
    try {
      const toolbarSays = (label) =>
        u.waitUntil(`return [...document.querySelectorAll('[data-testid=mini-active-card] button')].some((b) => b.textContent.trim() === args[0]);`, [label], {
          what: `the card's ${label} button`,
        });
      await app.session.execute(`document.querySelector('[data-testid=mini-active-card]').focus();`);
      await u.press(KEY.Space);
      await toolbarSays('Resume');
      assert.equal((await app.ok('get_current_session')).paused, true);
      await u.press(KEY.Space);
      await toolbarSays('Pause');
      assert.equal((await app.ok('get_current_session')).paused, false);
      const running = await app.ok('get_current_session');
      await u.press('n');
      await u.waitUntil(`return window.__QUILLO_IPC__.invoke('get_current_session').then((s) => s !== null && s.task_id !== args[0]);`, [running.task_id], {
        what: 'the next task started',
      });
    } finally {
      await app.ok('stop_timer');
      await app.ok('exit_compact_mode');
      await u.waitUntil(`return document.querySelector('[data-window-mode=normal]') !== null;`, [], { what: 'the full window again' });
    }
  });

  test('Ctrl+K puts the focus in the chat', async () => {
    await u.chord(KEY.Control, 'k');
    await u.waitUntil(`return document.querySelector('[data-testid=copilot-drawer]')?.contains(document.activeElement) === true;`, [], { what: 'the focus in the chat' });
    await u.press(KEY.Escape);
    await u.waitUntil(`return document.querySelector('[data-testid=copilot-drawer]') === null;`, [], { what: 'the chat closed' });
  });

  test("a row's menu: after a snooze or a choice that keeps the row the focus is back on the row; a row it takes out of the list hands the focus to its neighbour", async () => {
    const errands = await u.invokeOk('create_project', { input: { name: 'Errands', color: '#F59E0B' } });
    const made = {};
    for (const [title, day] of [
      ['Buy stamps', today()],
      ['Post the parcel', today()],
      ['Return the drill', today()],
      ['Book the van', dayText(daysFromNow(2))],
      ['Order boxes', dayText(daysFromNow(2))],
    ])
      made[title] = await u.invokeOk('create_task', { input: { project_id: errands.id, title, scheduled_for_date: day } });
    await app.session.reload();
    await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');

    /** The title of the row or card whose own focus target has the focus, else null. */
    const rowFocused = () =>
      app.session.execute(`const el = document.activeElement; return el?.hasAttribute('data-row-focus') ? el.closest('[data-row]')?.dataset.title ?? null : null;`);
    /** Tabs into the list (or board) and goes with the arrows to the row titled `title`. */
    async function toRow(listCss, title, across = false) {
      await app.session.execute(`document.getElementById('content').focus();`);
      await tabInto(listCss);
      for (let step = 0; step < 40 && (await rowFocused()) !== title; step++) {
        // On a board: down a column, then on to the next one.
        const atEnd = across && (await app.session.execute(`const r = document.activeElement.closest('[data-index]'); return r === null || r.parentElement.querySelector(':scope > [data-index="' + (Number(r.dataset.index) + 1) + '"]') === null;`));
        await u.press(atEnd ? KEYS.Right : KEY.Down);
      }
      assert.equal(await rowFocused(), title, `${title} reached by the arrows`);
    }
    /** Opens the focused row's menu with Tab and Enter and picks `item` with the arrows. */
    async function choose(item) {
      for (let n = 0; n < 8 && !(await focus())?.name.startsWith('More for'); n++) await u.press(KEY.Tab);
      assert.match((await focus())?.name ?? '', /^More for/);
      await u.press(KEY.Enter);
      await u.waitUntil(`return document.activeElement?.getAttribute('role') === 'menuitem';`, [], { what: 'the menu open on its first item' });
      for (let n = 0; n < 10 && (await focus()).name !== item; n++) await u.press(KEY.Down);
      assert.equal((await focus()).name, item);
      await u.press(KEY.Enter);
    }
    async function snoozeTo(words) {
      await choose('Snooze…');
      await u.waitUntil(`return document.activeElement?.matches('[data-testid=snooze-popover] input') === true;`, [], { what: 'the snooze field focused' });
      await u.type('[data-testid=snooze-popover] input', words, { clear: true });
      await u.press(KEY.Enter);
    }
    const focusOn = (title, what) =>
      u.waitUntil(
        `const el = document.activeElement; return el?.hasAttribute('data-row-focus') && el.closest('[data-row]')?.dataset.title === args[0];`,
        [title],
        { what },
      );
    const dayOf = async (title) => (await u.invokeOk('list_tasks', { filter: { id: made[title].id } }))[0].scheduled_for_date;

    await palette('Go to Upcoming');
    await shown('upcoming');
    await toRow('[data-testid=task-list]', 'Book the van');
    await snoozeTo('in 4 days');
    await focusOn('Book the van', 'the focus back on the snoozed row of Upcoming');
    assert.equal(await dayOf('Book the van'), dayText(daysFromNow(4)));

    await palette('Go to Today');
    await shown('today');
    await toRow('[data-testid=task-list]', 'Buy stamps');
    await choose('Duplicate');
    await focusOn('Buy stamps', 'the focus back on the duplicated row');
    // Out of today: the row below takes the focus.
    await toRow('[data-testid=task-list]', 'Post the parcel');
    await snoozeTo('in 3 days');
    await focusOn('Return the drill', 'the focus on the row that took the snoozed one\'s place');
    assert.equal(await dayOf('Post the parcel'), dayText(daysFromNow(3)));

    await u.navigate(`project/${errands.id}`);
    await shown('project');
    await u.clickText('[role=tab]', 'List');
    await toRow('[data-testid=task-list]', 'Order boxes');
    await snoozeTo('in 5 days');
    await focusOn('Order boxes', 'the focus back on the snoozed row of the project list');

    // A card snoozed to tomorrow goes to another column of the board: the focus goes with it.
    await u.clickText('[role=tab]', 'Board');
    await u.find('[data-testid=project-board] [data-testid=board-card]');
    await toRow('[data-testid=project-board]', 'Return the drill', true);
    await choose('Snooze to tomorrow');
    await focusOn('Return the drill', 'the focus back on the snoozed card');
    assert.equal(await dayOf('Return the drill'), dayText(daysFromNow(1)));

    for (const t of await u.invokeOk('list_tasks', { filter: { project_id: errands.id } })) await u.invokeOk('delete_task', { id: t.id });
    await u.invokeOk('delete_project', { id: errands.id });
  });
});

describe('as a screen reader hears it', { concurrency: false }, () => {
  const SCREENS = ['dashboard', 'today', 'upcoming', 'board', 'notes', 'planner', 'habits', 'recurring', 'reports', 'settings', 'inbox', 'skills', 'keychain', 'coffee', 'system', 'archived'];

  test('the check finds a control inside a control and a control without a name', async () => {
    await u.show('dashboard');
    await app.session.execute(`
      const probe = document.createElement('div');
      probe.id = 'audit-probe';
      probe.innerHTML = '<div role="button" tabindex="0">Row <button type="button">Done</button></div><button type="button"><svg></svg></button>';
      document.getElementById('content').append(probe);`);
    try {
      const audit = await app.session.execute(AUDIT);
      assert.equal(audit.nested.length, 1, JSON.stringify(audit.nested));
      assert.equal(audit.unnamed.length, 1, JSON.stringify(audit.unnamed));
    } finally {
      await app.session.execute(`document.getElementById('audit-probe').remove();`);
    }
  });

  for (const kind of SCREENS) {
    test(`${kind}: no control holds another, and every control has a name`, async () => {
      await u.show(kind);
      await u.drawn(`${kind} drawn`);
      // Rows and cards are drawn full once the pointer or the focus reaches them; one full row is read as well.
      await app.session.execute(`document.querySelector('[data-row-focus]')?.focus();`);
      const audit = await app.session.execute(AUDIT);
      assert.ok(audit.count > 5, `${audit.count} controls on ${kind}`);
      assert.deepEqual(audit.nested, [], `controls inside controls on ${kind}`);
      assert.deepEqual(audit.unnamed, [], `controls without a name on ${kind}`);
    });
  }

  test('the project screen and the task drawer', async () => {
    await u.navigate(`project/${home.id}`);
    await u.waitUntil(`return document.querySelector('[data-testid=project-board]') !== null;`, [], { what: 'the project board' });
    let audit = await app.session.execute(AUDIT);
    assert.deepEqual(audit.nested, []);
    assert.deepEqual(audit.unnamed, []);
    await app.session.execute(`document.querySelector('[data-testid=board-card]').click();`);
    await u.waitUntil(`return document.querySelector('[data-testid=task-detail]') !== null;`, [], { what: 'the drawer' });
    const dialog = await app.session.execute(`const d = document.querySelector('[role=dialog]'); return document.getElementById(d.getAttribute('aria-labelledby'))?.textContent ?? '';`);
    assert.match(dialog, /^Task/);
    assert.doesNotMatch(dialog, /^TASK/);
    audit = await app.session.execute(AUDIT);
    assert.deepEqual(audit.nested, []);
    assert.deepEqual(audit.unnamed, []);
    await u.press(KEY.Escape);
  });
});
