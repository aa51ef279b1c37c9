import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Task } from '../api/types';
import { columnsOf } from '../screens/board/allProjectsModel';
import { answerCommands, callsOf } from '../test/commands';
import { flush, installFakeBridge, removeBridge, type FakeBridge } from '../test/fakeBridge';
import { project, task } from '../test/fixtures';
import { openTasks } from '../test/openTasks';
import { NEXT_PAGE, useTasksStore, type StoreTaskFilter } from './tasksStore';

// A list of every project's open tasks read first as each project's first few, with each
// project's count, then whole a page at a time.
const FIRST = 30;
const filter: StoreTaskFilter = { include_archived: false, pending: true, paged: true, firstPerProject: FIRST };
const key = JSON.stringify(filter);
const PROJECTS = ['pa', 'pb', 'pc'].map((id) => project(id));

/** `n` tasks of a project over seven days (the last undated), positions tying across days, some pinned. */
const rowsOf = (projectId: string, n: number) =>
  Array.from({ length: n }, (_, i) =>
    task(`${projectId}-${i}`, `${projectId} ${i}`, {
      project_id: projectId,
      position: Math.floor(i / 7),
      scheduled_for_date: i % 7 === 6 ? null : `2026-03-1${i % 7}`,
      pinned: i % 11 === 0 ? 1 : 0,
    }),
  );

const until = async (check: () => boolean) => {
  for (let i = 0; i < 500 && !check(); i++) await new Promise((r) => setTimeout(r, 10));
  expect(check()).toBe(true);
};
const state = () => useTasksStore.getState();
const columnIds = (tasks: readonly Task[]) => new Map([...columnsOf(PROJECTS, tasks)].map(([p, cards]) => [p, cards.map((t) => t.id)]));
const countsOf = (rows: readonly Task[]) => Object.fromEntries(PROJECTS.map((p) => [p.id, rows.filter((t) => t.project_id === p.id).length]));

let bridge: FakeBridge;
let unsubscribe: () => void;
let leave: () => void;
const initial = useTasksStore.getState();
beforeEach(async () => {
  bridge = installFakeBridge();
  unsubscribe = useTasksStore.getState().subscribe();
  leave = useTasksStore.getState().show(filter);
  await flush();
});
afterEach(() => {
  leave();
  unsubscribe();
  removeBridge();
  useTasksStore.setState(initial, true);
});

describe('a list read first a few per project', () => {
  it("shows each project's first rows and counts at once; the pages then add the rest, none twice and none moved", async () => {
    const back = openTasks([...rowsOf('pa', NEXT_PAGE + 200), ...rowsOf('pb', 40), ...rowsOf('pc', 5)]);
    answerCommands(bridge, { ...back.answers, count_children: [] });
    const whole = columnIds(back.listed());
    const counts = countsOf(back.listed());
    const seen: { tasks: readonly Task[]; counts: Record<string, number> | null }[] = [];
    const stop = useTasksStore.subscribe((s, before) => {
      if (s.tasks !== before.tasks || s.listCounts !== before.listCounts) seen.push({ tasks: s.tasks, counts: s.listCounts?.for === key ? s.listCounts.byProject : null });
    });
    try {
      await state().setFilter(filter);
      const first = state().tasks;
      // The first answer: every column's top, and every column's count.
      for (const [p, cards] of columnIds(first)) expect(cards).toEqual(whole.get(p)?.slice(0, FIRST));
      expect(state().listCounts).toEqual({ for: key, byProject: counts });
      expect(callsOf(bridge, 'list_tasks')).toEqual([{ filter: { include_archived: false, pending: true, limit_per_project: FIRST } }]);
      expect(callsOf(bridge, 'count_tasks_by_project')).toEqual([{ filter: { include_archived: false, pending: true } }]);

      await until(() => state().listCounts === null);
      expect(columnIds(state().tasks)).toEqual(whole);
      expect(state().tasks.map((t) => t.id)).toEqual(back.listed().map((t) => t.id));
      // The pages are counted from the list's start: the first read is not one of them.
      expect(callsOf(bridge, 'list_tasks_page').map((a) => a.offset)).toEqual([0, NEXT_PAGE]);

      const tops = new Map([...columnsOf(PROJECTS, first)].map(([p, cards]) => [p, cards]));
      for (const step of seen) {
        const ids = step.tasks.map((t) => t.id);
        expect(new Set(ids).size).toBe(ids.length);
        // Each column's first cards stay the same objects at the same places.
        for (const [p, cards] of columnsOf(PROJECTS, step.tasks)) expect(cards.slice(0, FIRST)).toEqual(tops.get(p));
        for (const [p, cards] of columnsOf(PROJECTS, step.tasks)) cards.slice(0, FIRST).forEach((t, i) => expect(t).toBe(tops.get(p)?.[i]));
        // The counts never tick up: they are the whole list's until the list is whole.
        if (step !== seen.at(-1)) expect(step.counts).toEqual(counts);
      }
    } finally {
      stop();
    }
  });

  it('is whole at once when no project has more than its share', async () => {
    const back = openTasks([...rowsOf('pa', FIRST - 1), ...rowsOf('pb', 2)]);
    answerCommands(bridge, { ...back.answers, count_children: [] });
    await state().setFilter(filter);
    await flush();
    expect(state().tasks.map((t) => t.id)).toEqual(back.listed().map((t) => t.id));
    expect(state().listCounts).toBeNull();
    expect(callsOf(bridge, 'list_tasks_page')).toEqual([]);
  });

  it('ends with every change made while it was read in the right columns, counted right', async () => {
    const back = openTasks([...rowsOf('pa', NEXT_PAGE + 200), ...rowsOf('pb', 40), ...rowsOf('pc', 5)]);
    // The pages wait until let go, each answering the rows as they were when it was asked for.
    let held = true;
    const waiting: (() => void)[] = [];
    answerCommands(bridge, {
      ...back.answers,
      count_children: [],
      list_tasks_page: (a) => {
        const rows = back.answers.list_tasks_page(a);
        return held ? new Promise((resolve) => waiting.push(() => resolve(rows))) : rows;
      },
    });
    await state().setFilter(filter);
    await until(() => waiting.length === 1);

    // A new task, a task not read yet moved to another project, a task shown deleted, one done.
    const created = task('pb-new', 'pb new', { project_id: 'pb', position: 0, scheduled_for_date: '2026-03-10' });
    const moved = { ...back.rows.find((t) => t.id === `pa-${NEXT_PAGE + 150}`)!, project_id: 'pc', position: 0 };
    const done = { ...state().tasks.find((t) => t.project_id === 'pb')!, status: 'done' as const };
    const deleted = state().tasks.find((t) => t.project_id === 'pa')!.id;
    back.rows = [...back.rows.filter((t) => t.id !== deleted).map((t) => (t.id === moved.id ? moved : t.id === done.id ? done : t)), created];
    bridge.deliver('task:created', created);
    bridge.deliver('task:updated', moved);
    bridge.deliver('task:updated', done);
    bridge.deliver('task:deleted', deleted);
    const counts = countsOf(back.listed());
    await until(() => JSON.stringify(state().listCounts?.byProject) === JSON.stringify(counts));
    for (const [p, cards] of columnIds(state().tasks)) expect(cards).toEqual(columnIds(back.listed()).get(p)?.slice(0, cards.length));

    held = false;
    for (const go of waiting.splice(0)) go();
    await until(() => state().listCounts === null);
    const ids = state().tasks.map((t) => t.id);
    expect(new Set(ids).size).toBe(ids.length);
    expect(columnIds(state().tasks)).toEqual(columnIds(back.listed()));
    expect(state().loadedFor).toBe(key);
  });

  it('says the read failed when its first rows could not be read, and shows the list without the counts when only they failed', async () => {
    answerCommands(bridge, { list_tasks: new Error('database is locked'), count_tasks_by_project: [], count_children: [] });
    await expect(state().setFilter(filter)).rejects.toBeTruthy();
    expect(state().readFailed).toEqual({ for: key, message: 'database is locked' });
    expect(state().loadedFor).not.toBe(key);

    const back = openTasks([...rowsOf('pa', FIRST + 5)]);
    answerCommands(bridge, { ...back.answers, count_tasks_by_project: new Error('database is locked'), count_children: [] });
    await state().reload();
    expect(state().readFailed).toBeNull();
    expect(state().tasks).toHaveLength(FIRST);
    expect(state().listCounts).toBeNull();
    await until(() => state().tasks.length === FIRST + 5);
  });
});
