import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Task } from '../../api/types';
import { useTasksStore } from '../../stores/tasksStore';
import { useToastStore } from '../../stores/toastStore';
import { answerCommands, callsOf } from '../../test/commands';
import { installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { task } from '../../test/fixtures';
import { parseEstimate, promoteToNote, useSubtasks, useTaskDraft } from './taskDrawerHooks';

let bridge: FakeBridge;
const initialTasks = useTasksStore.getState();
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => {
  cleanup();
  removeBridge();
  useTasksStore.setState(initialTasks, true);
  useToastStore.setState({ toasts: [] });
});

const toastTitles = () => useToastStore.getState().toasts.map((t) => t.title);

describe("the drawer's edits", () => {
  it('take a fresh record of the task in the fields not edited, and keep the edited ones', () => {
    const first = task('t1', 'Draft', { priority: 3, notes: 'old' });
    const { result, rerender } = renderHook(({ t }) => useTaskDraft(t), { initialProps: { t: first } });
    act(() => result.current.set('title', 'Typed'));
    rerender({ t: { ...first, title: 'Renamed elsewhere', priority: 1, notes: 'new' } });
    expect(result.current.draft).toMatchObject({ title: 'Typed', priority: 1, notes: 'new' });
  });

  it.each([
    ['an empty title', 'title', '  ', 'A task needs a title.'],
    ['an estimate that is no whole number', 'estimate', '2.5', 'Estimate must be a whole number of minutes.'],
  ] as const)('are not sent with %s, and say why', async (_, key, value, reason) => {
    const update = vi.fn();
    useTasksStore.setState({ update });
    const t1 = task('t1', 'Draft');
    const { result } = renderHook(() => useTaskDraft(t1));
    act(() => result.current.set(key, value));
    expect(await act(() => result.current.commit())).toBe(false);
    expect(result.current.error).toBe(reason);
    expect(update).not.toHaveBeenCalled();
  });

  it('send nothing when nothing was edited unless asked to, and keep the edits with the reason when a save fails', async () => {
    let refuse = true;
    const update = vi.fn(async () => {
      if (refuse) throw { kind: 'internal', message: 'disk full' };
    });
    useTasksStore.setState({ update: update as never });
    const t1 = task('t1', 'Draft', { notes: 'old' });
    const { result } = renderHook(() => useTaskDraft(t1));
    expect(await act(() => result.current.commit())).toBe(true);
    expect(update).not.toHaveBeenCalled();
    act(() => {
      result.current.set('notes', '');
      result.current.set('estimate', '45');
    });
    expect(await act(() => result.current.commit())).toBe(false);
    expect(result.current.error).toBe('disk full');
    expect(result.current.draft.notes).toBe('');
    refuse = false;
    expect(await act(() => result.current.commit())).toBe(true);
    expect(result.current.error).toBeNull();
    expect(update).toHaveBeenLastCalledWith('t1', expect.objectContaining({ notes: '', estimated_minutes: 45 }));
    expect(await act(() => result.current.commit(true))).toBe(true);
    expect(update).toHaveBeenCalledTimes(3);
  });

  it.each([
    ['', null],
    [' 30 ', 30],
    ['-5', undefined],
    ['1e3', undefined],
    ['99999999999999999999', undefined],
  ])('read the estimate %j as %j', (text, minutes) => {
    expect(parseEstimate(text)).toBe(minutes);
  });
});

describe('the sub-tasks', () => {
  function stubStore(createFails = false) {
    const calls: string[] = [];
    useTasksStore.setState({
      childrenByParent: { t1: [task('c1', 'Child')] },
      loadChildren: vi.fn(async (id: string) => void calls.push(`load ${id}`)) as never,
      create: vi.fn(async (input: { title: string; parent_task_id?: string | null; project_id: string; scheduled_for_date?: string | null }) => {
        calls.push(`create ${input.title} under ${input.parent_task_id} in ${input.project_id} on ${input.scheduled_for_date}`);
        if (createFails) throw { kind: 'bad_input', message: 'title too long' };
        return task('c2', input.title);
      }) as never,
      complete: vi.fn(async (id: string) => void calls.push(`complete ${id}`)) as never,
      remove: vi.fn(async (id: string) => {
        calls.push(`remove ${id}`);
        throw new Error('gone');
      }) as never,
    });
    return calls;
  }
  const draft = { project_id: 'p1', scheduled_for_date: '2026-03-09' };

  it("are read as the drawer opens; a new one takes the parent's project and day, and each change reads them again", async () => {
    const calls = stubStore();
    const { result } = renderHook(() => useSubtasks('t1', draft));
    expect(result.current.children.map((c) => c.id)).toEqual(['c1']);
    await act(() => result.current.add());
    act(() => result.current.setTitle('  Call back  '));
    await act(() => result.current.add());
    expect(result.current.title).toBe('');
    await act(() => result.current.complete('c1'));
    await act(() => result.current.remove('c1'));
    expect(calls).toEqual(['load t1', 'create Call back under t1 in p1 on 2026-03-09', 'load t1', 'complete c1', 'load t1', 'remove c1', 'load t1']);
  });

  it('keep the typed title and say why when one cannot be added', async () => {
    stubStore(true);
    const { result } = renderHook(() => useSubtasks('t1', draft));
    act(() => result.current.setTitle('Too long'));
    await act(() => result.current.add());
    expect(result.current.title).toBe('Too long');
    expect(toastTitles()).toEqual(['Add subtask failed']);
  });
});

describe('promoting a task to a note', () => {
  it("makes a note of its title and notes in its project, or says why it could not", async () => {
    let refuse = false;
    answerCommands(bridge, {
      create_note: (a) => (refuse ? new Error('disk full') : { id: 'n1', project_id: (a.input as Task).project_id, title: 'x' }),
    });
    const draft = { title: 'Plan', notes: 'Steps', project_id: 'p1' };
    expect(await promoteToNote(draft)).toBe(true);
    refuse = true;
    expect(await promoteToNote(draft)).toBe(false);
    expect(callsOf(bridge, 'create_note')[0]).toEqual({ input: { project_id: 'p1', title: 'Plan', content: 'Steps\n\n---\n> Created from task: Plan' } });
    expect(toastTitles()).toEqual(['Task promoted to note', 'Promote failed: disk full']);
  });
});
