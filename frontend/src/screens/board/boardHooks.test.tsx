import type { DragEndEvent } from '@dnd-kit/core';
import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { answerCommands, callsOf } from '../../test/commands';
import { screenTest } from '../../test/screenTest';
import { project, task } from '../../test/fixtures';
import { openTasks } from '../../test/openTasks';
import { useBoardColumns, useBoardDrag } from './boardHooks';

const bridge = screenTest(new Date(2026, 2, 11, 10, 0));
const drop = (active: string, over: string) => ({ active: { id: active }, over: { id: over } }) as unknown as DragEndEvent;
const PROJECTS = [project('a', 'Alpha', { position: 0 }), project('b', 'Beta', { position: 1 }), project('z', 'Old', { archived: 1 })];
const TASKS = [task('t1', 'One', { project_id: 'a' }), task('t2', 'Two', { project_id: 'b' }), task('t3', 'Done', { project_id: 'b', status: 'done' })];
const ids = (columns: Map<string, { id: string }[]>) => Object.fromEntries([...columns].map(([p, cards]) => [p, cards.map((t) => t.id)]));

const useBoard = () => {
  const columns = useBoardColumns();
  return { columns, drag: useBoardDrag(columns) };
};

describe("the board's columns", () => {
  it("hold each project's open tasks, archived projects left out", async () => {
    answerCommands(bridge(), { list_projects: PROJECTS, ...openTasks(TASKS).answers, count_children: [] });
    const { result } = renderHook(() => useBoardColumns());
    await waitFor(() => expect(result.current.ours).toBe(true));
    await waitFor(() => expect(ids(result.current.columns)).toEqual({ a: ['t1'], b: ['t2'] }));
    expect(result.current.columnIds).toEqual(['col:a', 'col:b']);
  });

  it('say why the tasks could not be read', async () => {
    answerCommands(bridge(), { list_projects: PROJECTS, list_tasks: new Error('database is locked'), list_tasks_page: new Error('database is locked'), count_children: [] });
    const { result } = renderHook(() => useBoardColumns());
    await waitFor(() => expect(result.current.tasksFailure).toBe('database is locked'));
    expect(result.current.projectsFailure).toBeNull();
  });
});

describe("the board's drag", () => {
  it('shows a card dropped on another column there at once and moves it to that project', async () => {
    answerCommands(bridge(), {
      list_projects: PROJECTS,
      ...openTasks(TASKS).answers,
      count_children: [],
      update_task: (a: Record<string, unknown>) => ({ ...TASKS[0], ...(a.patch as object) }),
    });
    const { result } = renderHook(() => useBoard());
    await waitFor(() => expect(ids(result.current.columns.columns)).toEqual({ a: ['t1'], b: ['t2'] }));
    act(() => result.current.drag.onDragEnd(drop('t1', 'col:b')));
    expect(ids(result.current.columns.columns)).toEqual({ a: [], b: ['t2', 't1'] });
    await waitFor(() => expect(callsOf(bridge(), 'update_task')[0]).toEqual({ id: 't1', patch: { project_id: 'b' } }));
  });

  it('puts a column dropped on another in its place, and names what is dragged', async () => {
    answerCommands(bridge(), { list_projects: PROJECTS, ...openTasks(TASKS).answers, count_children: [], update_project: {} });
    const { result } = renderHook(() => useBoard());
    await waitFor(() => expect(result.current.columns.shownProjects).toHaveLength(2));
    const words = result.current.drag.accessibility.announcements;
    expect(words.onDragStart({ active: { id: 'col:b' } } as never)).toContain('the column "Beta"');
    act(() => result.current.drag.onDragEnd(drop('col:b', 'col:a')));
    await waitFor(() => expect(callsOf(bridge(), 'update_project').map((a) => [a.id, a.patch])).toEqual([['b', { position: 0 }], ['a', { position: 1 }]]));
  });
});
