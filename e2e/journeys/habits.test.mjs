// Routines as a person sets them up: a weekly rule whose tasks land on the right days of Today and
// Upcoming, and a habit ticked off on its grid.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { launch, closeAfter } from '../lib/app.mjs';
import { dayText, daysFromNow, today as todayText } from '../lib/days.mjs';
import { KEY, ui } from '../lib/ui.mjs';
import { until } from '../lib/wait.mjs';

let app;
let u;
let seenBefore = null;

const WEEKDAY = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
const suffix = Math.random().toString(36).slice(2, 7);

async function show(kind) {
  await u.navigate(kind);
  await u.waitUntil(
    `const s = document.querySelector('[data-screen=' + args[0] + ']');
     return s !== null && document.querySelectorAll('[data-screen]').length === 1 && getComputedStyle(s.parentElement).opacity === '1';`,
    [kind],
    { what: `the ${kind} screen` },
  );
}

async function tasksTitled(title) {
  const all = await u.invokeOk('list_tasks', { filter: { include_archived: true } });
  return all.filter((t) => t.title === title);
}

before(async () => {
  app = await launch();
  await app.session.waitForElement('[data-testid=app-root][data-window-role=main]');
  u = ui(app);
  // These journeys are about routines, not the screens' first-visit tours; the journeys that
  // come after find the tours as they were.
  seenBefore = await u.skipTutorials('habits', 'recurring', 'today', 'upcoming');
});
after(() =>
  closeAfter(
    app,
    async () => {
      if (app) {
        await u.restoreTutorials(seenBefore);
      }
    },
  ),
);

describe('routines', { concurrency: false }, () => {
  test('a weekly rule puts its tasks on the right days of Today and Upcoming', async () => {
    const title = `Weekly review ${suffix}`;
    // Two weekdays ahead of today, neither of them today: the rule's first task falls on the first.
    const first = daysFromNow(2);
    const second = daysFromNow(5);

    await show('recurring');
    await u.click('[data-testid=new-rule]');
    await u.find('[data-testid=rule-dialog]');
    await u.type('#rule-title', title);
    await u.click('[data-testid=rule-dialog] button[aria-label=Frequency]');
    await u.clickText('[role=option]', 'Weekly');
    await u.clickText('[data-testid=rule-dialog] button', WEEKDAY[second.getDay()]);
    await u.clickText('[data-testid=rule-dialog] button', WEEKDAY[first.getDay()]);
    await u.clickText('[data-testid=rule-dialog] button', 'Save rule');
    await u.waitUntil(`return document.querySelector('[data-testid=rule-dialog]') === null;`);

    const rowCss = `[data-testid=rule-row][data-title="${title}"]`;
    await u.find(rowCss);
    await app.screenshot('recurring-rules');
    const [rule] = (await u.invokeOk('list_recurring_rules')).filter((r) => r.title_template === title);
    const days = [first.getDay(), second.getDay()].map((d) => (d === 0 ? 7 : d)).sort((a, b) => a - b);
    assert.equal(rule.freq, 'weekly');
    assert.equal(rule.weekdays, days.join(','));

    // Saving ran the spawner: the two chosen weekdays within the week, and nothing on today.
    await u.waitUntil(`return document.querySelector(args[0] + ' [data-testid=rule-detail]')?.textContent.includes('next: ') ?? false;`, [rowCss]);
    const made = (await tasksTitled(title)).map((t) => t.scheduled_for_date).sort();
    assert.deepEqual(made, [dayText(first), dayText(second)]);
    for (const t of await tasksTitled(title)) assert.equal(t.recurring_rule_id, rule.id);

    const taskRow = `[data-testid=task-row][data-title="${title}"]`;
    await show('upcoming');
    await u.waitUntil(`return document.querySelectorAll(args[0]).length === 2;`, [taskRow], { what: 'two tasks upcoming' });
    await show('today');
    await u.find('[data-screen=today]');
    assert.equal(await app.session.execute(`return document.querySelectorAll(arguments[0]).length;`, taskRow), 0);

    // Pausing from the row keeps its tasks; deleting asks first and keeps them too.
    await show('recurring');
    await u.click(`${rowCss} button[title^=Disable]`);
    await u.find(`${rowCss} button[title^=Enable]`);
    await u.click(`${rowCss} button[title^=Delete]`);
    await u.find('[data-testid=confirm-dialog]');
    await u.clickText('[data-testid=confirm-dialog] button', 'Delete');
    await u.waitUntil(`return document.querySelector(args[0]) === null;`, [rowCss]);
    const left = await tasksTitled(title);
    assert.equal(left.length, 2);
    for (const t of left) assert.equal(t.recurring_rule_id, null);
    // The day lists of later journeys start without this journey's tasks.
    for (const t of left) await u.invokeOk('delete_task', { id: t.id });
  });

  test('a habit is created, ticked for today, unticked, and shows its streak', async () => {
    const name = `Stretch ${suffix}`;
    await show('habits');
    await u.click('[data-testid=new-habit]');
    await u.type('#habit-name', name);
    await u.press(KEY.Enter);
    const rowCss = `[data-testid=habit-row][data-habit="${name}"]`;
    await u.find(rowCss);
    await u.waitUntil(`return document.querySelector('[data-testid=new-habit-dialog]') === null;`);

    const today = todayText();
    const streak = () => app.session.execute(`return document.querySelector(arguments[0] + ' [data-testid=habit-streak]').textContent;`, rowCss);
    const cell = `${rowCss} button[data-date="${today}"]`;
    assert.equal(await streak(), '🔥 0d');
    await u.click(cell);
    await u.waitUntil(`return document.querySelector(args[0])?.getAttribute('aria-pressed') === 'true';`, [cell]);
    assert.equal(await streak(), '🔥 1d');
    await app.screenshot('habits-grid');
    // The cell shows the tick at the click; the back end has it once its answer is in.
    const stored = async () => (await u.invokeOk('habit_grid', { start: today, end: today })).find((r) => r.habit.name === name)?.checkin_dates;
    await until('the check-in stored', async () => (await stored())?.length > 0);
    assert.deepEqual(await stored(), [today]);

    await u.click(cell);
    await u.waitUntil(`return document.querySelector(args[0])?.getAttribute('aria-pressed') === 'false';`, [cell]);
    assert.equal(await streak(), '🔥 0d');

    // Deleting asks first.
    await u.hover(rowCss);
    await u.click(`${rowCss} button[title='Delete habit "\u2068${name}\u2069"']`);
    await u.clickText('[data-testid=confirm-dialog] button', 'Delete');
    await u.waitUntil(`return document.querySelector(args[0]) === null;`, [rowCss]);
    await until('the habit deleted in the back end', async () => !(await u.invokeOk('list_habits')).some((h) => h.name === name));
  });
});
