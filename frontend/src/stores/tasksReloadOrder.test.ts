import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeBridge, type FakeBridge } from '../test/fakeBridge';
import { task } from '../test/fixtures';
import { useTasksStore } from './tasksStore';

let bridge: FakeBridge;
const initial = useTasksStore.getState();
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => {
  removeBridge();
  useTasksStore.setState(initial, true);
});

/** list_tasks answers wait until the test releases them, in any order. */
function heldLists() {
  const pending: Array<{ filter: unknown; answer: (rows: unknown) => void }> = [];
  bridge.invoke.mockImplementation((cmd, args) => {
    if (cmd !== 'list_tasks') return Promise.resolve([]);
    return new Promise((resolve) => pending.push({ filter: (args as { filter: unknown }).filter, answer: resolve }));
  });
  return pending;
}

describe('tasks store reloads that overlap', () => {
  it("an answer for a filter that was replaced never shows", async () => {
    const pending = heldLists();
    const store = useTasksStore.getState();
    const first = store.setFilter({ include_archived: false });
    pending.shift()!.answer([task('all')]);
    await first;
    const oldReload = store.reload();
    const switched = store.setFilter({ date: 'today' });
    const [stale, fresh] = pending.splice(0);
    fresh.answer([task('today')]);
    await switched;
    stale.answer([task('all'), task('other day')]);
    await oldReload;
    expect(useTasksStore.getState().tasks.map((t) => t.id)).toEqual(['today']);
    expect(useTasksStore.getState().loadedFor).toBe('{"date":"today"}');
  });

  it('an older answer for the same filter does not replace a newer one', async () => {
    const pending = heldLists();
    const store = useTasksStore.getState();
    const first = store.reload();
    const second = store.reload();
    const [older, newer] = pending.splice(0);
    newer.answer([task('after the change')]);
    await second;
    older.answer([task('before the change')]);
    await first;
    expect(useTasksStore.getState().tasks.map((t) => t.id)).toEqual(['after the change']);
  });
});

describe('sub-task counts beside a reload', () => {
  it('a late count does not hold the list back, and an older one never replaces a newer one', async () => {
    const counts: Array<(rows: unknown) => void> = [];
    bridge.invoke.mockImplementation((cmd) => {
      if (cmd === 'list_tasks') return Promise.resolve([task('a')]);
      if (cmd === 'count_children') return new Promise((resolve) => counts.push(resolve));
      return Promise.resolve([]);
    });
    const store = useTasksStore.getState();
    await store.reload();
    expect(useTasksStore.getState().tasks.map((t) => t.id)).toEqual(['a']);
    expect(useTasksStore.getState().childCounts).toEqual({});

    await store.reload();
    const [older, newer] = counts.splice(0);
    newer([['a', 2, 1]]);
    await vi.waitFor(() => expect(useTasksStore.getState().childCounts).toEqual({ a: { total: 2, done: 1 } }));
    older([['a', 1, 0]]);
    await new Promise((r) => setTimeout(r, 0));
    expect(useTasksStore.getState().childCounts).toEqual({ a: { total: 2, done: 1 } });
  });

  it('counts that come with the list are drawn with it', async () => {
    bridge.invoke.mockImplementation((cmd) =>
      Promise.resolve(cmd === 'list_tasks' ? [task('a')] : cmd === 'count_children' ? [['a', 3, 0]] : []),
    );
    const states: unknown[] = [];
    const stop = useTasksStore.subscribe((s) => states.push(s.childCounts));
    await useTasksStore.getState().reload();
    stop();
    expect(states).toEqual([{ a: { total: 3, done: 0 } }]);
  });
});
