import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { task } from '../test/fixtures';
import { useOwnTasks, useTasksStore } from './tasksStore';

const initial = useTasksStore.getState();
afterEach(() => useTasksStore.setState(initial, true));

const TODAY = JSON.stringify({ date: 'today' });
const BOARD = JSON.stringify({ include_archived: false });

describe('useOwnTasks', () => {
  it("keeps the screen's own last list while another screen's list comes in, and nothing of another key", () => {
    const own = [task('t1')];
    act(() => useTasksStore.setState({ tasks: own, loadedFor: TODAY }));
    let renders = 0;
    const { result, rerender } = renderHook(({ key }) => {
      renders += 1;
      return useOwnTasks(key);
    }, { initialProps: { key: TODAY } });
    expect(result.current).toEqual({ tasks: own, ours: true });
    const before = renders;

    // Another screen's list: the one being left keeps its own, and draws nothing for it.
    act(() => useTasksStore.setState({ tasks: [task('b1')], loadedFor: BOARD }));
    act(() => useTasksStore.setState({ tasks: [task('b2')], loadedFor: BOARD }));
    expect(renders).toBe(before);
    rerender({ key: TODAY });
    expect(result.current.tasks).toBe(own);
    expect(result.current.ours).toBe(true);

    // The same screen asking for another list shows none until that one is in.
    rerender({ key: JSON.stringify({ date: null }) });
    expect(result.current).toEqual({ tasks: [], ours: false });

    // Its own list coming in again is shown.
    const next = [task('t2')];
    act(() => useTasksStore.setState({ tasks: next, loadedFor: JSON.stringify({ date: null }) }));
    expect(result.current).toEqual({ tasks: next, ours: true });
  });
});
