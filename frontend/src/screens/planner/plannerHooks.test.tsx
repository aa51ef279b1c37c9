import { act, renderHook, waitFor } from '@testing-library/react';
import type { DragEvent } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { readTimeBlocks } from '../../stores/timeBlocksStore';
import { useToastStore } from '../../stores/toastStore';
import { answerCommands, callsOf } from '../../test/commands';
import { screenTest } from '../../test/screenTest';
import { task } from '../../test/fixtures';
import { usePlannerDrag, usePlannerKeys, usePlannerWeek } from './plannerHooks';

// Wednesday 11 March 2026; the week starts on Monday the 9th.
const bridge = screenTest(new Date(2026, 2, 11, 10, 0));
const MONDAY = new Date(2026, 2, 9);
const TASKS = [task('a', 'Draft the brief', { scheduled_for_date: '2026-03-12', estimated_minutes: 25 }), task('b', 'Plan the trip')];
const answers = (over: Record<string, unknown> = {}) => ({
  list_tasks_page: (a: Record<string, unknown>) => TASKS.slice(a.offset as number, (a.offset as number) + (a.limit as number)),
  list_tasks: [],
  update_task: (a: Record<string, unknown>) => ({ ...TASKS.find((t) => t.id === a.id)!, ...(a.patch as object) }),
  ...over,
});

describe("the week's tasks", () => {
  it('are read, and a placed task is blocked on its hour and moved to its day', async () => {
    answerCommands(bridge(), answers());
    const { result } = renderHook(() => usePlannerWeek(MONDAY));
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.unblocked.map((t) => t.id)).toEqual(['a', 'b']);
    await act(() => result.current.place('2026-03-10_09', 'b'));
    expect(readTimeBlocks()).toEqual({ '2026-03-10_09': 'b' });
    expect(callsOf(bridge(), 'update_task')).toEqual([{ id: 'b', patch: { scheduled_for_date: '2026-03-10', estimated_minutes: 60 } }]);
    expect(result.current.unblocked.map((t) => t.id)).toEqual(['a']);
    expect(result.current.slots[2][1].task?.id).toBe('b');
  });

  it('say why they could not be read and are read again on a retry; a failed move says so', async () => {
    let fail = true;
    answerCommands(bridge(), answers({ list_tasks_page: () => (fail ? new Error('database is locked') : TASKS), update_task: new Error('no such task') }));
    const { result } = renderHook(() => usePlannerWeek(MONDAY));
    await waitFor(() => expect(result.current.readFailure).toBe('database is locked'));
    fail = false;
    act(() => result.current.retry());
    await waitFor(() => expect(result.current.readFailure).toBeNull());
    await act(() => result.current.place('2026-03-10_09', 'b'));
    expect(useToastStore.getState().toasts.map((t) => [t.title, t.description])).toEqual([['Schedule failed', 'no such task']]);
  });
});

describe('placing by key', () => {
  it('places the picked task on the hour chosen and says so; with nothing picked a free hour asks which', async () => {
    answerCommands(bridge(), answers());
    const week = renderHook(() => usePlannerWeek(MONDAY));
    await waitFor(() => expect(week.result.current.loading).toBe(false));
    const place = vi.fn(async () => {});
    const ask = vi.fn();
    const { result } = renderHook(() => usePlannerKeys(MONDAY, { ...week.result.current, place }, ask));
    const slot = week.result.current.slots[2][1];
    act(() => result.current.choose(slot));
    expect(ask).toHaveBeenCalledWith('2026-03-10_09');
    act(() => result.current.pick(TASKS[1]));
    expect(result.current.picked).toBe('b');
    act(() => result.current.choose(slot));
    expect(place).toHaveBeenCalledWith('2026-03-10_09', 'b');
    expect(result.current.picked).toBeNull();
    expect(result.current.said).toBe('Placed "Plan the trip" on Tuesday, March 10 at 9:00.');
  });
});

describe('a drag onto an hour', () => {
  it('places the task dropped, and forgets the hour it was over', () => {
    const place = vi.fn(async () => {});
    const { result } = renderHook(() => usePlannerDrag(place));
    const data = new Map<string, string>();
    const event = { preventDefault: () => {}, dataTransfer: { setData: (k: string, v: string) => data.set(k, v), getData: (k: string) => data.get(k) ?? '' } } as unknown as DragEvent<HTMLElement>;
    act(() => result.current.start(event, 'a'));
    act(() => result.current.enter('2026-03-10_09'));
    expect(result.current.overSlot).toBe('2026-03-10_09');
    act(() => result.current.leave('2026-03-10_10'));
    expect(result.current.overSlot).toBe('2026-03-10_09');
    act(() => result.current.drop(event, '2026-03-10_09'));
    expect(place).toHaveBeenCalledWith('2026-03-10_09', 'a');
    expect(result.current.overSlot).toBeNull();
  });
});
