import type { DragEndEvent } from '@dnd-kit/core';
import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { answerCommands, callsOf } from '../../test/commands';
import { screenTest } from '../../test/screenTest';
import { project, task } from '../../test/fixtures';
import { useDashboardData, useDashboardDrag } from './dashboardHooks';

const bridge = screenTest(new Date(2026, 4, 20, 9, 0));
const drop = (active: string, over: string) => ({ active: { id: active }, over: { id: over } }) as unknown as DragEndEvent;

describe("the cards' data", () => {
  it("reads the projects, the cards' tasks and their counts", async () => {
    answerCommands(bridge(), {
      list_projects: [project('a', 'Alpha'), project('b', 'Beta')],
      list_tasks: [task('t1', 'One', { project_id: 'a' })],
      count_tasks_by_project: [['a', 4]],
      count_children: [],
    });
    const { result } = renderHook(() => useDashboardData(false));
    await waitFor(() => expect(result.current.counts.get('a')).toBe(4));
    expect(result.current.projects.map((p) => p.id)).toEqual(['a', 'b']);
    expect(result.current.pending.get('a')?.map((t) => t.id)).toEqual(['t1']);
    expect(result.current.failure).toBeNull();
  });

  it('says why the archived projects could not be read, reads them again on a retry, and a restore takes one out', async () => {
    let fail = true;
    let archived: 0 | 1 = 1;
    answerCommands(bridge(), {
      list_projects: (a: Record<string, unknown>) =>
        a.includeArchived ? (fail ? new Error('database is locked') : [project('a'), project('z', 'Old', { archived })]) : [project('a')],
      list_tasks: [],
      count_tasks_by_project: [],
      count_children: [],
      update_project: (a: Record<string, unknown>) => {
        archived = 0;
        return project(a.id as string);
      },
    });
    const { result } = renderHook(() => useDashboardData(true));
    const failure = () => result.current.failure || null;
    await waitFor(() => expect(failure()?.message).toBe('database is locked'));
    expect(failure()?.what).toBe('The archived projects');
    fail = false;
    act(() => failure()!.retry());
    await waitFor(() => expect(result.current.projects.map((p) => p.id)).toEqual(['z']));
    act(() => result.current.restore(result.current.projects[0]));
    await waitFor(() => expect(callsOf(bridge(), 'update_project')).toHaveLength(1));
    await waitFor(() => expect(result.current.projects).toEqual([]));
  });
});

describe("the cards' drag", () => {
  const projects = [project('a', 'Alpha', { position: 0 }), project('b', 'Beta', { position: 1 })];
  const t1 = task('t1', 'One', { project_id: 'a' });
  const places = { projects, tasksById: new Map([['t1', t1]]), pending: new Map([['a', [t1]]]) };

  it('moves a task onto another card, and a card to another place; the click that ends a drop opens nothing', async () => {
    answerCommands(bridge(), { update_task: (a: Record<string, unknown>) => ({ ...t1, ...(a.patch as object) }), update_project: {}, list_projects: projects });
    const openProject = vi.fn();
    const { result } = renderHook(() => useDashboardDrag(places, 'Your projects', openProject));
    act(() => result.current.onDragEnd(drop('task:t1', 'proj:b')));
    act(() => result.current.open('a'));
    expect(openProject).not.toHaveBeenCalled();
    await waitFor(() => expect(callsOf(bridge(), 'update_task')).toEqual([{ id: 't1', patch: { project_id: 'b' } }]));
    act(() => result.current.onDragEnd(drop('proj:b', 'proj:a')));
    await waitFor(() => expect(callsOf(bridge(), 'update_project').map((a) => a.id).sort()).toEqual(['a', 'b']));
  });

  it('names what is dragged and where it goes', () => {
    const { result } = renderHook(() => useDashboardDrag(places, 'Your projects', () => {}));
    const words = result.current.accessibility.announcements;
    expect(words.onDragStart({ active: { id: 'proj:b' } } as never)).toContain('the project "Beta"');
    expect(words.onDragStart({ active: { id: 'task:t1' } } as never)).toContain('"One"');
  });
});
