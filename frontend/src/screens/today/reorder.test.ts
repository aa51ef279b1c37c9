import { describe, expect, test } from 'vitest';
import type { Task } from '../../api/types';
import { task } from '../../test/fixtures';
import { applyMove, applyOrder, commitDrop, landingPosition, planDrop, type DropPlan, type ReorderPort } from './reorder';

const DAY = '2026-03-26';

/** The back end's day lists and list order, enough to check what a drop really does. */
class FakeBackEnd implements ReorderPort {
  calls: Array<[string, number, string | null]> = [];
  constructor(public rows: Task[]) {}

  async reorder(id: string, newPosition: number, dayArg: string | null) {
    this.calls.push([id, newPosition, dayArg]);
    const day = dayArg === 'today' ? DAY : dayArg;
    const ids = this.rows
      .filter((t) => (t.scheduled_for_date || null) === day)
      .sort((a, b) => a.position - b.position)
      .map((t) => t.id)
      .filter((x) => x !== id);
    ids.splice(Math.min(newPosition, ids.length), 0, id);
    this.rows = this.rows.map((t) => (t.id === id ? { ...t, scheduled_for_date: day } : t));
    ids.forEach((x, i) => {
      this.rows = this.rows.map((t) => (t.id === x ? { ...t, position: i } : t));
    });
  }

  /** list_tasks: top-level, not archived, pinned first, then by day, then position. */
  async readTask(id: string) {
    return this.rows.find((t) => t.id === id);
  }

  async listDay(dayArg: string | null) {
    const day = dayArg === 'today' ? DAY : dayArg;
    return this.rows
      .filter((t) => t.parent_task_id === null && t.status !== 'archived')
      .filter((t) => day === null || t.scheduled_for_date === day)
      .sort(
        (a, b) =>
          b.pinned - a.pinned ||
          Number(a.scheduled_for_date === null) - Number(b.scheduled_for_date === null) ||
          (a.scheduled_for_date ?? '').localeCompare(b.scheduled_for_date ?? '') ||
          a.position - b.position,
      );
  }
}

/** The shown ids once the drop's pending move is applied. */
const orderOf = (visible: Task[], plan: DropPlan) => applyMove(visible, plan.move).map((t) => t.id);

const pinnedFirst = (ids: string[], byId: Map<string, Task>) =>
  ids.map((id, i) => [id, i] as const).sort(([a, i], [b, j]) => byId.get(b)!.pinned - byId.get(a)!.pinned || i - j).map(([id]) => id);

/** Every drag of every shown row onto every other ends in the order the drop showed. */
async function checkEveryDrop(rows: Task[], shown: (t: Task) => boolean, dayArg: string | null = 'today') {
  const visibleOf = async (be: FakeBackEnd) => (await be.listDay(dayArg)).filter(shown);
  const start = await visibleOf(new FakeBackEnd(rows));
  for (const a of start) {
    for (const b of start) {
      const be = new FakeBackEnd(rows);
      const known = await be.listDay(dayArg);
      const visible = known.filter(shown);
      const plan = planDrop(visible, a.id, b.id);
      if (a.id === b.id) {
        expect(plan).toBeNull();
        continue;
      }
      expect(plan).not.toBeNull();
      if (plan!.anchor) await commitDrop(a, plan!.anchor, known, dayArg, be);
      const after = (await visibleOf(be)).map((t) => t.id);
      expect(after, `${a.id} onto ${b.id}`).toEqual(pinnedFirst(orderOf(visible, plan!), new Map(visible.map((t) => [t.id, t]))));
      // The place said for the drop is the place the row took.
      const said = landingPosition(visible, a.id, b.id);
      if (plan!.anchor) expect(said, `${a.id} onto ${b.id}, said`).toBe(after.indexOf(a.id) + 1);
      else expect(said).toBeNull();
    }
  }
}

const at = (id: string, position: number, extra: Partial<Task> = {}) =>
  task(id, id, { scheduled_for_date: DAY, position, ...extra });

describe('drops computed among the shown rows', () => {
  test('an unfiltered, dense day takes one call with the target index', async () => {
    const be = new FakeBackEnd([at('a', 0), at('b', 1), at('c', 2), at('d', 3)]);
    const known = await be.listDay('today');
    const plan = planDrop(known, 'a', 'c')!;
    expect(orderOf(known, plan)).toEqual(['b', 'c', 'a', 'd']);
    await commitDrop(known[0], plan.anchor!, known, 'today', be);
    expect(be.calls).toEqual([['a', 2, 'today']]);
    await checkEveryDrop(be.rows, () => true);
  });

  test('a filtered list maps the visible place onto the whole day list', async () => {
    const rows = [
      at('a', 0, { project_id: 'x' }),
      at('h1', 1, { project_id: 'y' }),
      at('b', 2, { project_id: 'x' }),
      at('h2', 3, { project_id: 'y' }),
      at('c', 4, { project_id: 'x' }),
      at('h3', 5, { project_id: 'y' }),
    ];
    const be = new FakeBackEnd(rows);
    const known = await be.listDay('today');
    const visible = known.filter((t) => t.project_id === 'x');
    // Dropping a onto b among [a, b, c] puts it right before c: index 3 of the day list less a.
    // The visible index (1) would have landed it between h1 and b, changing nothing on screen.
    const plan = planDrop(visible, 'a', 'b')!;
    await commitDrop(visible[0], plan.anchor!, known, 'today', be);
    expect(be.calls).toEqual([['a', 3, 'today']]);
    await checkEveryDrop(rows, (t) => t.project_id === 'x');
  });

  test('sub-tasks and archived tasks of the day sit among the rows without being shown', async () => {
    const rows = [
      at('a', 0),
      at('b', 1),
      at('a-sub', 2, { parent_task_id: 'a' }),
      at('c', 3),
      at('old', 4, { status: 'archived' }),
      at('d', 7),
      at('e', 7),
    ];
    await checkEveryDrop(rows, () => true);
  });

  test('pinned rows stay first and a row dropped among them lands at its group edge', async () => {
    const rows = [at('a', 0), at('p', 1, { pinned: 1 }), at('b', 2), at('q', 3, { pinned: 1 }), at('c', 4)];
    const be = new FakeBackEnd(rows);
    const known = await be.listDay('today');
    expect(known.map((t) => t.id)).toEqual(['p', 'q', 'a', 'b', 'c']);
    expect(planDrop(known, 'c', 'p')!.anchor).toEqual({ id: 'a', side: 'before' });
    await checkEveryDrop(rows, () => true);
  });

  test('on the list of every day a row stays on its own day', async () => {
    const rows = [
      task('a', 'a', { scheduled_for_date: '2026-03-26', position: 0 }),
      task('b', 'b', { scheduled_for_date: '2026-03-26', position: 1 }),
      task('x', 'x', { scheduled_for_date: '2026-03-27', position: 0 }),
      task('y', 'y', { scheduled_for_date: '2026-03-27', position: 5 }),
      task('u', 'u', { scheduled_for_date: null, position: 0 }),
    ];
    const be = new FakeBackEnd(rows);
    const known = await be.listDay(null);
    const plan = planDrop(known, 'a', 'y')!;
    expect(plan.anchor).toEqual({ id: 'b', side: 'after' });
    await commitDrop(known[0], plan.anchor!, known, known[0].scheduled_for_date, be);
    expect((await be.listDay(null)).map((t) => t.id)).toEqual(['b', 'a', 'x', 'y', 'u']);
  });

  // A long list mounts only a window of rows (and the dragged one, kept wherever it is); the
  // sortable list knows only those, but the drop is planned on the whole shown list by id.
  test.each([
    ['the kept row far above, onto a row of the window', 'x3', 'x45'],
    ['a row of the window down onto another', 'x41', 'x52'],
    ['a row of the window up onto the first mounted one', 'x55', 'x40'],
    ['the kept row far below, up into the window', 'x90', 'x44'],
  ])('a filtered long day: %s', async (_, activeId, overId) => {
    // 100 rows of project x and 100 of y alternate, with a sub-task and an archived task among them.
    const rows: Task[] = [];
    for (let i = 0; i < 100; i++) {
      rows.push(at(`x${i}`, rows.length, { project_id: 'x' }), at(`y${i}`, rows.length + 1, { project_id: 'y' }));
      if (i === 20) rows.push(at('x20-sub', rows.length, { project_id: 'x', parent_task_id: 'x20' }));
      if (i === 50) rows.push(at('old', rows.length, { project_id: 'x', status: 'archived' }));
    }
    const shown = (t: Task) => t.project_id === 'x';
    const be = new FakeBackEnd(rows);
    const known = await be.listDay('today');
    const visible = known.filter(shown);
    const mountedIds = [activeId, ...visible.slice(40, 60).map((t) => t.id)];
    expect(mountedIds).toContain(overId);
    const plan = planDrop(visible, activeId, overId)!;
    const from = visible.findIndex((t) => t.id === activeId);
    const to = visible.findIndex((t) => t.id === overId);
    expect(orderOf(visible, plan).indexOf(activeId)).toBe(to);
    expect(orderOf(visible, plan).length).toBe(visible.length);
    await commitDrop(visible[from], plan.anchor!, known, 'today', be);
    expect((await be.listDay('today')).filter(shown).map((t) => t.id)).toEqual(orderOf(visible, plan));
    // The other project's rows keep their order among themselves.
    const others = (list: Task[]) => list.filter((t) => !shown(t)).map((t) => t.id);
    expect(others(await be.listDay('today'))).toEqual(others(known));
  });

  test('a single row of its kind has no anchor and nothing is sent', () => {
    const rows = [at('p', 0, { pinned: 1 }), at('a', 1)];
    expect(planDrop(rows, 'p', 'a')).toEqual({ move: { id: 'p', to: 1 }, anchor: null });
    expect(planDrop(rows, 'p', 'nope')).toBeNull();
  });
});

describe('applyOrder', () => {
  test('shows the pending order; rows it does not name follow in their own order', () => {
    const rows = ['a', 'b', 'c', 'd'].map((id) => ({ id }));
    expect(applyOrder(rows, ['c', 'a']).map((r) => r.id)).toEqual(['c', 'a', 'b', 'd']);
    // A name the list no longer holds is passed over.
    expect(applyOrder(rows, ['gone', 'd', 'b']).map((r) => r.id)).toEqual(['d', 'b', 'a', 'c']);
    expect(applyOrder(rows, null)).toBe(rows);
  });
});

describe('applyMove', () => {
  const rows = ['a', 'b', 'c', 'd'].map((id) => ({ id }));
  test.each([
    ['down', { id: 'a', to: 2 }, ['b', 'c', 'a', 'd']],
    ['up', { id: 'd', to: 0 }, ['d', 'a', 'b', 'c']],
    ['past the end of a list that has shrunk', { id: 'a', to: 9 }, ['b', 'c', 'd', 'a']],
    ['a row the list no longer holds', { id: 'gone', to: 0 }, ['a', 'b', 'c', 'd']],
  ])('%s', (_, move, ids) => {
    expect(applyMove(rows, move).map((r) => r.id)).toEqual(ids);
  });
  test('the same list when nothing moves', () => {
    expect(applyMove(rows, null)).toBe(rows);
    expect(applyMove(rows, { id: 'b', to: 1 })).toBe(rows);
  });
});
