import { describe, expect, test } from 'vitest';
import type { Task, TaskPatch } from '../../api/types';
import { task } from '../../test/fixtures';
import {
  boardColumnOf,
  buildBoard,
  columnPatch,
  dropTargetOf,
  listTabOrder,
  moveCard,
  orderAfterDrop,
  pendingSummary,
  reuseColumns,
  type BoardColumnKey,
  type BoardPort,
} from './boardModel';

// Wednesday 11 March 2026, mid-morning; its week runs Monday the 9th to Sunday the 15th.
const NOW = new Date(2026, 2, 11, 10, 30);
const MONDAY = new Date(2026, 2, 9, 9, 0);
const TODAY = '2026-03-11';

describe('boardColumnOf', () => {
  test.each<[string, Partial<Task>, BoardColumnKey, Date?]>([
    ['done goes by status alone', { status: 'done', scheduled_for_date: TODAY }, 'done'],
    ['no day is backlog', { scheduled_for_date: null }, 'backlog'],
    ['today', { scheduled_for_date: TODAY }, 'today'],
    ['yesterday in this week', { scheduled_for_date: '2026-03-10' }, 'week'],
    ['Monday of this week', { scheduled_for_date: '2026-03-09' }, 'week'],
    ['Sunday of this week', { scheduled_for_date: '2026-03-15' }, 'week'],
    ['last week', { scheduled_for_date: '2026-03-08' }, 'backlog'],
    ['next week', { scheduled_for_date: '2026-03-16' }, 'backlog'],
    ['an unreadable day', { scheduled_for_date: '2026-02-30' }, 'backlog'],
    ['other statuses go by day', { status: 'in_progress', scheduled_for_date: TODAY }, 'today'],
    ['skipped goes by day', { status: 'skipped', scheduled_for_date: '2026-03-12' }, 'week'],
    ['on a Monday its own day is today', { scheduled_for_date: '2026-03-09' }, 'today', MONDAY],
  ])('%s', (_name, extra, column, now = NOW) => {
    expect(boardColumnOf(task('t', 't', extra), now)).toBe(column);
  });
});

describe('the drop patch', () => {
  test.each<[BoardColumnKey, BoardColumnKey, TaskPatch]>([
    ['backlog', 'today', { scheduled_for_date: TODAY }],
    ['backlog', 'week', { scheduled_for_date: '2026-03-09' }],
    ['today', 'backlog', { scheduled_for_date: null }],
    ['week', 'done', { status: 'done' }],
    ['done', 'backlog', { scheduled_for_date: null, status: 'todo' }],
    ['done', 'today', { scheduled_for_date: TODAY, status: 'todo' }],
    ['today', 'today', {}],
    ['done', 'done', {}],
  ])('%s to %s', (from, to, patch) => {
    expect(columnPatch(from, to, NOW)).toEqual(patch);
  });

  test('on a Monday a card moved to This Week is scheduled today and shows under Today', () => {
    const patch = columnPatch('backlog', 'week', MONDAY);
    expect(patch).toEqual({ scheduled_for_date: '2026-03-09' });
    expect(boardColumnOf(task('t', 't', patch as Partial<Task>), MONDAY)).toBe('today');
  });
});

describe('the board', () => {
  const tasks = [
    task('a', 'a', { position: 2 }),
    task('b', 'b', { position: 1 }),
    task('c', 'c', { scheduled_for_date: TODAY, estimated_minutes: 25 }),
    task('d', 'd', { scheduled_for_date: TODAY, estimated_minutes: null, position: 1 }),
    task('e', 'e', { status: 'done' }),
    task('sub', 'sub', { parent_task_id: 'a' }),
    task('old', 'old', { status: 'archived' }),
  ];

  test('a board built again keeps the columns whose cards did not change', () => {
    const before = buildBoard(tasks, NOW);
    expect(reuseColumns(before, buildBoard(tasks, NOW))).toBe(before);
    // One card moves from the backlog to today: those two columns change, the others stay.
    const moved = tasks.map((t) => (t.id === 'a' ? { ...t, scheduled_for_date: TODAY, position: 5 } : t));
    const after = reuseColumns(before, buildBoard(moved, NOW));
    expect(after.backlog.map((t) => t.id)).toEqual(['b']);
    expect(after.today.map((t) => t.id)).toEqual(['c', 'd', 'a']);
    expect(after.done).toBe(before.done);
    expect(after.week).toBe(before.week);
    // A card changed in place is a new object: its column is drawn again.
    const renamed = tasks.map((t) => (t.id === 'e' ? { ...t, title: 'renamed' } : t));
    const again = reuseColumns(before, buildBoard(renamed, NOW));
    expect(again.done).not.toBe(before.done);
    expect(again.backlog).toBe(before.backlog);
  });

  test('columns hold top-level unarchived tasks by position', () => {
    const board = buildBoard(tasks, NOW);
    expect(board.backlog.map((t) => t.id)).toEqual(['b', 'a']);
    expect(board.today.map((t) => t.id)).toEqual(['c', 'd']);
    expect(board.done.map((t) => t.id)).toEqual(['e']);
    expect(board.week).toEqual([]);
  });

  test('the summary counts open cards and sums their estimates, whatever their column', () => {
    expect(pendingSummary(buildBoard(tasks, NOW))).toBe('This project has 4 pending tasks, Est: 25m');
    expect(pendingSummary(buildBoard([tasks[2]], NOW))).toBe('This project has 1 pending task, Est: 25m');
    const spread = [
      task('x', 'x', { estimated_minutes: 60 }),
      task('y', 'y', { scheduled_for_date: TODAY, estimated_minutes: 30 }),
      task('z', 'z', { status: 'done', estimated_minutes: 600 }),
    ];
    expect(pendingSummary(buildBoard(spread, NOW))).toBe('This project has 2 pending tasks, Est: 1h 30m');
    // Open sub-tasks are no cards.
    expect(pendingSummary(buildBoard([tasks[4], tasks[5]], NOW))).toBe('This project has no pending tasks');
  });

  test('a drop on a column is its top, on a card its place, on an unknown card nothing', () => {
    const board = buildBoard(tasks, NOW);
    expect(dropTargetOf(board, tasks, 'col:week', NOW)).toEqual({ column: 'week', index: 0 });
    expect(dropTargetOf(board, tasks, 'd', NOW)).toEqual({ column: 'today', index: 1 });
    expect(dropTargetOf(board, tasks, 'gone', NOW)).toBeNull();
    // A sub-task is known but no card: the end of its column.
    expect(dropTargetOf(board, tasks, 'sub', NOW)).toEqual({ column: 'backlog', index: 2 });
  });

  test('the list tab puts open before done, then priority, then position', () => {
    const list = [
      task('x', 'x', { status: 'done', priority: 1 }),
      task('y', 'y', { priority: 2, position: 5 }),
      task('z', 'z', { priority: 2, position: 1 }),
      task('w', 'w', { priority: 4 }),
      task('s', 's', { parent_task_id: 'y' }),
    ];
    expect(listTabOrder(list).map((t) => t.id)).toEqual(['z', 'y', 'w', 'x']);
  });

  test('order after a drop: within a column as a sorted list, into another before the target', () => {
    const col = [task('a'), task('b'), task('c')];
    expect(orderAfterDrop(col, col[0], 2).map((t) => t.id)).toEqual(['b', 'c', 'a']);
    expect(orderAfterDrop(col, task('n'), 1).map((t) => t.id)).toEqual(['a', 'n', 'b', 'c']);
    expect(orderAfterDrop(col, task('n'), 9).map((t) => t.id)).toEqual(['a', 'b', 'c', 'n']);
  });
});

/** Day lists across every project, as the back end keeps them. */
class FakeBackEnd implements BoardPort {
  calls: string[] = [];
  constructor(public rows: Task[], private project: string) {}

  private dayIds(day: string | null) {
    return this.rows
      .filter((t) => (t.scheduled_for_date || null) === day)
      .sort((a, b) => a.position - b.position)
      .map((t) => t.id);
  }

  async reorder(id: string, index: number, day: string | null) {
    this.calls.push(`reorder ${id} ${index} ${day}`);
    const ids = this.dayIds(day).filter((x) => x !== id);
    ids.splice(Math.min(index, ids.length), 0, id);
    this.rows = this.rows.map((t) => (t.id === id ? { ...t, scheduled_for_date: day } : t));
    this.rows = this.rows.map((t) => (ids.includes(t.id) ? { ...t, position: ids.indexOf(t.id) } : t));
  }
  async readTask(id: string) {
    return this.rows.find((t) => t.id === id);
  }

  async listDay(day: string | null) {
    return this.rows.filter((t) => t.parent_task_id === null && (day === null || t.scheduled_for_date === day));
  }
  async update(id: string, patch: TaskPatch) {
    this.calls.push(`update ${id} ${JSON.stringify(patch)}`);
    this.rows = this.rows.map((t) => (t.id === id ? ({ ...t, ...patch } as Task) : t));
  }
  async complete(id: string) {
    this.calls.push(`complete ${id}`);
    this.rows = this.rows.map((t) => (t.id === id ? { ...t, status: 'done', completed_at: '2026-03-11T09:00:00+00:00' } : t));
  }
  known() {
    return this.rows.filter((t) => t.project_id === this.project);
  }
  column(key: BoardColumnKey) {
    return buildBoard(this.known(), NOW)[key].map((t) => t.id);
  }
}

describe('moving a card', () => {
  // Today's list interleaves another project's tasks (o1, o2) with this project's.
  const rows = () => [
    task('a', 'a', { project_id: 'p', scheduled_for_date: TODAY, position: 0 }),
    task('o1', 'o1', { project_id: 'q', scheduled_for_date: TODAY, position: 1 }),
    task('b', 'b', { project_id: 'p', scheduled_for_date: TODAY, position: 2 }),
    task('o2', 'o2', { project_id: 'q', scheduled_for_date: TODAY, position: 3 }),
    task('c', 'c', { project_id: 'p', scheduled_for_date: TODAY, position: 4 }),
    task('k', 'k', { project_id: 'p', scheduled_for_date: null, position: 0 }),
    task('n', 'n', { project_id: 'p', scheduled_for_date: TODAY, status: 'done', position: 5 }),
  ];

  async function drop(be: FakeBackEnd, id: string, overId: string) {
    const board = buildBoard(be.known(), NOW);
    const moved = be.known().find((t) => t.id === id)!;
    const from = boardColumnOf(moved, NOW);
    const target = dropTargetOf(board, be.known(), overId, NOW)!;
    const order = orderAfterDrop(board[target.column], moved, target.index);
    await moveCard(moved, from, target.column, order, target.index, be, NOW);
    return order.map((t) => t.id);
  }

  test('every drop among filtered cards lands where it was dropped', async () => {
    for (const id of ['a', 'b', 'c']) {
      for (const over of ['a', 'b', 'c']) {
        if (id === over) continue;
        const be = new FakeBackEnd(rows(), 'p');
        const shown = await drop(be, id, over);
        expect(be.column('today'), `${id} onto ${over}`).toEqual(shown);
      }
    }
  });

  test('from Backlog to Today: scheduled today and placed before the card it was dropped on', async () => {
    const be = new FakeBackEnd(rows(), 'p');
    await drop(be, 'k', 'b');
    expect(be.column('today')).toEqual(['a', 'k', 'b', 'c']);
    expect(be.calls[0]).toBe(`update k {"scheduled_for_date":"${TODAY}"}`);
  });

  test('a done card dragged to Backlog gets its day cleared and is open again', async () => {
    const be = new FakeBackEnd(rows(), 'p');
    await drop(be, 'n', 'col:backlog');
    const n = be.rows.find((t) => t.id === 'n')!;
    expect(n.scheduled_for_date).toBeNull();
    expect(n.status).toBe('todo');
    expect(be.column('backlog')).toEqual(['n', 'k']);
  });

  test('a card moved to Done is completed, keeps its day and is not reordered', async () => {
    const be = new FakeBackEnd(rows(), 'p');
    await drop(be, 'b', 'col:done');
    expect(be.calls).toEqual(['complete b']);
    const b = be.rows.find((t) => t.id === 'b')!;
    expect(b.scheduled_for_date).toBe(TODAY);
    expect(b.completed_at).not.toBeNull();
  });

  test('Move to next puts the card at the top of its new column', async () => {
    const be = new FakeBackEnd(rows(), 'p');
    const k = be.known().find((t) => t.id === 'k')!;
    const today = buildBoard(be.known(), NOW).today;
    await moveCard(k, 'backlog', 'today', [k, ...today], 0, be, NOW);
    expect(be.column('today')).toEqual(['k', 'a', 'b', 'c']);
  });

  test('a failed column change still places the card, and a failed reorder reaches the caller', async () => {
    const be = new FakeBackEnd(rows(), 'p');
    be.update = async () => Promise.reject(new Error('gone'));
    const k = be.known().find((t) => t.id === 'k')!;
    await moveCard(k, 'backlog', 'today', null, 0, be, NOW);
    expect(be.calls).toEqual([`reorder k 0 ${TODAY}`]);
    be.reorder = async () => Promise.reject(new Error('locked'));
    await expect(moveCard(k, 'backlog', 'today', null, 0, be, NOW)).rejects.toThrow('locked');
  });
});
