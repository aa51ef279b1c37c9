// What a screen reader hears, read from outside as it reads it: the accessibility bus is started
// in this file's session and the app's tree is read over AT-SPI for Today, the board, the
// recurring rules, the habits, the notes and the co-pilot. Each screen fails on a control without
// a name, a control inside a control, a name or a description that repeats another's, a row
// without a name, or no heading of its own; and what the tree says of rows, days and landmarks
// is what the screen shows. Ctrl+K puts the caret in the co-pilot's message field and Escape
// gives the focus back.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { closeAfter, launch } from '../lib/app.mjs';
import { audit, readTree, readTreeHolding, startAccessibilityBus, STAMP_CONTROLS } from '../lib/atspi.mjs';
import { daysFromNow, today } from '../lib/days.mjs';
import { KEY, ui } from '../lib/ui.mjs';

let app;
let u;
let stopBus;

/** Every node of the tree, depth first. */
function* nodes(n) {
  yield n;
  for (const c of n.children ?? []) yield* nodes(c);
}
const find = (tree, pred) => [...nodes(tree)].find(pred);

/** The shown screen's tree, once its controls are stamped for the check that each is heard alone. */
async function heard(kind) {
  await u.show(kind);
  await u.drawn(`${kind} drawn`);
  const expectIds = await app.session.execute(STAMP_CONTROLS);
  const tree = await readTreeHolding(app.pid(), expectIds);
  return { tree, expectIds };
}

/** The tree's own words for the focused element, waited for: the bus tells focus a moment late. */
async function focusedNode(what) {
  const end = Date.now() + 10000;
  for (;;) {
    const tree = await readTree(app.pid());
    const node = find(tree, (n) => n.focused && n.role !== 'document web');
    if (node && what(node)) return node;
    if (Date.now() > end) throw new Error(`the focus as heard: ${node ? `${node.role} "${node.name}"` : 'nowhere'}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

before(async () => {
  stopBus = await startAccessibilityBus();
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  await u.skipTutorials('today', 'board', 'recurring', 'habits', 'notes', 'copilot', 'settings', 'dashboard', 'upcoming', 'planner', 'reports', 'inbox', 'project');
  const home = await u.invokeOk('create_project', { input: { name: 'Home', color: '#22C55E' } });
  const work = await u.invokeOk('create_project', { input: { name: 'Work', color: '#7C5CFF' } });
  for (const [title, project, minutes, priority] of [
    ['Call the bank', home, 30, 1],
    ['Pack the books', home, 45, 2],
    ['Send the report', work, 60, 3],
  ]) {
    await u.invokeOk('create_task', { input: { project_id: project.id, title, scheduled_for_date: 'today', estimated_minutes: minutes, priority } });
  }
  await u.invokeOk('create_recurring_rule', { input: { project_id: home.id, title_template: 'Water the plants', freq: 'daily' } });
  await u.invokeOk('create_recurring_rule', { input: { project_id: work.id, title_template: 'Weekly review', freq: 'weekly', weekdays: [5] } });
  const stretch = await u.invokeOk('create_habit', { input: { name: 'Stretch', color: '#22C55E' } });
  await u.invokeOk('create_habit', { input: { name: 'Read', color: '#7C5CFF' } });
  await u.invokeOk('checkin_habit', { habitId: stretch.id, date: today() });
  // Headings of their own, which stand under the screen's.
  await u.invokeOk('create_note', { input: { project_id: null, title: 'Moving checklist', content: '# Boxes\n\nboxes, tape\n\n## Rooms\n\nkitchen' } });
  await u.invokeOk('create_note', { input: { project_id: null, title: 'Address change', content: '# Who to tell\n\nbank, post' } });
  // A model of its own address makes the message field one that can be typed in; nothing is sent.
  await u.invokeOk('update_settings', { patch: { 'ai.provider': 'custom', 'ai.base_url': 'http://127.0.0.1:9/v1', 'ai.model': 'loopback-model' } });
  await app.session.reload();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
});

after(() => closeAfter(app, async () => {}, async () => stopBus?.()));

describe('as a screen reader hears it', { concurrency: false }, () => {
  for (const [kind, title] of [
    ['today', 'Today'],
    ['board', 'Board'],
    ['recurring', 'Recurring'],
    ['habits', 'Habits'],
    ['notes', 'Notes'],
    ['copilot', 'Co-pilot'],
  ]) {
    test(`${title}: every control named once and on its own, every row named, one heading`, async () => {
      const { tree, expectIds } = await heard(kind);
      assert.deepEqual(audit(tree, { screen: title, expectIds }), []);
      assert.ok(find(tree, (n) => n.role === 'landmark' && n.name === 'Sidebar'), 'the sidebar named "Sidebar"');
      assert.ok(find(tree, (n) => n.role === 'landmark' && n.name === 'Footer'), 'the footer named "Footer"');
    });
  }

  test('the other screens hold to the same', async () => {
    const [home] = (await u.invokeOk('list_projects', { includeArchived: false })).filter((p) => p.name === 'Home');
    for (const [kind, title, path] of [
      ['dashboard', 'Projects'],
      ['upcoming', 'Upcoming'],
      ['planner', 'Planner'],
      ['reports', 'Reports'],
      ['settings', 'Settings'],
      ['inbox', 'Notifications'],
      ['project', 'Home', `project/${home.id}`],
    ]) {
      await u.show(kind, path);
      await u.drawn(`${title} drawn`);
      const expectIds = await app.session.execute(STAMP_CONTROLS);
      const tree = await readTreeHolding(app.pid(), expectIds);
      assert.deepEqual(audit(tree, { screen: title, expectIds }), [], title);
    }
  });

  test("Today's rows: items named by their titles, their buttons naming them, the priority said", async () => {
    const { tree } = await heard('today');
    const list = find(tree, (n) => n.role === 'list' && n.name === 'Today');
    assert.ok(list, 'the list "Today"');
    assert.match(list.description, /press Space/);
    const items = list.children.filter((n) => n.role === 'list item');
    assert.deepEqual(items.map((n) => n.name), ['Call the bank', 'Pack the books', 'Send the report']);
    const buttons = items[0].children.filter((n) => n.role === 'push button');
    assert.deepEqual(buttons.map((n) => n.name), ['Mark "\u2068Call the bank\u2069" done', 'Call the bank', 'Pin "\u2068Call the bank\u2069" to top', 'More for "\u2068Call the bank\u2069"']);
    assert.match(buttons[1].description, /priority 1/);
    assert.doesNotMatch(buttons[1].description, /press Space/);
  });

  test('a recurring rule is an item with its own buttons', async () => {
    const { tree } = await heard('recurring');
    const item = find(tree, (n) => n.role === 'list item' && n.name === 'Water the plants');
    assert.ok(item, 'the rule as an item');
    const controls = [...nodes(item)].filter((n) => n.role === 'push button' || n.role === 'toggle button').map((n) => n.name);
    assert.deepEqual(controls, ['Water the plants', 'Disable "\u2068Water the plants\u2069"', 'Delete "\u2068Water the plants\u2069"']);
    assert.match(find(item, (n) => n.name === 'Water the plants' && n.role === 'push button').description, /Daily/);
  });

  test("a habit's days say the day, today and whether done; the tooltip stays the date", async () => {
    const { tree } = await heard('habits');
    const days = find(tree, (n) => n.name === 'Stretch days');
    const last = days.children.at(-1);
    // The day as the page's locale writes it ("Friday, December 25" in English); a language the
    // engine does not know as a tag (LANG=C) writes the engine's own.
    const dayName = (n) =>
      app.session.execute(
        `const parts = { weekday: 'long', month: 'long', day: 'numeric' };
         let f;
         try { f = new Intl.DateTimeFormat(navigator.language, parts); } catch { f = new Intl.DateTimeFormat(undefined, parts); }
         return f.format(arguments[0]);`,
        daysFromNow(n).getTime(),
      );
    assert.equal(last.name, `${await dayName(0)}, today, done`);
    assert.match(last.name, /^[A-Z][a-z]+day\b/);
    assert.equal(last.description, today());
    assert.equal(days.children.at(-2).name, `${await dayName(-1)}, not done`);
    assert.match(find(tree, (n) => n.name === 'Read days').children.at(-1).name, /, today, not done$/);
  });

  test("an open note's headings stand under the screen's, in order", async () => {
    await u.show('notes');
    await u.click('[data-note] [data-row-focus]');
    await u.waitUntil(`return document.querySelector('[data-testid=note-preview] h1') !== null;`, [], { what: 'the note shown' });
    const expectIds = await app.session.execute(STAMP_CONTROLS);
    const tree = await readTreeHolding(app.pid(), expectIds);
    assert.deepEqual(audit(tree, { screen: 'Notes', expectIds }), []);
    const headings = [...nodes(tree)].filter((n) => n.role === 'heading').map((n) => `${n.level} ${n.name}`);
    assert.ok(headings.includes('1 Notes'), headings.join(', '));
    assert.ok(headings.some((h) => /^2 (Boxes|Who to tell)$/.test(h)), headings.join(', '));
  });

  test('Ctrl+K puts the caret in the message field; Escape closes the drawer and gives the focus back', async () => {
    await u.show('today');
    await app.session.execute(`document.querySelector('[data-testid=task-row][data-title="Pack the books"] [data-row-focus]').focus();`);
    await focusedNode((n) => n.name === 'Pack the books');
    await u.chord(KEY.Control, 'k');
    const field = await focusedNode((n) => n.role === 'entry');
    assert.equal(field.name, 'Message');
    assert.equal(await app.session.execute(`return document.activeElement?.getAttribute('aria-label');`), 'Message');
    await u.press(KEY.Escape);
    await u.waitUntil(`return document.querySelector('[data-testid=copilot-drawer]') === null;`, [], { what: 'the drawer closed' });
    const back = await focusedNode((n) => n.role === 'push button');
    assert.equal(back.name, 'Pack the books');
  });
});
