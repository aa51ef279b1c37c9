import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { CurrentSession, Task } from '../../api/types';
import { useTasksStore } from '../../stores/tasksStore';
import { resetTimerTracking, useTimerStore } from '../../stores/timerStore';
import { answerCommands, callsOf, commandNames } from '../../test/commands';
import { flush, installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { task } from '../../test/fixtures';
import { useExpandedTasks, useJoltControls, useMiniData, useMiniStrip } from './miniHooks';

let bridge: FakeBridge;
const initial = { timer: useTimerStore.getState(), tasks: useTasksStore.getState() };
beforeEach(() => {
  bridge = installFakeBridge();
  resetTimerTracking();
});
afterEach(() => {
  cleanup();
  removeBridge();
  useTimerStore.setState(initial.timer, true);
  useTasksStore.setState(initial.tasks, true);
});

const running = (taskId: string): CurrentSession => ({
  task_id: taskId, session_id: 's', mode: 'count_up', phase: 'focus', elapsed_seconds: 0, displayed_elapsed_seconds: 0, paused: false, phase_target_secs: 0,
});
const key = (k: string) => act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true })));

describe('the compact view data', () => {
  it("reads the day's list, or one project's once one is picked", async () => {
    answerCommands(bridge, { list_tasks: [task('a', 'Write', { project_id: 'p' })], count_children: [] });
    const { result, rerender } = renderHook(({ projectId }) => useMiniData(projectId), { initialProps: { projectId: null as string | null } });
    await act(flush);
    expect(callsOf(bridge, 'list_tasks').at(-1)).toEqual({ filter: { date: 'today' } });
    expect(result.current.figures.total).toBe(1);
    rerender({ projectId: 'p' });
    await act(flush);
    expect(callsOf(bridge, 'list_tasks').at(-1)).toEqual({ filter: { project_id: 'p' } });
  });
});

describe('the strip', () => {
  it('is asked for by its button and left once the running task is gone, the window following', () => {
    const { result, rerender } = renderHook(({ active }) => useMiniStrip(active), { initialProps: { active: true } });
    act(() => result.current.toggle());
    expect(result.current.mini).toBe(true);
    rerender({ active: false });
    expect(result.current.mini).toBe(false);
    expect(callsOf(bridge, 'set_mini_height')).toEqual([{ mini: true }, { mini: false }]);
  });
});

describe("the Jolt's controls", () => {
  const a = task('a', 'Write');
  const b = task('b', 'Review', { estimated_minutes: 25 });

  it('done finishes the running task and starts the next pending one', async () => {
    useTimerStore.setState({ session: running('a') });
    const { result } = renderHook(() => useJoltControls({ activeTask: a, pending: [b] }, 'count_up'));
    await act(async () => result.current.done());
    await act(flush);
    expect(commandNames(bridge).filter((n) => n === 'finish_task' || n === 'start_blitz')).toEqual(['finish_task', 'start_blitz']);
    expect(callsOf(bridge, 'start_blitz')[0]).toMatchObject({ taskId: 'b' });
  });

  it('Space, N and Enter act while a task runs, and not without one', async () => {
    useTimerStore.setState({ session: running('a') });
    const { rerender } = renderHook(({ active }: { active: Task | null }) => useJoltControls({ activeTask: active, pending: [] }, 'count_up'), {
      initialProps: { active: a as Task | null },
    });
    key(' ');
    await act(flush);
    expect(commandNames(bridge)).toContain('pause_timer');
    rerender({ active: null });
    bridge.invoke.mockClear();
    key('n');
    key('Enter');
    await act(flush);
    expect(commandNames(bridge)).toEqual([]);
  });
});

describe('sub-tasks in the compact view', () => {
  it('a task opened shows its sub-tasks, read once; a second press folds them', async () => {
    const { result } = renderHook(() => useExpandedTasks());
    act(() => result.current.toggle('a'));
    expect([...result.current.expanded]).toEqual(['a']);
    act(() => result.current.toggle('a'));
    expect(result.current.expanded.size).toBe(0);
    await act(flush);
    expect(callsOf(bridge, 'list_task_children')).toEqual([{ parentId: 'a' }]);
  });
});
