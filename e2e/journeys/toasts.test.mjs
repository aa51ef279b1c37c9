// Where the toasts stand, with the real layout: a card just made at the foot of a board column is
// not covered by its toast, which stands aside (never in the top-right corner, where desktop
// notifications come up); and a toast the pointer is on its way to stays put whatever scrolls,
// moves or takes the focus under it, so the click lands on its Undo.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { launch } from '../lib/app.mjs';
import { KEY, ui } from '../lib/ui.mjs';

let app;
let u;
let shed;

// Long enough for the toast's line about it to take three lines, and the card four.
const LONG = 'Sweep out the shed, sort the tools on the back wall and take the old paint tins to the tip';

const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/**
 * Waits for the toast whose text holds `words` to be seen and stand still (at full opacity, where it
 * was at the look before); answers its box.
 */
const toastStill = (words) =>
  u.waitUntil(
    `const el = [...document.querySelectorAll('[data-testid=toast]')].find((t) => t.textContent.includes(args[0]));
     if (!el || getComputedStyle(el).opacity !== '1' || getComputedStyle(el).visibility !== 'visible') return null;
     const r = el.getBoundingClientRect();
     const at = [r.left, r.top, r.right, r.bottom].join(',');
     const before = el.dataset.seenAt;
     el.dataset.seenAt = at;
     return before === at ? { left: r.left, top: r.top, right: r.right, bottom: r.bottom } : null;`,
    [words],
    { what: `the toast "${words}" still` },
  );

/** The box of the element matching `css`. */
const boxOf = (css) =>
  app.session.execute(`const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };`, css);

/** Where a stack as tall as the one shown would stand in its usual place, by the style sheet. */
const usualPlace = () =>
  app.session.execute(
    `const stack = document.querySelector('[role=region][aria-label=Notifications]');
     const probe = document.createElement('div');
     probe.className = 'toast-stack fixed w-80';
     probe.style.height = stack.getBoundingClientRect().height + 'px';
     document.body.append(probe);
     const r = probe.getBoundingClientRect();
     probe.remove();
     return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };`,
  );

const inTopRight = (box) => app.session.execute(`const b = arguments[0]; return b.top < innerHeight / 2 && b.right > innerWidth / 2;`, box);

/** Moves the pointer to (x, y) of the window in small steps over `ms`, as a hand does. */
const pointerTo = (x, y, ms, then = []) =>
  app.session.cmd('POST', '/actions', {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', duration: ms, origin: 'viewport', x: Math.round(x), y: Math.round(y) }, ...then] }],
  });

before(async () => {
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  await u.skipTutorials('today', 'board', 'project', 'dashboard');
  shed = await u.invokeOk('create_project', { input: { name: 'Shed', color: '#22C55E' } });
  // Today's column of the project's board and the Today list run past the window's foot.
  for (let i = 0; i < 20; i++) await u.invokeOk('create_task', { input: { project_id: shed.id, title: `Chore ${i}`, scheduled_for_date: 'today' } });
  await app.session.reload();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
});
after(async () => {
  await app?.close();
});

describe('where the toasts stand', { concurrency: false }, () => {
  test("a card made at the foot of its column is not covered by its toast, which stands aside, not in the top-right corner", async () => {
    await u.show('project', `project/${shed.id}`);
    await u.find('[data-testid=project-board] [data-testid=board-card]');
    await u.clickText('footer button', 'New task');
    await u.type('input[placeholder="Task title"]', LONG);
    await u.press(KEY.Enter);
    const card = `[data-testid=board-card][data-title="${LONG}"]`;
    await u.find(card);
    const toast = await toastStill(LONG.slice(0, 30));
    const made = await boxOf(card);
    // Its usual place would cover the card.
    assert.ok(meets(await usualPlace(), made), `the card ${JSON.stringify(made)} under the usual place`);
    assert.equal(meets(toast, made), false, `the toast ${JSON.stringify(toast)} covers the card ${JSON.stringify(made)}`);
    assert.equal(await inTopRight(toast), false, `the toast ${JSON.stringify(toast)} in the top-right corner`);
    await u.waitUntil(`return document.querySelector('[data-testid=toast]') === null;`, [], { what: 'the toast gone', timeoutMs: 20000 });
  });

  test('a toast the pointer is on its way to stays put as the list scrolls and the focus moves under it; the click lands on its Undo', async () => {
    await u.show('today');
    const row = '[data-testid=task-row][data-title="Chore 1"]';
    const done = `${row} button[aria-label^=Mark][aria-label$="done"]:not([aria-label$="not done"])`;
    await u.find(done);
    const from = await boxOf(done);
    await u.click(done);
    const toast = await toastStill('Task completed');
    assert.equal(meets(toast, await usualPlace()), true, 'in its usual place');
    const undo = await app.session.execute(
      `const b = [...document.querySelectorAll('[data-testid=toast] button')].find((e) => e.textContent === 'Undo').getBoundingClientRect();
       return { x: b.left + b.width / 2, y: b.top + b.height / 2 };`,
    );
    // Half-way there, the list scrolls and the focus goes to a row under the toast.
    await pointerTo((from.left + undo.x) / 2, (from.top + undo.y) / 2, 250);
    const under = await app.session.execute(
      `const t = arguments[0];
       const main = document.querySelector('main');
       main.scrollTop += 120;
       const rows = [...document.querySelectorAll('[data-testid=task-list] [data-testid=task-row] [data-row-focus]')];
       const hit = rows.find((b) => { const r = b.getBoundingClientRect(); return r.left < t.right && t.left < r.right && r.top < t.bottom && t.top < r.bottom; });
       hit?.focus({ preventScroll: true });
       window.dispatchEvent(new Event('resize'));
       return hit?.getAttribute('aria-label') ?? null;`,
      toast,
    );
    assert.ok(under, 'a row under the toast took the focus');
    await app.session.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
    await pointerTo(undo.x, undo.y, 250);
    assert.deepEqual(await toastStill('Task completed'), toast, 'the toast where it was');
    await pointerTo(undo.x, undo.y, 0, [{ type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]);
    await app.session.cmd('DELETE', '/actions');
    await u.waitUntil(`return document.querySelector(args[0] + ' button[aria-label^=Mark][aria-label$="done"]:not([aria-label$="not done"])') !== null;`, [row], { what: 'the task open again' });
    const [chore] = (await u.invokeOk('list_tasks', { filter: { project_id: shed.id } })).filter((t) => t.title === 'Chore 1');
    assert.equal(chore.status, 'todo');
  });
});
