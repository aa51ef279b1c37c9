import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { PrioritizationResult } from '../../api/types';
import { useTasksStore } from '../../stores/tasksStore';
import { useToastStore } from '../../stores/toastStore';
import { answerCommands, callsOf } from '../../test/commands';
import { installFakeBridge, removeBridge, type FakeBridge } from '../../test/fakeBridge';
import { task } from '../../test/fixtures';
import { useTodayAi } from './useTodayAi';

let bridge: FakeBridge;
const initial = useTasksStore.getState();
const plan: PrioritizationResult = { items: [{ task_id: 't1', priority: 1, position: 1, time_slot: null, reason: 'due' }], summary: 'Do t1 first' };

beforeEach(() => {
  bridge = installFakeBridge();
  useTasksStore.setState({ tasks: [task('t1', 'Write'), task('t2', 'Call')] });
});
afterEach(() => {
  removeBridge();
  useTasksStore.setState(initial, true);
  useToastStore.setState({ toasts: [] });
});

describe("Today's questions to the model", () => {
  it('a plan is only shown until applied, then the list is read again and the plan closes', async () => {
    answerCommands(bridge, { ai_prioritize_today: plan, apply_prioritization: null, list_tasks: [], count_children: [] });
    const { result } = renderHook(() => useTodayAi());
    await act(() => result.current.prioritize());
    expect(result.current.plan).toEqual(plan);
    expect(callsOf(bridge, 'apply_prioritization')).toEqual([]);
    await act(() => result.current.applyPlan(plan.items));
    expect(callsOf(bridge, 'apply_prioritization')).toEqual([{ items: plan.items }]);
    expect(callsOf(bridge, 'list_tasks')).toHaveLength(1);
    expect(result.current.plan).toBeNull();
  });

  it('a failed plan says why and can be dismissed', async () => {
    answerCommands(bridge, { ai_prioritize_today: new Error('no key') });
    const { result } = renderHook(() => useTodayAi());
    await act(() => result.current.prioritize());
    expect([result.current.plan, result.current.planError, result.current.busy]).toEqual([null, 'no key', false]);
    act(() => result.current.dismissPlanError());
    expect(result.current.planError).toBeNull();
  });

  it("what's next names a listed task only; a failure is a toast", async () => {
    let answer: unknown = 't2|Quick win';
    answerCommands(bridge, { ai_whats_next: () => answer });
    const { result } = renderHook(() => useTodayAi());
    await act(() => result.current.askWhatsNext());
    expect(result.current.whatsNext).toEqual({ taskId: 't2', reason: 'Quick win' });
    answer = 'gone|Not here';
    await act(() => result.current.askWhatsNext());
    expect(result.current.whatsNext).toBeNull();
    answer = new Error('offline');
    await act(() => result.current.askWhatsNext());
    expect(useToastStore.getState().toasts.map((t) => [t.title, t.description])).toEqual([["What's-next failed", 'offline']]);
  });

  it('why stuck keeps an answer per task, an error as its answer', async () => {
    answerCommands(bridge, { ai_why_stuck: (a) => (a.taskId === 't1' ? 'Too big' : new Error('timeout')) });
    const { result } = renderHook(() => useTodayAi());
    await act(() => result.current.whyStuck.ask('t1'));
    await act(() => result.current.whyStuck.ask('t2'));
    expect(result.current.whyStuck.answers).toEqual({ t1: 'Too big', t2: 'Error: timeout' });
    expect(result.current.whyStuck.running).toEqual({ t1: false, t2: false });
  });
});
