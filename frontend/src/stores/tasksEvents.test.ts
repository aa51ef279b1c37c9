import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Task } from '../api/types';
import { localDay } from '../lib/dates';
import { answerCommands, callsOf } from '../test/commands';
import { installFakeBridge, removeBridge, type FakeBridge } from '../test/fakeBridge';
import { task } from '../test/fixtures';
import { compareListed, matchesFilter, patchList, reuseTasks } from './taskListPatch';
import { FIRST_PAGE, NEXT_PAGE, RELOAD_BURST_MS, SCROLL_CALM_MS, taskListFreshness, useOwnTasks, useTasksStore, type StoreTaskFilter } from './tasksStore';
import { renderHook } from '@testing-library/react';

let bridge: FakeBridge;
let unsubscribe: () => void;
const initial = useTasksStore.getState();
// The store's bursts, calm waits and freshness run on the test's clock, a fixed local noon: a
// timer late under load, or a run across midnight, changes nothing.
const NOW = new Date(2026, 6, 9, 12, 0, 0);
const today = localDay(NOW);
const flush = () => vi.advanceTimersByTimeAsync(0);
const after = (ms: number) => vi.advanceTimersByTimeAsync(ms);
const burstOver = () => after(RELOAD_BURST_MS * 3);

beforeEach(async () => {
  vi.useFakeTimers({ now: NOW });
  bridge = installFakeBridge();
  answerCommands(bridge, { list_tasks: [], count_children: [] });
  unsubscribe = useTasksStore.getState().subscribe();
  await flush();
});
afterEach(() => {
  unsubscribe();
  removeBridge();
  useTasksStore.setState(initial, true);
  vi.useRealTimers();
});

function loaded(filter: StoreTaskFilter, tasks: Task[]) {
  useTasksStore.setState({ filter, loadedFor: JSON.stringify(filter), tasks });
}
const ids = () => useTasksStore.getState().tasks.map((t) => t.id);
const onToday = (id: string, position: number, extra: Partial<Task> = {}) =>
  task(id, id, { scheduled_for_date: today, position, ...extra });

describe('task events', () => {
  it('a changed row is replaced where it stands, without reading the list', async () => {
    loaded({ date: 'today' }, [onToday('a', 0), onToday('b', 1), onToday('c', 2)]);
    const before = useTasksStore.getState().tasks;
    bridge.deliver('task:updated', onToday('b', 1, { title: 'renamed', status: 'done' }));
    await burstOver();
    const after = useTasksStore.getState().tasks;
    expect(after.map((t) => t.title)).toEqual(['a', 'renamed', 'c']);
    expect(after[0]).toBe(before[0]);
    expect(callsOf(bridge, 'list_tasks')).toEqual([]);
  });

  it('rows leave and join the list as they stop or start matching it, in list order', async () => {
    loaded({ date: 'today' }, [onToday('a', 0), onToday('b', 1)]);
    bridge.deliver('task:updated', task('a', 'a', { scheduled_for_date: '2000-01-01' }));
    bridge.deliver('task:created', onToday('n', 5));
    bridge.deliver('task:updated', onToday('p', 3, { pinned: 1 }));
    bridge.deliver('task:created', task('elsewhere', 'x', { scheduled_for_date: '2000-01-02' }));
    bridge.deliver('task:updated', onToday('b', 1, { status: 'archived' }));
    await burstOver();
    expect(ids()).toEqual(['p', 'n']);
    expect(callsOf(bridge, 'list_tasks')).toEqual([]);
  });

  it('a deleted task leaves the list and the sub-task lists; a sub-task recounts its parent', async () => {
    loaded({ date: 'today' }, [onToday('a', 0), onToday('b', 1)]);
    useTasksStore.setState({ childrenByParent: { a: [task('s', 's', { parent_task_id: 'a' })], b: [] }, childCounts: { a: { total: 1, done: 0 } } });
    bridge.deliver('task:deleted', 'b');
    bridge.deliver('task:deleted', 's');
    await burstOver();
    const s = useTasksStore.getState();
    expect(ids()).toEqual(['a']);
    expect(s.childrenByParent).toEqual({ a: [] });
    expect(callsOf(bridge, 'count_children')).toHaveLength(1);
    expect(callsOf(bridge, 'list_tasks')).toEqual([]);
  });

  it('a burst of events the page cannot place itself costs one reload', async () => {
    loaded({ date: 'today' }, []);
    for (let i = 0; i < 5; i++) bridge.deliver('tasks:reordered', null);
    bridge.deliver('task:created', null);
    await burstOver();
    expect(callsOf(bridge, 'list_tasks')).toHaveLength(1);
    expect(callsOf(bridge, 'count_children')).toHaveLength(1);
  });

  it('events during a reload cost exactly one more', async () => {
    loaded({ date: 'today' }, []);
    const answers: Array<() => void> = [];
    bridge.invoke.mockImplementation((cmd) =>
      cmd === 'list_tasks' ? new Promise((resolve) => answers.push(() => resolve([]))) : Promise.resolve([]),
    );
    bridge.deliver('tasks:reordered', null);
    await burstOver();
    expect(answers).toHaveLength(1);
    for (let i = 0; i < 3; i++) bridge.deliver('tasks:reordered', null);
    await burstOver();
    expect(answers).toHaveLength(1);
    answers[0]();
    await burstOver();
    expect(answers).toHaveLength(2);
    answers[1]();
    await burstOver();
    expect(answers).toHaveLength(2);
  });

  it('a list read before a change does not undo it', async () => {
    loaded({ date: 'today' }, [onToday('a', 0)]);
    const answers: Array<(rows: Task[]) => void> = [];
    bridge.invoke.mockImplementation((cmd) =>
      cmd === 'list_tasks' ? new Promise((resolve) => answers.push(resolve)) : Promise.resolve([]),
    );
    bridge.deliver('tasks:reordered', null);
    await burstOver();
    bridge.deliver('task:updated', onToday('a', 0, { title: 'fresh' }));
    answers[0]([onToday('a', 0, { title: 'stale' })]);
    await burstOver();
    expect(useTasksStore.getState().tasks[0].title).toBe('fresh');
    expect(answers).toHaveLength(2);
    answers[1]([onToday('a', 0, { title: 'fresh' })]);
    await burstOver();
    expect(useTasksStore.getState().tasks[0].title).toBe('fresh');
  });

  it('a list limited per project is read again on any change, once per burst', async () => {
    loaded({ pending: true, limit_per_project: 4 }, [task('a', 'a', { project_id: 'p' })]);
    bridge.deliver('task:updated', task('a', 'a', { project_id: 'q' }));
    bridge.deliver('task:deleted', 'zz');
    await burstOver();
    expect(callsOf(bridge, 'list_tasks')).toEqual([{ filter: { pending: true, limit_per_project: 4 } }]);
  });

  it("a reorder in the list of every day reads only that day, and its own event reads nothing more", async () => {
    const on = (id: string, day: string | null, position: number, extra: Partial<Task> = {}) =>
      task(id, id, { scheduled_for_date: day, position, ...extra });
    loaded({ date: null }, [
      on('pin', '2026-07-09', 3, { pinned: 1 }),
      on('a', '2026-07-01', 0),
      on('b', '2026-07-02', 0),
      on('c', '2026-07-02', 1),
      on('e', '2026-07-02', 2),
      on('d', '2026-07-03', 0),
      on('u', null, 0),
    ]);
    const before = useTasksStore.getState().tasks;
    answerCommands(bridge, {
      reorder_task: null,
      list_tasks: [on('c', '2026-07-02', 0), on('b', '2026-07-02', 1), on('e', '2026-07-02', 2)],
      count_children: [],
    });
    // A first step of a drop sends the move and reads nothing; its event reads nothing either.
    await useTasksStore.getState().reorder('c', 9, '2026-07-02', false);
    bridge.deliver('tasks:reordered', null);
    await burstOver();
    expect(callsOf(bridge, 'reorder_task')).toHaveLength(1);
    expect(callsOf(bridge, 'list_tasks')).toEqual([]);
    await useTasksStore.getState().reorder('c', 0, '2026-07-02');
    bridge.deliver('tasks:reordered', null);
    await burstOver();
    expect(ids()).toEqual(['pin', 'a', 'c', 'b', 'e', 'd', 'u']);
    expect(callsOf(bridge, 'list_tasks')).toEqual([{ filter: { date: '2026-07-02' } }]);
    // Rows the renumbering left as they were keep their objects, so their rows are not redrawn.
    const after = useTasksStore.getState().tasks;
    expect(['pin', 'a', 'e', 'd', 'u'].every((id) => after.find((t) => t.id === id) === before.find((t) => t.id === id))).toBe(true);

    // Someone else's reorder, or one after a refused call of ours, still reads the list again.
    answerCommands(bridge, { reorder_task: new Error('task not found'), list_tasks: [], count_children: [] });
    await expect(useTasksStore.getState().reorder('zz', 0, '2026-07-02')).rejects.toMatchObject({ message: 'task not found' });
    bridge.deliver('tasks:reordered', null);
    await burstOver();
    expect(callsOf(bridge, 'list_tasks')).toHaveLength(2);
  });
});

describe('list patching', () => {
  it.each([
    [{ date: 'today' }, {}, true],
    [{ date: 'today' }, { scheduled_for_date: '2000-01-01' }, false],
    [{ date: '2000-01-01' }, { scheduled_for_date: '2000-01-01' }, true],
    [{}, { status: 'archived' }, false],
    [{ include_archived: true }, { status: 'archived' }, true],
    [{ pending: true }, { status: 'done' }, false],
    [{ pending: true }, { status: 'in_progress' }, true],
    [{ project_id: 'q' }, {}, false],
    [{ status: 'done' }, { status: 'todo' }, false],
    [{}, { parent_task_id: 'x' }, false],
    [{ parent_task_id: 'x' }, { parent_task_id: 'x' }, true],
    [{ id: 't' }, { parent_task_id: 'x' }, true],
    [{ limit_per_project: 4 }, {}, null],
  ] as const)('filter %j and task %j: %s', (filter, extra, want) => {
    expect(matchesFilter(task('t', 't', { scheduled_for_date: today, ...extra }), filter, today)).toBe(want);
  });

  it('orders pinned first, then by day with undated last, then by position', () => {
    const rows = [
      task('u', 'u', { scheduled_for_date: null, position: 0 }),
      task('d2', 'd2', { scheduled_for_date: '2026-01-02', position: 0 }),
      task('d1b', 'd1b', { scheduled_for_date: '2026-01-01', position: 1 }),
      task('pin', 'pin', { scheduled_for_date: null, pinned: 1 }),
      task('d1a', 'd1a', { scheduled_for_date: '2026-01-01', position: 0 }),
    ];
    expect([...rows].sort(compareListed).map((t) => t.id)).toEqual(['pin', 'd1a', 'd1b', 'd2', 'u']);
  });

  it('leaves an unrelated list as the same array', () => {
    const list = [task('a')];
    expect(patchList(list, task('x', 'x', { status: 'archived' }), {}, today)).toBe(list);
  });
});

describe('reuseTasks', () => {
  const rows = ['a', 'b', 'c', 'd', 'e'].map((id, i) => task(id, id, { position: i }));
  const copy = (list: Task[]) => list.map((t) => ({ ...t }));
  it.each<[string, (l: Task[]) => Task[], (string | null)[]]>([
    // What is expected of each row: the old object kept (its id), or the new one (null).
    ['an equal list read again', (l) => copy(l), ['a', 'b', 'c', 'd', 'e']],
    ['one row moved far', (l) => [l[4], ...l.slice(0, 4)], ['e', 'a', 'b', 'c', 'd']],
    ['one row changed', (l) => [l[0], { ...l[1], title: 'x' }, ...l.slice(2)], ['a', null, 'c', 'd', 'e']],
    ['a row gone and one new', (l) => [...l.slice(0, 2), ...l.slice(3), task('n', 'n')], ['a', 'b', 'd', 'e', null]],
  ])('%s keeps the objects of unchanged rows', (_, change, kept) => {
    const next = change(rows);
    const out = reuseTasks(rows, next);
    expect(out.map((t) => t.id)).toEqual(next.map((t) => t.id));
    out.forEach((t, i) => expect(t).toBe(kept[i] === null ? next[i] : rows.find((r) => r.id === kept[i])));
  });
  it('answers the old list itself when nothing changed', () => {
    expect(reuseTasks(rows, copy(rows))).toBe(rows);
    expect(reuseTasks(rows, rows.slice(0, 3))).not.toBe(rows);
  });
});

describe('a paged list', () => {
  const filter: StoreTaskFilter = { date: null, pending: true, paged: true };
  const rows = (from: number, n: number) => Array.from({ length: n }, (_, i) => task(`t${from + i}`, `t${from + i}`, { position: from + i }));
  const until = async (check: () => boolean) => {
    for (let i = 0; i < 200 && !check(); i++) await after(10);
  };
  // Its screen shows it: the rest is read only while one does.
  let leave = () => {};
  beforeEach(() => {
    leave = useTasksStore.getState().show(filter);
  });
  afterEach(() => leave());

  it('is shown with its first page, and the rest is read a page at a time and added', async () => {
    const all = rows(0, FIRST_PAGE + NEXT_PAGE + 7);
    answerCommands(bridge, {
      list_tasks_page: (a) => all.slice(a.offset as number, (a.offset as number) + (a.limit as number)),
      list_tasks: all,
      count_children: [],
    });
    await useTasksStore.getState().setFilter(filter);
    expect(ids()).toHaveLength(FIRST_PAGE);
    expect(useTasksStore.getState().loadedFor).toBe(JSON.stringify(filter));
    await until(() => ids().length === all.length);
    expect(ids()).toEqual(all.map((t) => t.id));
    // The store's own member is not sent; the pages follow each other.
    expect(callsOf(bridge, 'list_tasks_page')).toEqual([
      { filter: { date: null, pending: true }, offset: 0, limit: FIRST_PAGE },
      { filter: { date: null, pending: true }, offset: FIRST_PAGE, limit: NEXT_PAGE },
      { filter: { date: null, pending: true }, offset: FIRST_PAGE + NEXT_PAGE, limit: NEXT_PAGE },
    ]);
    expect(callsOf(bridge, 'list_tasks')).toEqual([]);

    // Once shown, a reload reads the list whole: what is on screen never shrinks to a page.
    await useTasksStore.getState().reload();
    expect(callsOf(bridge, 'list_tasks')).toEqual([{ filter: { date: null, pending: true } }]);
  });

  it('shows what has come again only once it has doubled, and once it is whole', async () => {
    const all = rows(0, FIRST_PAGE + 3 * NEXT_PAGE + 7);
    answerCommands(bridge, {
      list_tasks_page: (a) => all.slice(a.offset as number, (a.offset as number) + (a.limit as number)),
      count_children: [],
    });
    const lengths: number[] = [];
    const stop = useTasksStore.subscribe((s, before) => {
      if (s.tasks !== before.tasks) lengths.push(s.tasks.length);
    });
    try {
      await useTasksStore.getState().setFilter(filter);
      await until(() => ids().length === all.length);
    } finally {
      stop();
    }
    // Read: the first page, then pages to 600, 1,100, 1,600 and the last 7; 1,100 is not twice 600.
    expect(lengths).toEqual([FIRST_PAGE, FIRST_PAGE + NEXT_PAGE, FIRST_PAGE + 3 * NEXT_PAGE, all.length]);
    expect(ids()).toEqual(all.map((t) => t.id));
    expect(callsOf(bridge, 'list_tasks_page').map((a) => a.offset)).toEqual([0, 1, 2, 3, 4].map((i) => (i === 0 ? 0 : FIRST_PAGE + (i - 1) * NEXT_PAGE)));
  });

  it('reads no more pages while the page scrolls, and goes on once it is calm', async () => {
    const all = rows(0, FIRST_PAGE + NEXT_PAGE + 7);
    answerCommands(bridge, {
      list_tasks_page: (a) => all.slice(a.offset as number, (a.offset as number) + (a.limit as number)),
      count_children: [],
    });
    const scroller = document.createElement('div');
    document.body.append(scroller);
    const scroll = () => scroller.dispatchEvent(new Event('scroll'));
    scroll();
    await useTasksStore.getState().setFilter(filter);
    const scrolling = setInterval(scroll, SCROLL_CALM_MS / 5);
    try {
      await after(SCROLL_CALM_MS * 3);
      expect(callsOf(bridge, 'list_tasks_page')).toHaveLength(1);
      expect(ids()).toHaveLength(FIRST_PAGE);
    } finally {
      clearInterval(scrolling);
      scroller.remove();
    }
    await until(() => ids().length === all.length);
    expect(ids()).toEqual(all.map((t) => t.id));
  });

  it('adds no page while a button is held, nor one that came in during a scroll until it is calm', async () => {
    const all = rows(0, FIRST_PAGE + NEXT_PAGE + 7);
    let releasePage = () => {};
    answerCommands(bridge, {
      list_tasks_page: (a) =>
        a.offset === FIRST_PAGE
          ? new Promise((resolve) => (releasePage = () => resolve(all.slice(FIRST_PAGE, FIRST_PAGE + NEXT_PAGE))))
          : all.slice(a.offset as number, (a.offset as number) + (a.limit as number)),
      count_children: [],
    });
    await useTasksStore.getState().setFilter(filter);
    await until(() => callsOf(bridge, 'list_tasks_page').length === 2);
    // The page comes in while the list scrolls: it waits.
    window.dispatchEvent(new Event('scroll'));
    releasePage();
    await after(SCROLL_CALM_MS / 2);
    expect(ids()).toHaveLength(FIRST_PAGE);
    // A button pressed meanwhile holds it back for as long as it is held.
    window.dispatchEvent(new Event('pointerdown'));
    await after(SCROLL_CALM_MS * 2);
    expect(ids()).toHaveLength(FIRST_PAGE);
    window.dispatchEvent(new Event('pointerup'));
    await until(() => ids().length === all.length);
    expect(ids()).toEqual(all.map((t) => t.id));
  });

  it('serves its screen coming back at once, as the events kept it, and is read once behind it', async () => {
    const all = rows(0, FIRST_PAGE + 7);
    let whole = all;
    answerCommands(bridge, {
      list_tasks_page: (a) => all.slice(a.offset as number, (a.offset as number) + (a.limit as number)),
      list_tasks: () => whole,
      count_children: [],
    });
    await useTasksStore.getState().setFilter(filter);
    await until(() => ids().length === all.length);
    const pagesRead = callsOf(bridge, 'list_tasks_page').length;
    // The screen is left, and came back to long after the list was read.
    leave();
    taskListFreshness.lastLoad = { key: JSON.stringify(filter), at: Date.now() - 60_000 };
    whole = all.map((t) => (t.id === 't3' ? { ...t, title: 'renamed elsewhere' } : t));
    leave = useTasksStore.getState().show(filter);
    const before = useTasksStore.getState().tasks;
    // The navigation and the screen's mount both ask.
    await Promise.all([useTasksStore.getState().setFilter(filter), useTasksStore.getState().setFilter(filter)]);
    expect(useTasksStore.getState().tasks).toBe(before);
    expect(callsOf(bridge, 'list_tasks')).toEqual([]);
    await until(() => useTasksStore.getState().tasks.some((t) => t.title === 'renamed elsewhere'));
    expect(callsOf(bridge, 'list_tasks')).toEqual([{ filter: { date: null, pending: true } }]);
    expect(callsOf(bridge, 'list_tasks_page')).toHaveLength(pagesRead);
    expect(ids()).toEqual(all.map((t) => t.id));
  });

  it('is read again from its start, a page at a time, when a task changes while its rest is being read', async () => {
    const all = rows(0, FIRST_PAGE + 40);
    // What the back end lists once the change is made: the event below is not the last word.
    const now = [...all, task('new', 'new', { position: 999 })];
    let releasePage = () => {};
    answerCommands(bridge, {
      list_tasks_page: (a) => {
        const offset = a.offset as number;
        const limit = a.limit as number;
        if (offset === 0 && limit === FIRST_PAGE) return all.slice(0, FIRST_PAGE);
        if (offset === FIRST_PAGE) return new Promise((resolve) => (releasePage = () => resolve(all.slice(FIRST_PAGE))));
        return now.slice(offset, offset + limit);
      },
      count_children: [],
    });
    await useTasksStore.getState().setFilter(filter);
    await until(() => callsOf(bridge, 'list_tasks_page').length === 2);
    bridge.deliver('task:updated', { ...all[3], title: 'renamed' });
    releasePage();
    await flush();
    // Meanwhile the shown rows follow the change.
    expect(useTasksStore.getState().tasks[3].title).toBe('renamed');
    await until(() => ids().length === now.length);
    expect(ids()).toEqual(now.map((t) => t.id));
    expect(useTasksStore.getState().tasks[3].title).toBe('t3');
    const sent = { date: null, pending: true };
    expect(callsOf(bridge, 'list_tasks_page')).toEqual([
      { filter: sent, offset: 0, limit: FIRST_PAGE },
      { filter: sent, offset: FIRST_PAGE, limit: NEXT_PAGE },
      { filter: sent, offset: 0, limit: NEXT_PAGE },
    ]);
    expect(callsOf(bridge, 'list_tasks')).toEqual([]);
  });

  it('pauses its rest while no screen shows it, and reads it on, changes included, once one does again', async () => {
    leave();
    const key = JSON.stringify(filter);
    const all = rows(0, FIRST_PAGE + NEXT_PAGE + 7);
    let now = all;
    answerCommands(bridge, {
      list_tasks_page: (a) => now.slice(a.offset as number, (a.offset as number) + (a.limit as number)),
      count_children: [],
    });
    const screen = renderHook(() => useOwnTasks(key));
    await useTasksStore.getState().setFilter(filter);
    expect(ids()).toHaveLength(FIRST_PAGE);
    // The screen is left (for one that shows no tasks) before the rest is read.
    screen.unmount();
    await after(SCROLL_CALM_MS * 3);
    expect(callsOf(bridge, 'list_tasks_page')).toHaveLength(1);
    expect(ids()).toHaveLength(FIRST_PAGE);

    // A change meanwhile patches the rows read; the back end's list has moved on too.
    now = [task('new', 'new', { position: -1 }), ...all];
    bridge.deliver('task:created', now[0]);
    await flush();
    expect(ids()[0]).toBe('new');

    // Shown again: the rest is read, from the start as the list changed meanwhile.
    const again = renderHook(() => useOwnTasks(key));
    try {
      await until(() => ids().length === now.length);
      expect(ids()).toEqual(now.map((t) => t.id));
      expect(again.result.current.tasks.map((t) => t.id)).toEqual(now.map((t) => t.id));
      expect(callsOf(bridge, 'list_tasks_page').map((a) => a.offset)).toEqual([0, FIRST_PAGE, 0, NEXT_PAGE]);
      expect(callsOf(bridge, 'list_tasks')).toEqual([]);
    } finally {
      again.unmount();
    }
  });

  it('is read whole once changes keep coming while it is read again', async () => {
    const all = rows(0, FIRST_PAGE + 2 * NEXT_PAGE + 5);
    let n = 0;
    answerCommands(bridge, {
      list_tasks_page: (a) => {
        const offset = a.offset as number;
        const limit = a.limit as number;
        // Every later page meets a change of the list.
        if (offset > 0) bridge.deliver('task:updated', { ...all[1], title: `renamed ${++n}` });
        return all.slice(offset, offset + limit);
      },
      list_tasks: all,
      count_children: [],
    });
    await useTasksStore.getState().setFilter(filter);
    await until(() => callsOf(bridge, 'list_tasks').length === 1);
    await until(() => ids().length === all.length);
    expect(ids()).toEqual(all.map((t) => t.id));
    expect(useTasksStore.getState().tasks[1].title).toBe('t1');
    // The first page; the second, met by a change; three times the list read again from its
    // start up to its second page, met by a change again; then the list is read whole.
    expect(callsOf(bridge, 'list_tasks_page').map((a) => a.offset)).toEqual([0, FIRST_PAGE, 0, NEXT_PAGE, 0, NEXT_PAGE, 0, NEXT_PAGE]);
  });
});
