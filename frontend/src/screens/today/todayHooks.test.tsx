import type { DragEndEvent } from '@dnd-kit/core';
import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { useToastStore } from '../../stores/toastStore';
import { answerCommands, callsOf } from '../../test/commands';
import { screenTest } from '../../test/screenTest';
import { project, task } from '../../test/fixtures';
import { TODAY_FILTER } from './filters';
import { useDayDrag, useDayFilters, useDayList, useRowActions } from './todayHooks';

const bridge = screenTest(new Date(2026, 4, 20, 9, 0));
afterEach(() => vi.restoreAllMocks());

const ids = (rows: readonly { id: string }[]) => rows.map((t) => t.id);
const drop = (active: string, over: string) => ({ active: { id: active }, over: { id: over } }) as unknown as DragEndEvent;

describe("the day's list", () => {
  it('is asked for with its filter and shown once it is its own', async () => {
    answerCommands(bridge(), { list_tasks: [task('a', 'Write')], count_children: [], list_projects: [] });
    const { result } = renderHook(() => useDayList(TODAY_FILTER));
    await waitFor(() => expect(result.current.ours).toBe(true));
    expect(callsOf(bridge(), 'list_tasks')[0]).toEqual({ filter: TODAY_FILTER });
    expect(ids(result.current.tasks)).toEqual(['a']);
    expect(result.current.readFailure).toBeNull();
  });

  it('says why when it could not be read', async () => {
    answerCommands(bridge(), { list_tasks: new Error('database is locked'), count_children: [], list_projects: [] });
    const { result } = renderHook(() => useDayList(TODAY_FILTER));
    await waitFor(() => expect(result.current.readFailure).toBe('database is locked'));
    expect(result.current.ours).toBe(false);
  });
});

describe("the list's chips", () => {
  const rows = [task('a', 'Call #work', { project_id: 'p' }), task('b', 'Shop #home', { project_id: 'q' }), task('c', 'Old', { project_id: 'gone' })];
  it('let through one project or one tag, and upcoming leaves out archived projects', () => {
    useProjectsStore.setState({ loaded: true, byId: { p: project('p', 'Work'), q: project('q', 'Home') } });
    const { result, rerender } = renderHook(({ upcoming }) => useDayFilters(rows, upcoming, null), { initialProps: { upcoming: false } });
    expect(ids(result.current.visible)).toEqual(['a', 'b', 'c']);
    expect(result.current.tags.map(([t]) => t).sort()).toEqual(['home', 'work']);
    rerender({ upcoming: true });
    expect(ids(result.current.visible)).toEqual(['a', 'b']);
    act(() => result.current.setTagFilter('home'));
    expect(ids(result.current.visible)).toEqual(['b']);
    act(() => {
      result.current.setTagFilter(null);
      result.current.setProjectFilter('p');
    });
    expect(ids(result.current.visible)).toEqual(['a']);
  });
});

describe("a row's actions", () => {
  it('keep their handlers between draws, and read the sub-tasks of an expanded row and of a finished sub-task', async () => {
    answerCommands(bridge(), { list_task_children: [], complete_task: null });
    const { result, rerender } = renderHook(() => useRowActions());
    const first = result.current;
    act(() => result.current.onToggleExpand(task('a', 'Parent')));
    act(() => result.current.onToggleSelect(task('a', 'Parent')));
    rerender();
    expect(result.current.onToggleDone).toBe(first.onToggleDone);
    expect([...result.current.expanded]).toEqual(['a']);
    expect([...result.current.selected]).toEqual(['a']);
    act(() => result.current.onToggleDone(task('s', 'Child', { parent_task_id: 'a' })));
    await waitFor(() => expect(callsOf(bridge(), 'list_task_children')).toHaveLength(2));
    expect(callsOf(bridge(), 'complete_task')).toEqual([{ id: 's' }]);
    act(() => result.current.clearSelection());
    expect(result.current.selected.size).toBe(0);
  });

  it('leave a task as it was when finishing it fails, and still read its sub-task list again', async () => {
    answerCommands(bridge(), { list_task_children: [], complete_task: new Error('no such task') });
    const { result } = renderHook(() => useRowActions());
    act(() => result.current.onToggleDone(task('s', 'Child', { parent_task_id: 'a' })));
    await waitFor(() => expect(callsOf(bridge(), 'list_task_children')).toEqual([{ parentId: 'a' }]));
  });
});

describe('a drag in the day', () => {
  const day = [task('a', 'One', { position: 0 }), task('b', 'Two', { position: 1 }), task('c', 'Three', { position: 2 })];
  it('shows the move until the store has it, and sends the place next to its new neighbour', async () => {
    let finish = () => {};
    const reorder = vi.fn((..._args: unknown[]) => new Promise<void>((resolve) => (finish = resolve)));
    useTasksStore.setState({ tasks: day, reorder });
    const { result } = renderHook(() => useDayDrag(day, true, 'Today'));
    act(() => result.current.onDragEnd(drop('c', 'a')));
    expect(ids(result.current.shown)).toEqual(['c', 'a', 'b']);
    expect(result.current.pending).toBe(true);
    expect(reorder.mock.calls[0].slice(0, 3)).toEqual(['c', 0, 'today']);
    await act(async () => finish());
    expect(ids(result.current.shown)).toEqual(['a', 'b', 'c']);
    expect(result.current.pending).toBe(false);
  });

  it('says a failed reorder in a toast and puts the row back', async () => {
    useTasksStore.setState({ tasks: day, reorder: vi.fn(async () => Promise.reject({ kind: 'internal', message: 'disk full' })) });
    const { result } = renderHook(() => useDayDrag(day, true, 'Today'));
    act(() => result.current.onDragEnd(drop('a', 'c')));
    await waitFor(() => expect(result.current.pending).toBe(false));
    expect(ids(result.current.shown)).toEqual(['a', 'b', 'c']);
    expect(useToastStore.getState().toasts.map((t) => [t.title, t.description])).toEqual([['Reorder failed', 'disk full']]);
  });
});
